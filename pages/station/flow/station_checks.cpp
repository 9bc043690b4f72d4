#include "pages/station/flow/station_checks.h"

#include <algorithm>

#include "pages/toolkit/measurement/measurement_config.h"

#include "platform/fs/fs.h"
#include "platform/fs/mounts.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {

bool CheckConfigurationLoaded(const ConfigXml& config, Handle32 window) {
    if (!config.IsEmpty()) return true;
    ui::MessageBox(window, u"Please, load a configuration file first in the Setup Page!",
                   u"No Configuration File Loaded", ui::MB_OK | ui::MB_ICONINFORMATION);
    return false;
}

bool CheckFreeSpace(std::u16string_view dataFolder, const ConfigXml& config, Handle32 window,
                    const FreeSpaceQuery& query) {
    std::optional<uint64_t> free;
    const auto mapped = fs::MapDevicePath(dataFolder);
    if (mapped) free = query ? query(mapped.path) : fs::FreeSpace(mapped.path);
    if (!free) {
        // A folder whose card is gone says so.
        const std::u16string_view invalid =
            u"The current working folder is invalid.\nPlease check path or re-load a configuration file in "
            u"the Setup Page if desired!";
        const int gone = mapped ? fs::StoreGone(mapped.path) : 0;
        ui::MessageBox(window, fs::WithErrorText(invalid, gone), u"Invalid Working Folder",
                       ui::MB_OK | ui::MB_ICONINFORMATION);
        return false;
    }
    const double megabytes = static_cast<double>(*free) / 1048576.0;
    const double needed = std::max(0.5, static_cast<double>(RecordingBytes(config)) / 1048576.0);
    if (megabytes >= needed) return true;
    return ui::MessageBox(window,
                          text::Format(u"There is only %.2lf MB of available disk space, and ten minutes of ensembles "
                                       u"take about %.2lf MB: the recording may stop before the measurement ends.\n"
                                       u"Do you wish to Proceed?",
                                       megabytes, needed),
                          u"Warning", ui::MB_YESNO | ui::MB_ICONEXCLAMATION | ui::MB_DEFBUTTON2) == ui::IDYES;
}

}  // namespace velmora::pages::station
