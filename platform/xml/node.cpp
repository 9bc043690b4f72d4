// Node handles: queries, attributes, tree changes and selection by path.
#include "platform/xml/node_data.h"

#include <algorithm>

namespace velmora::xml {

// --- The tree ------------------------------------------------------------------------------------

NodeData::~NodeData() {
    // A deep subtree would otherwise be destroyed by one nested destructor call per level.
    std::vector<std::shared_ptr<NodeData>> pending = std::move(children);
    while (!pending.empty()) {
        std::shared_ptr<NodeData> node = std::move(pending.back());
        pending.pop_back();
        if (node.use_count() == 1) {
            for (auto& child : node->children) pending.push_back(std::move(child));
            node->children.clear();
        }
    }
}

std::shared_ptr<NodeData> MakeNode(NodeType type, std::weak_ptr<Document> owner) {
    return std::make_shared<NodeData>(type, std::move(owner));
}

namespace {

using NodePtr = std::shared_ptr<NodeData>;

// Position of a node among its parent's children.
std::optional<size_t> IndexInParent(const NodeData& node, const NodeData& parent) {
    for (size_t i = 0; i < parent.children.size(); ++i)
        if (parent.children[i].get() == &node) return i;
    return std::nullopt;
}

void Detach(NodeData& node) {
    const NodePtr keep = node.shared_from_this();  // the parent may hold the last reference
    if (NodePtr parent = node.parent.lock()) {
        if (auto index = IndexInParent(node, *parent))
            parent->children.erase(parent->children.begin() + static_cast<std::ptrdiff_t>(*index));
    }
    node.parent.reset();
}

// Calls visit(node) for the node and every node below it, in document order, without recursion.
template <typename Visit>
void ForEachInSubtree(NodeData& top, Visit visit) {
    std::vector<NodeData*> stack{&top};
    while (!stack.empty()) {
        NodeData* node = stack.back();
        stack.pop_back();
        visit(*node);
        for (auto it = node->children.rbegin(); it != node->children.rend(); ++it)
            stack.push_back(it->get());
    }
}

// True when node is possibleAncestor or lies below it.
bool IsInside(const NodeData& node, const NodeData& possibleAncestor) {
    // Every ancestor is owned by the one above it, so the raw pointers stay good during the walk.
    for (const NodeData* p = &node; p; p = p->parent.lock().get())
        if (p == &possibleAncestor) return true;
    return false;
}

bool MayHoldUnderElement(const NodeData& child) {
    switch (child.type) {
        case NodeType::Element:
        case NodeType::Text:
        case NodeType::CData:
        case NodeType::Comment:
            return true;
        case NodeType::ProcessingInstruction:
            return !child.IsDeclaration();
        default:
            return false;
    }
}

// The top level of a document: the declaration only first, at most one document type before at
// most one element, no text.
bool IsWellFormedTopLevel(const std::vector<const NodeData*>& nodes) {
    bool seenElement = false, seenDocType = false;
    for (size_t i = 0; i < nodes.size(); ++i) {
        const NodeData& n = *nodes[i];
        switch (n.type) {
            case NodeType::Element:
                if (seenElement) return false;
                seenElement = true;
                break;
            case NodeType::DocumentType:
                if (seenDocType || seenElement) return false;
                seenDocType = true;
                break;
            case NodeType::ProcessingInstruction:
                if (n.IsDeclaration() && i != 0) return false;
                break;
            case NodeType::Comment:
                break;
            default:
                return false;
        }
    }
    return true;
}

// The document's top-level nodes as they would be with child put at the place of `replaced`, or
// in front of `reference` (null: at the end). The anchor is not the child itself.
std::vector<const NodeData*> TopLevelAfter(const NodeData& document, const NodeData& child, const NodeData* reference,
                                           const NodeData* replaced) {
    std::vector<const NodeData*> after;
    for (const auto& c : document.children)
        if (c.get() != &child) after.push_back(c.get());
    const NodeData* anchor = replaced ? replaced : reference;
    auto at = anchor ? std::find(after.begin(), after.end(), anchor) : after.end();
    if (replaced)
        *at = &child;
    else
        after.insert(at, &child);
    return after;
}

// Puts child into parent at the place of `replaced` (when given) or in front of `reference` (null:
// at the end), after checking that the tree stays well formed. Returns false and changes nothing
// when it would not.
bool Insert(NodeData& parent, const NodePtr& child, const NodeData* reference, const NodeData* replaced) {
    if (!child || child->type == NodeType::Document) return false;
    if (child.get() == reference || child.get() == replaced) return false;  // callers answer these
    if (IsInside(parent, *child)) return false;  // the child itself or one of the parent's ancestors
    if (reference && !IndexInParent(*reference, parent)) return false;
    if (replaced && !IndexInParent(*replaced, parent)) return false;
    if (parent.type == NodeType::Element) {
        if (!MayHoldUnderElement(*child)) return false;
    } else if (parent.type != NodeType::Document ||
               !IsWellFormedTopLevel(TopLevelAfter(parent, *child, reference, replaced))) {
        return false;
    }

    const NodePtr keep = child;  // Detach may drop the last other reference
    Detach(*child);
    if (replaced) {
        auto slot = parent.children.begin() + static_cast<std::ptrdiff_t>(*IndexInParent(*replaced, parent));
        (*slot)->parent.reset();
        *slot = keep;  // the caller holds the replaced node
    } else {
        auto slot = reference ? parent.children.begin() + static_cast<std::ptrdiff_t>(*IndexInParent(*reference, parent))
                              : parent.children.end();
        parent.children.insert(slot, keep);
    }
    keep->parent = parent.shared_from_this();
    if (keep->owner.lock() != parent.owner.lock()) {
        std::weak_ptr<Document> owner = parent.owner;
        ForEachInSubtree(*keep, [&](NodeData& n) { n.owner = owner; });
    }
    return true;
}

bool IsNameStart(char32_t c) {
    return c == ':' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) ||
           (c >= 0x2070 && c <= 0x218F) || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameChar(char32_t c) {
    return IsNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

}  // namespace

// --- Names and texts -----------------------------------------------------------------------------

bool IsXmlName(std::u16string_view name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        char32_t c = name[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < name.size() && name[i + 1] >= 0xDC00 && name[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (name[i + 1] - 0xDC00);
            if (!(i == 0 ? IsNameStart(c) : IsNameChar(c))) return false;
            ++i;
            continue;
        }
        if (c >= 0xD800 && c <= 0xDFFF) return false;
        if (!(i == 0 ? IsNameStart(c) : IsNameChar(c))) return false;
    }
    return true;
}

bool IsCarriableText(std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == 0) return false;
        if (c >= 0xD800 && c <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
            ++i;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

bool IsCarriableValue(NodeType type, std::u16string_view target, std::u16string_view text) {
    if (!IsCarriableText(text)) return false;
    switch (type) {
        case NodeType::Comment:
            return text.find(u"--") == std::u16string_view::npos && (text.empty() || text.back() != u'-');
        case NodeType::ProcessingInstruction:
            if (target == u"xml") return ParsePseudoAttributes(text).has_value();
            return text.find(u"?>") == std::u16string_view::npos;
        case NodeType::Text:
        case NodeType::CData:
        case NodeType::Element:
            return true;
        default:
            return false;
    }
}

std::optional<std::vector<Attribute>> ParsePseudoAttributes(std::u16string_view data) {
    std::vector<Attribute> result;
    size_t i = 0;
    auto skipSpace = [&] {
        while (i < data.size() && IsSpace(data[i])) ++i;
    };
    for (;;) {
        skipSpace();
        if (i == data.size()) return result;
        if (!result.empty() && !IsSpace(data[i - 1])) return std::nullopt;  // "a='1'b='2'"
        const size_t nameStart = i;
        while (i < data.size() && !IsSpace(data[i]) && data[i] != u'=') ++i;
        Attribute attribute{std::u16string(data.substr(nameStart, i - nameStart)), {}};
        if (!IsXmlName(attribute.name)) return std::nullopt;
        skipSpace();
        if (i == data.size() || data[i] != u'=') return std::nullopt;
        ++i;
        skipSpace();
        if (i == data.size() || (data[i] != u'"' && data[i] != u'\'')) return std::nullopt;
        const char16_t quote = data[i++];
        const size_t end = data.find(quote, i);
        if (end == std::u16string_view::npos) return std::nullopt;
        attribute.value = data.substr(i, end - i);
        if (attribute.value.find_first_of(u"<&") != std::u16string::npos) return std::nullopt;
        for (const auto& seen : result)
            if (seen.name == attribute.name) return std::nullopt;
        result.push_back(std::move(attribute));
        i = end + 1;
    }
}

// --- Queries -------------------------------------------------------------------------------------

NodeType Node::Type() const { return data_ ? data_->type : NodeType::None; }

std::u16string Node::Name() const {
    switch (Type()) {
        case NodeType::Text:
            return u"#text";
        case NodeType::CData:
            return u"#cdata-section";
        case NodeType::Comment:
            return u"#comment";
        case NodeType::Document:
            return u"#document";
        case NodeType::None:
            return {};
        default:
            return data_->name;
    }
}

std::u16string Node::Text() const {
    switch (Type()) {
        case NodeType::Element:
        case NodeType::Document: {
            std::u16string text;
            ForEachInSubtree(*data_, [&](NodeData& n) {
                if (n.type == NodeType::Text || n.type == NodeType::CData) text += n.value;
            });
            return text;
        }
        case NodeType::Text:
        case NodeType::CData:
        case NodeType::Comment:
        case NodeType::ProcessingInstruction:
            return data_->value;
        default:
            return {};
    }
}

bool Node::SetText(std::u16string_view text) {
    const NodeType type = Type();
    if (!IsCarriableValue(type, data_ ? data_->name : u"", text)) return false;
    if (type != NodeType::Element) {
        data_->value = text;
        return true;
    }
    // One text child is changed in place, so that rewriting a value over and over leaves nothing behind.
    if (data_->children.size() == 1 && data_->children[0]->type == NodeType::Text && !text.empty()) {
        data_->children[0]->value = text;
        return true;
    }
    while (!data_->children.empty()) Detach(*data_->children.back());
    if (!text.empty()) {
        NodePtr child = MakeNode(NodeType::Text, data_->owner);
        child->value = text;
        child->parent = data_;
        data_->children.push_back(std::move(child));
    }
    return true;
}

std::shared_ptr<Document> Node::OwnerDocument() const { return data_ ? data_->owner.lock() : nullptr; }

Node Node::Parent() const { return data_ ? Node(data_->parent.lock()) : Node(); }

bool Node::HasChildNodes() const { return data_ && !data_->children.empty(); }

size_t Node::ChildCount() const { return data_ ? data_->children.size() : 0; }

Node Node::Child(size_t index) const {
    return data_ && index < data_->children.size() ? Node(data_->children[index]) : Node();
}

std::vector<Node> Node::Children() const {
    std::vector<Node> result;
    if (data_)
        for (const auto& c : data_->children) result.push_back(Node(c));
    return result;
}

Node Node::FirstChild() const { return Child(0); }

Node Node::LastChild() const { return data_ && !data_->children.empty() ? Node(data_->children.back()) : Node(); }

Node Node::NextSibling() const {
    if (!data_) return {};
    NodePtr parent = data_->parent.lock();
    if (!parent) return {};
    auto index = IndexInParent(*data_, *parent);
    return index && *index + 1 < parent->children.size() ? Node(parent->children[*index + 1]) : Node();
}

Node Node::PreviousSibling() const {
    if (!data_) return {};
    NodePtr parent = data_->parent.lock();
    if (!parent) return {};
    auto index = IndexInParent(*data_, *parent);
    return index && *index > 0 ? Node(parent->children[*index - 1]) : Node();
}

// --- Attributes ----------------------------------------------------------------------------------

size_t Node::AttributeCount() const { return data_ ? data_->attributes.size() : 0; }

std::optional<Attribute> Node::AttributeAt(size_t position) const {
    if (!data_ || position >= data_->attributes.size()) return std::nullopt;
    return data_->attributes[position];
}

std::vector<Attribute> Node::Attributes() const { return data_ ? data_->attributes : std::vector<Attribute>{}; }

std::optional<std::u16string> Node::GetAttribute(std::u16string_view name) const {
    if (data_)
        for (const auto& a : data_->attributes)
            if (a.name == name) return a.value;
    return std::nullopt;
}

bool Node::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (Type() != NodeType::Element || !IsXmlName(name) || !IsCarriableText(value)) return false;
    for (auto& a : data_->attributes)
        if (a.name == name) {
            a.value = value;
            return true;
        }
    data_->attributes.push_back({std::u16string(name), std::u16string(value)});
    return true;
}

bool Node::RemoveAttribute(std::u16string_view name) {
    if (!data_) return false;
    auto& list = data_->attributes;
    auto it = std::find_if(list.begin(), list.end(), [&](const Attribute& a) { return a.name == name; });
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// --- Tree changes --------------------------------------------------------------------------------

Node Node::AppendChild(const Node& child) {
    return data_ && Insert(*data_, child.data_, nullptr, nullptr) ? child : Node();
}

Node Node::InsertBefore(const Node& child, const Node& reference) {
    if (!data_ || !child.data_) return {};
    if (child == reference) {
        // In front of itself: it stays where it is.
        return child.data_->parent.lock() == data_ ? child : Node();
    }
    return Insert(*data_, child.data_, reference.data_.get(), nullptr) ? child : Node();
}

Node Node::RemoveChild(const Node& child) {
    if (!data_ || !child.data_ || child.data_->parent.lock() != data_) return {};
    Detach(*child.data_);
    return child;
}

Node Node::ReplaceChild(const Node& newChild, const Node& oldChild) {
    if (!data_ || !newChild.data_ || !oldChild.data_ || oldChild.data_->parent.lock() != data_) return {};
    if (newChild == oldChild) return oldChild;
    return Insert(*data_, newChild.data_, nullptr, oldChild.data_.get()) ? oldChild : Node();
}

Node Node::CloneNode(bool deep) const {
    if (!data_ || data_->type == NodeType::Document) return {};
    auto copyOf = [](const NodeData& source) {
        NodePtr copy = MakeNode(source.type, source.owner);
        copy->name = source.name;
        copy->value = source.value;
        copy->attributes = source.attributes;
        return copy;
    };
    NodePtr top = copyOf(*data_);
    if (deep) {
        std::vector<std::pair<const NodeData*, NodeData*>> stack{{data_.get(), top.get()}};
        while (!stack.empty()) {
            auto [source, target] = stack.back();
            stack.pop_back();
            for (const auto& child : source->children) {
                NodePtr copy = copyOf(*child);
                copy->parent = target->shared_from_this();
                target->children.push_back(copy);
                stack.emplace_back(child.get(), copy.get());
            }
        }
    }
    return Node(top);
}

// --- Selection -----------------------------------------------------------------------------------

std::vector<Node> Node::SelectNodes(std::u16string_view path) const {
    std::vector<std::u16string_view> steps;
    for (size_t start = 0;;) {
        const size_t slash = path.find(u'/', start);
        const std::u16string_view step = path.substr(start, slash == std::u16string_view::npos ? slash : slash - start);
        if (step != u"*" && !IsXmlName(step)) return {};
        steps.push_back(step);
        if (slash == std::u16string_view::npos) break;
        start = slash + 1;
    }
    if (!data_) return {};

    // Each step goes one level down, so the nodes stay in document order without repeats.
    std::vector<NodeData*> reached{data_.get()};
    for (const auto step : steps) {
        std::vector<NodeData*> next;
        for (NodeData* node : reached)
            for (const auto& child : node->children)
                if (child->type == NodeType::Element && (step == u"*" || child->name == step))
                    next.push_back(child.get());
        reached = std::move(next);
    }
    std::vector<Node> result;
    result.reserve(reached.size());
    for (NodeData* node : reached) result.push_back(Node(node->shared_from_this()));
    return result;
}

Node Node::SelectSingleNode(std::u16string_view path) const {
    auto nodes = SelectNodes(path);
    return nodes.empty() ? Node() : nodes.front();
}

}  // namespace velmora::xml
