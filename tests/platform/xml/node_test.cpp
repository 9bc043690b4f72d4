// Nodes: names, texts, attributes by position and by name, tree changes, selection, handles.
#include "platform/text/text.h"
#include "platform/xml/xml.h"

#include <gtest/gtest.h>

using namespace velmora;
using xml::Attribute;
using xml::Document;
using xml::Node;
using xml::NodeType;

namespace {

// A failed load is reported with the parser's own message, yet the document is still returned:
// gtest's ASSERT macros need a void function, so EXPECT is used and the calling test carries on.
std::shared_ptr<Document> Parse(std::u16string_view text) {
    auto document = Document::Create();
    const xml::Result result = document->Load(text);
    EXPECT_TRUE(result) << text::ToUtf8(result.message);
    return document;
}

// Joins the names with commas so that one comparison checks number and order together: children
// BP1, WN25 and WS10 give "BP1,WN25,WS10", and an empty list gives an empty string.
std::u16string Names(const std::vector<Node>& nodes) {
    std::u16string names;
    for (const auto& n : nodes) names += (names.empty() ? u"" : u",") + n.Name();
    return names;
}

}  // namespace

TEST(XmlAttributes, AreReadByPositionInDocumentOrderWhateverTheirNames) {
    // Two components with the same values under different names read the same by position.
    auto document = Parse(u"<TAVO><Registration><DeviceManager>"
                          u"<Component Id='Port' ProgID='TAVO_Links.Port.1' Kind='PORT' Schema='port.xml'/>"
                          u"<Component z='Port' y='TAVO_Links.Port.1' x='PORT' w='port.xml'/>"
                          u"</DeviceManager></Registration></TAVO>");
    const auto components = document->SelectNodes(u"TAVO/Registration/DeviceManager/Component");
    ASSERT_EQ(components.size(), 2u);
    for (const auto& component : components) {
        // AttributeAt gives an optional, and using -> on an empty one is undefined, so the count
        // is asserted before positions 0 to 3 are read.
        ASSERT_EQ(component.AttributeCount(), 4u);
        EXPECT_EQ(component.AttributeAt(0)->value, u"Port");
        EXPECT_EQ(component.AttributeAt(2)->value, u"PORT");
        EXPECT_EQ(component.AttributeAt(3)->value, u"port.xml");
        EXPECT_FALSE(component.AttributeAt(4));
    }
    EXPECT_EQ(components[1].AttributeAt(1)->name, u"y");
    EXPECT_EQ(components[0].GetAttribute(u"ProgID"), u"TAVO_Links.Port.1");
    EXPECT_EQ(components[0].GetAttribute(u"progid"), std::nullopt);  // names are case-sensitive
    EXPECT_EQ(components[0].GetAttribute(u"Missing"), std::nullopt);
    EXPECT_EQ(components[0].Attributes().front(), (Attribute{u"Id", u"Port"}));
}

TEST(XmlAttributes, SettingKeepsPositionsSoWritingByNameReadsBackByPosition) {
    auto document = Document::Create();
    Node method = document->CreateElement(u"Method");
    // Fixes the order as Id 0, Execute 1, Name 2, Param1 3, Param2 4; the positions checked below
    // count from this list. The empty values show that an attribute exists even when it holds no
    // text.
    for (auto name : {u"Id", u"Execute", u"Name", u"Param1", u"Param2"}) ASSERT_TRUE(method.SetAttribute(name, u""));
    ASSERT_TRUE(method.SetAttribute(u"Execute", u"ProcessRxData"));  // an existing one keeps its place
    ASSERT_TRUE(method.SetAttribute(u"Id", u"Port"));
    EXPECT_EQ(method.AttributeAt(0)->value, u"Port");
    EXPECT_EQ(method.AttributeAt(1)->value, u"ProcessRxData");
    EXPECT_EQ(method.AttributeCount(), 5u);

    // Removing closes the gap: Name moves from 2 to 1 and Param2 from 4 to 3, which leaves 4 for
    // the Execute added again below. The second removal finds nothing and reports false.
    EXPECT_TRUE(method.RemoveAttribute(u"Execute"));
    EXPECT_FALSE(method.RemoveAttribute(u"Execute"));
    EXPECT_EQ(method.AttributeAt(1)->name, u"Name");
    ASSERT_TRUE(method.SetAttribute(u"Execute", u"Start"));  // a new one goes last
    EXPECT_EQ(method.AttributeAt(4)->name, u"Execute");

    document->AppendChild(method);
    EXPECT_EQ(document->Xml(), u"<Method Id=\"Port\" Name=\"\" Param1=\"\" Param2=\"\" Execute=\"Start\"/>");
}

