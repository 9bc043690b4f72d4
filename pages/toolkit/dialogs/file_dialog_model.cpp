#include "pages/toolkit/dialogs/file_dialog_model.h"

#include "pages/toolkit/dialogs/dialog_resources.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "platform/fs/fs.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <set>
#include <utility>

namespace velmora::pages {
namespace {

using FileId = std::pair<uint64_t, uint64_t>;

void ReadFolders(FolderNode& node, std::set<FileId>& seen) {
    for (const fs::FolderEntry& entry : fs::ListFolder(node.host)) {
        if (!entry.folder) continue;
        const auto info = fs::InfoOf(entry.path);
        if (!info) continue;
        if (!seen.insert({info->device, info->entry}).second) continue;  // reached before (a link)
        FolderNode child{ShownName(entry.path.filename().native()), entry.path, {}};
        ReadFolders(child, seen);
        node.children.push_back(std::move(child));
    }
}

bool MatchFrom(std::u16string_view name, std::u16string_view pattern) {
    // Iterative matching with one remembered '*'.
    size_t n = 0, p = 0, star = std::u16string_view::npos, resume = 0;
    while (n < name.size()) {
        // A '*' in the pattern is always the wildcard, also against a '*' in the name.
        if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || text::ToLower(pattern[p]) == text::ToLower(name[n]))) {
            ++n, ++p;
        } else if (star != std::u16string_view::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

}  // namespace

std::u16string ShownName(std::string_view hostName) {
    std::u16string name = fs::DeviceName(hostName);
    std::replace(name.begin(), name.end(), u'\\', u'\uFFFD');
    return name;
}

FolderNode ReadFolderTree(const std::filesystem::path& hostRoot) {
    FolderNode root{u"\\", hostRoot, {}};
    std::set<FileId> seen;
    if (const auto info = fs::InfoOf(hostRoot)) seen.insert({info->device, info->entry});
    ReadFolders(root, seen);
    return root;
}

std::optional<std::u16string> GetPathPart(std::u16string_view path, int n) {
    if (n < 0) return std::nullopt;
    if (n == 0 && !path.empty() && path.front() == u'\\') return std::u16string(u"\\");
    // The start of part n: after the n-th backslash.
    size_t start = 0;
    for (int i = 0; i < n; ++i) {
        const size_t slash = path.find(u'\\', start);
        if (slash == std::u16string_view::npos) return std::nullopt;
        start = slash + 1;
    }
    const size_t end = path.find(u'\\', start);
    return std::u16string(path.substr(start, end == std::u16string_view::npos ? path.size() - start : end - start));
}

std::vector<size_t> FindFolder(const FolderNode& root, std::u16string_view path) {
    std::vector<size_t> way;
    const FolderNode* current = &root;
    for (int n = 0;; ++n) {
        const auto part = GetPathPart(path.empty() ? std::u16string_view(u"\\") : path, n);
        if (!part) break;
        if (part->empty() || *part == u"\\") continue;  // the root itself, or the end after a backslash
        const auto& children = current->children;
        const auto found = std::find_if(children.begin(), children.end(),
                                        [&](const FolderNode& child) { return text::EqualsNoCase(child.name, *part); });
        if (found == children.end()) break;  // the deepest existing ancestor
        way.push_back(static_cast<size_t>(found - children.begin()));
        current = &*found;
    }
    return way;
}

std::u16string FolderPath(const FolderNode& root, const std::vector<size_t>& way) {
    std::u16string path = u"\\";
    const FolderNode* current = &root;
    for (size_t index : way) {
        if (index >= current->children.size()) break;
        current = &current->children[index];
        path += current->name + u"\\";
    }
    return path;
}

bool MatchesPattern(std::u16string_view name, std::u16string_view pattern) {
    if (pattern == u"*.*") return true;
    return MatchFrom(name, pattern);
}

std::u16string FormatFileSize(uint64_t bytes) {
    // The whole size (a file beyond 4 GB is not shown by its low 32 bits).
    if (bytes <= 1024) return text::Format(u"%d", static_cast<unsigned long long>(bytes));
    if (bytes <= 1048576) return text::Format(u"%dK", static_cast<unsigned long long>(bytes / 1024));
    return text::Format(u"%dM", static_cast<unsigned long long>(bytes / 1048576));
}

std::u16string FormatFileDate(std::time_t time) {
    std::tm parts{};
    if (!::localtime_r(&time, &parts)) ::gmtime_r(&time, &parts);
    return text::Format(u"%02d/%02d/%02d", parts.tm_mday, parts.tm_mon + 1, parts.tm_year + 1900);
}

std::vector<FileRow> ListFiles(const std::filesystem::path& hostFolder, std::u16string_view pattern) {
    std::vector<FileRow> rows;
    for (const fs::FolderEntry& entry : fs::ListFolder(hostFolder)) {
        if (entry.folder) continue;
        const std::u16string name = ShownName(entry.path.filename().native());
        if (!MatchesPattern(name, pattern)) continue;
        const auto info = fs::InfoOf(entry.path);
        if (!info) continue;  // a link to nothing
        rows.push_back({name, FormatFileSize(info->size), FormatFileDate(static_cast<time_t>(info->modified))});
    }
    return rows;
}

bool CreateFolderPath(const PageResources& resources, Handle32 owner, std::u16string_view path,
                      const std::filesystem::path& hostRoot) {
    const std::filesystem::path root = hostRoot.empty() ? fs::DeviceRoot() : hostRoot;
    auto create = [&](std::u16string_view folder) {
        const fs::MappedPath mapped = fs::MapDevicePath(root, folder);
        int code = EINVAL;  // a path that may not be made (it would leave the device root)
        if (mapped) {
            code = fs::MakeOneFolder(mapped.path);
            if (code == 0) return true;
        }
        ui::MessageBox(owner,
                       fs::WithErrorText(
                           text::Format(u"Error code: %d\nDirectory creation:", code) + std::u16string(folder), code),
                       resources.String(kStorageErrorCaption), ui::MB_OK | ui::MB_ICONEXCLAMATION);
        return false;
    };
    for (size_t slash = path.find(u'\\'); slash != std::u16string_view::npos; slash = path.find(u'\\', slash + 1)) {
        if (slash > 0 && !create(path.substr(0, slash))) return false;
    }
    return create(path);
}

std::u16string GetDeviceName() {
    if (auto name = registry::GetString(registry::Hive::LocalMachine, u"\\Ident", u"Name"); name && !name->empty())
        return *name;
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0]) return fs::DeviceName(host);
    return u"My Device";
}

}  // namespace velmora::pages
