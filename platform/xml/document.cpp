// Documents: parsing into our node tree, writing it out, loading and saving files.
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/xml/file_io.h"
#include "platform/xml/node_data.h"
#include "platform/xml/writer.h"

#include <pugixml.hpp>

#include <algorithm>
#include <unordered_set>

namespace velmora::xml {
namespace {

using NodePtr = std::shared_ptr<NodeData>;

// Declarations, comments, instructions and the document type stay in the tree as nodes. Parsing
// as a fragment lets text and extra elements outside the root through to the checks below, which
// refuse them with a clear message instead of pugixml dropping the text silently.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments |
                                   pugi::parse_pi | pugi::parse_doctype | pugi::parse_fragment;

// Files larger than this are not configuration documents; refuse them before reading them in.
constexpr size_t kMaxFileBytes = 64u << 20;

Result ParseFailure(std::string_view utf8, std::ptrdiff_t offset, std::u16string_view what) {
    const size_t end = std::min(utf8.size(), offset < 0 ? size_t{0} : static_cast<size_t>(offset));
    Result result;
    result.ok = false;
    result.line = 1;
    result.column = 1;
    for (size_t i = 0; i < end; ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte == '\n') {
            ++result.line;
            result.column = 1;
        } else if ((byte & 0xC0) != 0x80) {
            ++result.column;
        }
    }
    result.message = text::Format(u"Line %d, column %d: %s.", result.line, result.column, what);
    result.reason = what;
    return result;
}

std::u16string_view Describe(pugi::xml_parse_status status) {
    switch (status) {
        case pugi::status_out_of_memory:
            return u"Not enough memory to read the document";
        case pugi::status_unrecognized_tag:
            return u"Unrecognized tag";
        case pugi::status_bad_pi:
            return u"Malformed declaration or processing instruction";
        case pugi::status_bad_comment:
            return u"Malformed comment";
        case pugi::status_bad_cdata:
            return u"Malformed CDATA section";
        case pugi::status_bad_doctype:
            return u"Malformed document type declaration";
        case pugi::status_bad_pcdata:
            return u"Malformed text";
        case pugi::status_bad_start_element:
            return u"Malformed start tag";
        case pugi::status_bad_attribute:
            return u"Malformed attribute";
        case pugi::status_bad_end_element:
            return u"Malformed end tag";
        case pugi::status_end_element_mismatch:
            return u"End tag does not match its start tag, or an element is not closed";
        default:
            return u"The text is not well-formed XML";
    }
}

std::u16string FromPugi(const pugi::char_t* text) { return text::FromUtf8(text); }

std::u16string DeclarationData(const pugi::xml_node& declaration) {
    std::u16string data;
    for (const auto& a : declaration.attributes()) {
        if (!data.empty()) data += u' ';
        const std::u16string value = FromPugi(a.value());
        const char16_t quote = value.find(u'"') == std::u16string::npos ? u'"' : u'\'';
        data += FromPugi(a.name()) + u'=' + quote + value + quote;
    }
    return data;
}

std::u16string DocumentTypeName(std::u16string_view text) {
    const size_t end = text.find_first_of(u" \t\r\n[");
    return std::u16string(text.substr(0, end));
}

bool SameName(const pugi::xml_attribute& a, const pugi::xml_attribute& b) {
    return std::string_view(a.name()) == std::string_view(b.name());
}

// The name of an attribute that an element carries twice, if any.
const pugi::char_t* DuplicateAttribute(const pugi::xml_node& element) {
    size_t count = 0;
    for (auto a = element.first_attribute(); a; a = a.next_attribute()) ++count;
    if (count < 2) return nullptr;
    if (count <= 16) {
        for (auto a = element.first_attribute(); a; a = a.next_attribute())
            for (auto b = a.next_attribute(); b; b = b.next_attribute())
                if (SameName(a, b)) return a.name();
        return nullptr;
    }
    std::unordered_set<std::string_view> seen;
    for (auto a = element.first_attribute(); a; a = a.next_attribute())
        if (!seen.insert(a.name()).second) return a.name();
    return nullptr;
}

// Checks the top level of a parsed text: one root element, the declaration first, the document
// type before the root, no text.
Result CheckTopLevel(const pugi::xml_document& parsed, std::string_view utf8) {
    size_t index = 0, elements = 0;
    bool docType = false;
    for (const auto& node : parsed.children()) {
        switch (node.type()) {
            case pugi::node_pcdata:
            case pugi::node_cdata:
                return ParseFailure(utf8, node.offset_debug(), u"Text is not allowed outside the root element");
            case pugi::node_declaration:
                if (index != 0)
                    return ParseFailure(utf8, node.offset_debug(), u"The XML declaration must come first");
                break;
            case pugi::node_doctype:
                if (docType || elements > 0)
                    return ParseFailure(utf8, node.offset_debug(),
                                        u"The document type declaration must come once, before the root element");
                docType = true;
                break;
            case pugi::node_element:
                if (++elements > 1)
                    return ParseFailure(utf8, node.offset_debug(), u"Only one root element is allowed");
                break;
            default:
                break;
        }
        ++index;
    }
    if (elements == 0) return ParseFailure(utf8, static_cast<std::ptrdiff_t>(utf8.size()), u"The text holds no root element");
    return {};
}

// Builds our nodes below root from the parsed tree, without recursion.
Result Convert(const pugi::xml_document& parsed, std::string_view utf8, NodeData& root) {
    std::vector<std::pair<pugi::xml_node, NodeData*>> stack{{parsed, &root}};
    while (!stack.empty()) {
        auto [source, target] = stack.back();
        stack.pop_back();
        for (pugi::xml_node child = source.first_child(); child; child = child.next_sibling()) {
            NodePtr node;
            switch (child.type()) {
                case pugi::node_element:
                    if (const auto* twice = DuplicateAttribute(child))
                        return ParseFailure(utf8, child.offset_debug(),
                                            text::Format(u"Attribute \"%s\" appears twice in element \"%s\"", twice,
                                                         child.name()));
                    node = MakeNode(NodeType::Element, root.owner);
                    node->name = FromPugi(child.name());
                    for (const auto& a : child.attributes())
                        node->attributes.push_back({FromPugi(a.name()), FromPugi(a.value())});
                    break;
                case pugi::node_pcdata:
                case pugi::node_cdata:
                case pugi::node_comment:
                case pugi::node_pi:
                    node = MakeNode(child.type() == pugi::node_pcdata  ? NodeType::Text
                                    : child.type() == pugi::node_cdata ? NodeType::CData
                                    : child.type() == pugi::node_pi    ? NodeType::ProcessingInstruction
                                                                       : NodeType::Comment,
                                    root.owner);
                    node->name = FromPugi(child.name());  // the target of an instruction, else empty
                    node->value = FromPugi(child.value());
                    break;
                case pugi::node_declaration:
                    node = MakeNode(NodeType::ProcessingInstruction, root.owner);
                    node->name = u"xml";
                    node->value = DeclarationData(child);
                    break;
                case pugi::node_doctype:
                    node = MakeNode(NodeType::DocumentType, root.owner);
                    node->value = FromPugi(child.value());
                    node->name = DocumentTypeName(node->value);
                    break;
                default:
                    continue;
            }
            node->parent = target->shared_from_this();
            target->children.push_back(node);
            if (child.first_child()) stack.emplace_back(child, node.get());
        }
    }
    return {};
}

// --- File encodings ------------------------------------------------------------------------------

std::u16string FromUtf16(std::string_view bytes, bool bigEndian) {
    std::u16string text;
    text.reserve(bytes.size() / 2 + 1);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
        text.push_back(static_cast<char16_t>(bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0)));
    }
    if (bytes.size() % 2 != 0) text.push_back(u'\uFFFD');
    return text;
}