TEST(XmlAttributes, RefusesWhatTheFileCouldNotCarry) {
    auto document = Document::Create();
    Node element = document->CreateElement(u"Configuration");
    const std::u16string_view badNames[] = {u"", u"1st", u"two words", u"a<b", u"-x", u"#text"};
    for (auto name : badNames) EXPECT_FALSE(element.SetAttribute(name, u"v")) << text::ToUtf8(name);
    // The length 3 is given by hand: built from the literal alone, the view would end at the zero
    // character and the test would try the valid value "a".
    EXPECT_FALSE(element.SetAttribute(u"Zero", std::u16string_view(u"a\0b", 3)));
    // 0xD800 is the first half of a UTF-16 surrogate pair; without a second half it stands for no
    // character and cannot be written as XML text.
    EXPECT_FALSE(element.SetAttribute(u"Half", std::u16string(1, char16_t(0xD800))));
    EXPECT_TRUE(element.SetAttribute(u"Nom_\u00E9t\u00E9-2.x", u"\U0001F30A"));
    // One attribute means that the eight refused calls before left nothing behind, not even a name
    // with an empty value.
    EXPECT_EQ(element.AttributeCount(), 1u);
    // Attributes belong to elements only.
    Node text = document->CreateTextNode(u"t");
    EXPECT_FALSE(text.SetAttribute(u"a", u"b"));
    EXPECT_EQ(text.AttributeCount(), 0u);
}

TEST(XmlNodes, NamesTypesAndTextsOfEveryKind) {
    auto document = Parse(u"<?xml version='1.0'?><!--c--><?pi data?><Key>one<![CDATA[two]]><!--skip--><b>three</b></Key>");
    struct Case {
        Node node;
        NodeType type;
        std::u16string_view name, text;
    };
    const Node key = document->DocumentElement();
    // The document's children count from 0 with the declaration, so the comment is 1 and the
    // instruction pi is 2. The text of the document and of Key joins text and CDATA at all depths,
    // "one" + "two" + "three", and leaves out the comment "skip"; comments and instructions give
    // their own content when asked directly. The declaration's single quotes come back as double
    // quotes.
    const Case cases[] = {
        {document->DocumentNode(), NodeType::Document, u"#document", u"onetwothree"},
        {document->FirstChild(), NodeType::ProcessingInstruction, u"xml", u"version=\"1.0\""},
        {document->DocumentNode().Child(1), NodeType::Comment, u"#comment", u"c"},
        {document->DocumentNode().Child(2), NodeType::ProcessingInstruction, u"pi", u"data"},
        {key, NodeType::Element, u"Key", u"onetwothree"},
        {key.Child(0), NodeType::Text, u"#text", u"one"},
        {key.Child(1), NodeType::CData, u"#cdata-section", u"two"},
        {key.Child(2), NodeType::Comment, u"#comment", u"skip"},
        {Node(), NodeType::None, u"", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.name));
        EXPECT_EQ(c.node.Type(), c.type);
        EXPECT_EQ(c.node.Name(), c.name);
        EXPECT_EQ(c.node.Text(), c.text);
    }
}

