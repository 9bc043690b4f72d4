#include "pages/station/flow/station_checks.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {

bool CheckConfigurationLoaded(const ConfigXml& config, Handle32 window) {
    if (!config.IsEmpty()) return true;
    ui::MessageBox(window, u"Please, load a configuration file first in the Setup Page!",
                   u"No Configuration File Loaded", ui::MB_OK | ui::MB_ICONINFORMATION);
    return false;
}

bool CheckFreeSpace(std::u16string_view dataFolder, Handle32 window, const FreeSpaceQuery& query) {
    std::optional<uint64_t> free;
    if (const auto mapped = fs::MapDevicePath(dataFolder)) free = query ? query(mapped.path) : fs::FreeSpace(mapped.path);
    if (!free) {
        ui::MessageBox(window,
                       u"The current working folder is invalid.\nPlease check path or re-load a configuration file in "
                       u"the Setup Page if desired!",
                       u"Invalid Working Folder", ui::MB_OK | ui::MB_ICONINFORMATION);
        return false;
    }
    const double megabytes = static_cast<double>(*free) / 1048576.0;
    if (megabytes >= 0.5) return true;
    return ui::MessageBox(window,
                          text::Format(u"There is only %.2lf MB of available disk space.\nDo you wish to Proceed?",
                                       megabytes),
                          u"Warning", ui::MB_YESNO | ui::MB_ICONEXCLAMATION | ui::MB_DEFBUTTON2) == ui::IDYES;
}

}  // namespace velmora::pages::station
