// The station list of a section-by-section configuration as the playback page reads it: whether
// the stations must be replayed in distance order, the order of the copy, and the copy itself.
#include "pages/toolkit/playback/station_list.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/xml/xml.h"

using namespace velmora;
using namespace velmora::pages;

namespace {

struct Station {
    std::u16string validation;
    std::u16string distance;  // empty: no key
    std::u16string inserted = u"NO";
};

ConfigXml Config(const std::vector<Station>& stations) {
    std::u16string xml = u"<Configuration><Stations>";
    int n = 0;
    for (const Station& s : stations) {
        const std::u16string tag = u"Meas_" + std::u16string(1, static_cast<char16_t>(u'0' + ++n));
        xml += u"<" + tag + u"><Validation>" + s.validation + u"</Validation>";
        if (!s.distance.empty()) xml += u"<DistanceFromIP>" + s.distance + u"</DistanceFromIP>";
        xml += u"<SectionInserted>" + s.inserted + u"</SectionInserted>";
        xml += u"</" + tag + u">";
    }
    xml += u"</Stations></Configuration>";
    auto doc = xml::Document::Create();
    EXPECT_TRUE(static_cast<bool>(doc->Load(xml)));
    return ConfigXml(doc);
}

Station Accepted(const char16_t* d) { return {u"Accepted", d}; }

TEST(PlaybackStationList, WhenTheStationsMustBeReplayedInDistanceOrder) {
    struct Case {
        const char* what;
        std::vector<Station> stations;
        bool needed;
    };
    const Case cases[] = {
        {"2, 4, 3", {Accepted(u"2"), Accepted(u"4"), Accepted(u"3")}, true},
        {"6, 4, 2", {Accepted(u"6"), Accepted(u"4"), Accepted(u"2")}, false},
        {"6, 4, 5", {Accepted(u"6"), Accepted(u"4"), Accepted(u"5")}, true},
        {"1, 2, 3, 4", {Accepted(u"1"), Accepted(u"2"), Accepted(u"3"), Accepted(u"4")}, false},
        {"inserted", {Accepted(u"2"), Accepted(u"4"), {u"Accepted", u"6", u"YES"}}, true},
        {"a rejected station inserted does not count", {Accepted(u"2"), {u"Not_Accepted", u"3", u"YES"}}, false},
        {"a rejected station out of order does not count",
         {Accepted(u"2"), Accepted(u"4"), {u"Not_Accepted", u"1"}, Accepted(u"6")}, false},
        {"made-up and other stations count", {Accepted(u"2"), {u"MadeUp", u"4"}, {u"Maybe", u"3"}}, true},
        // Entry 1 left out: entry 2 is compared with 0, so the list runs upward.
        {"without entry 1", {{u"Not_Accepted", u"9"}, Accepted(u"8"), Accepted(u"7")}, true},
        {"no list", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(StationsNeedInsertFile(ReadStationList(Config(c.stations))), c.needed);
    }
}

TEST(PlaybackStationList, TheCopyHoldsAcceptedAndMadeUpStationsInDistanceOrder) {
    const auto order = [](const std::vector<Station>& stations) {
        std::vector<int32_t> numbers;
        for (const auto& s : InsertStations(ReadStationList(Config(stations)))) numbers.push_back(s.m_nStation);
        return numbers;
    };
    EXPECT_EQ(order({Accepted(u"10"), Accepted(u"30"), Accepted(u"20")}), (std::vector<int32_t>{1, 3, 2}));
    EXPECT_EQ(order({Accepted(u"30"), Accepted(u"10"), Accepted(u"20")}), (std::vector<int32_t>{1, 3, 2}));
    // Rejected and unknown stations stay out; made-up ones keep their place and their mark.
    const auto list = InsertStations(ReadStationList(
        Config({Accepted(u"2"), {u"Not_Accepted", u"3"}, {u"MadeUp", u"8"}, {u"Other", u"5"}, Accepted(u"6")})));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].m_nStation, 1);
    EXPECT_EQ(list[1].m_nStation, 5);
    EXPECT_EQ(list[2].m_nStation, 3);
    EXPECT_TRUE(list[2].m_bMadeUp);
    EXPECT_FALSE(list[0].m_bMadeUp);
    EXPECT_EQ(list[2].m_fDistanceFromIP, 8.0f);
}

TEST(PlaybackStationList, DownwardOrderComesFromTheFirstTwoEntries) {
    const auto list = InsertStations(ReadStationList(Config({Accepted(u"30"), Accepted(u"10"), Accepted(u"20")})));
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].m_fDistanceFromIP, 30.0f);
    EXPECT_EQ(list[1].m_fDistanceFromIP, 20.0f);
    EXPECT_EQ(list[2].m_fDistanceFromIP, 10.0f);
}

TEST(PlaybackStationList, TheListEndsAtTheFirstEntryWithoutValidation) {
    auto doc = xml::Document::Create();
    ASSERT_TRUE(static_cast<bool>(doc->Load(
        u"<Configuration><Stations><Meas_1><Validation>Accepted</Validation><BeginFilePtr>100</BeginFilePtr>"
        u"<EndFilePtr>250</EndFilePtr></Meas_1><Meas_2><DistanceFromIP>3</DistanceFromIP></Meas_2>"
        u"<Meas_3><Validation>Accepted</Validation></Meas_3></Stations></Configuration>")));
    const auto list = ReadStationList(ConfigXml(doc));
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].beginOffset, 100);
    EXPECT_EQ(list[0].endOffset, 250);
    EXPECT_FALSE(list[0].distance.has_value());
}

S_INSERT_STATION Range(int32_t begin, int32_t end) {
    S_INSERT_STATION s;
    s.m_lBeginOffset = begin;
    s.m_lEndOffset = end;
    return s;
}

TEST(PlaybackInsertCopy, RangesAreCopiedInListOrderAndBadOnesFail) {
    const std::string raw = "0123456789ABCDEFGHIJ";
    struct Case {
        const char* what;
        std::vector<S_INSERT_STATION> stations;
        bool ok;
        std::string copy;
    };
    const Case cases[] = {
        {"in list order", {Range(10, 15), Range(0, 3), Range(15, 20)}, true, "ABCDE012FGHIJ"},
        {"no station: an empty copy", {}, true, ""},
        {"an empty range", {Range(0, 3), Range(5, 5)}, false, "012"},
        {"an end before the begin", {Range(6, 4)}, false, ""},
        {"a negative begin", {Range(-1, 4)}, false, ""},
        {"past the end: as far as it goes", {Range(15, 40)}, true, "FGHIJ"},
        {"past the end, then another station", {Range(15, 40), Range(0, 2)}, false, "FGHIJ"},
        {"beginning past the end", {Range(25, 30)}, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream in(raw);
        std::ostringstream out;
        EXPECT_EQ(CopyStationRanges(in, out, c.stations), c.ok);
        EXPECT_EQ(out.str(), c.copy);
    }
}

}  // namespace
