/*
 * Checks how texts for type, name and count become members of a packed byte record, and how values
 * travel between text and those bytes. Members go in through AddMember, which assigns the offsets;
 * a test then takes an S_MEMBER from Members() and hands it, with a byte vector, to FillMember and
 * FormatMember. Vector and member come in separately, so these functions have to check one against
 * the other. Tests share no layout or record; those that need one build their own.
 */
#include "framework/fields/schema_layout.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace fields = velmora::fields;

namespace {

struct M {
    const char16_t* type;
    const char16_t* name;
    const char16_t* count;
};

// A refused member only records a failure and the loop goes on, so the returned layout lacks it
// and later offsets shift. Look at the first failure before any offset mismatch that follows.
fields::SchemaLayout Layout(std::initializer_list<M> members) {
    fields::SchemaLayout layout;
    for (const auto& m : members) EXPECT_TRUE(layout.AddMember(m.type, m.name, m.count));
    return layout;
}

// Names match exactly, case and blanks included: " long double" with its leading blank is known,
// "long double" is not. "bool" and "BOOL" share the code eBOOL but take 1 and 4 bytes, so the size
// can't be derived from the code alone.
TEST(SchemaLayout, TypeTable) {
    struct Case {
        const char16_t* text;
        std::optional<eSCHEMA_TYPE> code;
        uint32_t size;
    } cases[] = {
        {u"bool", eBOOL, 1},         {u"BOOL", eBOOL, 4},          {u"BYTE", eBYTE, 1},
        {u"byte", std::nullopt, 0},  {u"CHAR", eCHAR, 1},          {u"char", eCHAR, 1},
        {u"TCHAR", eTCHAR, 2},       {u"tchar", eTCHAR, 2},        {u"SHORT", eSHORT, 2},
        {u"short", eSHORT, 2},       {u"USHORT", eUSHORT, 2},      {u"ushort", eUSHORT, 2},
        {u"INT", eINT, 4},           {u"int", eINT, 4},            {u"ENUM", eENUM, 4},
        {u"enum", eENUM, 4},         {u"WORD", eWORD, 2},          {u"word", std::nullopt, 0},
        {u"DWORD", eDWORD, 4},       {u"dword", std::nullopt, 0},  {u"LONG", eLONG, 4},
        {u"long", eLONG, 4},         {u"FLOAT", eFLOAT, 4},        {u"float", eFLOAT, 4},
        {u"DOUBLE", eDOUBLE, 8},     {u"double", eDOUBLE, 8},      {u"LONG DOUBLE", eLONGDOUBLE, 8},
        {u" long double", eLONGDOUBLE, 8}, {u"long double", std::nullopt, 0}, {u"Long", std::nullopt, 0},
        {u"", std::nullopt, 0},
    };
    for (const auto& c : cases) {
        const auto info = fields::LookupType(c.text);
        // Stops at a mismatch, because the lines below dereference both optionals. Rows without a
        // code don't get their size compared.
        ASSERT_EQ(info.has_value(), c.code.has_value()) << velmora::text::ToUtf8(c.text);
        if (info) {
            EXPECT_EQ(info->code, *c.code);
            EXPECT_EQ(info->elementSize, c.size);
        }
    }
}

TEST(SchemaLayout, SerialPortOffsets) {
    const auto layout = Layout({{u"LONG", u"Port", u"1"},
                                {u"LONG", u"Baud", u"1"},
                                {u"LONG", u"Parity", u"1"},
                                {u"BYTE", u"DataBits", u"1"},
                                {u"LONG", u"StopBits", u"1"},
                                {u"LONG", u"Flow", u"1"},
                                {u"LONG", u"Overlapped", u"1"}});
    std::vector<uint32_t> offsets;
    for (const auto& m : layout.Members()) offsets.push_back(m.m_ulOffset);
    // Members follow one another without alignment padding: the BYTE at 12 ends at 13, so the next
    // LONG starts there, and the last one, at 21, ends the record at 25.
    EXPECT_EQ(offsets, (std::vector<uint32_t>{0, 4, 8, 12, 13, 17, 21}));
    EXPECT_EQ(layout.TotalSize(), 25u);
    ASSERT_NE(layout.Find(u"Baud"), nullptr);
    EXPECT_EQ(layout.Find(u"Baud")->m_ulOffset, 4u);
    EXPECT_EQ(layout.Find(u"Baud")->m_ulSize, 4u);
    EXPECT_EQ(layout.Find(u"baud"), nullptr);
}

TEST(SchemaLayout, RefusesUnknownTypesNegativeCountsAndHugeMembers) {
    struct Case {
        const char16_t* type;
        const char16_t* count;
        const char* mentions;
    } cases[] = {
        {u"long double", u"1", "unknown type"},
        {u"STRING", u"1", "unknown type"},
        {u"TCHAR", u"-1", "negative"},
        {u"TCHAR", u"100000000", "larger than"},
        {u"DOUBLE", u"99999999999999", "larger than"},
        {u"BYTE", u"65537", "larger than"},
    };
    for (const auto& c : cases) {
        fields::SchemaLayout layout;
        // A valid first member gives the layout 4 bytes, so the checks after the refusal can show
        // that it was neither extended nor emptied.
        ASSERT_TRUE(layout.AddMember(u"LONG", u"First", u"1"));
        std::u16string error;
        EXPECT_FALSE(layout.AddMember(c.type, u"Bad", c.count, &error));
        EXPECT_NE(velmora::text::ToUtf8(error).find(c.mentions), std::string::npos) << velmora::text::ToUtf8(error);
        EXPECT_EQ(layout.Members().size(), 1u);
        EXPECT_EQ(layout.TotalSize(), 4u);
    }
    fields::SchemaLayout layout;
    EXPECT_TRUE(layout.AddMember(u"BYTE", u"Nothing", u"abc"));  // no digits: 0 elements
    EXPECT_EQ(layout.TotalSize(), 0u);
    // The limit of 65536 bytes applies to the whole record: one BYTE member may fill it exactly,
    // after which a single further byte is refused.
    EXPECT_TRUE(layout.AddMember(u"BYTE", u"All", u"65536"));
    EXPECT_FALSE(layout.AddMember(u"BYTE", u"More", u"1"));
}

// `text` is written into a member of `count` elements, `bytes` is the whole record afterwards, and
// `back` is what formatting returns, which need not equal the input.
struct Conversion {
    const char* what;
    const char16_t* type;
    const char16_t* count;
    const char16_t* text;
    std::vector<uint8_t> bytes;
    const char16_t* back;
};

// Numbers too large for their type are treated differently: USHORT keeps the low bits, so 65537
// (0x10001) gives 1, while DWORD stops 4294967295 at 2147483647. Texts lose characters rather than
// their terminator, so "abcdef" in 3 TCHARs leaves "ab".
TEST(SchemaLayout, ConversionCases) {
    const Conversion cases[] = {
        {"short with fewer values", u"SHORT", u"3", u"1,2", {1, 0, 2, 0, 0, 0}, u"1,2,0"},
        {"short negative", u"SHORT", u"1", u"-2", {0xFE, 0xFF}, u"-2"},
        {"ushort keeps low bits", u"USHORT", u"1", u"65537", {1, 0}, u"1"},
        {"word", u"WORD", u"2", u"65535, 7", {0xFF, 0xFF, 7, 0}, u"65535,7"},
        {"byte low bits", u"BYTE", u"2", u"255,256", {255, 0}, u"255,0"},
        {"extra values are ignored", u"BYTE", u"2", u"1,2,3,4", {1, 2}, u"1,2"},
        {"bool is one byte per element", u"bool", u"2", u"1,0", {1, 0}, u"1,0"},
        {"BOOL is four bytes", u"BOOL", u"1", u"1", {1, 0, 0, 0}, u"1"},
        {"int", u"INT", u"1", u"-1", {0xFF, 0xFF, 0xFF, 0xFF}, u"-1"},
        {"enum", u"ENUM", u"1", u"3", {3, 0, 0, 0}, u"3"},
        {"dword prints signed", u"DWORD", u"1", u"4294967295", {0xFF, 0xFF, 0xFF, 0x7F}, u"2147483647"},
        {"dword -1", u"DWORD", u"1", u"-1", {0xFF, 0xFF, 0xFF, 0xFF}, u"-1"},
        {"long with junk", u"LONG", u"1", u"  42abc", {42, 0, 0, 0}, u"42"},
        {"non-numeric piece is 0", u"LONG", u"2", u"x,5", {0, 0, 0, 0, 5, 0, 0, 0}, u"0,5"},
        {"float", u"FLOAT", u"1", u"1.5", {0, 0, 0xC0, 0x3F}, u"1.500000"},
        {"double", u"DOUBLE", u"1", u"2.5", {0, 0, 0, 0, 0, 0, 4, 0x40}, u"2.500000"},
        {"long double", u" long double", u"1", u"-1", {0, 0, 0, 0, 0, 0, 0xF0, 0xBF}, u"-1.000000"},
        {"tchar", u"TCHAR", u"4", u"ab", {'a', 0, 'b', 0, 0, 0, 0, 0}, u"ab"},
        {"tchar cut to keep its terminator", u"TCHAR", u"3", u"abcdef", {'a', 0, 'b', 0, 0, 0}, u"ab"},
        {"char text", u"CHAR", u"4", u"xyz", {'x', 'y', 'z', 0}, u"xyz"},
        {"char cut", u"char", u"2", u"xyz", {'x', 0}, u"x"},
        {"empty text", u"TCHAR", u"1", u"", {0, 0}, u""},
        {"zero elements", u"LONG", u"0", u"5", {}, u""},
    };
    for (const auto& c : cases) {
        fields::SchemaLayout layout;
        ASSERT_TRUE(layout.AddMember(c.type, u"M", c.count)) << c.what;
        const auto& m = layout.Members()[0];
        // The 0xCC filling makes an unwritten byte visible: a SHORT member of 3 elements given
        // "1,2" must still clear its last two bytes. In the zero-element row the record is empty
        // and filling still succeeds.
        std::vector<uint8_t> record(layout.TotalSize(), 0xCC);
        ASSERT_TRUE(fields::FillMember(record, m, c.text)) << c.what;
        EXPECT_EQ(record, c.bytes) << c.what;
        EXPECT_EQ(fields::FormatMember(record, m), std::u16string(c.back)) << c.what;
    }
}

TEST(SchemaLayout, PathMemberOfTheFilePort) {
    const auto layout = Layout({{u"TCHAR", u"Path", u"255"},
                                {u"LONG", u"Disposition", u"1"},
                                {u"LONG", u"Value1", u"1"},
                                {u"LONG", u"Value2", u"1"}});
    ASSERT_EQ(layout.TotalSize(), 522u);
    std::vector<uint8_t> record(522, 0xCC);
    const std::u16string path = u"\\Data\\001r.000";
    ASSERT_EQ(path.size(), 14u);
    ASSERT_TRUE(fields::FillMember(record, layout.Members()[0], path));
    for (size_t i = 0; i < path.size(); ++i) EXPECT_EQ(record[2 * i], path[i]);
    for (size_t i = 2 * path.size(); i < 510; ++i) ASSERT_EQ(record[i], 0) << i;
    EXPECT_EQ(record[510], 0xCC);  // the next member is untouched
    const std::u16string longPath(400, u'p');
    // The 400 characters are cut to 254, since the 255th place, bytes 508 and 509, belongs to the
    // terminator.
    ASSERT_TRUE(fields::FillMember(record, layout.Members()[0], longPath));
    EXPECT_EQ(fields::FormatMember(record, layout.Members()[0]), std::u16string(254, u'p'));
    EXPECT_EQ(record[508], 0);
    EXPECT_EQ(record[509], 0);
    EXPECT_EQ(record[510], 0xCC);
}

// The attribute form converts just the first 24 characters of a number, here 23 blanks and the
// "7", so the "8" is lost. Text members aren't subject to that cut, and 30 characters come back
// whole.
TEST(SchemaLayout, AttributeFormCountsTwentyFourCharacters) {
    const auto layout = Layout({{u"LONG", u"A", u"1"}, {u"TCHAR", u"T", u"40"}});
    std::vector<uint8_t> record(layout.TotalSize(), 0);
    const std::u16string longNumber = std::u16string(23, u' ') + u"78";  // "7" is the 24th character
    ASSERT_TRUE(fields::FillMemberFromAttribute(record, layout.Members()[0], longNumber));
    EXPECT_EQ(fields::FormatMember(record, layout.Members()[0]), u"7");
    const std::u16string longText(30, u't');
    ASSERT_TRUE(fields::FillMemberFromAttribute(record, layout.Members()[1], longText));
    EXPECT_EQ(fields::FormatMember(record, layout.Members()[1]), longText);
}

TEST(SchemaLayout, RefusesMembersOutsideTheRecord) {
    const auto layout = Layout({{u"LONG", u"A", u"2"}});
    const S_MEMBER& m = layout.Members()[0];
    std::vector<uint8_t> shortRecord(7, 0);
    EXPECT_FALSE(fields::FillMember(shortRecord, m, u"1,2"));
    EXPECT_FALSE(fields::FormatMember(shortRecord, m).has_value());
    S_MEMBER forged = m;
    forged.m_ulOffset = 0xFFFFFFF0u;
    std::vector<uint8_t> record(8, 0);
    EXPECT_FALSE(fields::FillMember(record, forged, u"1"));
    forged = m;
    // Four bytes at offset 0 fit the record, but two LONG elements need 8. A check of offset and
    // size against the record alone would miss this.
    forged.m_ulSize = 4;  // size and count disagree
    EXPECT_FALSE(fields::FillMember(record, forged, u"1,2"));
}

}  // namespace
