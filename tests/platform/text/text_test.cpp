/*
 * Pins down the UTF-16 text helpers: conversion to and from UTF-8, fixed buffers, case folding,
 * number parsing and printf-style formatting. Literal inputs go in and the results are compared
 * with literal expectations, so a changed rule shows up as a differing string or number. The tests
 * share no state and can run in any order.
 */
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <climits>

using namespace velmora::text;

TEST(TextConversion, Utf8RoundTripIncludingSurrogatePairs) {
    const std::u16string original = u"Débit \u00B3 m\u00B3/s \U0001F30A";
    EXPECT_EQ(FromUtf8(ToUtf8(original)), original);
    EXPECT_EQ(ToUtf8(u"abc"), "abc");
}

TEST(TextConversion, InvalidSequencesBecomeReplacementCharacters) {
    EXPECT_EQ(FromUtf8("a\xC3"), u"a\uFFFD");          // cut-off sequence
    // Two marks, one per byte: C0 cannot start a valid sequence, which leaves 80 as a stray
    // continuation byte.
    EXPECT_EQ(FromUtf8("\xC0\x80"), u"\uFFFD\uFFFD");  // overlong NUL
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");  // lone surrogate
}

TEST(TextBuffers, CopyToAlwaysTerminatesAndReportsCuts) {
    char16_t buffer[4];
    EXPECT_TRUE(CopyTo(buffer, u"abc"));
    EXPECT_EQ(View(buffer), u"abc");
    // Four units hold three characters and the terminator, so six characters are cut to "abc".
    EXPECT_FALSE(CopyTo(buffer, u"abcdef"));
    EXPECT_EQ(View(buffer), u"abc");
    EXPECT_EQ(Length(nullptr), 0u);
    const char16_t unterminated[3] = {u'x', u'y', u'z'};
    // With no terminator in the array, only the bound of 3 ends the count.
    EXPECT_EQ(LengthWithin(unterminated, 3), 3u);
}

TEST(TextCase, FoldsLatinLettersOnly) {
    EXPECT_EQ(ToUpper(u"com1:é"), u"COM1:É");
    EXPECT_TRUE(EqualsNoCase(u"\\WINDOWS\\ErrorLog.TXT", u"\\windows\\errorlog.txt"));
    EXPECT_FALSE(EqualsNoCase(u"abc", u"abcd"));
    // Unfolded, 'a' (0x61) would sort after 'A' (0x41); folding makes the third letter decide.
    EXPECT_LT(CompareNoCase(u"abc", u"ABD"), 0);
}

TEST(TextNumbers, ParsesLikeTheCRuntime) {
    struct Case { std::u16string_view text; int32_t value; };
    // Leading blanks are skipped, parsing stops at the first non-digit, no digits give 0, and
    // values out of range clamp to the int32_t limits.
    const Case cases[] = {{u"42", 42},           {u"  -17xyz", -17}, {u"+8", 8},
                          {u"abc", 0},           {u"", 0},           {u"99999999999", INT32_MAX},
                          {u"-99999999999", INT32_MIN}};
    for (const auto& c : cases) EXPECT_EQ(ToInt32(c.text), c.value) << ToUtf8(c.text);

    size_t used = 0;
    EXPECT_DOUBLE_EQ(ToDouble(u" 2.5e3m", &used), 2500.0);
    // The count includes the leading blank and the exponent: " 2.5e3" is six units, and the "m" is
    // left.
    EXPECT_EQ(used, 6u);
    EXPECT_DOUBLE_EQ(ToDouble(u"x", &used), 0.0);
    EXPECT_EQ(used, 0u);
}

TEST(TextFormat, ConversionsTheSystemUses) {
    EXPECT_EQ(Format(u"ERROR: 0x%08X in %s", 0x80004005u, u"TAVO_Hub"), u"ERROR: 0x80004005 in TAVO_Hub");
    // A negative int32_t prints as its 32-bit pattern, not widened to sixteen digits.
    EXPECT_EQ(Format(u"0x%08X", static_cast<int32_t>(0x80070057)), u"0x80070057");
    EXPECT_EQ(Format(u"%s_%d", u"Port", 3), u"Port_3");
    EXPECT_EQ(Format(u"%02d:%02d:%02d.%03d", 7, 5, 9, 42), u"07:05:09.042");
    EXPECT_EQ(Format(u"%ld %lu %x", -5, 7u, 255), u"-5 7 ff");
    EXPECT_EQ(Format(u"%.2f|%lf|%8.3f|%-4d|", 3.14159, 1.5, 2.0, 7), u"3.14|1.500000|   2.000|7   |");
    EXPECT_EQ(Format(u"%03dr.000", 7), u"007r.000");
    // Wide and narrow strings both fit %s; the conversion ends at 'd', so the 'w' is literal.
    EXPECT_EQ(Format(u"%s%s%003dw.xml", u"\\My Documents\\", "Site", 12), u"\\My Documents\\Site012w.xml");
    EXPECT_EQ(Format(u"100%% %c", u'x'), u"100% x");
    EXPECT_EQ(Format(u"%5s|%-5s|%.2s", u"ab", "cd", u"xyz"), u"   ab|cd   |xy");
    EXPECT_EQ(Format(u"%d and %d", 1), u"1 and ");  // a missing argument formats as nothing
    EXPECT_EQ(Format(u"%y"), u"%y");                 // unknown conversions stay as written
    EXPECT_EQ(Format8("%s=%d", u"Baud", 9600), "Baud=9600");
}

// A value that rounds to zero at the digits shown reads without its minus sign; a negative value,
// a range or a word with a dash keeps it.
TEST(TextFormat, AShownZeroHasNoSign) {
    // At three decimals -0.0004 rounds to zero and loses its sign, while -0.0005 rounds to -0.001
    // and keeps it.
    const std::pair<std::u16string, std::u16string> cases[] = {
        {Format(u"%4.3lf ", -0.0), u"0.000 "},
        {Format(u"%4.3lf ", -0.0004), u"0.000 "},
        {Format(u"%.02lf%%", -0.00001), u"0.00%"},
        {Format(u"%4.3lf ", -0.0005), u"-0.001 "},
        {u"-0", u"0"},
        {u"-12.000", u"-12.000"},
        {u"-0.010", u"-0.010"},
        {u"Ensemble Nmb.1 (1-0)", u"Ensemble Nmb.1 (1-0)"},
        {u"Left -0.00 m", u"Left 0.00 m"},
        {u"e-0", u"e-0"},
        {u"-", u"-"},
    };
    for (const auto& [shown, expected] : cases) EXPECT_EQ(WithoutNegativeZero(shown), expected) << ToUtf8(shown);
}
