/*
 * Names, checks and saves the files that the pages keep on the device. Paths arrive in device
 * form, with backslashes and UTF-16 text, and go through fs::MapDevicePath before the host file
 * system is touched; a path that does not map counts as absent or as an error. Failures come back
 * as values with a text for the user. MeasurementFilesProblem judges a name without creating
 * anything, while SaveDocument does the writing.
 */
#include "pages/toolkit/files/device_files.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "link/include/port.h"
#include "platform/fs/fs.h"
#include "platform/fs/mounts.h"
#include "platform/text/text.h"

namespace velmora::pages {

namespace {

constexpr std::u16string_view kProjectSubfolder = u"\\Quellin Instruments\\Project Files";

// The start of a long name, for a message that must stay readable on a small screen.
std::u16string Shortened(std::u16string_view name) {
    constexpr size_t kShown = 24;
    // A name of exactly 24 units is shown whole; a longer one becomes its first 24 and three dots.
    return name.size() <= kShown ? std::u16string(name) : std::u16string(name.substr(0, kShown)) + u"...";
}

}  // namespace

std::u16string WithXmlExtension(std::u16string_view path) {
    std::u16string out(path);
    // The comparison ignores case, so "site.XML" stays as it is, while "site.txt" becomes
    // "site.txt.xml". The length test keeps the substr start from wrapping below zero.
    if (path.size() < 4 || !text::EqualsNoCase(path.substr(path.size() - 4), u".xml")) out += u".xml";
    return out;
}

bool IsRootFolder(std::u16string_view folder) {
    // An exact comparison: other letter case or a trailing backslash makes the folder count as an
    // ordinary one.
    return folder.empty() || folder == u"\\Storage Card" || folder == u"\\iPAQ File Store";
}

std::u16string PersonalFolder() { return u"\\My Documents"; }

// The subfolder brings its own leading backslash, so the folder is expected without a trailing
// one.
std::u16string ProjectFolderIn(std::u16string_view folder) { return std::u16string(folder) + std::u16string(kProjectSubfolder); }

bool FileHasData(std::u16string_view path) {
    const fs::MappedPath mapped = fs::MapDevicePath(path);
    if (!mapped) return false;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(mapped.path, ec)) return false;
    const auto size = std::filesystem::file_size(mapped.path, ec);
    // The error code has to be tested as well, because a failed file_size returns the largest
    // possible value, which would pass for data.
    return !ec && size > 0;
}

bool FileExists(std::u16string_view path) {
    const fs::MappedPath mapped = fs::MapDevicePath(path);
    if (!mapped) return false;
    std::error_code ec;
    // An empty file counts here, unlike in FileHasData; a directory counts in neither.
    return std::filesystem::is_regular_file(mapped.path, ec);
}

SSaveResult SaveDocument(const xml::Document& document, std::u16string_view devicePath) {
    const fs::MappedPath mapped = fs::MapDevicePath(devicePath);
    if (!mapped) return {false, EINVAL, text::FromUtf8(mapped.error)};
    // A store whose card is no longer mounted takes nothing: the file would lie hidden under the
    // card's mount point.
    if (const int gone = fs::StoreGone(mapped.path)) return {false, gone, text::FromUtf8(fs::ErrorText(gone))};
    // Cleared so that a code left by an earlier call is not reported as the cause of this failure.
    // If it is still 0 after a failed save, the document's own message is used instead.
    errno = 0;
    const xml::Result saved = document.Save(mapped.path);
    if (saved) return {};
    const int code = errno;
    return {false, code, code != 0 ? text::FromUtf8(fs::ErrorText(code)) : saved.message};
}

// Returns nothing when the name can be used, otherwise the message to show. The checks run from
// the typed text to the device path and then to the mapped path, as each later one needs the
// result before it.
std::optional<std::u16string> MeasurementFilesProblem(std::u16string_view folder, std::u16string_view prefix,
                                                      std::u16string_view ending) {
    // A name is one file name: a path typed as the name (an absolute path, a folder of its own)
    // would put the files somewhere the folder list did not choose, or nowhere at all.
    const bool separator = std::any_of(prefix.begin(), prefix.end(),
                                       [](char16_t c) { return c == u'\\' || c == u'/' || c == u':' || c < 0x20; });
    if (separator || prefix == u"." || prefix == u"..")
        return text::Format(
            u"The name \"%s\" is not a file name: a name holds no \\, / or : and no control "
            u"character, and the folder is chosen in the list.\nPlease choose a name without them.",
            Shortened(prefix));
    std::u16string path(folder);
    if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
    path += prefix;
    path += ending;
    constexpr size_t kLongestPath = kFilePortPathLength - 1;
    // Counts UTF-16 units of the device path, folder and ending included; a path of exactly
    // kLongestPath still passes.
    if (path.size() > kLongestPath)
        return text::Format(u"The name \"%s\" is too long for the files of its measurements: with its folder, "
                            u"the path of a measurement file would have %d characters, and it may have at most %d.\n"
                            u"Please choose a shorter name or a folder nearer the top.",
                            Shortened(prefix), static_cast<int>(path.size()), static_cast<int>(kLongestPath));
    const fs::MappedPath mapped = fs::MapDevicePath(path);
    if (!mapped)
        return text::Format(u"The files of the name \"%s\" can not be made in %s: %s.", Shortened(prefix), folder,
                            text::FromUtf8(mapped.error));
    // The storage limits bytes, not characters. A hundred Chinese characters are 100 units in the
    // check above but 300 bytes in UTF-8.
    const size_t nameBytes = mapped.path.filename().native().size();
    const size_t nameLimit = fs::NameLimitOf(mapped.path.parent_path());
    if (nameBytes > nameLimit)
        return text::Format(u"The name \"%s\" is too long for the files of its measurements: a measurement file's "
                            u"name would be %d bytes long, and this storage takes names of at most %d bytes.\n"
                            u"Please choose a shorter name.",
                            Shortened(prefix), static_cast<int>(nameBytes), static_cast<int>(nameLimit));
    // PATH_MAX includes the terminating null, so a path of exactly that many bytes is already too
    // long.
    if (mapped.path.native().size() >= PATH_MAX)
        return text::Format(u"The name \"%s\" is too long for the files of its measurements: the device root "
                            u"lies too deep for them.\nPlease choose a shorter name.",
                            Shortened(prefix));
    return std::nullopt;
}

}  // namespace velmora::pages
