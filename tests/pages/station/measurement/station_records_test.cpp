// The history rows of the four kinds of vertical, byte for byte: each expected 1996-byte image is
// written here by offset from the row's field table, so a field in the wrong place, a wrong
// source or a stray byte shows. Then how the rows are sent and how a section completes.
#include "pages/station/measurement/station_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "platform/ui/message_box.h"
#include "tests/pages/station/fake_owner.h"

using namespace velmora;
using namespace velmora::pages::station;
using velmora::pages::kNoValue;
using velmora::pages::station::fakes::FakeOwner;

namespace {

constexpr double kPi = 3.141592653589793;

// An expected row: 1996 zero bytes and the values put in at their offsets.
class Image {
public:
    template <typename T>
    Image& Put(size_t offset, T value) {
        std::memcpy(bytes_.data() + offset, &value, sizeof value);
        return *this;
    }
    Image& Text(size_t offset, std::u16string_view text) {
        std::memcpy(bytes_.data() + offset, text.data(), text.size() * sizeof(char16_t));
        return *this;
    }
    const std::array<uint8_t, 1996>& Bytes() const { return bytes_; }

private:
    std::array<uint8_t, 1996> bytes_{};
};

void ExpectImage(const S_HISTORY_RECORD& row, const Image& expected) {
    static_assert(sizeof row == 1996);
    const auto* actual = reinterpret_cast<const uint8_t*>(&row);
    for (size_t i = 0; i < sizeof row; ++i) {
        if (actual[i] != expected.Bytes()[i]) {
            ADD_FAILURE() << "byte " << i << " is " << int(actual[i]) << ", expected " << int(expected.Bytes()[i]);
            return;
        }
    }
}

// A measurement at its fifth station, started at the left bank, with a latest result whose every
// field the rows may take is set.
MeasurementState Fixture() {
    MeasurementState state;
    state.m_stationNumber = 5;
    state.m_rawDataFilePath = u"\\My Documents\\Project Files\\Creek007r.000";
    state.m_configCopyPath = u"\\My Documents\\Project Files\\Creek007w.xml";
    state.m_wizard.LeftEdgeDistance = 0.5f;
    state.m_wizard.RightEdgeDistance = 12.7f;
    state.m_wizard.TransducerDepth = 0.15f;
    state.m_currentDistance = 4.0f;
    state.m_stationCV = 8.5;
    state.m_prevStationCV = 6.25;
    state.m_firstEdge = {0.5f, 0.4, 0.9, 20.0, 0.35, 1};
    state.m_lastEdge = {12.7f, 0.0, 0.8, 10.0, 0.91, 2};

    S_DISCHARGE_RESULT& r = state.m_latestResult;
    r.m_stBegTime = SYSTEMTIME{2024, 5, 2, 7, 14, 9, 30, 0};
    r.m_stEndTime = SYSTEMTIME{2024, 5, 2, 7, 14, 10, 10, 0};
    r.m_dTopQ = 0.11;
    r.m_dBottomQ = 0.12;
    r.m_dLeftQ = 0.13;
    r.m_dRightQ = 0.14;
    r.m_dMidQ = 1.25;
    r.m_dTotalQ = 1.5;
    r.m_dDistance = 4.5;
    r.m_dTotalTime = 40.0;
    r.m_dMeanRiverVel = 0.62;
    r.m_dArea = 2.1;
    r.m_dDepth = 1.05;
    r.m_dWidth = 2.0;
    r.m_dBoatSpeed = 0.1;      // the flow angle, radians
    r.m_dBoatStepEast = 7.5;   // the flow direction's spread, degrees
    r.m_ulEnsembles = 40;
    r.m_ulLostEnsembles = 2;
    r.m_ulBadEnsembles = 3;
    r.m_sPercentGood = -5;                        // sign-extended into the row
    r.m_sCellSize = static_cast<int16_t>(40000);  // zero-extended
    return state;
}

// What every row of the fixture holds.
Image Common(std::u16string_view name) {
    Image image;
    image.Text(0, name)
        .Text(520, u"\\My Documents\\Project Files\\Creek007r.000")
        .Text(1040, u"\\My Documents\\Project Files\\Creek007w.xml")
        .Text(1560, u"05/07/2024 14:09:30")
        .Text(1610, u"05/07/2024 14:10:10")
        .Put(1752, 12.0)  // whole metres between the site's edges of water
        .Put(1768, 40.0)
        .Put<uint32_t>(1904, 1)
        .Put<uint32_t>(1912, 40)
        .Put<uint32_t>(1916, 2)
        .Put<uint32_t>(1920, 3)
        .Put<int32_t>(1924, -5)
        .Put<uint32_t>(1932, 40000)
        .Put<uint32_t>(1992, 1);
    return image;
}

S_STATION Vertical() {
    S_STATION s;
    s.LeftBoundary = 3.5;
    s.RightBoundary = 5.5;
    return s;
}

TEST(StationRecords, MeasuredStation) {
    const MeasurementState state = Fixture();
    Image expected = Common(u"005");
    expected.Put(1680, 0.11).Put(1688, 0.12).Put(1696, 0.13).Put(1704, 0.14)
        .Put(1712, 1.25).Put(1728, 1.5)
        .Put(1736, 3.5).Put(1744, 5.5)
        .Put(1760, 4.5).Put(1776, 0.62).Put(1784, 2.1).Put(1800, 1.05)
        .Put(1824, static_cast<double>(0.15f))
        .Put(1872, 2.0).Put(1880, 8.5).Put(1888, std::cos(0.1)).Put(1896, 7.5);
    ExpectImage(StationRecord(state, Vertical()), expected);
}

TEST(StationRecords, EstimatedStation) {
    const MeasurementState state = Fixture();
    const float q = 0.7f;
    Image expected = Common(u"005");
    expected.Put(1712, static_cast<double>(q)).Put(1728, static_cast<double>(q))
        .Put(1736, 3.5).Put(1744, 5.5)
        .Put(1760, 4.5).Put(1776, 0.45).Put(1784, 2.0 * 0.9).Put(1800, 0.9)
        .Put(1824, static_cast<double>(0.15f))
        .Put(1872, 2.0).Put(1880, kNoValue)  // an estimate has no coefficient of variation: "BAD"
        .Put(1888, std::cos(0.1));
    ExpectImage(EstimatedStationRecord(state, 0.45, q, 0.9, Vertical()), expected);
}

TEST(StationRecords, StartingEdge) {
    const MeasurementState state = Fixture();
    const EdgeSection edge{1.75, 0.35, 0.558, 0.18, true};
    Image expected = Common(u"001");  // always station 1, whatever the station number
    expected.Put(1712, 0.18).Put(1728, 0.18)
        .Put(1736, static_cast<double>(0.5f)).Put(1744, 4.0)  // the edge, Section_Distance
        .Put(1760, static_cast<double>(0.5f)).Put(1776, 0.558).Put(1784, 0.35).Put(1800, 0.4)
        .Put(1824, static_cast<double>(0.15f))
        .Put(1872, 1.75).Put(1880, 8.5).Put(1888, std::cos(20.0 * kPi / 180.0));
    ExpectImage(FirstEdgeRecord(state, edge), expected);
}

TEST(StationRecords, ClosingEdge) {
    const MeasurementState state = Fixture();
    const EdgeSection edge{4.2, 3.9, 0.496, 1.9, true};
    Image expected = Common(u"006");  // the station after the last
    expected.Put(1712, 1.9).Put(1728, 1.9)
        .Put(1736, static_cast<double>(12.7f)).Put(1744, 4.0)
        .Put(1760, static_cast<double>(12.7f)).Put(1776, 0.496).Put(1784, 3.9)
        // An edge without depth has no transducer depth either: 1800 and 1824 stay 0.
        .Put(1872, 4.2).Put(1880, 6.25)  // the last measured station's coefficient of variation
        .Put(1888, std::cos(10.0 * kPi / 180.0));
    ExpectImage(ClosingEdgeRecord(state, edge), expected);
}

TEST(StationRecords, AnEdgeWithoutVelocityKeepsItsWidthAndArea) {
    MeasurementState state = Fixture();
    state.m_latestResult.m_dMeanRiverVel = kNoValue;
    const EdgeSection edge = FirstEdgeDischarge(state);
    ASSERT_FALSE(edge.hasVelocity);
    const S_HISTORY_RECORD row = FirstEdgeRecord(state, edge);
    EXPECT_EQ(row.MeasuredQ, 0.0);
    EXPECT_EQ(row.AvgVelocity, 0.0);
    EXPECT_EQ(row.VelocityCV, 0.0);
    EXPECT_GT(row.StationWidth, 0.0);
    EXPECT_GT(row.TotalArea, 0.0);
}

// Beside a vertical whose coefficient of variation has no value (its water's mean is 0) each edge
// says so too, as its vertical's row does: "BAD" on the page and in the files, never 0.00.
TEST(StationRecords, AnEdgeBesideAVerticalWithoutACoefficientOfVariationHasNone) {
    MeasurementState state = Fixture();
    state.m_stationCV = kNoValue;
    state.m_prevStationCV = kNoValue;
    for (const double velocity : {0.0, 0.4}) {
        SCOPED_TRACE(velocity);
        state.m_latestResult.m_dMeanRiverVel = velocity;
        EXPECT_EQ(FirstEdgeRecord(state, FirstEdgeDischarge(state)).VelocityCV, kNoValue);
        EXPECT_EQ(ClosingEdgeRecord(state, LastEdgeDischarge(state)).VelocityCV, kNoValue);
    }
}

TEST(StationRecords, SentToTheControlOnlyTheClosingEdgeCompletesTheMeasurement) {
    FakeOwner owner;
    MeasurementState state = Fixture();
    state.m_firstEdgePending = 1;
    state.m_stationNumber = 2;
    state.m_stationCV = 4.0;
    BuildFirstEdgeRecord(state, owner, &state, FirstEdgeDischarge(state));
    EXPECT_EQ(state.m_firstEdgePending, 0u);
    BuildStationRecord(state, owner, &state, Vertical());
    EXPECT_EQ(state.m_prevStationCV, 4.0);  // kept for the closing edge's row
    state.m_stationCV = 9.0;
    BuildClosingEdgeRecord(state, owner, &state, LastEdgeDischarge(state));

    const auto rows = owner.Calls(u"UpdateHistory");
    ASSERT_EQ(rows.size(), 3u);
    const std::u16string names[] = {u"001", u"002", u"003"};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i].size1, 1996u);
        EXPECT_EQ(RecordText(rows[i].record.Name), names[i]);
        EXPECT_EQ(rows[i].size2, i == 2 ? 1u : 0u);
    }
    EXPECT_EQ(rows[2].record.VelocityCV, 4.0);
}

