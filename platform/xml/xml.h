// The XML document layer: a small DOM over pugixml, with UTF-16 texts.
//
// A Document owns a tree of nodes; a Node is a counted handle of one node. Handles stay valid
// for as long as anyone holds them: a handle keeps its node and everything below it, so a node
// removed from its tree, replaced, or left behind by a new Load lives on as a detached node and
// can be inserted again. Ancestors are kept by the document (or by handles of their own): once
// they are gone, a node answers as detached (no parent; no OwnerDocument() once the document
// itself is gone). A default-constructed Node is the null
// node: every query on it answers nothing (empty text, no children, null nodes) and every change
// is refused.
//
// pugixml parses the text (writer.cpp writes it); the tree itself is our own, because pugixml
// nodes cannot exist outside their tree and are freed when removed, which would leave handles
// dangling.
//
// Documents are shared (std::shared_ptr<Document>) between the program and the pages. The calls
// themselves take no lock; a document that more than one thread uses is used under its own lock,
// Lock(): the application manager's configuration document is read and changed by the pages and
// the notes on the GUI thread and read by the discharge behaviours on the task threads, each under
// that lock. Separate documents share nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::xml {

// Node kinds, numbered as the DOM numbers them. The XML declaration is a processing instruction
// named "xml" (as the system's document object showed it).
enum class NodeType : int32_t {
    None = 0,  // the null node
    Element = 1,
    Text = 3,
    CData = 4,
    ProcessingInstruction = 7,
    Comment = 8,
    Document = 9,
    DocumentType = 10,
};

struct Attribute {
    std::u16string name;
    std::u16string value;
    bool operator==(const Attribute&) const = default;
};

// Outcome of a load or a save. On a parse error, line and column (from 1, the column counted in
// characters) say where the text went wrong; message is a readable sentence that names them.
struct Result {
    bool ok = true;
    std::u16string message;
    int32_t line = 0;
    int32_t column = 0;
    std::u16string reason = {};  // on a parse error: what went wrong, without the place
    explicit operator bool() const { return ok; }
};

class Document;
struct NodeData;

class Node {
public:
    Node() = default;
    explicit operator bool() const { return data_ != nullptr; }
    // Handles compare by identity: two handles of one node are equal.
    bool operator==(const Node& other) const { return data_ == other.data_; }

    NodeType Type() const;
    // Element name, processing instruction target, document type name; "#text", "#cdata-section",
    // "#comment", "#document" for the others (so they never match an element name).
    std::u16string Name() const;

    // Text: an element's or the document's concatenated descendant text and CDATA, in document
    // order; the content of a text, CDATA, comment or processing instruction node.
    std::u16string Text() const;
    // Setting an element's text replaces all of its children by one text node (none for an empty
    // text). Refused (false) for the document, a document type, and for texts the file could not
    // carry (a zero character, an unpaired surrogate; "--" in a comment, "?>" in an instruction).
    bool SetText(std::u16string_view text);

    std::shared_ptr<Document> OwnerDocument() const;
    Node Parent() const;  // null for the document and for detached nodes

    // Children in document order.
    bool HasChildNodes() const;
    size_t ChildCount() const;
    Node Child(size_t index) const;  // null past the end
    std::vector<Node> Children() const;
    Node FirstChild() const;
    Node LastChild() const;
    Node NextSibling() const;
    Node PreviousSibling() const;

    // Attributes of an element in document order: position 0 is the first written in the file.
    size_t AttributeCount() const;
    std::optional<Attribute> AttributeAt(size_t position) const;
    std::vector<Attribute> Attributes() const;
    std::optional<std::u16string> GetAttribute(std::u16string_view name) const;
    // An existing attribute keeps its position and takes the new value; a new one goes last.
    // Refused for other node kinds, names that are not XML names and values the file could not carry.
    bool SetAttribute(std::u16string_view name, std::u16string_view value);
    bool RemoveAttribute(std::u16string_view name);  // false when there was none

