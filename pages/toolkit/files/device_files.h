// Device paths as the moving-boat pages use them: folder and file-name parts, the ".xml" rule of
// the save dialogs, the data folder of a project, and saving a document whole.
//
// Paths are device paths ("\Storage Card\Data\River_003w.xml"); every one that reaches the file
// system is mapped under the device root, which refuses one that would leave it ("..", a host
// path), so a path read from a file can only name a place on the device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pages/toolkit/foundation/device_path.h"
#include "platform/xml/xml.h"

namespace velmora::pages {

// The path with ".xml" appended unless its last four characters are ".xml" in any case.
std::u16string WithXmlExtension(std::u16string_view path);
// Whether the folder is a store's root: "\Storage Card", "\iPAQ File Store" or the device root.
bool IsRootFolder(std::u16string_view folder);

// The device's personal documents folder, and the project folder below a folder:
// "<folder>\Quellin Instruments\Project Files".
std::u16string PersonalFolder();
std::u16string ProjectFolderIn(std::u16string_view folder);

// Whether a file exists at the device path with more than 0 bytes.
bool FileHasData(std::u16string_view path);
// Whether a file exists at the device path (a folder does not count).
bool FileExists(std::u16string_view path);

// Saves a document at a device path, replacing an existing file only once the new one is written
// whole (a failed save leaves the old file as it was). On failure the system error code and its
// text.
struct SSaveResult {
    bool ok = true;
    int32_t error = 0;
    std::u16string reason;
    explicit operator bool() const { return ok; }
    // A message about the failure with the reason on a line of its own after it.
    std::u16string Told(std::u16string_view message) const {
        return reason.empty() ? std::u16string(message) : std::u16string(message) + u"\n" + reason;
    }
};
SSaveResult SaveDocument(const xml::Document& document, std::u16string_view devicePath);

// The longest ending a measurement's files add to the file-name prefix: a transect's or a
// station measurement's "000r.000" and "000w.xml", a section-by-section summary's "Sum_000.xml".
inline constexpr std::u16string_view kTransectFileEnding = u"000r.000";
inline constexpr std::u16string_view kStationFileEnding = u"Sum_000.xml";
// Why the files a measurement names by folder, prefix and `ending` cannot be made there, in words
// for the operator; nothing when they can. Refused: a prefix that is no file name (it holds a
// \, / or :, or a control character, or is "." or ".."), a path longer than the file port's record
// and the program's path records hold (254 characters: such a path would be cut, and the raw data
// would go to another file), and a file name longer than the storage takes.
std::optional<std::u16string> MeasurementFilesProblem(std::u16string_view folder, std::u16string_view prefix,
                                                      std::u16string_view ending);

}  // namespace velmora::pages
