// The Expert page's profiles: a recorded ensemble's cells against depth, the cut-off at the
// bottom, gaps and isolated points, the discharge profile, and the bottom-track state of a stream.
#include "pages/toolkit/expert/expert_profile.h"

#include <gtest/gtest.h>

#include "pages/toolkit/xml/config_xml.h"
#include "pages/toolkit/expert/expert_model.h"
#include "platform/xml/xml.h"
#include "tests/pages/toolkit/expert/expert_fixture.h"

namespace velmora::pages {
namespace {

using test::DischargeResult;

struct Profiles : ::testing::Test {
    velmora::test::TestRoot root;
    EnsembleDecoder decoder;
    ExpertModel model;

    void SetUp() override { ASSERT_TRUE(decoder.Valid()); }
    std::optional<Profile> Of(ExpertDisplayMode mode, const std::vector<uint8_t>& raw, double transducerDepth = 0.0,
                              const std::vector<uint8_t>& result = DischargeResult(1, {})) {
        auto doc = xml::Document::Create();
        doc->Load(u"<Configuration><Offsets><ADCP_Transducer_Depth_Q4HmH4Q>" +
                  std::u16string(text::Format(u"%g", transducerDepth)) +
                  u"</ADCP_Transducer_Depth_Q4HmH4Q></Offsets></Configuration>");
        model.SetDisplayMode(mode, ConfigXml(doc));
        EXPECT_TRUE(model.Update(result, raw));
        return model.BuildProfile(decoder);
    }
};

// The first cell that has no value in any series (the profile's cut), or the number of cells.
size_t FirstCut(const Profile& p) {
    for (size_t i = 0; i < p.points.size(); ++i) {
        const auto& v = p.points[i].values;
        if (std::all_of(v.begin(), v.begin() + p.series, [](double x) { return x == kNoPoint; })) return i;
    }
    return p.points.size();
}

// Cell 0 as both peers decode it: centre 57 cm below the transducer, cells of 25 cm; bottom-track
// velocity (0.180, -0.443, 0.017) and ranges 9.67, 6.19, 7.62, 8.25 m.
TEST_F(Profiles, ARecordedEnsemblesProfilesAreCutAtItsShallowestBeam) {
    const auto ensembles = test::RecordedEnsembles("ship-1200k-bt-gps.pd0");
    if (!ensembles) GTEST_SKIP() << "the recordings are not there";
    const auto& raw = ensembles->front();

    const auto correlation = Of(kCorrelationProfile, raw);
    ASSERT_TRUE(correlation);
    ASSERT_EQ(correlation->points.size(), 49u);
    EXPECT_NEAR(correlation->points[0].depth, 0.57, 0.006);  // the codec keeps whole centimetres
    EXPECT_EQ(correlation->points[0].values, (std::array<double, 4>{133, 139, 137, 134}));
    // Lower edges deeper than 6.19 m are left out: from cell 22 (centre 6.065 m) on.
    EXPECT_EQ(FirstCut(*correlation), 22u);
    for (size_t i = 22; i < 49; ++i) EXPECT_EQ(correlation->points[i].values[0], kNoPoint) << i;

    const auto intensity = Of(kEchoIntensityProfile, raw);
    ASSERT_TRUE(intensity);
    EXPECT_EQ(intensity->points[0].values, (std::array<double, 4>{229, 218, 226, 217}));
    EXPECT_EQ(FirstCut(*intensity), 49u);  // not cut

    const auto velocity = Of(kVelocityProfile, raw);
    ASSERT_TRUE(velocity);
    EXPECT_NEAR(velocity->points[0].depth, 0.57, 1e-9);
    // Water (-0.319, -2.089, -0.169) less the bottom's motion; the error velocity as it is.
    const std::array<double, 4> expected{-0.319 - 0.180, -2.089 + 0.443, -0.169 - 0.017, 0.215};
    for (size_t b = 0; b < 4; ++b) EXPECT_NEAR(velocity->points[0].values[b], expected[b], 1e-9) << b;
    EXPECT_EQ(FirstCut(*velocity), 22u);

    // Half a metre of transducer depth moves every cell and the bottom down with it.
    const auto deeper = Of(kVelocityProfile, raw, 0.5);
    EXPECT_NEAR(deeper->points[0].depth, 1.07, 1e-6);
    EXPECT_EQ(FirstCut(*deeper), 24u);
}

TEST(ProfileCut, ACellIsLeftOutWhenItsLowerEdgeIsBelowAnyBeamsBottom) {
    struct Case {
        const char* what;
        double centre, cell;
        std::array<double, 4> ranges;
        double transducerDepth;
        bool below;
    };
    for (const Case& c : {
             Case{"above every beam", 4.0, 0.5, {5, 6, 7, 8}, 0.0, false},
             Case{"the lower edge touches the shallowest beam", 4.75, 0.5, {5, 6, 7, 8}, 0.0, false},
             Case{"below the shallowest beam", 4.8, 0.5, {5, 6, 7, 8}, 0.0, true},
             Case{"beams without a range do not cut", 40.0, 0.5, {0, 0, 0, 0}, 0.0, false},
             Case{"a beam without a range among others", 5.5, 0.5, {0, 6, 7, 8}, 0.0, false},
             Case{"the transducer depth lowers the bottom", 4.8, 0.5, {5, 6, 7, 8}, 0.2, false},
             Case{"with a transducer depth a beam without a range cuts at that depth", 0.5, 0.5, {0, 6, 7, 8}, 0.3,
                  true},
         }) {
        BottomTrackReading bottom;
        bottom.range = c.ranges;
        EXPECT_EQ(BelowBottom(c.centre, c.cell, bottom, c.transducerDepth), c.below) << c.what;
    }
}

TEST_F(Profiles, BadVelocityCellsAreGapsAndBadBottomComponentsAreNotTakenAway) {
    EnsembleSpec spec;
    spec.cells = 5;
    spec.coordinate = 0x1F;
    spec.velocity = {{100, 200, 30, 5}, {-32768, -32768, -32768, -32768}, {110, 210, 31, 6},
                     {-32768, -32768, -32768, -32768}, {120, 220, 32, 7}};
    spec.btVelocity = {50, -32768, 10, 0};
    spec.btRangeCm = {0, 0, 0, 0};  // no bottom found: nothing is cut
    const auto profile = Of(kVelocityProfile, BuildEnsemble(spec));
    ASSERT_TRUE(profile);
    ASSERT_EQ(profile->points.size(), 5u);
    EXPECT_NEAR(profile->points[0].values[0], 0.100 - 0.050, 1e-12);
    EXPECT_NEAR(profile->points[0].values[1], 0.200, 1e-12);  // its bottom component is bad
    EXPECT_NEAR(profile->points[0].values[2], 0.030 - 0.010, 1e-12);
    EXPECT_NEAR(profile->points[0].values[3], 0.005, 1e-12);
    EXPECT_EQ(profile->points[1].values, (std::array<double, 4>{kNoPoint, kNoPoint, kNoPoint, kNoPoint}));
    EXPECT_NEAR(profile->points[2].values[1], 0.210, 1e-12);
}

TEST(ProfilePlot, LinesJoinNeighboursAndAPointBeforeAGapLeavesAMark) {
    // x = 10 + value x 2, y = 20 + depth x 10.
    const ProfileMapping mapping{10, 20, 0.0, 2.0, 0.0, 10.0};
    Profile p;
    p.series = 2;
    p.points = {{1.0, {5, 1, kNoPoint, kNoPoint}},
                {2.0, {6, kNoPoint, kNoPoint, kNoPoint}},
                {3.0, {7, 4, kNoPoint, kNoPoint}},  // an isolated point of series 1
                {4.0, {kNoPoint, kNoPoint, kNoPoint, kNoPoint}},
                {5.0, {9, kNoPoint, kNoPoint, kNoPoint}}};
    const std::vector<ProfileStroke> expected = {
        {0, false, 20, 30, 22, 40},  // series 0: cell 0 to cell 1
        {1, true, 12, 30, 12, 31},   // series 1 breaks after its first point: a mark there
        {0, false, 22, 40, 24, 50},
        {0, true, 24, 50, 24, 51},   // series 0 breaks at cell 3
        {1, true, 18, 50, 18, 51},   // the isolated point stays visible
    };
    EXPECT_EQ(PlotProfile(p, mapping), expected);
}

TEST(ProfilePlot, OnlyTheProfilesSeriesAreDrawnAndFarValuesStayOnAnyScreen) {
    const ProfileMapping mapping{0, 0, 0.0, 1.0e9, 0.0, 1.0};
    Profile p;
    p.series = 1;
    p.points = {{0.0, {1.0e12, 3, 3, 3}}, {1.0, {-1.0e12, 4, 4, 4}}};
    const auto strokes = PlotProfile(p, mapping);
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].series, 0);
    EXPECT_EQ(strokes[0].x1, 1000000);
    EXPECT_EQ(strokes[0].x2, -1000000);
}

