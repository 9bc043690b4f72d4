// Typed access to a configuration document (the measurement configuration in the
// application manager's document): values as optional texts and numbers, names as strings, no
// task-allocated out-parameters. It follows the section and key convention of the XML helpers and
// holds the document's lock for every call, so the pages, the notes and the discharge behaviours
// may use one document from their own threads. For a sequence that must see the document whole,
// hold Lock() around it (the lock is recursive); never wait for another thread while holding it.
//
//     const ConfigXml config = ConfigXml::FromObject(document);  // from GetSetupXMLDoc
//     const double depth = config.Number(section, key).value_or(0.0);
//     if (const xml::Result loaded = config.LoadFile(path); !loaded) ShowWhy(loaded.message);
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/configxml/xml_helpers.h"
#include "platform/com/com.h"

namespace velmora::config {

class ConfigXml {
public:
    explicit ConfigXml(XmlDocument doc = nullptr) : doc_(std::move(doc)) {}
    // The document behind an interface pointer (IPageCommand::GetSetupXMLDoc, "Initialize
    // Control"); no document when it is not one.
    static ConfigXml FromObject(IUnknown* document);

    bool Valid() const { return doc_ != nullptr; }
    const XmlDocument& Document() const { return doc_; }
    std::unique_lock<std::recursive_mutex> Lock() const;

    // No document, or a document with no nodes at all.
    bool IsEmpty() const;

    // A key's text; nothing when the section or the key is missing or the document holds no
    // sections.
    std::optional<std::u16string> Text(std::u16string_view section, std::u16string_view key) const;
    // The text as a decimal whole number (leading blanks, sign, digits; 0 without digits).
    std::optional<int32_t> Integer(std::u16string_view section, std::u16string_view key) const;
    // The text as a decimal number (0 when it is not one).
    std::optional<double> Number(std::u16string_view section, std::u16string_view key) const;
    // Writes a key, making the section and the key when missing. False when the document has no
    // root to hold sections, or the name or text cannot be written.
    bool SetText(std::u16string_view section, std::u16string_view key, std::u16string_view value);
    bool SetNumber(std::u16string_view section, std::u16string_view key, double value,
                   std::u16string_view format = u"%g");

    // A command list: the entries' names in order, and putting a command in (see SetXMLCommand).
    std::vector<std::u16string> KeyNames(std::u16string_view section) const;
    // The number of keys of a section; nothing when the section is missing.
    std::optional<int32_t> KeyCount(std::u16string_view section) const;
    bool SetCommand(std::u16string_view section, std::u16string_view command, bool append = false);

    // Nodes that a path selects below the document ("Configuration/Stations/*"), and a value below
    // one of them (node / child / key).
    std::vector<xml::Node> Nodes(std::u16string_view path) const;
    std::optional<std::u16string> NodeValue(const xml::Node& node, std::u16string_view child,
                                            std::u16string_view key) const;

    bool Clear();
    // Takes over the content of another document, which is left empty (a configuration read into a
    // document of its own first, so that a file that turns out unusable never costs this one).
    bool ReplaceWith(const ConfigXml& source);
    bool Save(std::u16string_view devicePath) const;
    // Loads a measurement configuration file without ever losing the document (LoadXMLFileSafely):
    // a file whose top element is not <Configuration> (a summary, say) is refused as well.
    xml::Result LoadFile(std::u16string_view devicePath);
    // Appends the node a path selects in a file (the factory default: LoadSubtree(setup,
    // u"TAVO/Defaults/Application/Configuration") into an emptied document).
    bool LoadSubtree(std::u16string_view devicePath, std::u16string_view path);

private:
    XmlDocument doc_;
};

// The device path of the framework's setup file (GetSetupXMLPath); nothing when it cannot be had.
std::optional<std::u16string> SetupXmlPath();

}  // namespace velmora::config
