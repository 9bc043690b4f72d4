// Section and key access to configuration documents: the two-level convention in which the
// document's first child node holds the sections, each section holds keys, and a key's value is
// its text. Command lists are sections whose children are named by the instrument commands.
//
// The helpers keep no state. Results are 1 (done) or 0 (not done); returned texts are copies
// from the task allocator that the caller frees with CoTaskMemFree, and nothing is written on 0.
// A step that needs a node and gets none raises velmora::com::ComError(E_POINTER). Each call holds
// the document's lock (xml::Document::Lock) while it works on the document. Callers use the
// typed ConfigXml (config_xml.h) over these.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/xml/xml.h"

namespace velmora::config {

using XmlDocument = std::shared_ptr<xml::Document>;

int IsXMLDocEmpty(const XmlDocument& doc);
int GetXMLValue(std::u16string_view section, std::u16string_view key, char16_t** value, const XmlDocument& doc);
int SetXMLValue(std::u16string_view section, std::u16string_view key, std::u16string_view value, const XmlDocument& doc);
int GetXMLKeyCount(std::u16string_view section, int32_t* count, const XmlDocument& doc);
int GetXMLKeyName(std::u16string_view section, int32_t index, char16_t** name, const XmlDocument& doc);
// Puts an instrument command into a command list (making the section when missing): with append 0
// it takes the place of the first entry whose upper-cased name contains the command's first two
// characters as written ("WM13" replaces "wm12"; "wn25" matches no upper-cased name and goes
// last), else it goes last. An empty command only makes sure the section exists. 0 when the
// section cannot be had or the command cannot be an element name.
int SetXMLCommand(std::u16string_view section, std::u16string_view command, const XmlDocument& doc, int32_t append);
// Saves to a device path (written whole, atomically). A path in a store whose card is no longer
// mounted (fs::StoreGone) is not written: 0, errno ENOMEDIUM.
int SaveXML(std::u16string_view devicePath, const XmlDocument& doc);
int ClearXMLDocument(const XmlDocument& doc);
int ClearXMLDocument(const xml::Node& node);
// Loads a UTF-8 file at a device path into the document (replacing its content).
int LoadXMLFile(const XmlDocument& doc, std::u16string_view devicePath);
// Appends the first node that `path` selects in the file as the document's last child.
int LoadXMLSubtree(const XmlDocument& doc, std::u16string_view devicePath, std::u16string_view path);
// Loads a UTF-8 file at a device path into the document without ever losing it: the file is parsed
// into a document of its own, and its content replaces the document's only when it parsed whole
// (and, with `topElement`, when its top element has that name). A file that cannot be read, parsed
// or used leaves the document as it was; the result says why: its message names the file once
// ("\"<file>\": ..."), its reason says why without the file (the system's reason for a file that
// cannot be read), with the line and column of a parse error.
xml::Result LoadXMLFileSafely(const XmlDocument& doc, std::u16string_view devicePath,
                              std::u16string_view topElement = {});
// Replaces the content of a document by the top-level nodes of another, which is left empty.
int ReplaceXMLDocument(const XmlDocument& doc, const XmlDocument& source);
int GetXMLNodeValue(std::u16string_view child, std::u16string_view key, char16_t** value, const xml::Node& node);
int GetXMLNodeByPath(std::u16string_view path, int32_t index, const xml::Node& node, xml::Node* out);
// The device path of the setup file: the configuration folder (from the registry, "\Windows\"
// written back when missing) followed by "\TAVO_CE_Setup.xml".
int GetSetupXMLPath(char16_t** path);

}  // namespace velmora::config
