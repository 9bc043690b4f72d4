#include "framework/configxml/xml_helpers.h"

#include <cerrno>
#include <fstream>
#include <iterator>

#include "framework/startup/config_document.h"
#include "platform/com/com_error.h"
#include "platform/com/comptr.h"
#include "platform/fs/fs.h"
#include "platform/fs/mounts.h"
#include "platform/text/text.h"

namespace velmora::config {

namespace {

using com::ComError;

// A task-allocated copy of a text; 0 (and nothing written) when the allocator fails.
int copyOut(std::u16string_view text, char16_t** out) {
    if (!out) return 0;
    char16_t* copy = com::TaskAllocString(text);
    if (!copy) return 0;
    *out = copy;
    return 1;
}

// The first child of `parent` whose node name is exactly `name`, or null.
xml::Node childNamed(const xml::Node& parent, std::u16string_view name) {
    for (xml::Node child = parent.FirstChild(); child; child = child.NextSibling())
        if (child.Name() == name) return child;
    return {};
}

// The node that holds the sections: the document's first child, whatever it is.
xml::Node sectionsOf(const XmlDocument& doc) {
    xml::Node first = doc->FirstChild();
    if (!first) throw ComError(E_POINTER);
    return first;
}

xml::Node findOrCreate(const XmlDocument& doc, const xml::Node& parent, std::u16string_view name) {
    if (xml::Node found = childNamed(parent, name)) return found;
    xml::Node created = doc->CreateElement(name);
    if (!created) return {};
    xml::Node parentCopy = parent;
    return parentCopy.AppendChild(created) ? created : xml::Node{};
}

// Reads a UTF-8 file at a device path into text, up to its first zero byte; why not in *reason.
bool readText(std::u16string_view devicePath, std::u16string& text, std::string* reason = nullptr) {
    if (devicePath.empty()) {
        if (reason) *reason = "no file was named";
        return false;
    }
    const auto mapped = fs::MapDevicePath(devicePath);
    if (!mapped) {
        if (reason) *reason = mapped.error;
        return false;
    }
    std::string bytes;
    if (fs::ReadWholeFile(mapped.path, fs::kMaxReadBytes, bytes, nullptr, reason) != fs::ReadStatus::Ok) return false;
    if (const auto zero = bytes.find('\0'); zero != std::string::npos) bytes.resize(zero);
    text = text::FromUtf8(bytes);
    return true;
}

// The lock of the document a node belongs to (none for a detached node).
std::unique_lock<std::recursive_mutex> lockOwner(const xml::Node& node) {
    if (auto owner = node.OwnerDocument()) return owner->Lock();
    return {};
}

}  // namespace

int IsXMLDocEmpty(const XmlDocument& doc) {
    if (!doc) throw ComError(E_POINTER);
    const auto lock = doc->Lock();
    return doc->HasChildNodes() ? 0 : 1;
}

int GetXMLValue(std::u16string_view section, std::u16string_view key, char16_t** value, const XmlDocument& doc) {
    if (!doc) return 0;
    const auto lock = doc->Lock();
    const xml::Node s = childNamed(sectionsOf(doc), section);
    if (!s) return 0;
    const xml::Node k = childNamed(s, key);
    if (!k) return 0;
    return copyOut(k.Text(), value);
}

int SetXMLValue(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                const XmlDocument& doc) {
    if (!doc) return 0;
    const auto lock = doc->Lock();
    const xml::Node s = findOrCreate(doc, sectionsOf(doc), section);
    if (!s) return 0;
    xml::Node k = findOrCreate(doc, s, key);
    if (!k) return 0;
    return k.SetText(value) ? 1 : 0;
}

int GetXMLKeyCount(std::u16string_view section, int32_t* count, const XmlDocument& doc) {
    if (!doc || !count) return 0;
    const auto lock = doc->Lock();
    const xml::Node s = childNamed(sectionsOf(doc), section);
    if (!s) return 0;
    *count = static_cast<int32_t>(s.ChildCount());
    return 1;
}

int GetXMLKeyName(std::u16string_view section, int32_t index, char16_t** name, const XmlDocument& doc) {
    if (!doc) return 0;
    const auto lock = doc->Lock();
    const xml::Node s = childNamed(sectionsOf(doc), section);
    if (!s || index < 0 || static_cast<size_t>(index) >= s.ChildCount()) return 0;
    return copyOut(s.Child(static_cast<size_t>(index)).Name(), name);
}

int SetXMLCommand(std::u16string_view section, std::u16string_view command, const XmlDocument& doc, int32_t append) {
    if (!doc) return 0;
    const auto lock = doc->Lock();
    xml::Node s = findOrCreate(doc, sectionsOf(doc), section);
    if (!s) return 0;
    if (command.empty()) return 1;  // the section alone
    xml::Node element = doc->CreateElement(command);
    if (!element) return 0;  // a command that cannot be an element name is not stored
    if (!append) {
        // The entry it replaces: the first whose name, upper-cased, holds the command's first two
        // characters as they are written.
        const std::u16string_view letters = command.substr(0, 2);
        for (xml::Node child = s.FirstChild(); child; child = child.NextSibling()) {
            if (child.Type() == xml::NodeType::Element && text::ToUpper(child.Name()).find(letters) != std::u16string::npos)
                return s.ReplaceChild(element, child) ? 1 : 0;
        }
    }
    return s.AppendChild(element) ? 1 : 0;
}

int SaveXML(std::u16string_view devicePath, const XmlDocument& doc) {
    if (!doc) return 0;
    const auto lock = doc->Lock();
    const auto mapped = fs::MapDevicePath(devicePath);
    if (!mapped) return 0;
    // A store whose card is no longer mounted takes nothing: the file would lie hidden under the
    // card's mount point.
    if (const int gone = fs::StoreGone(mapped.path)) {
        errno = gone;
        return 0;
    }
    return doc->Save(mapped.path) ? 1 : 0;
}

int ClearXMLDocument(const XmlDocument& doc) {
    if (!doc) throw ComError(E_POINTER);
    const auto lock = doc->Lock();
    while (doc->HasChildNodes()) {
        if (!doc->RemoveChild(doc->FirstChild())) return 0;
    }
    return 1;
}

int ClearXMLDocument(const xml::Node& node) {
    if (!node) throw ComError(E_POINTER);
    const auto lock = lockOwner(node);
    xml::Node parent = node;
    while (parent.HasChildNodes()) {
        if (!parent.RemoveChild(parent.FirstChild())) return 0;
    }
    return 1;
}

int LoadXMLFile(const XmlDocument& doc, std::u16string_view devicePath) {
    std::u16string text;
    if (!readText(devicePath, text)) return 0;
    if (!doc) throw ComError(E_POINTER);
    const auto lock = doc->Lock();
    return doc->Load(text) ? 1 : 0;
}

int LoadXMLSubtree(const XmlDocument& doc, std::u16string_view devicePath, std::u16string_view path) {
    std::u16string text;
    if (!readText(devicePath, text)) return 0;
    if (!doc) throw ComError(E_POINTER);
    auto source = xml::Document::Create();
    if (!source->Load(text)) return 0;
    const xml::Node selected = source->SelectSingleNode(path);
    if (!selected) return 0;
    const auto lock = doc->Lock();
    return doc->AppendChild(selected) ? 1 : 0;
}

xml::Result LoadXMLFileSafely(const XmlDocument& doc, std::u16string_view devicePath, std::u16string_view topElement) {
    const std::u16string shown(devicePath);
    std::u16string text;
    if (std::string why; !readText(devicePath, text, &why)) {
        const std::u16string reason = text::FromUtf8(why);
        return {false, text::Format(u"\"%s\" cannot be read: %s.", shown, reason), 0, 0, reason};
    }
    if (!doc) throw ComError(E_POINTER);
    // The whole file is parsed apart from the document; only a file that parsed replaces it.
    auto scratch = xml::Document::Create();
    if (xml::Result parsed = scratch->Load(text); !parsed) {
        parsed.message = text::Format(u"\"%s\": %s", shown, parsed.message);
        return parsed;
    }
    // Well-formed XML of another kind (a summary, say) is not taken for the document it is not.
    if (const xml::Node top = scratch->DocumentElement(); !topElement.empty() && (!top || top.Name() != topElement)) {
        const std::u16string reason =
            top ? text::Format(
                      u"the file is not a measurement configuration: its top element is <%s>, a "
                      u"configuration's is <%s>",
                      top.Name(), std::u16string(topElement))
                : text::Format(u"the file holds no element; a measurement configuration's top element is <%s>",
                               std::u16string(topElement));
        return {false, text::Format(u"\"%s\": %s.", shown, reason), 0, 0, reason};
    }
    if (!ReplaceXMLDocument(doc, scratch)) return {false, u"The document cannot be emptied."};
    return {};
}

int ReplaceXMLDocument(const XmlDocument& doc, const XmlDocument& source) {
    if (!doc || !source) throw ComError(E_POINTER);
    if (doc == source) return 1;
    const auto lock = doc->Lock();
    const auto sourceLock = source->Lock();
    while (doc->HasChildNodes())
        if (!doc->RemoveChild(doc->FirstChild())) return 0;
    // A well-formed document's top-level nodes, in order, always make a well-formed document.
    while (source->HasChildNodes()) doc->AppendChild(source->FirstChild());
    return 1;
}

int GetXMLNodeValue(std::u16string_view child, std::u16string_view key, char16_t** value, const xml::Node& node) {
    if (!node) return 0;
    const auto lock = lockOwner(node);
    const xml::Node c = childNamed(node, child);
    if (!c) return 0;
    const xml::Node k = childNamed(c, key);
    if (!k) return 0;
    return copyOut(k.Text(), value);
}

int GetXMLNodeByPath(std::u16string_view path, int32_t index, const xml::Node& node, xml::Node* out) {
    if (!node || !out || index < 0) return 0;
    const auto lock = lockOwner(node);
    const auto list = node.SelectNodes(path);
    if (static_cast<size_t>(index) >= list.size()) return 0;
    *out = list[static_cast<size_t>(index)];
    return 1;
}

int GetSetupXMLPath(char16_t** path) {
    std::u16string setup;
    if (!startup::CComponents::GetSetupFilePath(setup)) return 0;
    return copyOut(setup, path);
}

}  // namespace velmora::config
