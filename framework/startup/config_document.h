// Where the configuration files lie and how one of them becomes an XML document (CComponents),
// shared by the set-up loader and the schema parser, each loading into a document of its own.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/startup/config_text.h"
#include "platform/com/com_error.h"
#include "platform/xml/xml.h"

namespace velmora::startup {

inline constexpr std::u16string_view kSettingsKey = u"SOFTWARE\\QLN\\TAVO\\Settings";
inline constexpr std::u16string_view kSchemaValue = u"Schema";
inline constexpr std::u16string_view kDefaultFolder = u"\\Windows\\";
inline constexpr std::u16string_view kSetupFileName = u"\\TAVO_CE_Setup.xml";
inline constexpr std::u16string_view kUserConfigFileName = u"\\CE_Configuration.xml";
// A folder value longer than this (the device's path buffer less its terminator) counts as missing.
inline constexpr size_t kMaxFolderLength = 259;

// The configuration folder from the registry. A missing or over-long value is replaced by the
// default "\Windows\", which is written back; nothing when that write fails.
std::optional<std::u16string> ConfigurationFolder();

using DocumentSlot = std::shared_ptr<xml::Document>;

class CComponents {
public:
    // Folder and file name joined as they stand (the default folder gives "\Windows\\TAVO_CE_Setup.xml").
    static bool GetSetupFilePath(std::u16string& path);
    static bool GetConfigFilePath(std::u16string& path);
    static FileForm CheckHeader(std::string_view bytes) { return startup::CheckHeader(bytes); }

    // Reads the file at a device path into a new document in `slot`. A file that cannot be opened
    // or read, or that holds no '>', leaves the slot as it was; once the text is ready the slot
    // gets a new document, which stays empty when the text does not parse. Failures are reported
    // to the error manager. A file that is there but cannot be used (it does not parse, it is too
    // large, it is a named pipe or a device) is reported once per process with its place in the
    // file, and *problem says so in words for the operator; it is never written by the load.
    static bool Create(DocumentSlot& slot, std::u16string_view devicePath, std::u16string* problem = nullptr);
};

// Whether the document holds a setup file (kind 0) or a user configuration (kind 1), by content.
bool IsXmlFileLoaded(const DocumentSlot& document, int kind);

// The element a project holds its tasks in; the only element a project element takes.
inline constexpr std::u16string_view kProjectTasksElement = u"Tasks";

// The first child element of a project element that is not a task list; null when there is none.
xml::Node ForeignProjectChild(const xml::Node& project);

// Why the user configuration in `document` gives no project `name`, for the operator and the error
// log, with the project's place in the file ("...CE_Configuration.xml", line 4, column 3: ...): a
// project element that names it but carries other attributes too (a project takes its name
// only), one that holds an element beside its tasks (told at that element's place), or no project
// of that name at all. Nothing when the document holds no user configuration
// (its own problem was told when it was read).
std::optional<std::u16string> MissingProjectProblem(const DocumentSlot& document, std::u16string_view name);

// Small pieces shared by the readers and writers of the configuration documents. Each raises
// ComError as the readers expect: E_POINTER for a missing document, node or attribute.
namespace dom {
const xml::Document& Require(const DocumentSlot& document);
std::vector<xml::Node> Select(const DocumentSlot& document, std::u16string_view path);
// The text of the attribute at a position (0 is the first in document order).
std::u16string AttributeAt(const xml::Node& node, size_t position);
// A new BSTR of the text; raises E_OUTOFMEMORY.
BSTR NewBstr(std::u16string_view text);
// A count that a record holds in 16 bits; raises E_FAIL beyond 65535.
uint16_t Count16(size_t count);
}  // namespace dom

}  // namespace velmora::startup