// The encoding named in an 8-bit text's declaration, or empty.
std::string DeclaredEncoding(std::string_view bytes) {
    if (bytes.substr(0, 5) != "<?xml") return {};
    const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
    const size_t key = declaration.find("encoding");
    if (key == std::string_view::npos) return {};
    const size_t open = declaration.find_first_of("\"'", key);
    if (open == std::string_view::npos) return {};
    const size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string_view::npos) return {};
    return std::string(declaration.substr(open + 1, close - open - 1));
}

// Decodes a file's bytes: byte-order marks first, then UTF-16 by its first character, then the
// declaration's encoding among the ones the system's files use.
std::optional<std::u16string> DecodeFile(std::string_view bytes, std::u16string& problem) {
    auto starts = [&](std::string_view prefix) { return bytes.substr(0, prefix.size()) == prefix; };
    if (starts("\xEF\xBB\xBF")) return text::FromUtf8(bytes.substr(3));
    if (starts("\xFF\xFE")) return FromUtf16(bytes.substr(2), false);
    if (starts("\xFE\xFF")) return FromUtf16(bytes.substr(2), true);
    if (starts(std::string_view("<\0?\0", 4))) return FromUtf16(bytes, false);
    if (starts(std::string_view("\0<\0?", 4))) return FromUtf16(bytes, true);
    const std::string encoding = DeclaredEncoding(bytes);
    if (encoding.empty() || text::EqualsNoCase(encoding, "UTF-8") || text::EqualsNoCase(encoding, "UTF8"))
        return text::FromUtf8(bytes);
    for (const char* latin : {"ISO-8859-1", "ISO8859-1", "ISO_8859-1", "latin1", "US-ASCII", "ASCII", "windows-1252"})
        if (text::EqualsNoCase(encoding, latin)) return text::FromLatin1(bytes);
    problem = text::Format(u"The file's encoding \"%s\" is not supported", encoding);
    return std::nullopt;
}

}  // namespace

