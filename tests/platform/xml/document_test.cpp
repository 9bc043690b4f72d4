// Loading, writing and saving whole documents.
#include "platform/text/text.h"
#include "platform/xml/xml.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>

using namespace velmora;
using xml::Document;
using xml::NodeType;
namespace fs = std::filesystem;

namespace {

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Utf8(const std::u16string& text) { return text::ToUtf8(text); }

}  // namespace

TEST(XmlLoad, RefusesMalformedTextWithItsPlace) {
    struct Case {
        std::u16string_view text;
        int32_t line, column;
        std::u16string_view says;  // part of the message
    };
    const Case cases[] = {
        {u"", 1, 1, u"no root element"},
        {u"   \n  ", 2, 3, u"no root element"},
        {u"<!-- only a comment -->", 1, 24, u"no root element"},
        {u"<TAVO>", 1, 6, u"not closed"},
        {u"<TAVO>\n  <Registration>\n</TAVO>", 3, 3, u"does not match"},
        {u"<TAVO><Task Name=\"a\" Manager=\"b\"", 1, 32, u"Malformed"},
        {u"<TAVO a=\"1\" a=\"2\"/>", 1, 2, u"\"a\" appears twice"},
        {u"<TAVO/><TAVO/>", 1, 9, u"Only one root element"},
        {u"text<TAVO/>", 1, 1, u"Text is not allowed outside"},
        {u"<TAVO/>trailing words", 1, 8, u"Text is not allowed outside"},
        {u"<!-- c --><?xml version=\"1.0\"?><TAVO/>", 1, 13, u"declaration must come first"},
        {u"<TAVO/><!DOCTYPE TAVO>", 1, 18, u"document type declaration must come once"},
        {u"<TAVO><?XML x?></TAVO>", 1, 12, u"Malformed declaration"},
        {u"<TAVO>\n<a b=c/></TAVO>", 2, 6, u"Malformed attribute"},
        {u"<\u00E9t\u00E9 x='1'>\n\u00E9\u00E9<", 2, 3, u""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Utf8(std::u16string(c.text)));
        auto document = Document::Create();
        const xml::Result result = document->Load(c.text);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.line, c.line) << Utf8(result.message);
        EXPECT_EQ(result.column, c.column) << Utf8(result.message);
        EXPECT_NE(result.message.find(c.says), std::u16string::npos) << Utf8(result.message);
        EXPECT_EQ(result.message.rfind(text::Format(u"Line %d, column %d: ", c.line, c.column), 0), 0u);
        EXPECT_FALSE(document->HasChildNodes());
    }
}

TEST(XmlLoad, AFailedLoadEmptiesTheDocumentAndDetachesTheOldContent) {
    auto document = Document::Create();
    ASSERT_TRUE(document->Load(u"<Configuration><Site/></Configuration>"));
    const xml::Node oldRoot = document->DocumentElement();
    EXPECT_FALSE(document->Load(u"<Configuration>"));
    EXPECT_FALSE(document->HasChildNodes());
    EXPECT_FALSE(document->DocumentElement());
    // The old handle still answers, as a detached node.
    EXPECT_EQ(oldRoot.Name(), u"Configuration");
    EXPECT_FALSE(oldRoot.Parent());
    EXPECT_EQ(oldRoot.FirstChild().Name(), u"Site");
}

TEST(XmlLoad, DeclarationCommentsAndInstructionsStayChildrenOfTheDocument) {
    auto document = Document::Create();
    ASSERT_TRUE(document->Load(u"<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n<!-- setup -->\n"
                               u"<?keep this?>\n<TAVO><UserConfiguration/></TAVO>\n"));
    const auto children = document->DocumentNode().Children();
    ASSERT_EQ(children.size(), 4u);
    EXPECT_EQ(children[0].Type(), NodeType::ProcessingInstruction);
    EXPECT_EQ(children[0].Name(), u"xml");
    EXPECT_EQ(children[0].Text(), u"version=\"1.0\" encoding=\"windows-1252\"");
    EXPECT_EQ(children[1].Type(), NodeType::Comment);
    EXPECT_EQ(children[1].Name(), u"#comment");
    EXPECT_EQ(children[1].Text(), u" setup ");
    EXPECT_EQ(children[2].Name(), u"keep");
    EXPECT_EQ(children[2].Text(), u"this");
    EXPECT_EQ(children[3], document->DocumentElement());
    // The system walks from the first child: here that is the declaration, not the root.
    EXPECT_EQ(document->FirstChild(), children[0]);
    EXPECT_EQ(document->SelectNodes(u"TAVO/UserConfiguration").size(), 1u);
}

