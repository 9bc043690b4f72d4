// Writes our node tree as XML text: UTF-8, nothing added between nodes, no declaration but the
// document's own (which names UTF-8, since that is what is written).
//
// Markup is written as pugixml writes it unformatted, so that files keep their shape. Texts are
// written so that they read back as they are: a carriage return as a character reference (a
// reader turns every line end written as it is into a line feed), and a text of blanks alone with
// every blank as a reference (a reader drops text of blanks written as it is, taking it for the
// layout between elements).
#include "platform/xml/writer.h"

#include <vector>

#include "platform/text/text.h"

namespace velmora::xml {
namespace {

using NodePtr = std::shared_ptr<NodeData>;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

class Writer {
public:
    std::string Take() { return std::move(out_); }

    void Raw(std::string_view bytes) { out_.append(bytes); }
    void Raw(std::u16string_view text) { out_.append(text::ToUtf8(text)); }

    // Element text. Markup characters and control characters become references, as well as a
    // carriage return and, in a text of blanks alone, every blank.
    void Text(std::u16string_view text) {
        bool blanks = !text.empty();
        for (char16_t c : text) blanks = blanks && IsBlank(c);
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            const char16_t c = text[i];
            const bool control = c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
            if (!(c == u'&' || c == u'<' || c == u'>' || control || c == u'\r' || blanks)) continue;
            Raw(text.substr(start, i - start));
            start = i + 1;
            if (c == u'&') Raw("&amp;");
            else if (c == u'<') Raw("&lt;");
            else if (c == u'>') Raw("&gt;");
            else Reference(c);
        }
        Raw(text.substr(start));
    }

    // An attribute value between double quotes: markup characters, the quote and every control
    // character (line ends and tabs too) as references.
    void AttributeValue(std::u16string_view value) {
        size_t start = 0;
        for (size_t i = 0; i < value.size(); ++i) {
            const char16_t c = value[i];
            if (!(c == u'&' || c == u'<' || c == u'"' || c < 0x20)) continue;
            Raw(value.substr(start, i - start));
            start = i + 1;
            if (c == u'&') Raw("&amp;");
            else if (c == u'<') Raw("&lt;");
            else if (c == u'"') Raw("&quot;");
            else Reference(c);
        }
        Raw(value.substr(start));
    }

    void Attributes(const std::vector<Attribute>& attributes) {
        for (const Attribute& a : attributes) {
            Raw(" ");
            Raw(a.name);
            Raw("=\"");
            AttributeValue(a.value);
            Raw("\"");
        }
    }

    void CData(std::u16string_view text) {
        // "]]>" cannot stand inside a section: the section ends after "]]" and the next begins with ">".
        do {
            const size_t end = text.find(u"]]>");
            const size_t cut = end == std::u16string_view::npos ? text.size() : end + 2;
            Raw("<![CDATA[");
            Raw(text.substr(0, cut));
            Raw("]]>");
            text.remove_prefix(cut);
        } while (!text.empty());
    }

    void Comment(std::u16string_view text) {
        Raw("<!--");
        size_t start = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] != u'-' || (i + 1 < text.size() && text[i + 1] != u'-')) continue;
            Raw(text.substr(start, i - start));
            Raw("- ");
            start = i + 1;
        }
        Raw(text.substr(start));
        Raw("-->");
    }

    void Instruction(std::u16string_view target, std::u16string_view data) {
        Raw("<?");
        Raw(target);
        if (!data.empty()) {
            Raw(" ");
            size_t at = 0;
            for (size_t end; (end = data.find(u"?>", at)) != std::u16string_view::npos; at = end + 2) {
                Raw(data.substr(at, end - at));
                Raw("? >");
            }
            Raw(data.substr(at));
        }
        Raw("?>");
    }

    // The declaration with its pseudo-attributes; an encoding label other than UTF-8 is relabelled,
    // one that names UTF-8 already stays as the file wrote it ("utf-8").
    void Declaration(std::u16string_view data) {
        std::vector<Attribute> attributes = ParsePseudoAttributes(data).value_or(std::vector<Attribute>{});
        for (Attribute& a : attributes)
            if (a.name == u"encoding" && !text::EqualsNoCase(a.value, u"UTF-8") && !text::EqualsNoCase(a.value, u"UTF8"))
                a.value = u"UTF-8";
        Raw("<?xml");
        Attributes(attributes);
        Raw("?>");
    }

    void DocumentType(std::u16string_view text) {
        Raw("<!DOCTYPE");
        if (!text.empty()) {
            Raw(" ");
            Raw(text);
        }
        Raw(">");
    }

    // A node that holds no other: everything but an element.
    void Leaf(const NodeData& node) {
        switch (node.type) {
            case NodeType::Text: Text(node.value); break;
            case NodeType::CData: CData(node.value); break;
            case NodeType::Comment: Comment(node.value); break;
            case NodeType::ProcessingInstruction:
                if (node.IsDeclaration()) Declaration(node.value);
                else Instruction(node.name, node.value);
                break;
            case NodeType::DocumentType: DocumentType(node.value); break;
            default: break;
        }
    }

private:
    // A character below 100 as a reference of two digits, as the files have always had them ("&#09;").
    void Reference(char16_t c) {
        out_.append("&#").append(1, static_cast<char>('0' + c / 10)).append(1, static_cast<char>('0' + c % 10)).append(";");
    }

    std::string out_;
};

}  // namespace

std::string Serialize(const NodeData& root) {
    Writer writer;
    // Without recursion: each entry is an element (or the document) and the next child to write.
    std::vector<std::pair<const NodeData*, size_t>> stack{{&root, 0}};
    while (!stack.empty()) {
        auto& [parent, next] = stack.back();
        if (next == parent->children.size()) {
            if (parent->type == NodeType::Element) {
                writer.Raw("</");
                writer.Raw(parent->name);
                writer.Raw(">");
            }
            stack.pop_back();
            continue;
        }
        const NodeData& child = *parent->children[next++];
        if (child.type != NodeType::Element) {
            writer.Leaf(child);
            continue;
        }
        writer.Raw("<");
        writer.Raw(child.name);
        writer.Attributes(child.attributes);
        if (child.children.empty()) {
            writer.Raw("/>");
        } else {
            writer.Raw(">");
            stack.emplace_back(&child, 0);
        }
    }
    return writer.Take();
}

}  // namespace velmora::xml
