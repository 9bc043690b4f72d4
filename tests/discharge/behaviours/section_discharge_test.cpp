// The section-by-section discharge behaviour driven through its IBehavior with a real message
// store and the real codec: live stations, recorded replays with their broadcasts, the station
// list's overrides, and the station blocks inside the ensembles.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "discharge/behaviours/station_info.h"
#include "earth_frame.h"
#include "flow_fixture.h"
#include "instrument_frame.h"
#include "link/codec/codec_interfaces.h"
#include "link/codec/ensemble_codec.h"
#include "platform/clock/clock.h"
#include "platform/text/text.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/integration/integration_support.h"
#include "tests/support/test_support.h"

using namespace velmora;
using namespace velmora::test;

namespace {

constexpr char16_t kProgId[] = u"FlowCalc.SectionDischarge.1";
constexpr double kPi = 3.141592653589793;

struct Section {
    TestRoot root;
    FakeErrorManager errors;
    clock::FakeClock fakeClock;
    clock::ScopedDefault useFake{fakeClock};
    com::ComPtr<FakeAppManager> app = com::MakeObject<FakeAppManager>();
    com::ComPtr<IBehavior> b;
    std::u16string in, results, raw;

    explicit Section(const std::u16string& name) : in(name + u"In"), results(name + u"Q"), raw(name + u"Raw") {
        b = MakeBehaviour(kProgId, app.Get(), u"SectionDischarge Component", in, {results, raw});
    }
    void configure(std::u16string_view xml) {
        LoadSettings(app.Get(), xml);
        EXPECT_EQ(Invoke(b.Get(), u"Initialize Control", app->document.Get()), S_OK);
    }
    void post(const EnsembleSpec& spec) { Post(app->store, in, BuildEnsemble(spec)); }
    std::vector<S_DISCHARGE_RESULT> resultRecords() {
        std::vector<S_DISCHARGE_RESULT> r;
        for (const auto& m : Messages(app->store, results)) {
            EXPECT_EQ(m.size(), 224u);
            r.push_back(ResultOf(m));
        }
        return r;
    }
};

// A full station block as a data type of an ensemble (the id opens it).
std::vector<uint8_t> BlockBytes(int32_t edge, double distance, double width, double angle) {
    ::sSTATIONINFO s{};
    s.m_usID = ::eStationInfoID;
    s.m_lEdge = edge;
    s.m_dStationDistance = distance;
    s.m_dSectionWidth = width;
    s.m_dSectionFlowAngle = angle;
    s.m_dSpare1 = s.m_dSpare2 = -32768.0;
    std::vector<uint8_t> bytes(sizeof s);
    std::memcpy(bytes.data(), &s, sizeof s);
    return bytes;
}

std::vector<uint8_t> ShortBlockBytes(int32_t edge, double distance, double width) {
    ::sSTATIONINFOSHORT s{};
    s.m_usID = ::eStationInfoShortID;
    s.m_lEdge = edge;
    s.m_dStationDistance = distance;
    s.m_dSectionWidth = width;
    std::vector<uint8_t> bytes(sizeof s);
    std::memcpy(bytes.data(), &s, sizeof s);
    return bytes;
}

// A station's ensemble: uniform velocity (mm/s north), the bed `depthCm` below the transducer.
EnsembleSpec StationEnsemble(uint32_t number, int16_t northMm = 600, uint32_t depthCm = 400) {
    EnsembleSpec s = RiverEnsemble(number, 8, 0, northMm);
    s.btRangeCm = {depthCm, depthCm, depthCm, depthCm};
    s.btVelocity = {0, 0, 0, 0};
    return s;
}

// The 74-byte block that a raw ensemble carries, read back through the codec.
std::optional<::sSTATIONINFO> BlockOf(const std::vector<uint8_t>& ensemble) {
    CEnsembleCodec codec;
    if (codec.SetData(ensemble) != CodecResult::Ok) return std::nullopt;
    void* block = nullptr;
    uint32_t size = 0;
    const RecordAllocator alloc = HeapAllocator();
    if (codec.GetDataPerIndex(0, 2, alloc, &block, &size) != CodecResult::Ok || size != 74) return std::nullopt;
    ::sSTATIONINFO s;
    std::memcpy(&s, block, sizeof s);
    alloc.release(block);
    return s;
}

const char16_t kLiveStation[] =
    u"<Configuration><Discharge><Top_Discharge_Estimate>0</Top_Discharge_Estimate>"
    u"<Power_Curve_Coef>0</Power_Curve_Coef><Edge_Measurement>NO</Edge_Measurement>"
    u"<Section_Distance>10</Section_Distance><Prev_Section_Distance>5</Prev_Section_Distance>"
    u"<Next_Section_Distance>15</Next_Section_Distance><Use_Edge_Coeff>0.5</Use_Edge_Coeff>"
    u"<Use_Edge_Shape>3</Use_Edge_Shape></Discharge>"
    u"<Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0.25</ADCP_Transducer_Depth_Q4HmH4Q></Offsets>"
    u"<SiteConfiguration><SectFlowAngle>0</SectFlowAngle></SiteConfiguration></Configuration>";

TEST(SectionDischarge, LiveDataPublishesOneResultAndOneMarkedEnsembleEachWithoutBroadcast) {
    Section s(u"Live");
    ASSERT_TRUE(s.b);
    s.configure(kLiveStation);
    for (uint32_t n = 1; n <= 3; ++n) s.post(StationEnsemble(n));
    EXPECT_EQ(Invoke(s.b.Get(), u"ProcessEnsemble"), S_OK);

    const auto r = s.resultRecords();
    ASSERT_EQ(r.size(), 3u);
    const auto raw = Messages(s.app->store, s.raw);
    ASSERT_EQ(raw.size(), 3u);
    for (uint32_t n = 1; n <= 3; ++n) {
        EXPECT_EQ(+r[n - 1].m_ulEnsembleNumber, n);
        EXPECT_EQ(+r[n - 1].m_dDistance, 10.0);
        EXPECT_EQ(+r[n - 1].m_dWidth, 5.0);
        EXPECT_EQ(+r[n - 1].m_ulEnsembles, n);
        EXPECT_EQ(+r[n - 1].m_sQCount, 0);
        const auto block = BlockOf(raw[n - 1]);
        ASSERT_TRUE(block) << n;
        EXPECT_EQ(+block->m_usID, ::eStationInfoID);
        EXPECT_EQ(+block->m_lEdge, 0);
        EXPECT_EQ(+block->m_lEdgeShape, 3);
        EXPECT_EQ(+block->m_dStationDistance, 10.0);
        EXPECT_EQ(+block->m_dSectionWidth, 5.0);
        EXPECT_EQ(+block->m_dEdgeCoefficient, 0.5);
        EXPECT_EQ(+block->m_dTransducerDepth, 0.25);
        EXPECT_EQ(+block->m_dMeanBottomDepth, 4.0);
        EXPECT_EQ(+block->m_dSpare1, -32768.0);
        EXPECT_EQ(+block->m_dSpare2, -32768.0);
    }
    EXPECT_TRUE(s.app->ui->events.empty());
    EXPECT_EQ(s.fakeClock.TickCount(), 0u);
}

TEST(SectionDischarge, DamagedBytesGoOnToTheRecordingWithoutAResult) {
    Section s(u"Damaged");
    s.configure(kLiveStation);
    std::vector<uint8_t> status(sizeof(sENSEMBLESTATUS) + 5, 0);
    status[0] = ENSEMBLE_STATUS_ID;
    status[4] = eChecksumError;
    status[12] = 5;
    for (int i = 0; i < 5; ++i) status[16 + i] = static_cast<uint8_t>(0xA0 + i);
    Post(s.app->store, s.in, status);
    Invoke(s.b.Get(), u"ProcessEnsemble");
    EXPECT_EQ(s.app->store.GetSize(s.results.c_str()), 0u);
    const auto raw = Messages(s.app->store, s.raw);
    ASSERT_EQ(raw.size(), 1u);
    EXPECT_EQ(raw[0], std::vector<uint8_t>(status.begin() + 16, status.end()));
}

// The station blocks through the codec component: the full block written into an ensemble and read
// back whole; a short block found when there is no full one; the full block preferred over both.
TEST(SectionDischarge, StationBlocksRoundTripThroughTheCodec) {
    TestRoot root;
    com::ComPtr<IADCP_V1> codec;
    ASSERT_EQ(com::CreateInstance(u"Dodar.ADCP_V1.2", &codec), S_OK);
    com::ComPtr<ICodec> icodec;
    ASSERT_EQ(codec.As<ICodec>(&icodec), S_OK);

    const auto readBlock = [&](const std::vector<uint8_t>& ensemble, uint32_t flags) -> std::vector<uint8_t> {
        EXPECT_EQ(codec->SetData(static_cast<uint32_t>(ensemble.size()), const_cast<uint8_t*>(ensemble.data())), S_OK);
        uint32_t size = 0;
        uint8_t* block = nullptr;
        if (FAILED(codec->GetDataPerIndex(0, &size, &block, flags))) return {};
        std::vector<uint8_t> out(block, block + size);
        CoTaskMemFree(block);
        return out;
    };

    // Written into a plain ensemble, then fetched back with the ensemble.
    auto written = BlockBytes(1, 12.5, 3.25, 0.3);
    std::vector<uint8_t> plain = BuildEnsemble(StationEnsemble(1));
    ASSERT_EQ(codec->SetData(static_cast<uint32_t>(plain.size()), plain.data()), S_OK);
    written[0] = written[1] = 0;  // the codec writes the id
    ASSERT_EQ(codec->SetDataPerIndex(0, 74, written.data(), 2), S_OK);
    uint32_t size = 0;
    uint8_t* raw = nullptr;
    ASSERT_EQ(icodec->GetData(&size, &raw, 0), S_OK);
    const std::vector<uint8_t> marked(raw, raw + size);
    CoTaskMemFree(raw);
    EXPECT_EQ(marked.size(), plain.size() + 74 + 2);  // the block and its offset entry
    EXPECT_EQ(readBlock(marked, 2), BlockBytes(1, 12.5, 3.25, 0.3));
    EXPECT_TRUE(readBlock(marked, 1).empty());

    EnsembleSpec shortOnly = StationEnsemble(2);
    shortOnly.extraBlocks = {ShortBlockBytes(1, 7.0, 2.0)};
    const auto shortEnsemble = BuildEnsemble(shortOnly);
    EXPECT_TRUE(readBlock(shortEnsemble, 2).empty());
    EXPECT_EQ(readBlock(shortEnsemble, 1), ShortBlockBytes(1, 7.0, 2.0));

    EnsembleSpec both = StationEnsemble(3);
    both.extraBlocks = {ShortBlockBytes(0, 1.0, 1.0), BlockBytes(0, 2.0, 2.0, 0.1)};
    EXPECT_EQ(readBlock(BuildEnsemble(both), 2), BlockBytes(0, 2.0, 2.0, 0.1));
}

// One recorded station of a replay: its distance, edge flag and the numbers of its ensembles.
struct Recorded {
    double distance;
    int32_t edge;
    uint32_t ensembles;
    double angle = 0.0;
    bool shortBlock = false;
    uint32_t first = 1;  // the number of its first recorded ensemble
};

// Replays the stations one ensemble per processing call; the distance and flow angle of each
// station's last result, and every broadcast.
struct Replay {
    std::vector<double> distances, angles, depths;
    std::vector<uint32_t> ensembles;
    std::vector<ULONG> events;
    std::vector<uint32_t> waitsAt;  // the calls (from 1) that waited
};

// Ensemble n of a recorded station, with the station's block.
EnsembleSpec RecordedEnsemble(const Recorded& st, uint32_t n) {
    EnsembleSpec e = StationEnsemble(n);
    e.extraBlocks = {st.shortBlock ? ShortBlockBytes(st.edge, st.distance, 0.0)
                                   : BlockBytes(st.edge, st.distance, 0.0, st.angle)};
    return e;
}

// Where each station's take begins and ends in the recording that RunReplay plays.
std::vector<std::pair<size_t, size_t>> TakePlaces(const std::vector<Recorded>& stations) {
    std::vector<std::pair<size_t, size_t>> places;
    size_t at = 0;
    for (const Recorded& st : stations) {
        const size_t begin = at;
        for (uint32_t n = st.first; n < st.first + st.ensembles; ++n) at += BuildEnsemble(RecordedEnsemble(st, n)).size();
        places.emplace_back(begin, at);
    }
    return places;
}

Replay RunReplay(Section& s, const std::vector<Recorded>& stations) {
    Replay out;
    uint32_t call = 0;
    for (const Recorded& st : stations) {
        for (uint32_t n = st.first; n < st.first + st.ensembles; ++n) {
            s.post(RecordedEnsemble(st, n));
            const uint32_t before = s.fakeClock.TickCount();
            Invoke(s.b.Get(), u"ProcessEnsemble");
            ++call;
            if (s.fakeClock.TickCount() - before == 1000) out.waitsAt.push_back(call);
        }
        const auto r = s.resultRecords();
        out.distances.push_back(+r.back().m_dDistance);
        out.angles.push_back(+r.back().m_dBoatSpeed);
        out.depths.push_back(+r.back().m_dDepth);
        out.ensembles.push_back(r.back().m_ulEnsembles);
    }
    out.events = s.app->ui->events;
    return out;
}

std::u16string StationList(std::initializer_list<const char16_t*> entries, std::u16string_view extra = u"",
                           std::u16string_view begLeft = u"YES") {
    std::u16string xml = u"<Configuration><Stations>";
    int n = 0;
    for (const char16_t* e : entries) {
        const std::u16string tag = u"Meas_" + std::u16string(1, static_cast<char16_t>(u'0' + ++n));
        xml += u"<" + tag + u">" + e + u"</" + tag + u">";
    }
    xml += u"</Stations><Discharge><Top_Discharge_Estimate>0</Top_Discharge_Estimate>";
    xml += extra;
    xml += u"</Discharge><Edge_Estimates><Begin_Left_Bank>" + std::u16string(begLeft) +
           u"</Begin_Left_Bank></Edge_Estimates><SiteConfiguration><LeftEdgeDistance>0</LeftEdgeDistance>"
           u"<RightEdgeDistance>20</RightEdgeDistance></SiteConfiguration></Configuration>";
    return xml;
}

#define ACCEPTED(d) u"<Validation>Accepted</Validation><DistanceFromIP>" d u"</DistanceFromIP>"

TEST(SectionDischarge, RecordedReplayBroadcastsWhereTheReplayStands) {
    Section s(u"Replay");
    s.configure(StationList({ACCEPTED(u"5"), ACCEPTED(u"10"), ACCEPTED(u"15"), ACCEPTED(u"20")}));
    // Stations at 5, 10 and 15 m of two ensembles each, then the closing edge at 20 m of three.
    const Replay r = RunReplay(s, {{5, 0, 2}, {10, 0, 2}, {15, 0, 2}, {20, 1, 3}});
    const std::vector<ULONG> expected = {
        5009,        // station 5, first ensemble (first block after the configuration: nothing pending)
        5009,        //            second ensemble
        5009, 5008,  // station 10 begins
        5009,
        5009, 5008,  // station 15 begins
        5009,
        5009,        // the edge begins: the call waits instead of announcing it
        5009, 5007,  // the next call announces the edge
        5009, 5008,  // and the one after that the new station that was still pending
    };
    EXPECT_EQ(r.events, expected);
    EXPECT_EQ(r.waitsAt, std::vector<uint32_t>{7});
    EXPECT_EQ(r.distances, (std::vector<double>{5, 10, 15, 20}));

    // Live data after the replay: no block, no broadcast.
    s.app->ui->events.clear();
    s.post(StationEnsemble(4));
    Invoke(s.b.Get(), u"ProcessEnsemble");
    EXPECT_TRUE(s.app->ui->events.empty());
}

// The station list of the configuration against the distances the recorded blocks carry.
TEST(SectionDischarge, StationListOverridesSortAndRejections) {
    struct Case {
        const char* what;
        std::u16string config;
        std::vector<Recorded> replay;
        std::vector<double> distances;
        std::vector<double> angles;
    };
    const std::vector<Case> cases = {
        {"the list's distance replaces the block's",
         StationList({ACCEPTED(u"5"), ACCEPTED(u"10")}),
         {{5, 0, 2}, {99, 0, 2}},
         {5, 10},
         {0, 0}},
        {"a rejected station keeps the previous station's distance",
         StationList({ACCEPTED(u"5"), u"<Validation>Not_Accepted</Validation><DistanceFromIP>10</DistanceFromIP>",
                      ACCEPTED(u"15")}),
         {{5, 0, 2}, {10, 0, 2}, {15, 0, 2}},
         {5, 5, 15},
         {0, 0, 0}},
        {"an inserted station is sorted in, ascending from the begin edge",
         StationList({ACCEPTED(u"5"), ACCEPTED(u"10"), ACCEPTED(u"15")}, u"<Stn_Insert_Detected>12.5</Stn_Insert_Detected>"),
         {{1, 0, 2}, {2, 0, 2}, {3, 0, 2}, {4, 0, 2}},
         {5, 10, 12.5, 15},
         {0, 0, 0, 0}},
        {"descending when the measurement begins at the far bank",
         StationList({ACCEPTED(u"5"), ACCEPTED(u"10"), ACCEPTED(u"15")}, u"<Stn_Insert_Detected>12.5</Stn_Insert_Detected>",
                     u"NO"),
         {{1, 0, 2}, {2, 0, 2}, {3, 0, 2}, {4, 0, 2}},
         {15, 12.5, 10, 5},
         {0, 0, 0, 0}},
        {"a station inserted by the pages also sorts the list",
         StationList({ACCEPTED(u"10"), ACCEPTED(u"5") u"<SectionInserted>YES</SectionInserted>"}),
         {{1, 0, 2}, {2, 0, 2}},
         {5, 10},
         {0, 0}},
        {"the list's flow angle replaces the block's; a short block carries none",
         StationList({ACCEPTED(u"5") u"<Sect_Flow_Angle>30</Sect_Flow_Angle>", ACCEPTED(u"10"), ACCEPTED(u"15")}),
         {{5, 0, 2, 0.2}, {10, 0, 2, 0.2}, {15, 0, 2, 0.2, true}},
         {5, 10, 15},
         {30 * kPi / 180, 0.2, 0}},
    };
    int k = 0;
    for (const Case& c : cases) {
        Section s(u"List" + std::u16string(1, static_cast<char16_t>(u'A' + k++)));
        s.configure(c.config);
        const Replay r = RunReplay(s, c.replay);
        EXPECT_EQ(r.distances, c.distances) << c.what;
        ASSERT_EQ(r.angles.size(), c.angles.size()) << c.what;
        for (size_t i = 0; i < c.angles.size(); ++i) EXPECT_NEAR(r.angles[i], c.angles[i], 1e-6) << c.what << " " << i;
    }
}

// A take cut by a line drop right after its first recorded ensemble, then its retake at the same
// vertical: the instrument's first ping of each start missed the recording, so both begin at
// ensemble 2. The retake is a station of its own, at its distance, with only its own ensembles.
TEST(SectionDischarge, ARetakeAfterATakeCutAtItsFirstEnsembleIsAStationOfItsOwn) {
    Section s(u"Retake");
    s.configure(StationList({ACCEPTED(u"5"), u"<Validation>Not_Accepted</Validation><DistanceFromIP>10</DistanceFromIP>",
                             ACCEPTED(u"10"), ACCEPTED(u"15")}));
    const Replay r = RunReplay(s, {{5, 0, 2, 0.0, false, 2}, {10, 0, 1, 0.0, false, 2}, {10, 0, 3, 0.0, false, 2},
                                   {15, 0, 2, 0.0, false, 2}});
    EXPECT_EQ(r.distances, (std::vector<double>{5, 5, 10, 15}));
    EXPECT_EQ(r.ensembles, (std::vector<uint32_t>{2, 1, 3, 2}));
}

// The station list says where each take lies in the recording (BeginFilePtr, EndFilePtr). Takes
// are parted there also where the ensemble numbers do not start again: a take cut by a line drop
// right after its first ensemble and a retake whose first two pings missed the recording (1, then
// 3, 4, 5 at the same vertical), and a rejected take that recorded no ensemble at all.
TEST(SectionDischarge, TakesArePartedWhereTheListSaysTheyLieInTheRecording) {
    const char16_t* rejected5 = u"<Validation>Not_Accepted</Validation><DistanceFromIP>5</DistanceFromIP>";
    const char16_t* rejected10 = u"<Validation>Not_Accepted</Validation><DistanceFromIP>10</DistanceFromIP>";
    struct Case {
        const char* what;
        std::vector<const char16_t*> list;
        std::vector<Recorded> takes;
        std::vector<double> distances;  // a rejected take keeps the distance of the station before
        std::vector<uint32_t> ensembles;
    };
    const std::vector<Case> cases = {
        {"a retake that numbers on above its cut take",
         {ACCEPTED(u"2"), rejected5, ACCEPTED(u"5"), rejected10, ACCEPTED(u"10")},
         {{2, 0, 3, 0.0, false, 3}, {5, 0, 1}, {5, 0, 3, 0.0, false, 3}, {10, 0, 3}, {10, 0, 2, 0.0, false, 2}},
         {2, 2, 5, 5, 10},
         {3, 1, 3, 3, 2}},
        {"a rejected take that recorded nothing",
         {ACCEPTED(u"2"), rejected5, ACCEPTED(u"5"), ACCEPTED(u"10")},
         {{2, 0, 3}, {5, 0, 0}, {5, 0, 2}, {10, 0, 2}},
         {2, 2, 5, 10},
         {3, 3, 2, 2}},
    };
    int k = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto places = TakePlaces(c.takes);
        std::vector<std::u16string> entries;
        for (size_t i = 0; i < c.list.size(); ++i)
            entries.push_back(std::u16string(c.list[i]) +
                              text::Format(u"<BeginFilePtr>%d</BeginFilePtr><EndFilePtr>%d</EndFilePtr>",
                                           static_cast<int>(places[i].first), static_cast<int>(places[i].second)));
        std::u16string xml = StationList({});
        std::u16string stations;
        for (size_t i = 0; i < entries.size(); ++i) {
            const std::u16string tag = text::Format(u"Meas_%d", static_cast<int>(i + 1));
            stations += u"<" + tag + u">" + entries[i] + u"</" + tag + u">";
        }
        xml.insert(xml.find(u"</Stations>"), stations);
        Section s(u"Placed" + std::u16string(1, static_cast<char16_t>(u'A' + k++)));
        s.configure(xml);
        const Replay r = RunReplay(s, c.takes);
        EXPECT_EQ(r.distances, c.distances);
        EXPECT_EQ(r.ensembles, c.ensembles);
    }
}