TEST(XmlLoad, KeepsTextAndDropsWhitespaceBetweenElements) {
    auto document = Document::Create();
    ASSERT_TRUE(document->Load(u"<Configuration>\n  <Site>\n    <Name> Upper weir </Name>\n  </Site>\n"
                               u"  <Notes><![CDATA[a < b & c]]></Notes>\n</Configuration>"));
    const xml::Node site = document->SelectSingleNode(u"Configuration/Site");
    ASSERT_EQ(site.ChildCount(), 1u);  // no whitespace-only text nodes
    EXPECT_EQ(site.FirstChild().Text(), u" Upper weir ");
    const xml::Node notes = document->SelectSingleNode(u"Configuration/Notes");
    EXPECT_EQ(notes.FirstChild().Type(), NodeType::CData);
    EXPECT_EQ(notes.Text(), u"a < b & c");
    EXPECT_EQ(document->Xml(), u"<Configuration><Site><Name> Upper weir </Name></Site>"
                               u"<Notes><![CDATA[a < b & c]]></Notes></Configuration>");
}

TEST(XmlLoad, ADocumentTypeIsKeptAsANode) {
    auto document = Document::Create();
    ASSERT_TRUE(document->Load(u"<!DOCTYPE TAVO [<!ELEMENT TAVO ANY>]><TAVO/>"));
    EXPECT_EQ(document->FirstChild().Type(), NodeType::DocumentType);
    EXPECT_EQ(document->FirstChild().Name(), u"TAVO");
    EXPECT_EQ(document->Xml(), u"<!DOCTYPE TAVO [<!ELEMENT TAVO ANY>]><TAVO/>");
}

TEST(XmlSave, WritesUtf8AsTheDocumentHoldsItAndLoadsBackTheSameTexts) {
    test::TempDir dir;
    const fs::path file = dir.path() / "CE_Configuration.xml";
    auto document = Document::Create();
    ASSERT_TRUE(document->Load(u"<TAVO><UserConfiguration/></TAVO>"));
    const std::u16string samples[] = {u"plain",  u"a&b<c>d\"e'f", u"tab\there", u"two\nlines",
                                      u"\u00B0C d\u00E9bit m\u00B3/s \U0001F30A", u"  padded  ", u"]]> ?> --",
                                      u"\n\n\t", u" ", u"one\r\ntwo\rthree\r", u"\u0420\u0435\u043A\u0430 \u017B\u00F3\u0142ta",
                                      u"x;=3+4", u"bell\x07"};
    xml::Node project = document->CreateElement(u"Project");
    ASSERT_TRUE(document->SelectSingleNode(u"TAVO/UserConfiguration").AppendChild(project));
    for (size_t i = 0; i < std::size(samples); ++i) {
        xml::Node value = document->CreateElement(text::Format(u"Value%d", static_cast<int>(i)));
        ASSERT_TRUE(value.SetAttribute(u"Text", samples[i]));
        ASSERT_TRUE(value.SetText(samples[i]));
        project.AppendChild(value);
    }
    ASSERT_TRUE(document->Save(file));

    const std::string bytes = ReadBytes(file);
    EXPECT_EQ(bytes.rfind("<TAVO><UserConfiguration><Project><Value0 Text=\"plain\">plain</Value0>", 0), 0u);
    EXPECT_NE(bytes.find("\xC2\xB0" "C d\xC3\xA9" "bit"), std::string::npos);  // UTF-8

    auto again = Document::Create();
    ASSERT_TRUE(again->LoadFile(file));
    const auto values = again->SelectNodes(u"TAVO/UserConfiguration/Project/*");
    ASSERT_EQ(values.size(), std::size(samples));
    for (size_t i = 0; i < std::size(samples); ++i) {
        SCOPED_TRACE(Utf8(samples[i]));
        EXPECT_EQ(values[i].Text(), samples[i]);
        EXPECT_EQ(values[i].GetAttribute(u"Text"), samples[i]);
    }
    EXPECT_EQ(again->Xml(), document->Xml());
}