    // Tree changes. A child that already sits somewhere is moved; a node of another document is
    // moved into this one. Refused (null result) when the result would not be a well-formed
    // document: children only under the document and elements; under the document at most one
    // element, one document type, no text, and the XML declaration only as the first child; no
    // node inside itself.
    Node AppendChild(const Node& child);                          // returns child
    Node InsertBefore(const Node& child, const Node& reference);  // null reference appends
    Node RemoveChild(const Node& child);                          // returns the detached child
    Node ReplaceChild(const Node& newChild, const Node& oldChild);  // returns the detached old one
    // A copy in the same document, detached; deep copies the whole subtree.
    Node CloneNode(bool deep) const;

    // Selection by a child path: names separated by "/", each step taking the child elements of
    // that name (exact, case-sensitive) of every node reached so far; "*" takes every child
    // element. Results come in document order. A malformed path selects nothing.
    std::vector<Node> SelectNodes(std::u16string_view path) const;
    Node SelectSingleNode(std::u16string_view path) const;

private:
    friend class Document;
    explicit Node(std::shared_ptr<NodeData> data) : data_(std::move(data)) {}
    std::shared_ptr<NodeData> data_;
};

class Document : public std::enable_shared_from_this<Document> {
    struct Key {};

public:
    static std::shared_ptr<Document> Create();
    explicit Document(Key);
    ~Document();
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    // Replaces the content with the parsed text. On a parse error the document is left empty
    // (the old content is detached) and the result says what and where. The text is already
    // decoded: an encoding named in its declaration plays no part.
    Result Load(std::u16string_view text);
    // Reads a file (UTF-8, UTF-16 with a byte-order mark, or ISO-8859-1 when its declaration
    // says so) and loads it. A file that cannot be read leaves the document as it was.
    Result LoadFile(const std::filesystem::path& path);

    // Writes the document as UTF-8, as it holds it: its own declaration (naming UTF-8) when it has
    // one, no whitespace added between nodes. Every text and attribute value reads back as it is:
    // carriage returns, and a text of blanks alone (a note of line breaks, say), are written as
    // character references, which a reader keeps. The file is replaced atomically (a temporary file in
    // the same folder, renamed over it), so a failure leaves the old file whole. A document without
    // a root element, or an existing file that is not writable, is refused.
    Result Save(const std::filesystem::path& path) const;
    // The same text as Save writes, as UTF-16.
    std::u16string Xml() const;

    // The document node: the parent of the top-level nodes.
    Node DocumentNode() const;
    // The first child, whatever kind it is (a declaration or a comment when the file starts so).
    Node FirstChild() const;
    // The one top-level element, or null.
    Node DocumentElement() const;
    bool HasChildNodes() const;
    Node AppendChild(const Node& child);
    Node InsertBefore(const Node& child, const Node& reference);
    Node RemoveChild(const Node& child);
    Node ReplaceChild(const Node& newChild, const Node& oldChild);
    std::vector<Node> SelectNodes(std::u16string_view path) const;
    Node SelectSingleNode(std::u16string_view path) const;

    // New detached nodes of this document; null when the name or text is refused (see SetText).
    Node CreateElement(std::u16string_view name);
    Node CreateTextNode(std::u16string_view text);
    Node CreateComment(std::u16string_view text);
    // Target "xml" makes the XML declaration, its data the pseudo-attributes ("version='1.0'").
    Node CreateProcessingInstruction(std::u16string_view target, std::u16string_view data);

    // The document's lock (recursive), for a document that several threads use: hold it around
    // every reading or change of the document and its nodes, only for the document work itself;
    // never wait for another thread (the GUI thread, a message box, the engine lock) while
    // holding it.
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(mutex_); }

private:
    std::shared_ptr<NodeData> root_;
    mutable std::recursive_mutex mutex_;
};

}  // namespace velmora::xml
