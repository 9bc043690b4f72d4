/*
 * Decides whether a device path lies on a memory-only file system, asks the operator before data
 * go there, and finds the first mounted folder at the device root's top level. The yes/no check
 * builds on the volatile test, and the optional-returning finder wraps the buffer one. All of them
 * work on mapped paths and the mount table, never on folder names.
 */
#include "pages/toolkit/dialogs/storage_checks.h"

#include "pages/toolkit/dialogs/dialog_resources.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "platform/fs/fs.h"
#include "platform/fs/mounts.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

#include <iterator>
#include <span>

namespace velmora::pages {

bool IsVolatileStorage(std::u16string_view path) {
    // The top folder: the text before the path's second backslash (none without one).
    const size_t first = path.find(u'\\');
    const size_t second = first == std::u16string_view::npos ? first : path.find(u'\\', first + 1);
    if (second == std::u16string_view::npos) return false;
    // For "\Temp\x.000" the second backslash is at 5, so the top is "\Temp"; "\x.000" has no
    // second one and has already returned false.
    const std::u16string_view top = path.substr(0, second);
    const fs::MappedPath root = fs::MapDevicePath(top);
    std::error_code ec;
    // A path such as "\\x" gives the top "\", which names no folder and is refused here. The
    // error_code overload keeps an unreadable folder from throwing.
    if (!root || top.find_first_not_of(u'\\') == std::u16string_view::npos || !std::filesystem::is_directory(root.path, ec))
        return false;

    // The folder that will hold the data, or the top folder when the path cannot be mapped.
    const fs::MappedPath target = fs::MapDevicePath(path);
    const auto mount = fs::MountHolding(target ? target.path : root.path, fs::MountTable());
    return mount && fs::IsVolatileFileSystem(mount->type);
}

int CheckPersistentStorage(const PageResources& resources, Handle32 owner, std::u16string_view path) {
    if (!IsVolatileStorage(path)) return 1;
    const int answer = ui::MessageBox(owner, resources.String(kVolatileStorageQuestion),
                                      resources.String(kStorageErrorCaption),
                                      ui::MB_YESNO | ui::MB_ICONEXCLAMATION | ui::MB_DEFBUTTON2);
    // Any answer other than Yes counts as a refusal.
    return answer == ui::IDYES ? 1 : 0;
}

int FindStorageCardPath(char16_t* buffer, size_t length) {
    const std::filesystem::path root = fs::DeviceRoot();
    std::error_code ec;
    if (!buffer || length == 0 || !std::filesystem::is_directory(root, ec)) return 0;
    const auto table = fs::MountTable();
    for (const fs::FolderEntry& entry : fs::ListFolder(root)) {
        if (!entry.folder || !fs::IsMountPoint(entry.path, table)) continue;
        text::CopyTo(std::span<char16_t>(buffer, length), u"\\" + entry.name);
        return 1;
    }
    return 0;
}

std::optional<std::u16string> FindStorageCard() {
    char16_t path[260] = {};
    if (!FindStorageCardPath(path, std::size(path))) return std::nullopt;
    return std::u16string(path);
}

}  // namespace velmora::pages