TEST(SectionDischarge, StationDepthOverridesReachTheDepthUsed) {
    Section s(u"Depths");
    s.configure(StationList({ACCEPTED(u"5") u"<Transducer_Depth>0.75</Transducer_Depth><Man_Input_Depth>3</Man_Input_Depth>",
                             ACCEPTED(u"10")}));
    const Replay r = RunReplay(s, {{5, 0, 2}, {10, 0, 2}});
    EXPECT_DOUBLE_EQ(r.depths[0], 3.75);  // 0.75 + 3 instead of 0 + the 4 m range
    EXPECT_DOUBLE_EQ(r.depths[1], 4.0);
}

// The mid-section method as the USGS publishes it for current-meter measurements (Turnipseed and
// Sauer, 2010, Techniques and Methods 3-A8, the mid-section equation q = v d (b(x+1) - b(x-1)) / 2):
// verticals at 4, 6 and 8 m with depths 2.0, 3.0 and 2.5 m and mean velocities 0.5, 0.8 and
// 0.6 m/s. By hand: each section is (next - previous) / 2 = 2 m wide, so q = 0.5 x 2.0 x 2 = 2.0,
// 0.8 x 3.0 x 2 = 4.8 and 0.6 x 2.5 x 2 = 3.0 m3/s. A uniform profile with exponent 0 makes the
// power-law method integrate exactly v x d over the vertical.
TEST(SectionDischarge, MidSectionStationsMatchTheHandComputedDischarge) {
    struct Station {
        int distance;
        int16_t northMm;
        uint32_t depthCm;
        double q;
    };
    Section s(u"Mid");
    const Station stations[] = {{4, 500, 200, 2.0}, {6, 800, 300, 4.8}, {8, 600, 250, 3.0}};
    for (const Station& st : stations) {
        s.configure(u"<Configuration><Discharge><Top_Discharge_Estimate>0</Top_Discharge_Estimate>"
                    u"<Power_Curve_Coef>0</Power_Curve_Coef><Edge_Measurement>NO</Edge_Measurement>"
                    u"<Section_Distance>" + text::Format(u"%d", st.distance) +
                    u"</Section_Distance><Prev_Section_Distance>" + text::Format(u"%d", st.distance - 2) +
                    u"</Prev_Section_Distance><Next_Section_Distance>" + text::Format(u"%d", st.distance + 2) +
                    u"</Next_Section_Distance></Discharge></Configuration>");
        s.app->store.EmptyMessageArray(s.results.c_str());
        for (uint32_t n = 1; n <= 3; ++n) s.post(StationEnsemble(n, st.northMm, st.depthCm));
        Invoke(s.b.Get(), u"ProcessEnsemble");
        const auto r = s.resultRecords();
        ASSERT_EQ(r.size(), 3u);
        EXPECT_NEAR(+r.back().m_dEnsembleQ, st.q, 1e-9) << st.distance;
        EXPECT_NEAR(+r.back().m_dMidQ, st.q, 1e-9);
        EXPECT_NEAR(+r.back().m_dMeanRiverVel, st.northMm / 1000.0, 1e-9);
        EXPECT_DOUBLE_EQ(+r.back().m_dDepth, st.depthCm / 100.0);
        EXPECT_DOUBLE_EQ(+r.back().m_dWidth, 2.0);
        EXPECT_NEAR(+r.back().m_dBoatStepEast, 0.0, 1e-9);  // all ensembles flow due north

        // The pages' width recalculation gives the method's discharge for another width and
        // changes nothing that is published.
        double width = 4.0, q = 0.0;
        LONG size = 8;
        Invoke(s.b.Get(), u"ReCalcDischgWithNewWidth", &width, &size, &q, &size);
        EXPECT_NEAR(q, 2 * st.q, 1e-9);
        s.post(StationEnsemble(4, st.northMm, st.depthCm));
        Invoke(s.b.Get(), u"ProcessEnsemble");
        EXPECT_NEAR(+s.resultRecords().back().m_dEnsembleQ, st.q, 1e-9);
    }
}