// --- Document ------------------------------------------------------------------------------------

Document::Document(Key) {}

Document::~Document() = default;

std::shared_ptr<Document> Document::Create() {
    auto document = std::make_shared<Document>(Key{});
    document->root_ = MakeNode(NodeType::Document, document);
    return document;
}

Result Document::Load(std::u16string_view text) {
    // The old content goes whatever the outcome: its handles live on as detached nodes.
    for (const auto& child : root_->children) child->parent.reset();
    root_->children.clear();

    const std::string utf8 = text::ToUtf8(text);
    pugi::xml_document parsed;
    const pugi::xml_parse_result parse = parsed.load_buffer(utf8.data(), utf8.size(), kParseOptions, pugi::encoding_utf8);
    if (!parse) return ParseFailure(utf8, parse.offset, Describe(parse.status));
    if (Result top = CheckTopLevel(parsed, utf8); !top) return top;

    // Built aside, so that a refusal half way leaves the document empty.
    NodePtr built = MakeNode(NodeType::Document, root_->owner);
    if (Result converted = Convert(parsed, utf8, *built); !converted) return converted;
    root_->children = std::move(built->children);
    for (const auto& child : root_->children) child->parent = root_;
    return {};
}

Result Document::LoadFile(const std::filesystem::path& path) {
    std::string bytes;
    if (Result read = ReadWholeFile(path, kMaxFileBytes, bytes); !read) return read;
    std::u16string problem;
    const auto decoded = DecodeFile(bytes, problem);
    Result result = decoded ? Load(*decoded) : Result{false, problem};
    if (!result) result.message = text::Format(u"\"%s\": %s", fs::DisplayPath(path), result.message);
    return result;
}

Result Document::Save(const std::filesystem::path& path) const {
    if (!DocumentElement())
        return {false, text::Format(u"\"%s\": the document has no root element; nothing was written.", fs::DisplayPath(path))};
    return ReplaceFile(path, Serialize(*root_));
}

std::u16string Document::Xml() const { return text::FromUtf8(Serialize(*root_)); }

Node Document::DocumentNode() const { return Node(root_); }

Node Document::FirstChild() const { return DocumentNode().FirstChild(); }

Node Document::DocumentElement() const {
    for (const auto& child : root_->children)
        if (child->type == NodeType::Element) return Node(child);
    return {};
}

bool Document::HasChildNodes() const { return !root_->children.empty(); }

Node Document::AppendChild(const Node& child) { return DocumentNode().AppendChild(child); }

Node Document::InsertBefore(const Node& child, const Node& reference) {
    return DocumentNode().InsertBefore(child, reference);
}

Node Document::RemoveChild(const Node& child) { return DocumentNode().RemoveChild(child); }

Node Document::ReplaceChild(const Node& newChild, const Node& oldChild) {
    return DocumentNode().ReplaceChild(newChild, oldChild);
}

std::vector<Node> Document::SelectNodes(std::u16string_view path) const { return DocumentNode().SelectNodes(path); }

Node Document::SelectSingleNode(std::u16string_view path) const { return DocumentNode().SelectSingleNode(path); }

Node Document::CreateElement(std::u16string_view name) {
    if (!IsXmlName(name)) return {};
    NodePtr node = MakeNode(NodeType::Element, root_->owner);
    node->name = name;
    return Node(node);
}

Node Document::CreateTextNode(std::u16string_view text) {
    if (!IsCarriableValue(NodeType::Text, {}, text)) return {};
    NodePtr node = MakeNode(NodeType::Text, root_->owner);
    node->value = text;
    return Node(node);
}

Node Document::CreateComment(std::u16string_view text) {
    if (!IsCarriableValue(NodeType::Comment, {}, text)) return {};
    NodePtr node = MakeNode(NodeType::Comment, root_->owner);
    node->value = text;
    return Node(node);
}

Node Document::CreateProcessingInstruction(std::u16string_view target, std::u16string_view data) {
    if (!IsXmlName(target) || (target != u"xml" && text::EqualsNoCase(target, u"xml"))) return {};
    if (!IsCarriableValue(NodeType::ProcessingInstruction, target, data)) return {};
    NodePtr node = MakeNode(NodeType::ProcessingInstruction, root_->owner);
    node->name = target;
    node->value = data;
    return Node(node);
}

}  // namespace velmora::xml
