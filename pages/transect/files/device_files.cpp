/*
 * Builds and tests UTF-16 device paths and saves XML documents to them. The path builders only
 * join or compare strings. The existence tests and the save first map the device path to a host
 * path, and fail if it can't be mapped.
 */
#include "pages/transect/files/device_files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace velmora::pages {

namespace {

constexpr std::u16string_view kProjectSubfolder = u"\\Quellin Instruments\\Project Files";

}  // namespace

std::u16string WithXmlExtension(std::u16string_view path) {
    std::u16string out(path);
    // The length test comes first because size() - 4 would wrap for a shorter path and make substr
    // throw. "a.XML" stays as it is; "a.txt" becomes "a.txt.xml".
    if (path.size() < 4 || !text::EqualsNoCase(path.substr(path.size() - 4), u".xml")) out += u".xml";
    return out;
}

bool IsRootFolder(std::u16string_view folder) {
    return folder.empty() || folder == u"\\Storage Card" || folder == u"\\iPAQ File Store";
}

std::u16string PersonalFolder() { return u"\\My Documents"; }

std::u16string ProjectFolderIn(std::u16string_view folder) { return std::u16string(folder) + std::u16string(kProjectSubfolder); }

bool FileHasData(std::u16string_view path) {
    const fs::MappedPath mapped = fs::MapDevicePath(path);
    if (!mapped) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(mapped.path, ec)) return false;
    const auto size = std::filesystem::file_size(mapped.path, ec);
    // A failed file_size returns the largest value, so the size alone would pass as data.
    return !ec && size > 0;
}

bool FileExists(std::u16string_view path) {
    const fs::MappedPath mapped = fs::MapDevicePath(path);
    if (!mapped) return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(mapped.path, ec);
}

SSaveResult SaveDocument(const xml::Document& document, std::u16string_view devicePath) {
    const fs::MappedPath mapped = fs::MapDevicePath(devicePath);
    if (!mapped) return {false, EINVAL, text::FromUtf8(mapped.error)};
    // Cleared so that an older error isn't reported for this save; if it is still 0 afterwards,
    // the document's own message is used.
    errno = 0;
    const xml::Result saved = document.Save(mapped.path);
    if (saved) return {};
    const int code = errno;
    return {false, code, code != 0 ? text::FromUtf8(std::strerror(code)) : saved.message};
}

}  // namespace velmora::pages
