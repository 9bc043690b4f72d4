// A measurement configuration's station list and a raw file, both from outside: the playback page
// reads the list, decides whether the stations need the ordered copy, orders them and copies their
// byte ranges. The first two bytes give the length of the configuration text (UTF-8); the rest is
// the raw file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "fuzz/support/fuzz_support.h"
#include "pages/toolkit/playback/station_list.h"
#include "platform/text/text.h"
#include "platform/xml/xml.h"

using namespace velmora;
using fuzz::Require;
using namespace velmora::pages;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const size_t textSize = std::min<size_t>(size - 2, data[0] | size_t(data[1]) << 8);
    const std::string text(reinterpret_cast<const char*>(data + 2), textSize);
    const std::string raw(reinterpret_cast<const char*>(data + 2 + textSize), size - 2 - textSize);

    auto document = xml::Document::Create();
    if (!document->Load(text::FromUtf8(text))) return 0;
    const ConfigXml config(document);
    const auto stations = ReadStationList(config);
    for (size_t i = 0; i < stations.size(); ++i)
        Require(stations[i].number == static_cast<int32_t>(i + 1), "entries out of their numbers");
    (void)StationsNeedInsertFile(stations);

    const auto ordered = InsertStations(stations);
    Require(ordered.size() <= stations.size(), "more stations to copy than in the list");
    uint64_t most = 0;
    for (const S_INSERT_STATION& s : ordered) {
        const StationEntry& entry = stations.at(static_cast<size_t>(s.m_nStation - 1));
        Require(entry.validation == kAccepted || entry.validation == kMadeUp, "a station copied that is neither");
        Require(s.m_bMadeUp == (entry.validation == kMadeUp), "a made-up mark lost");
        if (s.m_lEndOffset > s.m_lBeginOffset) most += static_cast<uint64_t>(s.m_lEndOffset - s.m_lBeginOffset);
    }
    bool up = true, down = true;
    for (size_t i = 1; i < ordered.size(); ++i) {
        const float a = ordered[i - 1].m_fDistanceFromIP, b = ordered[i].m_fDistanceFromIP;
        Require(a == a && b == b, "a distance that is no number");
        up = up && a <= b;
        down = down && a >= b;
    }
    Require(up || down, "stations not in distance order");

    std::istringstream in(raw);
    std::ostringstream out;
    const bool copied = CopyStationRanges(in, out, ordered);
    Require(out.str().size() <= most, "the copy holds more than its ranges");
    if (copied) {
        std::string expected;
        for (const S_INSERT_STATION& s : ordered) {
            if (static_cast<size_t>(s.m_lBeginOffset) >= raw.size()) break;
            expected += raw.substr(static_cast<size_t>(s.m_lBeginOffset),
                                   static_cast<size_t>(s.m_lEndOffset - s.m_lBeginOffset));
        }
        Require(out.str() == expected, "the copy differs from its ranges");
    }
    return 0;
}