TEST(DischargeProfileOfAResult, PerCellDischargesAgainstDepthWithGaps) {
    ProfileSettings settings;
    settings.transducerDepth = 0.25;
    settings.dischargeFactor = 35.31466672148858;
    const auto profile = DischargeProfile(DischargeResult(3, {0.01, -32.768, 0.02}, 50, 40), settings);
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->series, 1);
    ASSERT_EQ(profile->points.size(), 3u);
    EXPECT_NEAR(profile->points[0].depth, 0.40 + 0.25 + 0.25, 1e-12);  // centre 65 cm + the transducer
    EXPECT_NEAR(profile->points[2].depth, 1.65 + 0.25, 1e-12);
    EXPECT_NEAR(profile->points[0].values[0], 0.3531466672148858, 1e-12);
    EXPECT_EQ(profile->points[1].values[0], kNoPoint);

    auto cut = DischargeResult(3, {0.01, 0.02});
    cut.pop_back();
    EXPECT_FALSE(DischargeProfile(cut, settings));
    EXPECT_FALSE(DischargeProfile(std::vector<uint8_t>(100), settings));
}

TEST_F(Profiles, AStreamWithoutBottomTrackChangesTheStateOnceAndStillDrawsUncut) {
    EnsembleSpec spec;
    spec.withBottomTrack = false;
    spec.cells = 6;
    std::optional<Profile> last;
    for (uint32_t n = 1; n <= 20; ++n) {
        spec.number = n;
        last = Of(kCorrelationProfile, BuildEnsemble(spec));
        EXPECT_EQ(model.BottomTrack(), BottomTrackState::kMissing);
        // Repainting the same ensemble changes nothing.
        model.BuildProfile(decoder);
    }
    EXPECT_EQ(model.BottomTrackChanges(), 1u);
    ASSERT_TRUE(last);
    EXPECT_EQ(FirstCut(*last), 6u);

    spec.withBottomTrack = true;
    Of(kVelocityProfile, BuildEnsemble(spec));
    EXPECT_EQ(model.BottomTrack(), BottomTrackState::kAvailable);
    EXPECT_EQ(model.BottomTrackChanges(), 2u);
    // The discharge profile needs no bottom track: the state stays as it is.
    Of(kDischargeProfile, BuildEnsemble(spec), 0.0, DischargeResult(1, {0.1}));
    EXPECT_EQ(model.BottomTrackChanges(), 2u);
}

TEST_F(Profiles, NoProfileInTheTableViewForARefusedEnsembleOrAMissingBlock) {
    EXPECT_FALSE(Of(kExpertTable, BuildEnsemble({})));
    // A status record in place of an ensemble, and bytes that are no ensemble at all.
    EXPECT_FALSE(Of(kCorrelationProfile, test::StatusRecord()));
    auto broken = BuildEnsemble({});
    broken[0] = 0;
    EXPECT_FALSE(Of(kCorrelationProfile, broken));
    EnsembleSpec spec;
    spec.withCorrelation = false;
    // Correlations of an ensemble without the block are gaps in every cell.
    const auto correlation = Of(kCorrelationProfile, BuildEnsemble(spec));
    ASSERT_TRUE(correlation);
    EXPECT_EQ(FirstCut(*correlation), 0u);
}

}  // namespace
}  // namespace velmora::pages