// The same verticals replayed from a recording (each ensemble with its station block, the station
// list of the measurement file) give the hand-computed discharges again, each over the width of
// its own section, also when the instrument's first ping of the first station is missing from the
// recording: that station began with the configuration's width (the last vertical's, here 3 m), so
// that its discharge and its area disagreed (1.5 times the discharge over the same area).
TEST(SectionDischarge, ReplayedStationsGiveTheirDischargeWhateverTheirFirstEnsembleNumber) {
    struct Station {
        double distance;
        int16_t northMm;
        uint32_t depthCm;
        double q;  // v x d x 2 m
    };
    const Station stations[] = {{4, 500, 200, 2.0}, {6, 800, 300, 4.8}, {8, 600, 250, 3.0}};
    for (const uint32_t firstNumber : {1u, 2u}) {
        SCOPED_TRACE(firstNumber);
        Section s(u"Replayed" + std::u16string(1, static_cast<char16_t>(u'0' + firstNumber)));
        // The measurement file as the closing edge at 10 m left it: the last vertical's keys.
        s.configure(u"<Configuration><Stations><Meas_1>" ACCEPTED(u"4.000") u"</Meas_1><Meas_2>" ACCEPTED(u"6.000")
                    u"</Meas_2><Meas_3>" ACCEPTED(u"8.000") u"</Meas_3></Stations>"
                    u"<Discharge><Top_Discharge_Estimate>0</Top_Discharge_Estimate><Power_Curve_Coef>0</Power_Curve_Coef>"
                    u"<Edge_Measurement>NO</Edge_Measurement><Prev_Section_Distance>6</Prev_Section_Distance>"
                    u"<Section_Distance>8</Section_Distance><Next_Section_Distance>12</Next_Section_Distance>"
                    u"</Discharge><Edge_Estimates><Begin_Left_Bank>YES</Begin_Left_Bank></Edge_Estimates>"
                    u"<SiteConfiguration><LeftEdgeDistance>2</LeftEdgeDistance><RightEdgeDistance>10</RightEdgeDistance>"
                    u"</SiteConfiguration></Configuration>");
        for (const Station& st : stations) {
            s.app->store.EmptyMessageArray(s.results.c_str());
            const uint32_t first = &st == stations ? firstNumber : 1u;
            for (uint32_t n = first; n <= 3; ++n) {
                EnsembleSpec e = StationEnsemble(n, st.northMm, st.depthCm);
                e.extraBlocks = {BlockBytes(0, st.distance, 2.0, 0.0)};
                s.post(e);
            }
            Invoke(s.b.Get(), u"ProcessEnsemble");
            const auto r = s.resultRecords();
            ASSERT_FALSE(r.empty());
            EXPECT_EQ(+r.back().m_dDistance, st.distance);
            EXPECT_DOUBLE_EQ(+r.back().m_dWidth, 2.0) << st.distance;
            EXPECT_NEAR(+r.back().m_dMidQ, st.q, 1e-9) << st.distance;
            EXPECT_NEAR(+r.back().m_dMidQ, r.back().m_dMeanRiverVel * r.back().m_dArea, 1e-9) << st.distance;
        }
    }
}

