/*
 * Checks how raw configuration bytes become XML text: which form the first bytes announce, what
 * cleaning drops, how bytes decode, and where a spot in the cleaned text lies in the file. Most
 * tests walk a table of cases and print the case's label or expected text on failure. The
 * scrambled form is made in the tests with Scramble and must give the same results as its plain
 * source. The last two tests read real files from a temporary directory and cover sizes around
 * 8000 and 65536 bytes, a missing file and one beyond the size limit.
 */
#include "framework/startup/config_text.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/test_support.h"

namespace startup = velmora::startup;
using startup::FileForm;

namespace {

// Takes ints so that values above 0x7F can be listed without a narrowing error. Appending byte by
// byte keeps zeros, where a string built from a plain literal would stop at the first one.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// The number 1.0 as a little-endian 8-byte double. The version 2.0 case differs only in its last
// two bytes, 0x00 and 0x40.
const std::string kVersionOne = Bytes({0, 0, 0, 0, 0, 0, 0xF0, 0x3F});

// The match is exact and starts at the first byte, so a blank, a byte-order mark or other letter
// case gives Unknown. Four magic bytes and eight version bytes are enough for Scrambled even with
// no body; 11 bytes are not.
TEST(ConfigText, HeaderCases) {
    struct Case {
        const char* what;
        std::string bytes;
        FileForm expected;
    } cases[] = {
        {"plain declaration", "<?xml version=\"1.0\"?><TAVO/>", FileForm::Plain},
        {"declaration prefix only", "<?xml", FileForm::Plain},
        {"scrambled version 1.0", "TAVO" + kVersionOne + "xyz", FileForm::Scrambled},
        {"scrambled header without body", "TAVO" + kVersionOne, FileForm::Scrambled},
        {"scrambled version 2.0", "TAVO" + Bytes({0, 0, 0, 0, 0, 0, 0, 0x40}) + "xyz", FileForm::Unknown},
        {"header one byte short", "TAVO" + kVersionOne.substr(0, 7), FileForm::Unknown},
        {"magic in lower case", "tavo" + kVersionOne, FileForm::Unknown},
        {"byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\"?><TAVO/>", FileForm::Unknown},
        {"leading blank", " <?xml version=\"1.0\"?>", FileForm::Unknown},
        {"comment first", "<!-- x --><TAVO/>", FileForm::Unknown},
        {"upper-case declaration", "<?XML", FileForm::Unknown},
        {"empty", "", FileForm::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(startup::CheckHeader(c.bytes), c.expected) << c.what;
}

// Cleaning works on characters, not on XML structure: whatever stands between a '>' and the next
// '<' goes, quoted or not. In <A v="a>b"/></T> the '>' after a therefore swallows b"/> up to </T>.
// Text before the first tag stays, the first zero byte ends the input, and without any '>' before
// that end there is no result. Literals holding zeros need their explicit length.
TEST(ConfigText, CleaningCases) {
    struct Case {
        const char* what;
        std::string in;
        std::optional<std::string> out;
    } cases[] = {
        {"indentation and line breaks vanish", "<?xml version=\"1.0\"?>\n<TAVO>\n  <A x=\"1\"/>\r\n</TAVO>\n",
         "<?xml version=\"1.0\"?><TAVO><A x=\"1\"/></TAVO>"},
        {"element text vanishes", "<TAVO><A>text</A></TAVO>", "<TAVO><A></A></TAVO>"},
        {"text after the last '>' is dropped", "<TAVO/>  stray words", "<TAVO/>"},
        {"a '>' in an attribute loses the rest up to '<'", "<T><A v=\"a>b\"/></T>", "<T><A v=\"a></T>"},
        {"a '>' with no '<' after it keeps what follows", "<T v=\"a>b\"/>", "<T v=\"a>b\"/>"},
        {"text before the first tag is kept", "junk<T/>", "junk<T/>"},
        {"a zero byte ends the text", std::string("<T/>\0<U/>", 9), "<T/>"},
        {"empty file", "", std::nullopt},
        {"no '>' at all", "just words <", std::nullopt},
        {"UTF-16 text ends at its first zero byte", std::string("<\0T\0/\0>\0", 8), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(startup::CleanConfigText(c.in), c.out) << c.what;
}

TEST(ConfigText, ScrambledFormCleansToThePlainText) {
    // The two-byte UTF-8 character puts bytes above 0x7F through the scrambling as well.
    const std::string plain = "<?xml version=\"1.0\"?>\n<TAVO>\n  <A x=\"\xC3\xA9\"/>\n</TAVO>\n";
    const std::string scrambled = startup::Scramble(plain);
    ASSERT_EQ(scrambled.size(), plain.size() + startup::kScrambledHeaderSize);
    EXPECT_EQ(startup::CheckHeader(scrambled), FileForm::Scrambled);
    // Without this check, a Scramble that only put a header in front of the plain text would pass.
    EXPECT_NE(scrambled.substr(startup::kScrambledHeaderSize), plain);
    EXPECT_EQ(startup::CleanConfigText(scrambled), startup::CleanConfigText(plain));
}

// C3 A9 is valid UTF-8 for U+00E9. E9 or C3 followed by a quote is an unfinished sequence, so the
// text is read as Latin-1, where each byte is its own code point.
TEST(ConfigText, DecodesUtf8AndFallsBackToLatin1) {
    EXPECT_EQ(startup::DecodeConfigText("<A v=\"\xC3\xA9\"/>"), u"<A v=\"\u00E9\"/>");
    EXPECT_EQ(startup::DecodeConfigText("<A v=\"\xE9\"/>"), u"<A v=\"\u00E9\"/>");
    EXPECT_EQ(startup::DecodeConfigText("<A v=\"\xC3\"/>"), u"<A v=\"\u00C3\"/>");
}

TEST(ConfigText, PlacesInTheCleanedTextLeadBackToTheFilesLineAndColumn) {
    const std::string indented = "<?xml version=\"1.0\"?>\n<A>\n  <B>\n    <C x=\"1\"/>\n  </B>\n</A>\n";
    struct Case {
        const char* what;
        std::string file;
        int line, column;  // where the parser is, in the cleaned text
        startup::CleanedText::Place expected;
    } cases[] = {
        {"indented elements", indented, 1, 28, {4, 5}},
        {"the scrambled form", startup::Scramble(indented), 1, 28, {4, 5}},
        {"the first character", indented, 1, 1, {1, 1}},
        {"a line break inside a tag", "<A\n  x=\"1\">\n<B/>\n</A>", 2, 9, {3, 1}},
        {"element text with line breaks", "<A>text\nmore\n<B/></A>", 1, 4, {3, 1}},
        {"UTF-8 characters count once", "<A v=\"\xC3\xA9\">\n   <B/></A>", 1, 10, {2, 4}},
        {"Latin-1 characters count once", "<A v=\"\xE9\">\n   <B/></A>", 1, 10, {2, 4}},
        {"the end of the text", "<A>\n<B>\n", 1, 7, {2, 4}},
        {"past the end", "<A>\n<B>\n", 9, 99, {2, 4}},
    };
    for (const auto& c : cases) {
        const auto cleaned = startup::CleanedText::Of(c.file);
        ASSERT_TRUE(cleaned) << c.what;
        EXPECT_EQ(cleaned->Text(), startup::CleanConfigText(c.file)) << c.what;
        const auto place = cleaned->FilePlace(c.line, c.column);
        EXPECT_EQ(place, c.expected) << c.what << ": line " << place.line << ", column " << place.column;
    }
}

// A file that gives no XML text says why, with the place in the file where it shows.
TEST(ConfigText, AFileWithoutXmlTextSaysWhyAndWhere) {
    // The lengths are given because the literals hold zero bytes: two mark bytes and six two-byte
    // characters make 14.
    const std::string utf16le("\xFF\xFE<\0T\0A\0V\0O\0>\0", 14);
    const std::string utf16NoMark("<\0T\0>\0", 6);
    // The place is where the text stops being usable: "no tags" has seven characters, so its end
    // is column 8, and in "<A", zero, ">" the zero is the third byte. For scrambled input the
    // column counts in the unscrambled text, without the header.
    const std::pair<std::string, std::string> cases[] = {
        {"", "line 1, column 1: the file is empty"},
        {utf16le, "line 1, column 1: the file is UTF-16 text; a configuration file is 8-bit text (UTF-8 or Latin-1)"},
        {utf16NoMark,
         "line 1, column 1: the file is UTF-16 text; a configuration file is 8-bit text (UTF-8 or Latin-1)"},
        {"just words\nno tags", "line 2, column 8: the text ends without any element"},
        {std::string("<A\0>", 4), "line 1, column 3: a zero byte ends the text before any element"},
        // Zero bytes and nothing else are no UTF-16 text: the first of them ends the text.
        {std::string(4000, '\0'), "line 1, column 1: a zero byte ends the text before any element"},
        {std::string("\0\0<A/>", 6), "line 1, column 1: a zero byte ends the text before any element"},
        {std::string("\0<\0T\0>", 6),
         "line 1, column 1: the file is UTF-16 text; a configuration file is 8-bit text (UTF-8 or Latin-1)"},
        {startup::Scramble("no tags"), "line 1, column 8: the text ends without any element"},
    };
    for (const auto& [bytes, why] : cases) {
        EXPECT_FALSE(startup::CleanedText::Of(bytes)) << why;
        EXPECT_EQ(startup::WhyNoXmlText(bytes), why);
    }
}

// The place of an element's start tag, counted among the start tags of its name; what is no
// element markup (comments, CDATA, processing instructions) is passed over.
TEST(ConfigText, StartTagsAreFoundByNameAndIndex) {
    const std::string file =
        "<?xml version=\"1.0\"?>\n<!-- <Project Name=\"old\"> -->\n<TAVO>\n  <Projects/>\n  <Project Name=\"A\">"
        "<![CDATA[<Project>]]></Project>\n  <Project\n Name=\"B\"/>\n</TAVO>\n";
    EXPECT_EQ(startup::StartTagPlace(file, "Project", 0), (startup::CleanedText::Place{5, 3}));
    EXPECT_EQ(startup::StartTagPlace(file, "Project", 1), (startup::CleanedText::Place{6, 3}));
    // Only two real start tags exist, so index 2 has no place.
    EXPECT_FALSE(startup::StartTagPlace(file, "Project", 2));
    EXPECT_EQ(startup::StartTagPlace(startup::Scramble(file), "TAVO", 0), (startup::CleanedText::Place{3, 1}));
}

TEST(ConfigText, ReadsFilesOfEveryChunkBoundary) {
    velmora::test::TempDir dir;
    for (size_t size : {size_t{0}, size_t{1}, size_t{7999}, size_t{8000}, size_t{8001}, size_t{65535}, size_t{65536},
                        size_t{65537}, size_t{3 * 65536}}) {
        std::string content(size, 'x');
        // Neither 8000 nor 65536 is a multiple of 26, so a block of that size that is lost,
        // repeated or swapped shifts the letters and shows up in the comparison.
        for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 26);
        const auto file = dir.path() / ("f" + std::to_string(size));
        // The temporary stream closes at the end of the statement, so the content is on file
        // before it is read.
        std::ofstream(file, std::ios::binary) << content;
        std::string bytes;
        ASSERT_EQ(startup::ReadConfigFile(file, bytes), startup::ReadStatus::Ok) << size;
        EXPECT_EQ(bytes, content) << size;
    }
    std::string bytes;
    EXPECT_EQ(startup::ReadConfigFile(dir.path() / "missing.xml", bytes), startup::ReadStatus::CannotOpen);
}

TEST(ConfigText, RefusesFilesLargerThanTheLimit) {
    velmora::test::TempDir dir;
    const auto file = dir.path() / "huge.xml";
    {
        // Seeking to the limit and writing one byte gives a file of limit + 1 bytes, the smallest
        // that is too large, without writing the rest. The block closes the stream before the
        // read.
        std::ofstream out(file, std::ios::binary);
        out.seekp(static_cast<std::streamoff>(startup::kMaxConfigFileSize));
        out.put('>');
    }
    std::string bytes;
    EXPECT_EQ(startup::ReadConfigFile(file, bytes), startup::ReadStatus::TooLarge);
}

}  // namespace