TEST(XmlNodes, SettingAnElementsTextReplacesItsChildren) {
    auto document = Parse(u"<Configuration><Site><Name>old</Name><Depth><m>1</m>2</Depth><Empty/></Site></Configuration>");
    Node name = document->SelectSingleNode(u"Configuration/Site/Name");
    const Node oldText = name.FirstChild();
    ASSERT_TRUE(name.SetText(u"Upper weir"));
    EXPECT_EQ(name.Text(), u"Upper weir");
    EXPECT_EQ(name.ChildCount(), 1u);
    EXPECT_EQ(name.FirstChild(), oldText) << "a lone text child is rewritten in place";

    Node depth = document->SelectSingleNode(u"Configuration/Site/Depth");
    // The first child of Depth is the element m; the text 2 follows it. SetText takes both out,
    // and this handle then reaches m without a parent but with its text 1 intact.
    const Node inner = depth.FirstChild();
    ASSERT_TRUE(depth.SetText(u"3.5"));
    EXPECT_EQ(depth.ChildCount(), 1u);
    EXPECT_EQ(depth.Text(), u"3.5");
    EXPECT_FALSE(inner.Parent());
    EXPECT_EQ(inner.Text(), u"1");

    // An empty text leaves no text node at all, which is why Depth is written as an empty element
    // in the output below.
    ASSERT_TRUE(depth.SetText(u""));
    EXPECT_FALSE(depth.HasChildNodes());
    ASSERT_TRUE(document->SelectSingleNode(u"Configuration/Site/Empty").SetText(u"x"));
    EXPECT_EQ(document->Xml(), u"<Configuration><Site><Name>Upper weir</Name><Depth/><Empty>x</Empty></Site></Configuration>");

    EXPECT_FALSE(document->DocumentNode().SetText(u"x"));
    // The view has length 2 and so includes the zero character; the refusal must come before the
    // old text is dropped, as the next check shows.
    EXPECT_FALSE(name.SetText(std::u16string_view(u"a\0", 2)));
    EXPECT_EQ(name.Text(), u"Upper weir");
}

TEST(XmlNodes, CommentsAndInstructionsRefuseTextsThatWouldEndThemEarly) {
    auto document = Document::Create();
    EXPECT_FALSE(document->CreateComment(u"a -- b"));
    // A final hyphen would run into the closing mark and put three hyphens in a row; a single one
    // further in does no harm, as the next case shows.
    EXPECT_FALSE(document->CreateComment(u"ends with -"));
    EXPECT_TRUE(document->CreateComment(u"fine - text"));
    EXPECT_FALSE(document->CreateProcessingInstruction(u"pi", u"a ?> b"));
    // The target xml is reserved in any mix of cases, and just the lower-case spelling makes a
    // declaration.
    EXPECT_FALSE(document->CreateProcessingInstruction(u"XmL", u"x"));
    EXPECT_FALSE(document->CreateProcessingInstruction(u"1pi", u"x"));
    // As a declaration its data are checked too: the version value has to be in quotes, so
    // version=1.0 fails where version='1.0' is accepted in the next test.
    EXPECT_FALSE(document->CreateProcessingInstruction(u"xml", u"version=1.0"));
    EXPECT_FALSE(document->CreateElement(u"#EE0000111"));  // not an element name: refused, not written broken
    EXPECT_FALSE(document->CreateElement(u""));
    EXPECT_TRUE(document->CreateElement(u"WS20"));
}

TEST(XmlTree, ExportWithInstructionsWritesWhatTheStyleSheetNeeds) {
    auto document = Document::Create();
    // The declaration goes in first, since nothing may stand before it. AppendChild returns a null
    // node when it is handed one, so ASSERT_TRUE also catches a failed
    // CreateProcessingInstruction.
    ASSERT_TRUE(document->AppendChild(document->CreateProcessingInstruction(u"xml", u"version='1.0'")));
    ASSERT_TRUE(document->AppendChild(
        document->CreateProcessingInstruction(u"xml-stylesheet", u"type=\"text/xsl\" href=\"\\VrtDischargeSummary.XSL\"")));
    Node root = document->AppendChild(document->CreateElement(u"XmlRoot"));
    Node summary = root.AppendChild(document->CreateElement(u"Summary"));
    Node station = summary.AppendChild(document->CreateElement(u"Station"));
    ASSERT_TRUE(station.SetAttribute(u"id", u"1"));
    Node depth = station.AppendChild(document->CreateElement(u"Depth"));
    depth.AppendChild(document->CreateTextNode(u"1.25"));
    EXPECT_EQ(document->Xml(),
              u"<?xml version=\"1.0\"?><?xml-stylesheet type=\"text/xsl\" href=\"\\VrtDischargeSummary.XSL\"?>"
              u"<XmlRoot><Summary><Station id=\"1\"><Depth>1.25</Depth></Station></Summary></XmlRoot>");
    EXPECT_EQ(document->DocumentElement(), root);
}