TEST(XmlSave, WritesCarriageReturnsAndTextsOfBlanksAsReferences) {
    // Written as they are, a reader would turn a carriage return into a line feed and drop a text
    // of blanks alone as layout; everything else is written as it stands.
    struct Case {
        std::u16string_view text;
        std::u16string_view written;
    };
    const Case cases[] = {
        {u"\n\n\t", u"<Note>&#10;&#10;&#09;</Note>"},
        {u" ", u"<Note>&#32;</Note>"},
        {u"one\r\ntwo\rthree", u"<Note>one&#13;\ntwo&#13;three</Note>"},
        {u"two\nlines\t ", u"<Note>two\nlines\t </Note>"},
        {u"a<b>&c", u"<Note>a&lt;b&gt;&amp;c</Note>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf8(std::u16string(c.text)));
        auto document = Document::Create();
        ASSERT_TRUE(document->Load(u"<Note/>"));
        ASSERT_TRUE(document->DocumentElement().SetText(c.text));
        EXPECT_EQ(document->Xml(), c.written);
        auto again = Document::Create();
        ASSERT_TRUE(again->Load(document->Xml()));
        EXPECT_EQ(again->DocumentElement().Text(), c.text);
    }
    // The layout between elements of a file is still no text.
    auto laidOut = Document::Create();
    ASSERT_TRUE(laidOut->Load(u"<Commands>\r\n  <WP45/>\r\n</Commands>"));
    EXPECT_EQ(laidOut->DocumentElement().ChildCount(), 1u);
    ASSERT_TRUE(laidOut->Load(u"<Commands>\r\n</Commands>"));
    EXPECT_EQ(laidOut->DocumentElement().ChildCount(), 0u);
}

TEST(XmlSave, KeepsTheDeclarationItHoldsAndAddsNone) {
    test::TempDir dir;
    auto document = Document::Create();
    ASSERT_TRUE(document->Load(u"<Configuration><Site/></Configuration>"));
    ASSERT_TRUE(document->Save(dir.path() / "plain.xml"));
    // A configuration saved without a declaration has its root as its first child when read back.
    EXPECT_EQ(ReadBytes(dir.path() / "plain.xml"), "<Configuration><Site/></Configuration>");

    ASSERT_TRUE(document->Load(u"<?xml version='1.0' encoding='ISO-8859-1'?><Configuration>\u00E9</Configuration>"));
    ASSERT_TRUE(document->Save(dir.path() / "declared.xml"));
    // What is written is UTF-8, and the declaration says so.
    EXPECT_EQ(ReadBytes(dir.path() / "declared.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Configuration>\xC3\xA9</Configuration>");
    auto again = Document::Create();
    ASSERT_TRUE(again->LoadFile(dir.path() / "declared.xml"));
    EXPECT_EQ(again->DocumentElement().Text(), u"\u00E9");

    // A declaration that names UTF-8 already is written as it was.
    ASSERT_TRUE(document->Load(u"<?xml version=\"1.0\" encoding=\"utf-8\"?><Configuration/>"));
    ASSERT_TRUE(document->Save(dir.path() / "utf8.xml"));
    EXPECT_EQ(ReadBytes(dir.path() / "utf8.xml"), "<?xml version=\"1.0\" encoding=\"utf-8\"?><Configuration/>");
}

TEST(XmlSave, ADocumentWithoutARootIsNotWritten) {
    test::TempDir dir;
    const fs::path file = dir.path() / "CE_Configuration.xml";
    WriteBytes(file, "<TAVO/>");
    auto document = Document::Create();
    EXPECT_FALSE(document->Load(u"<TAVO>"));  // a failed load leaves it empty
    const xml::Result saved = document->Save(file);
    EXPECT_FALSE(saved);
    EXPECT_NE(saved.message.find(u"no root element"), std::u16string::npos);
    EXPECT_EQ(ReadBytes(file), "<TAVO/>");
}

TEST(XmlSave, ReplacesTheFileWholeAndKeepsItsPermissions) {
    test::TempDir dir;
    const fs::path file = dir.path() / "CE_Configuration.xml";
    WriteBytes(file, "<TAVO>old</TAVO>");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    auto document = Document::Create();
    ASSERT_TRUE(document->Load(u"<TAVO>new</TAVO>"));
    ASSERT_TRUE(document->Save(file));
    EXPECT_EQ(ReadBytes(file), "<TAVO>new</TAVO>");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(XmlSave, FollowsASymbolicLinkToTheFileItNames) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "real");
    WriteBytes(dir.path() / "real" / "setup.xml", "<TAVO/>");
    fs::create_symlink(dir.path() / "real" / "setup.xml", dir.path() / "link.xml");
    auto document = Document::Create();
    ASSERT_TRUE(document->Load(u"<TAVO>changed</TAVO>"));
    ASSERT_TRUE(document->Save(dir.path() / "link.xml"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link.xml"));
    EXPECT_EQ(ReadBytes(dir.path() / "real" / "setup.xml"), "<TAVO>changed</TAVO>");
}

TEST(XmlSave, AFailedSaveLeavesTheOldFileAndSaysWhy) {
    test::TempDir dir;
    auto document = Document::Create();
    ASSERT_TRUE(document->Load(u"<TAVO>new</TAVO>"));

    const fs::path readOnly = dir.path() / "read_only.xml";
    WriteBytes(readOnly, "<TAVO>old</TAVO>");
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    const fs::path lockedFolder = dir.path() / "locked";
    fs::create_directory(lockedFolder);
    WriteBytes(lockedFolder / "setup.xml", "<TAVO>old</TAVO>");
    ASSERT_EQ(::chmod(lockedFolder.c_str(), 0555), 0);

    // As the operator's user: the superuser running the tests gives up overriding permissions.
    ASSERT_TRUE(test::RunBoundByFilePermissions([&] {
        EXPECT_FALSE(document->Save(readOnly));
        const xml::Result saved = document->Save(lockedFolder / "setup.xml");
        EXPECT_FALSE(saved);
        EXPECT_NE(saved.message.find(u"setup.xml"), std::u16string::npos);
    }));
    EXPECT_EQ(ReadBytes(readOnly), "<TAVO>old</TAVO>");
    EXPECT_EQ(ReadBytes(lockedFolder / "setup.xml"), "<TAVO>old</TAVO>");
    ::chmod(lockedFolder.c_str(), 0755);
}

TEST(XmlSave, RefusesAFolderThatDoesNotExist) {
    test::TempDir dir;
    auto document = Document::Create();
    ASSERT_TRUE(document->Load(u"<TAVO/>"));
    EXPECT_FALSE(document->Save(dir.path() / "missing" / "setup.xml"));
    EXPECT_FALSE(document->Save(dir.path()));  // a folder is not a file
}

TEST(XmlLoadFile, DecodesTheEncodingsOfTheFile) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    auto bytes = [](const auto& literal) { return std::string(literal, sizeof literal - 1); };
    const std::string utf16le = bytes("\xFF\xFE<\0a\0>\0\xE9\0<\0/\0a\0>\0");
    const std::string utf16be = bytes("\xFE\xFF\0<\0a\0>\0\xE9\0<\0/\0a\0>");
    const std::string utf16leNoMark = bytes("<\0?\0x\0m\0l\0 \0v\0e\0r\0s\0i\0o\0n\0=\0'\0\x31\0'\0?\0>\0<\0a\0>\0\xE9\0<\0/\0a\0>\0");
    const Case cases[] = {
        {"utf8", "<a>\xC3\xA9</a>"},
        {"utf8 with mark", "\xEF\xBB\xBF<a>\xC3\xA9</a>"},
        {"utf8 declared", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xC3\xA9</a>"},
        {"latin1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>"},
        {"windows-1252 declared", "<?xml version='1.0' encoding='windows-1252'?><a>\xE9</a>"},
        {"utf16le", utf16le},
        {"utf16be", utf16be},
        {"utf16le without mark", utf16leNoMark},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.path() / "file.xml", c.bytes);
        auto document = Document::Create();
        const xml::Result result = document->LoadFile(dir.path() / "file.xml");
        ASSERT_TRUE(result) << Utf8(result.message);
        EXPECT_EQ(document->DocumentElement().Text(), u"\u00E9");
    }
}

TEST(XmlLoadFile, FailuresNameTheFileAndOnlyAParseErrorEmptiesTheDocument) {
    test::TempDir dir;
    auto document = Document::Create();
    ASSERT_TRUE(document->Load(u"<Configuration/>"));

    const xml::Result missing = document->LoadFile(dir.path() / "003w.xml");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.message.find(u"003w.xml"), std::u16string::npos);
    EXPECT_TRUE(document->DocumentElement()) << "a file that cannot be read changes nothing";

    WriteBytes(dir.path() / "ebcdic.xml", "<?xml version='1.0' encoding='EBCDIC'?><a/>");
    const xml::Result unsupported = document->LoadFile(dir.path() / "ebcdic.xml");
    EXPECT_FALSE(unsupported);
    EXPECT_NE(unsupported.message.find(u"EBCDIC"), std::u16string::npos);
    EXPECT_TRUE(document->DocumentElement());

    EXPECT_FALSE(document->LoadFile(dir.path()));  // a folder
    EXPECT_TRUE(document->DocumentElement());
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.xml").c_str(), 0600), 0);
    EXPECT_FALSE(document->LoadFile(dir.path() / "pipe.xml"));  // refused, not waited on
    EXPECT_TRUE(document->DocumentElement());

    WriteBytes(dir.path() / "broken.xml", "<Configuration>\n<Site>\n</Configuration>");
    const xml::Result broken = document->LoadFile(dir.path() / "broken.xml");
    EXPECT_FALSE(broken);
    EXPECT_EQ(broken.line, 3);
    EXPECT_NE(broken.message.find(u"broken.xml"), std::u16string::npos);
    EXPECT_NE(broken.message.find(u"Line 3,"), std::u16string::npos) << Utf8(broken.message);
    EXPECT_FALSE(document->HasChildNodes());
}

TEST(XmlDocument, NodesOutliveTheirDocument) {
    xml::Node element;
    {
        auto document = Document::Create();
        ASSERT_TRUE(document->Load(u"<TAVO><Defaults/></TAVO>"));
        element = document->SelectSingleNode(u"TAVO/Defaults");
        EXPECT_EQ(element.OwnerDocument(), document);
    }
    EXPECT_EQ(element.Name(), u"Defaults");
    EXPECT_EQ(element.OwnerDocument(), nullptr);
    // A handle keeps its node and what lies below it; the ancestors went with the document.
    EXPECT_FALSE(element.Parent());
    EXPECT_TRUE(element.SetAttribute(u"x", u"1"));
}

TEST(XmlDocument, DeepTreesLoadWriteAndGoWithoutExhaustingTheStack) {
    constexpr int depth = 200000;
    std::u16string text;
    for (int i = 0; i < depth; ++i) text += u"<a>";
    text += u"x";
    for (int i = 0; i < depth; ++i) text += u"</a>";
    auto document = Document::Create();
    ASSERT_TRUE(document->Load(text));
    EXPECT_EQ(document->DocumentElement().Text(), u"x");
    EXPECT_EQ(document->Xml(), text);
    const xml::Node copy = document->DocumentElement().CloneNode(true);
    document.reset();
    EXPECT_EQ(copy.Text(), u"x");
}
