/*
 * Wraps the XML helpers, which answer 0 or raise a COM error on failure, so that callers get
 * optionals, bools and plain strings. Integer and Number parse what Text returns, and SetNumber
 * formats a value for SetText. Text allocated by a helper passes through Taken, which copies it
 * and frees the original.
 */
#include "framework/configxml/config_xml.h"

#include "framework/configxml/config_keys.h"
#include "platform/com/com_error.h"
#include "platform/com/comptr.h"
#include "platform/text/text.h"
#include "platform/xml/document_object.h"

namespace velmora::config {
namespace {

// A helper's task-allocated text as a string; nothing when the helper answered 0.
std::optional<std::u16string> Taken(int done, char16_t* text) {
    // Ownership is taken before the checks, so the early return frees the text as well.
    com::TaskMem<char16_t> owned(text);
    if (!done || !text) return std::nullopt;
    return std::u16string(text);
}

// A helper call on a document that may hold no sections: that raises E_POINTER, which reads as
// "not there".
template <typename Call>
auto Guarded(Call&& call, decltype(call()) fallback) {
    // Only ComError becomes the fallback; other exceptions, such as std::bad_alloc, still reach
    // the caller. The fallback has the call's own type, so both returns deduce one result type.
    try {
        return call();
    } catch (const com::ComError&) {
        return fallback;
    }
}

}  // namespace

ConfigXml ConfigXml::FromObject(IUnknown* document) { return ConfigXml(xml::DocumentOf(document)); }

// Without a document this returns a lock that owns no mutex, so callers can hold the result
// without checking first.
std::unique_lock<std::recursive_mutex> ConfigXml::Lock() const {
    return doc_ ? doc_->Lock() : std::unique_lock<std::recursive_mutex>();
}

bool ConfigXml::IsEmpty() const { return !doc_ || IsXMLDocEmpty(doc_) != 0; }

std::optional<std::u16string> ConfigXml::Text(std::u16string_view section, std::u16string_view key) const {
    return Guarded(
        [&] {
            char16_t* value = nullptr;
            const int done = GetXMLValue(section, key, &value, doc_);
            return Taken(done, value);
        },
        std::optional<std::u16string>());
}

// Only an unreadable key gives nothing: a stored text without digits gives 0, so value_or(5)
// yields 5 for the first and 0 for the second.
std::optional<int32_t> ConfigXml::Integer(std::u16string_view section, std::u16string_view key) const {
    const auto value = Text(section, key);
    if (!value) return std::nullopt;
    return text::ToInt32(*value);
}

std::optional<double> ConfigXml::Number(std::u16string_view section, std::u16string_view key) const {
    const auto value = Text(section, key);
    if (!value) return std::nullopt;
    return text::ToDouble(*value);
}

bool ConfigXml::SetText(std::u16string_view section, std::u16string_view key, std::u16string_view value) {
    return Guarded([&] { return SetXMLValue(section, key, value, doc_) != 0; }, false);
}

// The format decides how much precision is kept: the default %g has six significant digits, so
// 1234.5678 is stored as 1234.57.
bool ConfigXml::SetNumber(std::u16string_view section, std::u16string_view key, double value,
                          std::u16string_view format) {
    return SetText(section, key, text::Format(format, value));
}

std::vector<std::u16string> ConfigXml::KeyNames(std::u16string_view section) const {
    std::vector<std::u16string> names;
    // Held over the count and the names, so that another thread taking the lock cannot shift the
    // indexes in between. A name that cannot be had is skipped, which leaves the result shorter
    // than the count.
    const auto lock = Lock();
    int32_t count = 0;
    if (!Guarded([&] { return GetXMLKeyCount(section, &count, doc_); }, 0)) return names;
    for (int32_t i = 0; i < count; ++i) {
        char16_t* name = nullptr;
        const int done = Guarded([&] { return GetXMLKeyName(section, i, &name, doc_); }, 0);
        if (auto taken = Taken(done, name)) names.push_back(std::move(*taken));
    }
    return names;
}

// A missing section gives nothing here, while KeyNames returns an empty list for it.
std::optional<int32_t> ConfigXml::KeyCount(std::u16string_view section) const {
    int32_t count = 0;
    if (!Guarded([&] { return GetXMLKeyCount(section, &count, doc_); }, 0)) return std::nullopt;
    return count;
}

bool ConfigXml::SetCommand(std::u16string_view section, std::u16string_view command, bool append) {
    return Guarded([&] { return SetXMLCommand(section, command, doc_, append ? 1 : 0) != 0; }, false);
}

std::vector<xml::Node> ConfigXml::Nodes(std::u16string_view path) const {
    if (!doc_) return {};
    // This lock ends with the call; hold Lock() outside to keep the nodes and later NodeValue
    // calls on one state.
    const auto lock = Lock();
    return doc_->SelectNodes(path);
}

std::optional<std::u16string> ConfigXml::NodeValue(const xml::Node& node, std::u16string_view child,
                                                   std::u16string_view key) const {
    char16_t* value = nullptr;
    const int done = GetXMLNodeValue(child, key, &value, node);
    return Taken(done, value);
}

bool ConfigXml::Clear() { return doc_ && ClearXMLDocument(doc_) != 0; }

// The const source still loses its content: const covers its pointer, not the document behind it.
bool ConfigXml::ReplaceWith(const ConfigXml& source) {
    return doc_ && source.doc_ && ReplaceXMLDocument(doc_, source.doc_) != 0;
}

bool ConfigXml::Save(std::u16string_view devicePath) const { return SaveXML(devicePath, doc_) != 0; }

xml::Result ConfigXml::LoadFile(std::u16string_view devicePath) {
    if (!doc_) return {false, u"There is no document to load into."};
    return LoadXMLFileSafely(doc_, devicePath, keys::kConfiguration);
}

bool ConfigXml::LoadSubtree(std::u16string_view devicePath, std::u16string_view path) {
    return doc_ && LoadXMLSubtree(doc_, devicePath, path) != 0;
}

std::optional<std::u16string> SetupXmlPath() {
    char16_t* path = nullptr;
    const int done = GetSetupXMLPath(&path);
    return Taken(done, path);
}

}  // namespace velmora::config