TEST(XmlTree, AppendInsertRemoveAndReplaceKeepOrder) {
    auto document = Parse(u"<Commands><BP1/><WN30/><WS10/></Commands>");
    Node list = document->DocumentElement();
    // The command-list edit: a new command takes the place of the one it replaces.
    const Node old = list.ReplaceChild(document->CreateElement(u"WN25"), list.Child(1));
    EXPECT_EQ(old.Name(), u"WN30");
    EXPECT_FALSE(old.Parent());
    EXPECT_EQ(Names(list.Children()), u"BP1,WN25,WS10");

    list.AppendChild(document->CreateElement(u"CR1"));
    list.InsertBefore(document->CreateElement(u"CK"), list.FirstChild());
    EXPECT_EQ(Names(list.Children()), u"CK,BP1,WN25,WS10,CR1");
    // A child that is already in the list moves.
    list.InsertBefore(list.LastChild(), list.Child(1));
    // CR1 was last, at 4, and goes in front of BP1 at 1. It is unlinked from its old place, so the
    // list still has five entries.
    EXPECT_EQ(Names(list.Children()), u"CK,CR1,BP1,WN25,WS10");
    list.AppendChild(list.FirstChild());
    EXPECT_EQ(Names(list.Children()), u"CR1,BP1,WN25,WS10,CK");
    // Putting a node before itself changes nothing and returns it; unlinking it first would lose
    // the reference point.
    EXPECT_EQ(list.InsertBefore(list.Child(2), list.Child(2)), list.Child(2));
    // A null reference node means the end of the list, so EA goes last.
    EXPECT_EQ(list.InsertBefore(document->CreateElement(u"EA"), Node()).Name(), u"EA");
    EXPECT_EQ(Names(list.Children()), u"CR1,BP1,WN25,WS10,CK,EA");

    const Node removed = list.RemoveChild(list.Child(3));
    EXPECT_EQ(removed.Name(), u"WS10");
    EXPECT_FALSE(list.RemoveChild(removed)) << "not a child any more";
    EXPECT_EQ(Names(list.Children()), u"CR1,BP1,WN25,CK,EA");

    // Siblings.
    EXPECT_EQ(list.Child(1).NextSibling().Name(), u"WN25");
    EXPECT_EQ(list.Child(1).PreviousSibling().Name(), u"CR1");
    EXPECT_FALSE(list.FirstChild().PreviousSibling());
    EXPECT_FALSE(list.LastChild().NextSibling());
    EXPECT_FALSE(removed.NextSibling());
    EXPECT_FALSE(list.Child(99));
}

TEST(XmlTree, RefusesChangesThatWouldBreakTheDocument) {
    auto document = Parse(u"<?xml version='1.0'?><TAVO><A><B/></A></TAVO>");
    const std::u16string before = document->Xml();
    Node root = document->DocumentElement();
    Node a = root.FirstChild();
    Node b = a.FirstChild();
    const Node declaration = document->FirstChild();
    struct Case {
        const char* what;
        Node result;
    };
    // The attempts run while this table is built, from top to bottom and on the same tree, so a
    // change wrongly let through would also show in the text compared afterwards. Each refusal
    // comes back as a null node rather than an exception.
    const Case cases[] = {
        {"a second root element", document->AppendChild(document->CreateElement(u"Other"))},
        {"text at the top", document->AppendChild(document->CreateTextNode(u"x"))},
        {"anything before the declaration", document->InsertBefore(document->CreateComment(u"c"), declaration)},
        {"the declaration below an element", b.AppendChild(declaration)},
        {"a second declaration", document->AppendChild(document->CreateProcessingInstruction(u"xml", u"version='1.0'"))},
        {"a node inside itself", a.AppendChild(a)},
        {"a node inside its own descendant", b.AppendChild(a)},
        {"the root inside its descendant", b.AppendChild(root)},
        {"the document as a child", a.AppendChild(document->DocumentNode())},
        {"a child of a text node", document->CreateTextNode(u"t").AppendChild(document->CreateElement(u"x"))},
        {"a reference that is not a child", a.InsertBefore(document->CreateElement(u"x"), root)},
        {"replacing a node that is not a child", a.ReplaceChild(document->CreateElement(u"x"), root)},
        {"a null child", a.AppendChild(Node())},
        {"a change on the null node", Node().AppendChild(a)},
    };
    for (const auto& c : cases) EXPECT_FALSE(c.result) << c.what;
    EXPECT_EQ(document->Xml(), before);

    // Replacing the root element by another, and the declaration by another, are fine.
    Node other = document->CreateElement(u"Other");
    // AppendChild refuses a second root, but a replacement leaves one root at the end, so it is
    // allowed and returns the old root.
    EXPECT_EQ(document->ReplaceChild(other, root), root);
    EXPECT_EQ(document->DocumentElement(), other);
    EXPECT_TRUE(document->ReplaceChild(document->CreateProcessingInstruction(u"xml", u"version=\"1.0\" standalone='yes'"),
                                       declaration));
    EXPECT_EQ(document->Xml(), u"<?xml version=\"1.0\" standalone=\"yes\"?><Other/>");
}

