// The playback page's frame as a model: the values display with its averaging window, the ruler's
// scroll codes and broadcasts, clearing the screen, captions in the units of "Change Units", the
// section bounds and the display modes.
#include <gtest/gtest.h>

#include "platform/text/text.h"
#include "tests/pages/toolkit/playback/playback_fixture.h"

using namespace velmora;
using namespace velmora::pages;
using namespace velmora::pages::test;

namespace {

// Numbers the results from 100, so index i carries ensemble 100 + i, which is how the tests below
// tell from the "Ensemble Nmb." line which result was shown. Depth 2, total 10 and distance 5 are
// the same in each result, so only the speed tells an averaging window apart.
std::vector<ResultSpec> Speeds(const std::vector<double>& speeds) {
    std::vector<ResultSpec> specs;
    uint32_t n = 100;
    // The braces fill ResultSpec by position: ensemble, depth, total, distance, speed. Reordering
    // its fields would silently change what these tests feed in.
    for (const double s : speeds) specs.push_back({n++, 2.0, 10.0, 5.0, s});
    return specs;
}

// The window trails: it ends at the shown index and takes in earlier results, never later ones.
// With a window of 2 at index 3 the speeds 0.9 and 1.5 give 1.200; with a window of 5 at index 2
// only three results exist so far, and 0.3, 0.6 and 0.9 give 0.600, the later 5.0 staying out.
TEST(PlaybackValues, TheAveragingWindowAndTheBadMark) {
    struct Case {
        const char* what;
        intptr_t averaging;
        std::vector<double> speeds;
        int index;
        std::u16string velocity;
        std::u16string line;
    };
    // A speed of -32768 marks a bad slot. It leaves both the sum and the divisor, so 0.4, bad, 0.8
    // gives 1.2 / 2 = 0.600. When the shown result itself is bad, the text is BAD although good
    // neighbours lie in its window.
    const Case cases[] = {
        {"one result", 1, {0.4, 0.8, 1.2}, 1, u"0.800 ", u"Ensemble Nmb.101 (0-0)"},
        {"window of 5 at index 2: three results count", 5, {0.3, 0.6, 0.9, 5.0}, 2, u"0.600 ", u"Ensemble Nmb.102 (0-0)"},
        {"window of 2 inside the results", 2, {0.3, 0.6, 0.9, 1.5}, 3, u"1.200 ", u"Ensemble Nmb.103 (0-0)"},
        {"bad slots do not count", 3, {0.4, -32768.0, 0.8}, 2, u"0.600 ", u"Ensemble Nmb.102 (0-0)"},
        {"its own bad speed shows BAD", 3, {0.4, 0.8, -32768.0}, 2, u"BAD", u"Ensemble Nmb.102 (0-0)"},
        {"a window of 0 is a window of 1", 0, {0.4, 0.8}, 1, u"0.800 ", u"Ensemble Nmb.101 (0-0)"},
        {"a negative window is a window of 1", -4, {0.4, 0.8}, 1, u"0.800 ", u"Ensemble Nmb.101 (0-0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaybackRig rig(false);
        // Replaces the window of 1 that the rig's constructor has already set.
        rig.Averaging(c.averaging);
        rig.Results(Speeds(c.speeds));
        rig.page.ShowEnsembleValues(c.index);
        EXPECT_EQ(rig.page.m_velocityText.text, c.velocity);
        // These three must read the same in each case, the BAD one included: a bad speed does not
        // spoil the other values.
        EXPECT_EQ(rig.page.m_dischargeText.text, u"10.000 ");
        EXPECT_EQ(rig.page.m_depthText.text, u"2.000 ");
        // Two decimals here, whereas the caption refresh at paint writes a metric distance with
        // three, as CaptionsFollowChangeUnits expects.
        EXPECT_EQ(rig.page.m_distanceText.text, u"5.00 ");
        EXPECT_EQ(rig.page.m_ensembleText.text, c.line);
    }
}

TEST(PlaybackValues, NothingIsShownOutsideTheResultsOrWithoutAWindow) {
    // With three results the valid indexes are 0 to 2, so this tries one below, one just past the
    // end and one further out.
    for (const int index : {-1, 3, 4}) {
        PlaybackRig rig(false);
        rig.Results(Speeds({0.4, 0.8, 1.2}));
        rig.page.ShowEnsembleValues(index);
        EXPECT_EQ(rig.page.m_ensembleText.text, u"") << index;
        EXPECT_EQ(rig.page.m_velocityText.text, u"0.000 ") << index;
    }
    // Before the first "SetAveraging": a ruler move still broadcasts, but shows nothing.
    PlaybackRig rig(false);
    // The rig has already sent "SetAveraging", so the buffer is emptied by hand to get back to the
    // state without a window.
    rig.page.m_pdAverage.clear();
    rig.Results(Speeds({0.4, 0.8, 1.2}));
    rig.page.m_scroll = {0, 2, 1, 0};
    rig.page.OnHScroll(SB_LINEDOWN, 0);
    EXPECT_EQ(rig.page.m_ensembleText.text, u"");
    // The rig drops the calls made during its set-up, so this list holds just what the ruler move
    // sent.
    EXPECT_EQ(rig.owner.Names(true), std::vector<std::u16string>{u"Change Ruler"});
}

// In station mode the velocity comes from the mean river velocity and the discharge from the
// mid-section value. The bad speed and the zero total are there to show up if the page read the
// boat-mode fields instead.
TEST(PlaybackValues, SectionBuildShowsTheStationsVelocityAndDischarge) {
    PlaybackRig rig(true);
    ResultSpec s{7, 1.5, 0.0, 12.0, -32768.0, 0.35, 0.9};
    rig.Results({s});
    rig.page.ShowEnsembleValues(0);
    EXPECT_EQ(rig.page.m_velocityText.text, u"0.350 ");
    EXPECT_EQ(rig.page.m_dischargeText.text, u"0.900 ");
    EXPECT_EQ(rig.page.m_ensembleText.text, u"Ensemble Nmb.7 (0-0)");
}

// The ruler over 25 results (range 0 to 27, page 3): what each scroll code moves it to, what is
// shown and what is broadcast. The broadcast comes back to the page, which keeps the position.
TEST(PlaybackRuler, ScrollCodesAndTheirBroadcasts) {
    struct Case {
        const char* what;
        int code, thumb, from;
        int scrollPos;                 // the scroll bar's position afterwards
        std::optional<int> broadcast;  // the "Change Ruler" value
    };
    // Pages move by 3 and stop at the ends of the results: 4 goes to 7, while 23 would go to 26
    // and is held at 24, the index of the last of 25 results. The two ends differ: line up at 0
    // sends nothing, but line down at 24 still broadcasts 24.
    const Case cases[] = {
        {"line down", SB_LINEDOWN, 0, 4, 5, 5},
        {"line up", SB_LINEUP, 0, 4, 3, 3},
        {"line up at the first result broadcasts nothing", SB_LINEUP, 0, 0, 0, std::nullopt},
        {"line down at the last result stays on it", SB_LINEDOWN, 0, 24, 24, 24},
        {"page down", SB_PAGEDOWN, 0, 4, 7, 7},
        {"page down near the end stops at the last", SB_PAGEDOWN, 0, 23, 24, 24},
        {"page up", SB_PAGEUP, 0, 5, 2, 2},
        {"thumb track", SB_THUMBTRACK, 17, 4, 17, 17},
        {"thumb position does nothing", SB_THUMBPOSITION, 17, 4, 4, std::nullopt},
        {"end scroll does nothing", SB_ENDSCROLL, 0, 4, 4, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaybackRig rig(false);
        std::vector<double> speeds(25, 0.5);
        rig.Results(Speeds(speeds));
        // Order is minimum, maximum, page, position. Setting the fields directly puts the ruler at
        // its start without a broadcast that would be counted below.
        rig.page.m_scroll = {0, 27, 3, c.from};
        rig.page.OnHScroll(c.code, c.thumb);
        EXPECT_EQ(rig.page.m_scroll.pos, c.scrollPos);
        const auto sent = rig.owner.Calls(u"Change Ruler");
        if (!c.broadcast) {
            EXPECT_TRUE(sent.empty());
            continue;
        }
        // An ASSERT, because the lines below index sent[0]; a failure leaves the whole test, not
        // just this case.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_TRUE(sent[0]->broadcast);
        EXPECT_EQ(sent[0]->size1, 4u);
        // The position travels in the data value itself, not behind a pointer, so the fixture
        // records no bytes for this command.
        EXPECT_EQ(static_cast<int>(sent[0]->data1), *c.broadcast);
        EXPECT_EQ(sent[0]->sender, &rig.page);
        // Already set when OnHScroll returns, because FakeOwner hands the broadcast back to the
        // page before its Broadcast call ends.
        EXPECT_EQ(rig.page.m_nRuler, *c.broadcast);
        EXPECT_TRUE(rig.page.m_bRulerChanged);
        // Shown without a paint, unlike a ruler change that comes from elsewhere.
        EXPECT_EQ(rig.page.m_ensembleText.text, text::Format(u"Ensemble Nmb.%d (0-0)", 100 + *c.broadcast));
    }
}

TEST(PlaybackRuler, AChangeRulerFromAnotherPageIsShownAtTheNextPaint) {
    PlaybackRig rig(false);
    rig.Results(Speeds({0.1, 0.2, 0.3}));
    rig.page.m_scroll = {0, 2, 1, 0};
    // Goes straight to the page with no sender named, so it does not look like the page's own
    // broadcast coming back.
    rig.page.Execute({u"Change Ruler", 4, 2});
    EXPECT_EQ(rig.page.m_scroll.pos, 2);
    // The scroll bar follows at once but the values wait for OnPaint, which also clears the
    // changed flag.
    EXPECT_EQ(rig.page.m_ensembleText.text, u"");
    rig.page.OnPaint();
    EXPECT_EQ(rig.page.m_ensembleText.text, u"Ensemble Nmb.102 (0-0)");
    EXPECT_FALSE(rig.page.m_bRulerChanged);
}

// Each field first gets a value that differs from its cleared one, so a reset that is skipped
// shows up, and so does one that reaches too far.
TEST(PlaybackScreen, ClearScreenEmptiesTheResultsButKeepsModeRulerAxesAndAveraging) {
    PlaybackRig rig(true);
    rig.Averaging(4);
    rig.page.m_nDisplayMode = eModeDischarge;
    rig.page.m_nRuler = 3;
    rig.page.m_scroll = {0, 27, 3, 9};
    rig.page.m_dVelocity = 1.0;
    rig.page.m_dDistance = 3.0;
    rig.page.m_fLeftEdgeDistance = 2.0f;
    rig.page.m_fRightEdgeDistance = 40.0f;
    rig.page.m_bBeginLeftBank = false;
    rig.page.m_pStationRecs.resize(3);
    rig.page.m_pdSamples = {0.1, 0.2};
    rig.page.m_pDischargeAxes->m_dMax[0] = 77.0;
    // Colours other than the defaults, so that the check covers the colour reset as well as the
    // text.
    rig.page.m_fileText = {u"\\x\\001r.000", kBlue, kWhite};
    rig.page.Execute({u"Clear Screen"});

    EXPECT_EQ(rig.page.m_dVelocity, 0.0);
    EXPECT_EQ(rig.page.m_dDistance, 0.0);
    EXPECT_EQ(rig.page.m_fLeftEdgeDistance, 0.0f);
    EXPECT_EQ(rig.page.m_fRightEdgeDistance, 0.0f);
    EXPECT_TRUE(rig.page.m_bBeginLeftBank);
    EXPECT_EQ(rig.page.m_scroll.pos, 0);
    EXPECT_TRUE(rig.page.m_pStationRecs.empty());
    EXPECT_TRUE(rig.page.m_pdSamples.empty());
    EXPECT_TRUE(rig.page.m_bRefreshCaptions);
    EXPECT_EQ(rig.page.m_fileText, (PlaybackText{u"", kBlack, kButtonFace}));
    EXPECT_EQ(rig.page.m_ensembleText, (PlaybackText{u"", kBlack, kButtonFace}));
    EXPECT_EQ(rig.page.m_nDisplayMode, eModeDischarge);
    // The ruler value survives although the scroll position went back to 0, so the two may differ
    // after a clear.
    EXPECT_EQ(rig.page.m_nRuler, 3);
    EXPECT_EQ(rig.page.m_nAveraging, 4);
    EXPECT_EQ(rig.page.m_pDischargeAxes->m_dMax[0], 77.0);
}

TEST(PlaybackScreen, CaptionsFollowChangeUnits) {
    struct Case {
        const char* what;
        std::optional<S_UNITS> units;
        std::vector<std::u16string> values;  // velocity, discharge, depth, distance, left edge, right edge
        std::vector<std::u16string> groups;
    };
    // English values are the metric ones times the factor: 0.5123 * 3.28084 = 1.68 and 12.3456 *
    // 35.31467 = 435.981. The change of decimals touches velocity, depth and distance only;
    // discharge keeps three and the edges two in each case.
    const Case cases[] = {
        {"before any units: zeros and empty brackets", std::nullopt,
         {u"0.00 ", u"0.000 ", u"0.00 ", u"0.00 ", u"Left 0.00 ", u"Right 0.00 "},
         {u"Avg Vel []", u"Discharge []", u"Bottom Depth []", u"Dist. Traveled []", u"Edge"}},
        {"metric: three decimals", MetricUnits(),
         {u"0.512 ", u"12.346 ", u"3.250 ", u"105.500 ", u"Left 2.00 m", u"Right 40.50 m"},
         {u"Avg Vel [m/s]", u"Discharge [m\u00B3/s]", u"Bottom Depth [m]", u"Dist. Traveled [m]", u"Edge"}},
        {"English: two decimals", EnglishUnits(),
         {u"1.68 ", u"435.981 ", u"10.66 ", u"346.13 ", u"Left 6.56 ft", u"Right 132.87 ft"},
         {u"Avg Vel [ft/s]", u"Discharge [ft\u00B3/s]", u"Bottom Depth [ft]", u"Dist. Traveled [ft]", u"Edge"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeView view;
        PageResources resources{PlaybackTestModule()};
        // Built without PlaybackRig, whose constructor sends "Change Units" and would make the
        // case without units impossible.
        CPlaybackModel page(false, resources, view, nullptr);
        page.OnInitDialog();
        page.m_dVelocity = 0.5123;
        page.m_dDischarge = 12.3456;
        page.m_dDepth = 3.25;
        page.m_dDistance = 105.5;
        page.m_fLeftEdgeDistance = 2.0f;
        page.m_fRightEdgeDistance = 40.5f;
        if (c.units) page.Execute({u"Change Units", sizeof(S_UNITS), PageData(&*c.units)});
        // The values were written straight into the fields, so the refresh is requested by hand;
        // OnPaint then rebuilds the texts.
        page.m_bRefreshCaptions = true;
        page.OnPaint();
        const std::vector<std::u16string> values = {page.m_velocityText.text, page.m_dischargeText.text,
                                                    page.m_depthText.text,    page.m_distanceText.text,
                                                    page.m_leftEdgeText.text, page.m_rightEdgeText.text};
        EXPECT_EQ(values, c.values);
        EXPECT_EQ(std::vector<std::u16string>(page.m_groupCaptions, page.m_groupCaptions + 5), c.groups);
    }
}

// The state after the rig's set-up: dialog initialised, metric units, averaging over one result,
// no results loaded.
TEST(PlaybackScreen, FirstTextsOfTheDialog) {
    PlaybackRig rig(false);
    EXPECT_EQ(rig.page.m_fileText.text, u"<No File Selected...>");
    EXPECT_EQ(rig.page.m_velocityText.text, u"0.000 ");
    EXPECT_EQ(rig.page.m_distanceText.text, u"0.00 ");
    EXPECT_EQ(rig.page.m_nDisplayMode, eModeDigits);
    EXPECT_FALSE(rig.page.Placement().visible);
    EXPECT_EQ(rig.page.m_pVelocityAxes->m_dMax[1], 2.5);
    EXPECT_EQ(rig.page.m_pDischargeAxes->m_lTicks[1], 5);
    EXPECT_EQ(rig.page.m_pShipTrackAxes->m_lDecimals[0], 2);
}

// Ship track exists in boat mode only. The station page is put in velocity mode first, so that an
// ignored OnShipTrack is seen to leave the mode alone. The menu text names what a tap would do
// next, not the current state.
TEST(PlaybackScreen, DisplayModesAndTheGraphPopup) {
    PlaybackRig boat(false), station(true);
    boat.page.OnShipTrack();
    EXPECT_EQ(boat.page.m_nDisplayMode, eModeShipTrack);
    station.page.OnVelMagnitude();
    station.page.OnShipTrack();
    EXPECT_EQ(station.page.m_nDisplayMode, eModeVelocity);
    EXPECT_TRUE(station.page.Placement().visible);
    EXPECT_EQ(station.page.GraphMenuItemText(), u"Full Screen");
    station.page.OnFullScreen();
    EXPECT_TRUE(station.page.Placement().fullScreen);
    EXPECT_EQ(station.page.GraphMenuItemText(), u"Small Screen");
    // Returning to digits hides the graph even from full screen.
    station.page.OnDigits();
    EXPECT_FALSE(station.page.Placement().visible);
}

// bounds[0] is the side towards the left bank and bounds[1] the side towards the right, so the
// first may be the larger. The side already passed comes from the starting edge or the previous
// station's facing boundary; the other lies half a spacing beyond d.
TEST(PlaybackStations, SectionBounds) {
    struct Case {
        const char* what;
        bool beganLeft;
        float left, right, spacing;
        std::optional<S_STATION> prev;
        bool last;
        double d;
        double low, high;
    };
    S_STATION prev;
    prev.LeftBoundary = 3.0;
    prev.RightBoundary = 7.0;
    // Spacing 4 gives a half of 2. From the left bank at 10, the previous right boundary 7 and 10
    // + 2 give 7 to 12; going backward at 20 it is 20 - 2 = 18. From the right bank at 10, the
    // previous left boundary 3 becomes the second bound and 12 the first. The last station ends at
    // the far edge, 30, whatever d is.
    const Case cases[] = {
        {"left bank, forward, first", true, 0, 30, 4, std::nullopt, false, 5, 0, 7},
        {"left bank, L > R, first: no half spacing", true, 30, 0, 4, std::nullopt, false, 25, 30, 25},
        {"left bank, forward, next", true, 0, 30, 4, prev, false, 10, 7, 12},
        {"left bank, backward, next", true, 30, 0, 4, prev, false, 20, 7, 18},
        {"left bank, last station", true, 0, 30, 4, prev, true, 25, 7, 30},
        {"right bank, forward, first", false, 30, 0, 4, std::nullopt, false, 5, 7, 0},
        {"right bank, backward, first", false, 0, 30, 4, std::nullopt, false, 25, 23, 30},
        {"right bank, next", false, 30, 0, 4, prev, false, 10, 12, 3},
        {"right bank, last station", false, 30, 0, 4, prev, true, 25, 30, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlaybackRig rig(true);
        rig.page.m_bBeginLeftBank = c.beganLeft;
        rig.page.m_fLeftEdgeDistance = c.left;
        rig.page.m_fRightEdgeDistance = c.right;
        rig.page.m_fSpacingDistance = c.spacing;
        // An empty station list is what makes the station the first one.
        if (c.prev) rig.page.m_pStationRecs.push_back(*c.prev);
        rig.page.m_bLastStation = c.last;
        const auto bounds = rig.page.GetSectionBounds(c.d);
        EXPECT_DOUBLE_EQ(bounds[0], c.low);
        EXPECT_DOUBLE_EQ(bounds[1], c.high);
    }
}

}  // namespace