TEST(SectionCompleted, TheLastPlannedStationEndsTheMeasurement) {
    FakeOwner owner;
    MeasurementState state = Fixture();
    state.m_beginLeft = 1;
    state.m_programmed = 1;
    state.m_measurementState = 2;
    state.m_stationListIndex = 6;

    // Not the last: a row, the status lines, nothing else changes.
    {
        ui::ScriptedMessageBoxes boxes;
        const SectionCompletion done = SectionCompleted(state, owner, &state, 0, 0.45, 0.7f, 0.9, Vertical());
        EXPECT_EQ(done.statusLine1, u"Section Successful");
        EXPECT_EQ(done.statusLine2, u"Tap 'Next Stn' to continue");
        EXPECT_FALSE(done.measurementEnded);
        EXPECT_TRUE(boxes.Seen().empty());
        EXPECT_EQ(state.m_stationNumber, 5);
    }
    // The last: the operator is told once, and the next measurement starts at the other bank.
    state.m_lastSection = 1;
    ui::ScriptedMessageBoxes boxes;
    const SectionCompletion done = SectionCompleted(state, owner, &state, 0, 0.45, 0.7f, 0.9, Vertical());
    EXPECT_TRUE(done.measurementEnded);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text,
              u"This was the last section for this measurement! The Total Discharge is calculated in the History Page.");
    EXPECT_EQ(boxes.Seen()[0].caption, u"Info");
    EXPECT_EQ(boxes.Seen()[0].icon, ui::MessageBoxIcon::Information);
    EXPECT_EQ(state.m_beginLeft, 0u);
    EXPECT_EQ(state.m_stationNumber, 0);
    EXPECT_EQ(state.m_stationListIndex, 0);
    EXPECT_EQ(state.m_lastSection, 0u);
    EXPECT_EQ(state.m_programmed, 0u);
    EXPECT_EQ(state.m_measurementState, 0u);

    const auto rows = owner.Calls(u"UpdateHistory");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].record.VelocityCV, kNoValue);  // an estimate has no spread to show: "BAD", not 0
    EXPECT_EQ(rows[1].record.TopQ, 0.0);
    EXPECT_EQ(rows[1].size2, 0u);
}

}  // namespace