TEST(XmlTree, HandlesOfRemovedNodesStaySafeAndUsable) {
    auto document = Parse(u"<Configuration><Stations><Meas_1><Validation>Accepted</Validation></Meas_1></Stations></Configuration>");
    Node stations = document->SelectSingleNode(u"Configuration/Stations");
    Node validation = document->SelectSingleNode(u"Configuration/Stations/Meas_1/Validation");
    // Empty the document the way the pages do before loading another configuration.
    while (document->HasChildNodes()) document->RemoveChild(document->FirstChild());
    EXPECT_FALSE(document->DocumentElement());
    EXPECT_EQ(validation.Text(), u"Accepted");
    // Removing the root detaches it as a whole: links inside the subtree stay, from Validation up
    // to Configuration.
    EXPECT_EQ(validation.Parent().Name(), u"Meas_1");
    EXPECT_FALSE(stations.Parent().Parent());
    EXPECT_TRUE(validation.SetText(u"Rejected"));
    // Loading replaces the content; the old nodes can still go back in elsewhere.
    ASSERT_TRUE(document->Load(u"<Configuration/>"));
    // Stations moves out of the old Configuration into the new one with all below it, including
    // the text changed while it was detached.
    EXPECT_TRUE(document->DocumentElement().AppendChild(stations));
    EXPECT_EQ(document->Xml(), u"<Configuration><Stations><Meas_1><Validation>Rejected</Validation></Meas_1></Stations></Configuration>");
}

TEST(XmlTree, CloneCopiesAndNodesMoveBetweenDocuments) {
    auto setup = Parse(u"<TAVO><Defaults><Application><Configuration a='1'><Site><Name>x</Name></Site></Configuration>"
                       u"</Application></Defaults></TAVO>");
    const Node factory = setup->SelectSingleNode(u"TAVO/Defaults/Application/Configuration");

    const Node shallow = factory.CloneNode(false);
    EXPECT_EQ(shallow.GetAttribute(u"a"), u"1");
    EXPECT_FALSE(shallow.HasChildNodes());
    EXPECT_FALSE(shallow.Parent());
    Node deep = factory.CloneNode(true);
    // The path starts at the children of the copy, so its first step is Site and not
    // Configuration. Changing the copy's text and reading the original's shows that the nodes
    // below were duplicated too.
    ASSERT_TRUE(deep.SelectSingleNode(u"Site/Name").SetText(u"changed"));
    EXPECT_EQ(factory.Text(), u"x") << "a copy shares nothing with its original";
    EXPECT_EQ(deep.OwnerDocument(), setup);
    EXPECT_FALSE(setup->DocumentNode().CloneNode(true));

    // Grafting the factory default into an emptied configuration document.
    auto configuration = Document::Create();
    // Appending a node from another document moves it: the handle stays equal, the owner changes
    // for the node and those below it, and setup no longer finds it at its old path.
    ASSERT_TRUE(configuration->AppendChild(factory));
    EXPECT_EQ(configuration->FirstChild(), factory);
    EXPECT_EQ(factory.OwnerDocument(), configuration);
    EXPECT_EQ(factory.SelectSingleNode(u"Site/Name").OwnerDocument(), configuration);
    EXPECT_FALSE(setup->SelectSingleNode(u"TAVO/Defaults/Application/Configuration"));
    EXPECT_EQ(configuration->Xml(), u"<Configuration a=\"1\"><Site><Name>x</Name></Site></Configuration>");
}