// A station's lost ensembles are the numbers missing since its first, as the moving-boat discharge
// counts them: the control tells those lost inside the program from the growing count. A station that
// begins at another number than 1 has lost none before it; the next station counts from its own first.
TEST(SectionDischarge, AStationsLostEnsemblesAreTheNumbersMissingSinceItsFirst) {
    struct Case {
        const char* what;
        std::vector<uint32_t> numbers;
        std::vector<uint32_t> lost;  // after each ensemble
    };
    const Case cases[] = {
        {"none missing", {1, 2, 3, 4}, {0, 0, 0, 0}},
        {"two missing in the middle", {1, 2, 5, 6}, {0, 0, 2, 2}},
        {"missing twice", {1, 3, 4, 7}, {0, 1, 1, 3}},
        {"its first pings missed", {3, 4, 6}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Section s(u"Lost");
        s.configure(kLiveStation);
        for (const uint32_t n : c.numbers) s.post(StationEnsemble(n));
        Invoke(s.b.Get(), u"ProcessEnsemble");
        const auto r = s.resultRecords();
        ASSERT_EQ(r.size(), c.numbers.size());
        for (size_t i = 0; i < r.size(); ++i) EXPECT_EQ(r[i].m_ulLostEnsembles, c.lost[i]) << i;
    }
}

// A station recorded in beam coordinates gives the discharge of the same flow recorded in
// instrument coordinates: the beams are turned into instrument coordinates first.
TEST(SectionDischarge, BeamCoordinatesGiveTheDischargeOfTheSameFlowInInstrumentCoordinates) {
    const auto stationQ = [](uint8_t coordinate, const std::array<int16_t, 4>& velocity) {
        Section s(u"Beams");
        s.configure(kLiveStation);
        for (uint32_t n = 1; n <= 3; ++n) {
            EnsembleSpec e = StationEnsemble(n);
            e.beamAngleCode = 2;  // 30 degrees
            e.coordinate = coordinate;
            e.velocity.assign(e.cells, velocity);
            s.post(e);
        }
        Invoke(s.b.Get(), u"ProcessEnsemble");
        const auto r = s.resultRecords();
        return r.empty() ? 0.0 : +r.back().m_dEnsembleQ;
    };
    // 600 mm/s along y: beams 3 and 4 of a convex head at 30 degrees see -300 and +300
    const double instrument = stationQ(0x0F, {0, 600, 0, 0});
    EXPECT_GT(instrument, 0.0);
    EXPECT_NEAR(stationQ(0x07, {0, 0, -300, 300}), instrument, 1e-9);
}

// A station measured live from ensembles recorded in ship coordinates while the heading turned
// through some 90 degrees, and from the same ensembles as the instrument records them in earth
// coordinates (each turned by its own heading): with the compass in use they give one station, its
// discharge, mean velocity and the spread of its flow direction; an earth recording whose
// instrument applied the settings' magnetic variation is the same with the compass ignored.
TEST(SectionDischarge, AShipRecordingAndTheSameInEarthCoordinatesGiveOneStation) {
    const auto ship = RecordedEnsembles("ship-300k-deep-river.pd0");
    if (!ship) GTEST_SKIP() << "recordings absent";
    std::vector<Frame> earth;
    for (const Frame& f : *ship) earth.push_back(TurnedToEarth(f));
    const auto station = [](const std::vector<Frame>& frames, bool compass) {
        Section s(u"Recorded");
        s.configure(kLiveStation);
        BYTE on = 1;
        Invoke(s.b.Get(), u"Change Compass", compass ? &on : nullptr);
        // through the subscription list a few ensembles at a time, as they arrive
        for (size_t i = 0; i < frames.size(); ++i) {
            Post(s.app->store, s.in, frames[i]);
            if (i % 20 == 19 || i + 1 == frames.size()) Invoke(s.b.Get(), u"ProcessEnsemble");
        }
        const auto r = s.resultRecords();
        EXPECT_EQ(r.size(), frames.size());
        return r.empty() ? S_DISCHARGE_RESULT{} : r.back();
    };
    const auto want = station(*ship, true), got = station(earth, true);
    ASSERT_GT(+want.m_dEnsembleQ, 1.0);
    ASSERT_GT(+want.m_dBoatStepEast, 1.0);  // the flow direction spreads over degrees
    EXPECT_NEAR(+got.m_dEnsembleQ, +want.m_dEnsembleQ, 2e-4 * want.m_dEnsembleQ);
    EXPECT_NEAR(+got.m_dMeanRiverVel, +want.m_dMeanRiverVel, 2e-4 * want.m_dMeanRiverVel);
    EXPECT_NEAR(+got.m_dBoatStepEast, +want.m_dBoatStepEast, 0.01);
    EXPECT_EQ(+got.m_ulBadEnsembles, +want.m_ulBadEnsembles);
    const auto ignored = station(earth, false);
    EXPECT_EQ(std::memcmp(&got, &ignored, sizeof got), 0);

    // And as an instrument in instrument coordinates records them, across its head, which rolled
    // by up to 10 degrees: levelled by each ensemble's pitch and roll, they are the same station
    // with the compass used or ignored (turned by the heading alone they were 0.4 % off).
    std::vector<Frame> instrument;
    for (const Frame& f : *ship) instrument.push_back(TurnedToInstrument(f));
    for (const bool compass : {true, false}) {
        SCOPED_TRACE(compass ? "compass used" : "compass ignored");
        const auto levelled = station(*ship, compass), across = station(instrument, compass);
        EXPECT_NEAR(+across.m_dEnsembleQ, +levelled.m_dEnsembleQ, 1e-3 * levelled.m_dEnsembleQ);
        EXPECT_NEAR(+across.m_dMeanRiverVel, +levelled.m_dMeanRiverVel, 1e-3 * levelled.m_dMeanRiverVel);
        EXPECT_EQ(+across.m_ulBadEnsembles, +levelled.m_ulBadEnsembles);
    }
}

// An edge station's discharge: the method's discharge times the velocity factor of the edge shape
// in use, halved and added to half the method's: shape 0 keeps it, 1 (0.35) and 2 (0.91) lower
// it, any other shape uses the edge coefficient. The estimate selector maps 1 and 5 to method 0.
TEST(SectionDischarge, EdgeFactorsAndMethodSelectors) {
    struct Case {
        const char16_t* settings;
        double factor;
    };
    const double q = 2.0 * 0.6 * 4.0;  // width x velocity x depth of a uniform vertical
    const Case cases[] = {
        {u"<Edge_Measurement>NO</Edge_Measurement><Use_Edge_Shape>1</Use_Edge_Shape>", 1.0},
        {u"<Edge_Measurement>YES</Edge_Measurement><Use_Edge_Shape>0</Use_Edge_Shape>", 1.0},
        {u"<Edge_Measurement>YES</Edge_Measurement><Use_Edge_Shape>1</Use_Edge_Shape>", 0.675},
        {u"<Edge_Measurement>YES</Edge_Measurement><Use_Edge_Shape>2</Use_Edge_Shape>", 0.955},
        {u"<Edge_Measurement>YES</Edge_Measurement><Use_Edge_Shape>3</Use_Edge_Shape><Use_Edge_Coeff>0.5</Use_Edge_Coeff>",
         0.75},
        {u"<Edge_Measurement>NO</Edge_Measurement><Top_Discharge_Estimate>1</Top_Discharge_Estimate>", 1.0},
        {u"<Edge_Measurement>NO</Edge_Measurement><Top_Discharge_Estimate>5</Top_Discharge_Estimate>", 1.0},
    };
    int k = 0;
    for (const Case& c : cases) {
        Section s(u"Edge" + std::u16string(1, static_cast<char16_t>(u'A' + k++)));
        s.configure(u"<Configuration><Discharge><Power_Curve_Coef>0</Power_Curve_Coef>"
                    u"<Section_Distance>6</Section_Distance><Prev_Section_Distance>4</Prev_Section_Distance>"
                    u"<Next_Section_Distance>8</Next_Section_Distance>" + std::u16string(c.settings) +
                    u"</Discharge></Configuration>");
        for (uint32_t n = 1; n <= 2; ++n) s.post(StationEnsemble(n));
        Invoke(s.b.Get(), u"ProcessEnsemble");
        EXPECT_NEAR(+s.resultRecords().back().m_dEnsembleQ, q * c.factor, 1e-9) << text::ToUtf8(c.settings);
    }
}

TEST(SectionDischarge, RejectedEnsemblesAndUnusableSettings) {
    Section s(u"Rejects");
    s.configure(u"<Configuration><Discharge><Cut_Top_Bins>-2</Cut_Top_Bins><Shore_Pings_Avg>0</Shore_Pings_Avg>"
                u"<Section_Distance>3</Section_Distance></Discharge></Configuration>");
    EXPECT_EQ(s.errors.Reports().size(), 1u);  // the refused counts, once
    EnsembleSpec noBottom = StationEnsemble(1);
    noBottom.btRangeCm = {0, 0, 0, 0};
    s.post(noBottom);
    s.post(StationEnsemble(2));
    Invoke(s.b.Get(), u"ProcessEnsemble");
    const auto r = s.resultRecords();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(+r[0].m_dMeanWaterSpeed, -32768.0);
    EXPECT_EQ(+r[0].m_ulBadEnsembles, 1u);
    EXPECT_NEAR(+r[1].m_dMeanWaterSpeed, 0.6, 1e-9);
    EXPECT_EQ(+r[1].m_ulBadEnsembles, 1u);
    EXPECT_EQ(+r[1].m_ulEnsembles, 2u);
}

}  // namespace
