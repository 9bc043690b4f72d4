// The node tree behind xml::Node handles (internal to the XML layer).
#pragma once

#include "platform/xml/xml.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::xml {

struct NodeData : std::enable_shared_from_this<NodeData> {
    NodeData(NodeType type, std::weak_ptr<Document> owner) : type(type), owner(std::move(owner)) {}
    ~NodeData();  // tears deep subtrees down without recursion
    NodeData(const NodeData&) = delete;
    NodeData& operator=(const NodeData&) = delete;

    NodeType type;
    std::u16string name;   // element name, instruction target, document type name
    std::u16string value;  // text, CDATA, comment, instruction data; a document type's whole text
    std::vector<Attribute> attributes;
    std::vector<std::shared_ptr<NodeData>> children;
    std::weak_ptr<NodeData> parent;
    std::weak_ptr<Document> owner;

    bool IsDeclaration() const { return type == NodeType::ProcessingInstruction && name == u"xml"; }
};

std::shared_ptr<NodeData> MakeNode(NodeType type, std::weak_ptr<Document> owner);

// Checks of names and texts that the written file must carry unchanged.
bool IsXmlName(std::u16string_view name);
bool IsCarriableText(std::u16string_view text);
bool IsCarriableValue(NodeType type, std::u16string_view target, std::u16string_view text);
// The pseudo-attributes of an XML declaration's data ("version='1.0' encoding='UTF-8'"), or
// nothing when the data is not a list of them.
std::optional<std::vector<Attribute>> ParsePseudoAttributes(std::u16string_view data);

}  // namespace velmora::xml