TEST(XmlSelect, FollowsChildPaths) {
    auto document = Parse(u"<TAVO><Registration><UIManager><Component Id='1'/><Component Id='2'/></UIManager>"
                          u"<DeviceManager><Component Id='3'/><Other/></DeviceManager></Registration>"
                          u"<UserConfiguration><Project Name='a'><Tasks><Task Name='t1'/><Task Name='t2'/></Tasks>"
                          u"<Tasks><Task Name='t3'/></Tasks></Project></UserConfiguration><!--Registration--></TAVO>");
    struct Case {
        std::u16string_view path;
        std::u16string_view ids;  // first attribute of each selected node, in order
    };
    // A path is a row of element names split by slashes, with * for any name. From the document
    // the first step is TAVO; an empty path, an empty step at the start, middle or end, and a
    // predicate select nothing here and raise no error.
    const Case cases[] = {
        {u"TAVO/Registration/UIManager/Component", u"1,2"},
        {u"TAVO/Registration/*/Component", u"1,2,3"},
        {u"TAVO/UserConfiguration/Project/Tasks/Task", u"t1,t2,t3"},
        {u"TAVO/UserConfiguration/Project", u"a"},
        {u"TAVO/Registration/UIManager/component", u""},  // case-sensitive
        {u"TAVO/Missing/Component", u""},
        {u"Registration", u""},  // from the document, the first step is the root element
        {u"", u""},
        {u"TAVO//Component", u""},
        {u"TAVO/Registration/", u""},
        {u"/TAVO", u""},
        {u"TAVO/Registration[1]", u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.path));
        std::u16string ids;
        // An element without attributes has no position 0, so value_or supplies an empty one
        // instead of reading an empty optional.
        for (const auto& n : document->SelectNodes(c.path))
            ids += (ids.empty() ? u"" : u",") + n.AttributeAt(0).value_or(Attribute{}).value;
        EXPECT_EQ(ids, c.ids);
    }
    const Node project = document->SelectSingleNode(u"TAVO/UserConfiguration/Project");
    EXPECT_EQ(project.SelectNodes(u"Tasks/Task").size(), 3u);
    EXPECT_EQ(project.SelectSingleNode(u"Tasks/Task").GetAttribute(u"Name"), u"t1");
    // The star matches elements only, so the comment at the end of TAVO is left out even though
    // its content is Registration.
    EXPECT_EQ(Names(document->SelectNodes(u"TAVO/*")), u"Registration,UserConfiguration");
    EXPECT_FALSE(document->SelectSingleNode(u"TAVO/Nothing"));
    EXPECT_TRUE(Node().SelectNodes(u"TAVO").empty());
}

TEST(XmlSections, WalkingFromTheFirstChildFindsNoSectionBehindADeclaration) {
    // The pages look sections up among the children of the document's first child.
    auto find = [](const std::shared_ptr<Document>& document, std::u16string_view section) {
        for (const auto& child : document->FirstChild().Children())
            if (child.Name() == section) return child;
        return Node();
    };
    auto plain = Parse(u"<Configuration><Site><Name>x</Name></Site></Configuration>");
    EXPECT_EQ(find(plain, u"Site").Text(), u"x");
    auto declared = Parse(u"<?xml version='1.0'?><Configuration><Site><Name>x</Name></Site></Configuration>");
    // With a declaration the first child is that instruction, not Configuration, and it has no
    // children, so the search ends with a null node.
    EXPECT_FALSE(find(declared, u"Site"));
    EXPECT_FALSE(declared->FirstChild().AppendChild(declared->CreateElement(u"Site")))
        << "the declaration takes no children";
}
