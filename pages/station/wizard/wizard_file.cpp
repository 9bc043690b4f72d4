/*
 * Decides whether a path may become the configuration file of the wizard's record.
 * AcceptBrowsedPath judges a path just chosen and shows its own boxes, while SaveFile judges the
 * page's path when the page is saved and returns its message for the caller to show. Both ask
 * NameProblem, so a path is refused for the same reasons at either point.
 */
#include "pages/station/wizard/wizard_file.h"

#include "pages/station/wizard/wizard_resources.h"
#include "pages/toolkit/dialogs/file_dialog_model.h"
#include "pages/toolkit/foundation/device_path.h"
#include "pages/toolkit/files/device_files.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::pages::station {

namespace {

// Why the measurement files of a configuration saved at `path` cannot be made beside it.
std::optional<std::u16string> NameProblem(std::u16string_view path) {
    std::u16string_view name = FileNameOf(path);
    // Cuts at the last dot only, so "site.v2.xml" gives "site.v2"; without a dot rfind returns
    // npos and the whole name stays.
    name = name.substr(0, name.rfind(u'.'));
    return MeasurementFilesProblem(FolderOf(path), name, kStationFileEnding);
}

}  // namespace

std::u16string AcceptBrowsedPath(const PageResources& resources, Handle32 owner, std::u16string_view chosen,
                                 const std::u16string& old) {
    using namespace wizard_strings;
    if (chosen.empty()) return old;
    const std::u16string path = WithXmlExtension(chosen);
    const std::u16string_view folder = FolderOf(path);
    // No is the default button, so a hasty Enter keeps the old path.
    const uint32_t question = ui::MB_YESNO | ui::MB_ICONEXCLAMATION | ui::MB_DEFBUTTON2;
    const std::u16string caption = resources.String(kIdsSaveConfigXml);
    // Comes before the questions and before CreateFolderPath, so a refused name leaves no new
    // folder behind.
    if (const auto problem = NameProblem(path)) {
        ui::MessageBox(owner, *problem, caption, ui::MB_OK | ui::MB_ICONSTOP);
        return old;
    }
    if (IsRootFolder(folder) && ui::MessageBox(owner, resources.String(kIdsRootFolder), caption, question) != ui::IDYES)
        return old;
    // A bare file name has no folder to make.
    if (!folder.empty() && !CreateFolderPath(resources, owner, folder)) {
        ui::MessageBox(owner, u"CreateDirectory() failed.", resources.String(kIdsStorageError), ui::MB_OK);
        return old;
    }
    if (FileExists(path) &&
        ui::MessageBox(owner, text::Format(resources.String(kIdsReplaceFile), path), caption, question) != ui::IDYES)
        return old;
    return path;
}

std::optional<SWizardMessage> SaveFile(const std::u16string& path, S_WIZARD_DATA& data, const PageResources& resources) {
    if (path.empty())
        return CheckMessage(resources, wizard_texts::kFileHead, {wizard_texts::kFileName},
                            wizard_strings::kIdsMissingData);
    // A path kept from before may name files that cannot be made: it is refused as a browsed one is.
    if (const auto problem = NameProblem(path))
        return SWizardMessage{*problem, resources.String(wizard_strings::kIdsSaveConfigXml), ui::MB_OK | ui::MB_ICONSTOP};
    // Written only after both checks, so a refused path leaves the record as it was.
    data.ConfigFile = path;
    return std::nullopt;
}

}  // namespace velmora::pages::station
