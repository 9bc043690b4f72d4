// The playback page's small rules: names derived from a raw file's path, axis rounding, the ruler's
// range, thinning, band colours, time texts and the file port's record.
#include "pages/toolkit/playback/playback_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace velmora;
using namespace velmora::pages;

namespace {

// A size of 0 drops the second line altogether, so no percentage is divided by zero. Otherwise the
// percentage is cut, not rounded (805306368 of 2147483648 is 37.5 %, shown as 37), and held at 100
// when more was examined than the file now holds.
TEST(PlaybackFileCheck, TheStatusSaysHowMuchOfTheFileHasBeenRead) {
    struct Case {
        uint64_t examined, size;
        const char16_t* status;
    };
    const Case cases[] = {
        {0, 0, u"Checking 001r.000 for ensembles..."},  // not begun
        {0, 3000, u"Checking 001r.000 for ensembles...\n0 % of 3 KB read"},
        {805306368, 2147483648, u"Checking 001r.000 for ensembles...\n37 % of 2.0 GB read"},
        {52428800, 104857600, u"Checking 001r.000 for ensembles...\n50 % of 100.0 MB read"},
        {5000, 3000, u"Checking 001r.000 for ensembles...\n100 % of 3 KB read"},  // the file shrank meanwhile
    };
    for (const Case& c : cases) EXPECT_EQ(FileCheckStatus(u"001r.000", c.examined, c.size), c.status);
}

// The expected names fit these rules: the configuration name cuts the file name at its first ".",
// drops one more character if there is one and adds "w.xml"; the transect name takes three
// characters starting four before that ".", or at the name's start when it is shorter. So "plain",
// which has no ".", gives "plaiw.xml" and "lai". Its insert name equals the raw path, as there is
// no "r.000" to replace.
TEST(PlaybackPaths, ConfigurationTransectAndInsertNamesComeFromTheFileName) {
    struct Case {
        const char16_t* raw;
        const char16_t* config;
        const char16_t* transect;
        const char16_t* insert;
    };
    const Case cases[] = {
        {u"\\My Documents\\003r.000", u"\\My Documents\\003w.xml", u"003", u"\\My Documents\\003_TempIns_r.000"},
        // A "." in a folder name plays no part (the whole path's first "." would cut the folder).
        {u"\\Data.old\\004r.000", u"\\Data.old\\004w.xml", u"004", u"\\Data.old\\004_TempIns_r.000"},
        {u"\\run.1\\003r.000", u"\\run.1\\003w.xml", u"003", u"\\run.1\\003_TempIns_r.000"},
        // Every "r.000" of the path, folder names too, as the copy has always been named.
        {u"\\ar.000\\001r.000", u"\\ar.000\\001w.xml", u"001", u"\\a_TempIns_r.000\\001_TempIns_r.000"},
        {u"012r.000", u"012w.xml", u"012", u"012_TempIns_r.000"},
        // Names shorter than the rule expects.
        {u"\\d\\1r.000", u"\\d\\1w.xml", u"1r.", u"\\d\\1_TempIns_r.000"},
        {u"\\d\\.r.000", u"\\d\\w.xml", u".r.", u"\\d\\._TempIns_r.000"},
        {u"\\d\\plain", u"\\d\\plaiw.xml", u"lai", u"\\d\\plain"},
    };
    for (const Case& c : cases) {
        // Each char16_t is narrowed to a char, which keeps the text only because the paths are
        // plain ASCII.
        SCOPED_TRACE(std::string(c.raw, c.raw + std::char_traits<char16_t>::length(c.raw)));
        EXPECT_EQ(ConfigPathOf(c.raw), c.config);
        EXPECT_EQ(ReplayedTransectName(c.raw), c.transect);
        EXPECT_EQ(InsertFilePathOf(c.raw), c.insert);
    }
    EXPECT_EQ(FolderOf(u"\\Data.old\\004r.000"), u"\\Data.old");
    EXPECT_EQ(FolderOf(u"004r.000"), u"");
    EXPECT_EQ(FileNameOf(u"\\Data.old\\004r.000"), u"004r.000");
}

TEST(PlaybackAxes, RoundAxisLimit) {
    struct Case {
        double value;
        bool up, whole;
        double expected;
    };
    const Case cases[] = {
        {3.2, true, true, 4.0},   {4.1, true, true, 6.0},    {-3.5, false, true, 0.0}, {1.0, false, true, 0.0},
        {37.3, true, true, 38.0}, {10.2, true, true, 12.0},  {8.6, false, true, 8.0},  {-0.4, true, true, 0.0},
        {2.0, true, true, 2.0},   {39.37, true, true, 40.0},
        // Tenths: the first decimal's parity decides (down from the floor, up from the ceiling).
        {2.35, false, false, 2.25}, {2.45, false, false, 2.45}, {2.25, true, false, 2.35}, {2.35, true, false, 2.35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << (c.up ? " up" : " down") << (c.whole ? " whole" : ""));
        EXPECT_NEAR(RoundAxisLimit(c.value, c.up, c.whole), c.expected, 1e-12);
    }
}

TEST(PlaybackRuler, RangeThinningAndBands) {
    // The page fits a tenth of the count rounded up, and the maximum is count + page - 1: 25 + 3 -
    // 1 = 27.
    EXPECT_EQ(RulerRangeFor(25).page, 3u);
    EXPECT_EQ(RulerRangeFor(25).max, 27);
    EXPECT_EQ(RulerRangeFor(30).page, 3u);
    EXPECT_EQ(RulerRangeFor(30).max, 32);
    EXPECT_EQ(RulerRangeFor(1).max, 1);

    // Half the second argument is the number of points that fit. Beyond it the step is count /
    // points + 1, here 1000 / 100 + 1 = 11; exactly 100 still fits at step 1.
    EXPECT_EQ(ThinningStep(1000, 200), 11u);
    EXPECT_EQ(ThinningStep(100, 200), 1u);
    EXPECT_EQ(ThinningStep(101, 200), 2u);
    EXPECT_EQ(ThinningStep(5, 1), 5u);  // no room for two points: the first alone
    EXPECT_EQ(ThinningStep(0, 0), 1u);

    EXPECT_EQ(BandColour(2), 0x0000FFu);
    EXPECT_EQ(BandColour(3), 0x00FFFFu);
    EXPECT_EQ(BandColour(4), 0x00FFFFu);
    EXPECT_EQ(BandColour(5), 0x00FF00u);
    // Taken as a signed 16-bit value this would be -1 and fall into the lowest band.
    EXPECT_EQ(BandColour(0xFFFF), 0x00FF00u);  // read as unsigned
}

TEST(PlaybackHistory, TimeTextsAndSpan) {
    // SYSTEMTIME's third member is the day of the week, left 0 here; the day of the month comes
    // fourth.
    const SYSTEMTIME t{9, 3, 0, 15, 10, 4, 55, 0};
    EXPECT_EQ(HistoryTime(t), u"03/15/09 10:04:55");
    const SYSTEMTIME late{9, 1, 0, 1, 23, 59, 50, 0};
    EXPECT_EQ(ShiftedHistoryTime(late, 20.0), u"01/02/09 00:00:10");
    EXPECT_EQ(ShiftedHistoryTime(late, 20.9), u"01/02/09 00:00:10");  // whole seconds
    const SYSTEMTIME newYear{2009, 12, 0, 31, 23, 59, 59, 0};
    EXPECT_EQ(ShiftedHistoryTime(newYear, 1.0), u"01/01/10 00:00:00");
    // Month 13 cannot be converted to a time, so the result is this fixed text.
    const SYSTEMTIME broken{9, 13, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(ShiftedHistoryTime(broken, 1.0), u"00/00/00 -1:-1:-1");

    EXPECT_EQ(WholeNumberSpan(0.0f, 37.3f), 37.0);
    // The order of the ends does not matter, and the fraction is cut after subtracting: 27.5 gives
    // 27, where cutting each end first would give 28.
    EXPECT_EQ(WholeNumberSpan(30.0f, 2.5f), 27.0);
}

// The record's layout is checked byte by byte. Its numbers start at offset 510, no multiple of 4,
// so the structure must stay packed; natural alignment would make it 524 bytes.
TEST(PlaybackPort, FilePortRecordBytes) {
    const S_FILE_PORT_CONFIG record = FilePortRecord(u"\\My Documents\\003r.000");
    uint8_t bytes[sizeof record];
    std::memcpy(bytes, &record, sizeof record);
    ASSERT_EQ(sizeof bytes, 522u);
    const std::u16string path = u"\\My Documents\\003r.000";
    for (size_t i = 0; i < path.size(); ++i) {
        EXPECT_EQ(bytes[2 * i], static_cast<uint8_t>(path[i]));
        EXPECT_EQ(bytes[2 * i + 1], 0);
    }
    for (size_t i = 2 * path.size(); i < 510; ++i) ASSERT_EQ(bytes[i], 0) << i;
    // Builds the number from single bytes, low byte first, so the unaligned offsets do no harm.
    const auto u32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    EXPECT_EQ(u32(510), 97u);
    EXPECT_EQ(u32(514), 0u);
    EXPECT_EQ(u32(518), 104857600u);
    // The longest path it takes keeps its terminator.
    const S_FILE_PORT_CONFIG longest = FilePortRecord(std::u16string(kMaxReplayPath, u'a'));
    EXPECT_EQ(longest.m_szFileName[kMaxReplayPath - 1], u'a');
    EXPECT_EQ(longest.m_szFileName[kMaxReplayPath], u'\0');
}

}  // namespace
