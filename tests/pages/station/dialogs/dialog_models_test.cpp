// The station dialogs' decisions without their windows: where the station dialog proposes the
// operator stand, what each dialog shows, the edge types per bank, the section result's warnings
// and the estimate of a section.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pages/station/dialogs/edge_dlg_model.h"
#include "pages/station/dialogs/estimated_section_model.h"
#include "pages/station/dialogs/section_result_model.h"
#include "pages/station/dialogs/station_dlg_model.h"

using namespace velmora::pages::station;

namespace {

const std::vector<float> kPlanned = {2.0f, 4.0f, 6.0f, 8.0f, 10.0f};

TEST(StationDlgProposal, TheEightCases) {
    struct Case {
        const char* what;
        bool ipLeft;
        float LD, RD;
        int32_t last;  // -1 open
        int32_t s;
        float prev, distance, next;
    };
    // Edges of water: LE 1 and RE 11 when the left distance is the smaller, else LE 11 and RE 1.
    const Case cases[] = {
        {"IP left, LD <= RD, open, first", true, 2, 10, -1, 1, 1, 2, 0},
        {"IP left, LD <= RD, open", true, 2, 10, -1, 3, 4, 6, 8},
        {"IP left, LD <= RD, fixed", true, 2, 10, 5, 3, 4, 6, 8},
        {"IP left, LD <= RD, fixed, last", true, 2, 10, 5, 5, 8, 10, 11},
        {"IP left, LD > RD, open", true, 10, 2, -1, 3, 4, 6, 8},
        {"IP left, LD > RD, open, first", true, 10, 2, -1, 1, 11, 10, 0},
        {"IP left, LD > RD, fixed", true, 10, 2, 5, 3, 8, 6, 4},
        {"IP left, LD > RD, fixed, last", true, 10, 2, 5, 5, 4, 2, 1},
        {"IP right, LD < RD, open, first", false, 2, 10, -1, 1, 11, 10, 0},
        {"IP right, LD < RD, open", false, 2, 10, -1, 4, 6, 8, 10},
        {"IP right, LD < RD, fixed", false, 2, 10, 5, 2, 10, 8, 6},
        {"IP right, LD < RD, fixed, last", false, 2, 10, 5, 5, 4, 2, 1},
        {"IP right, LD >= RD, open, first", false, 10, 2, -1, 1, 1, 2, 0},
        {"IP right, LD >= RD, fixed, first", false, 10, 2, 5, 1, 1, 2, 0},
        {"IP right, LD >= RD, fixed", false, 10, 2, 5, 3, 4, 6, 8},
        {"IP right, LD >= RD, fixed, last", false, 10, 2, 5, 5, 8, 10, 11},
    };
    for (const auto& c : cases) {
        StationDlgData d;
        d.StationNumber = c.s;
        d.LastStation = c.last;
        d.IPOnLeftBank = c.ipLeft;
        d.LeftDistance = c.LD;
        d.RightDistance = c.RD;
        d.LeftEdgeDistance = c.LD <= c.RD ? 1.0f : 11.0f;
        d.RightEdgeDistance = c.LD <= c.RD ? 11.0f : 1.0f;
        d.StationDistances = kPlanned;
        const StationDlgView v = OpenStationDlg(d);
        EXPECT_EQ(d.PrevDistance, c.prev) << c.what;
        EXPECT_EQ(d.Distance, c.distance) << c.what;
        EXPECT_EQ(d.NextDistance, c.next) << c.what;
        EXPECT_EQ(v.nextText.empty(), c.next == 0.0f) << c.what;
    }
}

TEST(StationDlgOpening, WhatTheDialogShows) {
    // Open number, station 1, initial point on the left bank.
    StationDlgData first;
    first.StationNumber = 1;
    first.LastStation = -1;
    first.IPOnLeftBank = 1;
    first.LeftEdgeDistance = 0.5f;
    first.LeftDistance = 2.0f;
    first.StationDistances = kPlanned;
    StationDlgView v = OpenStationDlg(first);
    EXPECT_EQ(v.numberText, u"1");
    EXPECT_TRUE(v.edgeShown && v.edgeTicked && !v.edgeEnabled);
    EXPECT_TRUE(v.prevEnabled);
    EXPECT_EQ(v.distanceText, u"2.00");
    EXPECT_EQ(v.prevText, u"0.50");
    EXPECT_EQ(v.nextText, u"");
    EXPECT_EQ(v.groupCaption, u"Please, Enter distance to IP");
    EXPECT_EQ(v.prevLabel, u"Previous Station");

    // Fixed number of 10 stations, station 10: the far edge of water is the next station.
    std::vector<float> ten(10);
    for (size_t i = 0; i < ten.size(); ++i) ten[i] = 1.0f + static_cast<float>(i);
    StationDlgData last;
    last.StationNumber = 10;
    last.LastStation = 10;
    last.IPOnLeftBank = 1;
    last.LeftDistance = 1.0f;
    last.RightDistance = 10.0f;
    last.RightEdgeDistance = 10.5f;
    last.StationDistances = ten;
    v = OpenStationDlg(last);
    EXPECT_EQ(v.numberText, u"10 of 10 (Edge)");
    EXPECT_FALSE(v.edgeShown);
    EXPECT_FALSE(v.prevEnabled);
    EXPECT_EQ(v.nextText, u"10.50");
    EXPECT_EQ(v.groupCaption, u"Please, move to");

    // Station 2 with a transducer depth: the previous station is the edge of water, the depth field
    // shown and open; at station 3 shown but closed. Station 2's empty distance stays empty.
    StationDlgData second;
    second.StationNumber = 2;
    second.LastStation = -1;
    second.SetTransducerDepth = 1;
    second.TransducerDepth = 0.25f;
    second.SectFlowAngle = 180.0f;
    const std::vector<float> zeros(4, 0.0f);
    second.StationDistances = std::span<const float>(zeros).first(3);
    v = OpenStationDlg(second);
    EXPECT_EQ(v.prevLabel, u"Edge of Water");
    EXPECT_TRUE(v.depthTicked && v.depthShown && v.depthEnabled);
    EXPECT_EQ(v.depthText, u"0.25");
    EXPECT_EQ(v.distanceText, u"");
    EXPECT_EQ(second.InitialDistance, 0.0f);
    EXPECT_EQ(v.angleText, u"180.00");
    EXPECT_EQ(v.correctionText, u"-1.00");
    second.StationNumber = 3;
    second.StationDistances = zeros;
    v = OpenStationDlg(second);
    EXPECT_TRUE(v.depthShown && !v.depthEnabled);
    EXPECT_EQ(v.distanceText, u"0.00");  // from station 3 on, a distance of 0 is shown
}

TEST(StationDlgOpening, EnglishUnitsProposeTheDistanceAsTheFieldShowsIt) {
    StationDlgData d;
    d.StationNumber = 3;
    d.LastStation = -1;
    d.LengthFactor = 3.280839895013123;
    const std::vector<float> table = {0.5f, 1.7f, 3.3f, 0.0f};
    d.StationDistances = table;
    const StationDlgView v = OpenStationDlg(d);
    EXPECT_EQ(v.distanceText, u"10.83");
    EXPECT_EQ(v.prevText, u"5.58");
    // The field reads back as 10.83, and so does the proposal it is compared with: leaving the
    // field untouched asks nothing. (The unrounded 10.8268 would differ from every reading.)
    EXPECT_EQ(d.InitialDistance, AsShown(v.distanceText));
    EXPECT_EQ(d.InitialDistance, 10.83f);
    EXPECT_NE(d.Distance, d.InitialDistance);
}

TEST(StationDlgRules, DirectionAndFlowAngle) {
    StationDlgData d;
    d.PrevDistance = 6.0f;
    d.DistanceIncreasing = 1;
    d.Distance = 5.0f;
    EXPECT_TRUE(AgainstDirection(d));
    d.Distance = 7.0f;
    EXPECT_FALSE(AgainstDirection(d));
    d.DistanceIncreasing = 0;
    EXPECT_TRUE(AgainstDirection(d));
    EXPECT_TRUE(ValidFlowAngle(0.0));
    EXPECT_TRUE(ValidFlowAngle(180.0));
    EXPECT_FALSE(ValidFlowAngle(180.5));
    EXPECT_FALSE(ValidFlowAngle(-0.5));
    EXPECT_EQ(CorrectionFactorText(60.0), u"0.50");
}

TEST(EdgeDlgModel, OpeningBanksAndTypes) {
    EdgeDlgData d;
    d.StationNumber = 7;
    d.LastStation = 7;
    d.IsLeftEdge = 0;
    d.LengthFactor = 3.280839895013123;
    d.EdgeDistance = 3.048f;
    d.EdgeDepth = 0.3048f;
    d.VelCorFactor = 0.9f;
    d.LeftEdgeType = 1;
    d.RightEdgeType = 3;
    d.RightEdgeCoeff = 0.7f;
    EdgeDlgView v = OpenEdgeDlg(d);
    EXPECT_EQ(v.numberText, u"7 of 7 (End Edge)");
    EXPECT_FALSE(v.banksEnabled);
    EXPECT_EQ(d.BankIndex, 1);
    EXPECT_EQ(d.EdgeType, 3);
    EXPECT_EQ(v.distanceText, u"10.00");
    EXPECT_EQ(v.depthText, u"1.00");
    EXPECT_EQ(v.correctionText, u"0.90");
    EXPECT_EQ(v.groupCaption, u"Ending Edge of Water");
    EXPECT_EQ(d.InitialEdgeDistance, 10.0f);

    d.StationNumber = 1;
    d.LastStation = -1;
    v = OpenEdgeDlg(d);
    EXPECT_EQ(v.numberText, u"1");
    EXPECT_TRUE(v.banksEnabled);
    EXPECT_EQ(v.groupCaption, u"Starting Edge of Water");
    d.LastStation = 5;
    EXPECT_EQ(OpenEdgeDlg(d).numberText, u"1 of 5 (Start Edge)");
    d.StationNumber = 3;
    EXPECT_EQ(OpenEdgeDlg(d).numberText, u"3 of 5");

    SelectBank(d, 0);
    EXPECT_EQ(d.EdgeType, 1);
    d.LeftEdgeType = 9;  // a code outside the list takes the coefficient rule
    SelectBank(d, 0);
    EXPECT_EQ(d.EdgeType, 3);

    struct Field {
        int32_t type;
        float coefficient;
        const char16_t* text;
        bool enabled;
    };
    const Field fields[] = {{0, 0.5f, u"(1.0)", false}, {1, 0.5f, u"(0.35)", false}, {2, 0.5f, u"(0.91)", false},
                            {3, 0.7f, u"0.700", true},  {3, 0.0f, u"", true}};
    for (const auto& f : fields) {
        const CoefficientField c = CoefficientFor(f.type, f.coefficient);
        EXPECT_EQ(c.text, f.text) << f.type;
        EXPECT_EQ(c.enabled, f.enabled) << f.type;
    }

    // A coefficient typed for the right bank's coefficient type comes back as the right bank's.
    EdgeDlgData end;
    end.IsLeftEdge = 0;
    end.EdgeType = 3;
    end.LeftEdgeCoeff = 0.2f;
    StoreBankEdgeType(end, u"0.45");
    EXPECT_EQ(end.RightEdgeType, 3);
    EXPECT_EQ(end.RightEdgeCoeff, 0.45f);
    EXPECT_EQ(end.LeftEdgeCoeff, 0.2f);
    end.IsLeftEdge = 1;
    StoreBankEdgeType(end, u"steep");
    EXPECT_EQ(end.LeftEdgeCoeff, 0.0f);
}

TEST(SectionResult, WarningsAndButtons) {
    struct Case {
        double percent;
        double spread;
        bool warn, redSpread;
    };
    const Case cases[] = {{6.0, 3.0, true, false}, {-6.0, 3.0, true, false}, {5.0, 20.0, false, false},
                          {0.0, 20.5, false, true}};
    for (const auto& c : cases) {
        SectionResultDlgData d;
        d.StationNumber = 4;
        d.ValidPings = 38;
        d.StationQ = 1.25f;
        d.PrevAccumQ = 3.5f;
        d.AvgVelocity = 0.5f;
        d.PercentRatedQ = c.percent;
        d.FlowDirStdDev = c.spread;
        const SectionResultView v = ShowSectionResult(d);
        EXPECT_EQ(v.values[kRowCalculatedQ].red, c.warn) << c.percent;
        EXPECT_EQ(v.values[kRowPercentRatedQ].red, c.warn) << c.percent;
        EXPECT_EQ(v.values[kRowFlowDirStdDev].red, c.redSpread) << c.spread;
        EXPECT_EQ(v.warning.empty(), !c.warn);
        EXPECT_FALSE(v.values[kRowAvgVelocity].red);
    }
    SectionResultDlgData d;
    d.StationNumber = 12;
    d.StationQ = 0.25f;
    d.PrevAccumQ = 1.5f;
    d.AvgVelocity = -32768.0f;
    d.CoefOfVariation = 12.86;
    d.FlowAngle = 0.5;
    d.PercentRatedQ = 7.26;
    d.CreateSectionLocked = 1;
    const SectionResultView v = ShowSectionResult(d);
    EXPECT_EQ(v.groupCaption, u"Recorded Data for Measurement: 12");
    EXPECT_EQ(v.values[kRowAvgVelocity].text, u"BAD");
    EXPECT_EQ(v.values[kRowPrevSectionQ].text, u"1.500");
    EXPECT_EQ(v.values[kRowAccumSectionQ].text, u"1.750");
    EXPECT_EQ(v.values[kRowCoefOfVariation].text, u"12.9");
    EXPECT_EQ(v.values[kRowFlowAngleCF].text, u"0.88");
    EXPECT_EQ(v.values[kRowPercentRatedQ].text, u"7.3");
    EXPECT_EQ(v.values[kRowValidPings].text, u"0");
    EXPECT_EQ(v.warning, u"Warning: Discharge > 5% of Rated Q\r\nRecommend Reduce Section Distance!");
    EXPECT_FALSE(v.acceptEnabled);
    EXPECT_FALSE(v.createEnabled);
    // A station without a mean velocity to take it of has no coefficient of variation.
    d.CoefOfVariation = -32768.0;
    EXPECT_EQ(ShowSectionResult(d).values[kRowCoefOfVariation].text, u"BAD");
}

TEST(EstimatedSection, TheEstimate) {
    EstimatedSectionDlgData d;
    d.Depth = 1.5f;
    d.PrevAvgVelocity = 0.4f;
    d.SectionWidth = 2.0f;
    d.VelCorFactor = 0.9f;
    EXPECT_TRUE(UpdateEstimate(d));
    EXPECT_NEAR(d.EstimatedQ, 1.080f, 1e-6);

    // Until every input is above 0 the shown estimate stays as it was.
    for (const float depth : {0.0f, -1.0f}) {
        EstimatedSectionDlgData e = d;
        e.Depth = depth;
        EXPECT_FALSE(UpdateEstimate(e));
        EXPECT_EQ(e.EstimatedQ, d.EstimatedQ);
    }
    EstimatedSectionDlgData noVelocity = d;
    noVelocity.PrevAvgVelocity = 0.0f;
    EXPECT_FALSE(UpdateEstimate(noVelocity));
    EstimatedSectionDlgData noFactor = d;
    noFactor.VelCorFactor = 0.0f;
    EXPECT_FALSE(UpdateEstimate(noFactor));

    // In English units and at an angle to the flow: the same section in feet, 60 degrees.
    EstimatedSectionDlgData english;
    english.LengthFactor = 3.2808399f;
    english.VelocityFactor = 3.2808399f;
    english.DischargeFactor = 35.314667f;
    english.Depth = 1.5f * english.LengthFactor;
    english.PrevAvgVelocity = 0.4f * english.VelocityFactor;
    english.SectionWidth = 2.0f * english.LengthFactor;
    english.VelCorFactor = 0.9f;
    english.FlowAngle = 3.141592653589793 / 3.0;
    EXPECT_TRUE(UpdateEstimate(english));
    EXPECT_NEAR(english.EstimatedQ, 1.08 * 0.5 * 35.314667, 1e-3);
}

}  // namespace
