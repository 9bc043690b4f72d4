// What the File Open and File Save dialogs show and do, apart from their widgets: the device's
// folder hierarchy, folder paths and their parts, the files of a folder with their sizes and dates,
// and the creation of folder paths.
//
// Paths are device paths ("\My Documents\Data\"): a backslash before and after each folder name,
// "\" for the device root. They are mapped to host folders under the device root by platform/fs,
// which never lets a path leave it.
#pragma once

#include "platform/handles/handle_table.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::pages {

class PageResources;

// One folder of the tree: its name as shown, its host folder and its sub-folders.
struct FolderNode {
    std::u16string name;
    std::filesystem::path host;
    std::vector<FolderNode> children;
};

// The whole folder hierarchy below a host folder (the device root with its storage cards). A
// folder reached again through a link is read once: a link back up the tree cannot loop.
FolderNode ReadFolderTree(const std::filesystem::path& hostRoot);

// A host name as the dialogs show it and as it goes into a path: bytes that are no UTF-8 read as
// Latin-1 (so the name leads back to the file), and a backslash, which would split the name into
// folders, is shown as U+FFFD: such a name is listed but cannot lead out of its folder.
std::u16string ShownName(std::string_view hostName);

// The part of a path between its n-th and (n + 1)-th backslash (or its end); nothing when the path
// has fewer than n backslashes. Part 0 of a path that begins with a backslash is "\".
std::optional<std::u16string> GetPathPart(std::u16string_view path, int n);

// The way from the root to the folder a path names, as child indexes, matching names without
// regard to case; a folder that does not exist stops the way at its deepest existing ancestor.
std::vector<size_t> FindFolder(const FolderNode& root, std::u16string_view path);

// "\" and each name along the way followed by "\": the path of a tree folder.
std::u16string FolderPath(const FolderNode& root, const std::vector<size_t>& way);

// Whether a name matches a pattern of the dialogs' filters ("*", "*r.000", "*.xml"): '*' any
// characters, '?' one, without regard to case; "*.*" matches every name.
bool MatchesPattern(std::u16string_view name, std::u16string_view pattern);

// A file size as the list shows it: up to 1024 bytes the byte count, up to 1 048 576 bytes whole
// kilobytes and "K", above that whole megabytes and "M".
std::u16string FormatFileSize(uint64_t bytes);
// A file time as the list shows it: the local date "dd/mm/yyyy".
std::u16string FormatFileDate(std::time_t time);

struct FileRow {
    std::u16string name;
    std::u16string size;
    std::u16string date;
};
// The files (not the folders) of a host folder whose names match the pattern.
std::vector<FileRow> ListFiles(const std::filesystem::path& hostFolder, std::u16string_view pattern);

// Creates every folder of a device path that does not exist yet: each part before a backslash,
// then the whole path. A folder that exists already is fine. Any other failure is shown to the
// operator ("Error code: %d\nDirectory creation:" and the folder's path, caption "Storage Error")
// and answers false. Below hostRoot (the device root when empty).
bool CreateFolderPath(const PageResources& resources, Handle32 owner, std::u16string_view path,
                      const std::filesystem::path& hostRoot = {});

// The device's name, the root of the folder tree: the registry's "\Ident" "Name", else the
// machine's host name, else "My Device".
std::u16string GetDeviceName();

}  // namespace velmora::pages
