// The edges of water of a measurement driven through the edge dialog with the layer's responder:
// what reaches the measurement configuration, the site record and the state; cancelling; the
// closing edge's save; the recalculation of the previous station; and the checks before an edge.
#include "pages/station/flow/edge_measurement.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <filesystem>
#include <fstream>
#include <functional>

#include "pages/station/dialogs/edge_dlg.h"
#include "pages/station/flow/recalc_previous.h"
#include "pages/station/measurement/station_list.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "tests/pages/station/fake_owner.h"
#include "tests/support/test_support.h"

using namespace velmora;
using namespace velmora::pages;
using namespace velmora::pages::station;
using velmora::pages::station::fakes::FakeOwner;

namespace {

constexpr double kFeet = 3.280839895013123;

std::optional<uint64_t> Plenty(const std::filesystem::path&) { return uint64_t{1} << 30; }

// Answers the edge dialog: `operate` fills it, then OK (or what operate returns).
class EdgeOperator {
public:
    explicit EdgeOperator(std::function<int(CEdgeDlg&)> operate) {
        previous_ = ui::SetDialogResponder([operate](QDialog& dialog) {
            dialog.show();
            auto& edge = static_cast<CEdgeDlg&>(dialog);
            const int answer = operate(edge);
            if (answer != ui::IDOK) return answer;
            ui::FindControl<QPushButton>(&edge, ui::IDOK)->click();
            return edge.isVisible() ? 2 : edge.result();
        });
    }
    ~EdgeOperator() { ui::SetDialogResponder(previous_); }

private:
    ui::DialogResponder previous_;
};

void Type(QDialog& d, int id, const char* text) { ui::FindControl<QLineEdit>(&d, id)->setText(QString::fromUtf8(text)); }
std::u16string Shown(QDialog& d, int id) { return ui::FindControl<QLineEdit>(&d, id)->text().toStdU16String(); }

constexpr char16_t kOpenSite[] =
    u"<Configuration><SiteConfiguration><MeasurementType>0</MeasurementType><SpacingDistance>2</SpacingDistance>"
    u"<InitialPoint>1.5</InitialPoint></SiteConfiguration><Discharge/></Configuration>";

struct Fixture {
    Fixture() : owner(kOpenSite) { std::filesystem::create_directories(root.path() / "Project Files"); }
    std::u16string Key(std::u16string_view section, std::u16string_view key) const {
        return owner.Config().Text(section, key).value_or(u"(missing)");
    }
    EdgeOutcome Edge(int closing) { return EdgeMeasurement(state, &owner, &state, 0, closing, Plenty); }

    test::TestRoot root{false};
    FakeOwner owner;
    MeasurementState state;
};

TEST(EdgeMeasurement, TheStartingEdgeOfAnOpenMeasurementAtTheLeftBank) {
    Fixture f;
    f.state.m_wizard.LeftEdgeType = 3;
    f.state.m_wizard.LeftEdgeCoeff = 0.7f;
    f.state.m_stationTable.resize(3);  // the previous measurement's verticals
    f.state.m_velocitySamples = {0.5};
    f.state.m_firstEdge.flowAngle = 12.0;
    ui::ScriptedMessageBoxes boxes;
    EdgeOperator op([](CEdgeDlg& d) {
        EXPECT_EQ(ui::FindControl<CLabelCtrl>(&d, IDC_EDGE_NUMBER)->m_item.m_strText, u"1");
        EXPECT_EQ(Shown(d, IDC_EDGE_DISTANCE), u"0.00");
        EXPECT_TRUE(ui::FindControl<QRadioButton>(&d, IDC_EDGE_LEFT)->isChecked());
        EXPECT_EQ(Shown(d, IDC_EDGE_COEFF), u"0.700");
        Type(d, IDC_EDGE_DISTANCE, "0.5");
        Type(d, IDC_EDGE_DEPTH, "0.3");
        Type(d, IDC_EDGE_CORRECTION, "0.9");
        return ui::IDOK;
    });
    const EdgeOutcome outcome = f.Edge(0);
    EXPECT_EQ(outcome.answer, 1);
    EXPECT_TRUE(outcome.switchDisplayMenu);
    EXPECT_EQ(outcome.buttonCaption, std::nullopt);
    EXPECT_TRUE(boxes.Seen().empty());

    EXPECT_EQ(f.state.m_stationNumber, 1);
    EXPECT_EQ(f.state.m_beginLeft, 1u);
    EXPECT_EQ(f.state.m_firstEdge.distance, 0.5f);
    // The values as the measurement file keeps them (and its replay reads them), not the dialog's
    // single-precision ones: 0.3 m, not 0.30000001 m.
    EXPECT_EQ(f.state.m_firstEdge.depth, 0.3);
    EXPECT_EQ(f.state.m_firstEdge.type, 3);
    EXPECT_EQ(f.state.m_firstEdge.coefficient, 0.7);
    EXPECT_EQ(f.state.m_initialPoint, 1.5f);
    EXPECT_EQ(f.state.m_distanceTable.at(0), 0.5f);
    EXPECT_TRUE(f.state.m_stationTable.empty());
    EXPECT_TRUE(f.state.m_velocitySamples.empty());

    const std::pair<std::u16string_view, std::u16string_view> discharge[] = {
        {u"Edge_Distance", u"0.500"},        {u"Prev_Section_Distance", u"0.500"}, {u"First_Edge_Measurement", u"YES"},
        {u"Left_Edge_Slope_Coeff", u"0.70"}, {u"River_Left_Edge_Type", u"3"},      {u"Use_Edge_Coeff", u"0.70"},
        {u"Use_Edge_Shape", u"3"}};
    for (const auto& [key, value] : discharge) EXPECT_EQ(f.Key(u"Discharge", key), value) << text::ToUtf8(key);
    const std::pair<std::u16string_view, std::u16string_view> site[] = {
        {u"IPOnLeftBank", u"YES"},     {u"InitialPoint", u"1.500"},   {u"LeftEdgeDistance", u"0.500"},
        {u"LeftEdgeDepth", u"0.300"},  {u"LeftEdgeVelCor", u"0.900"}, {u"LeftEdgeFlowAngle", u"12.000"}};
    for (const auto& [key, value] : site) EXPECT_EQ(f.Key(u"SiteConfiguration", key), value) << text::ToUtf8(key);
    EXPECT_EQ(f.Key(u"Discharge", u"Edge_Measurement"), u"(missing)");

    EXPECT_EQ(f.owner.Names(), (std::vector<std::u16string>{u"ResetTransect", u"*WizardData"}));
    const S_WIZARD_DATA sent = f.owner.Calls(u"WizardData")[0].wizard;
    EXPECT_EQ(f.owner.Calls(u"WizardData")[0].size1, 4u);
    EXPECT_EQ(sent.LeftEdgeType, 3);
    EXPECT_EQ(sent.LeftEdgeCoeff, 0.7f);
    EXPECT_EQ(sent.LeftEdgeDistance, 0.5f);
    EXPECT_EQ(sent.IPOnLeftBank, 1);
}

TEST(EdgeMeasurement, ACancelledStartingEdgeReturnsToIdle) {
    Fixture f;
    EdgeOperator op([](CEdgeDlg& d) {
        ui::FindControl<QPushButton>(&d, ui::IDCANCEL)->click();
        return d.result();
    });
    const EdgeOutcome outcome = f.Edge(0);
    EXPECT_EQ(outcome.answer, 0);
    EXPECT_EQ(outcome.buttonCaption, u"Start");
    EXPECT_EQ(f.state.m_stationNumber, 0);
    EXPECT_TRUE(f.owner.calls.empty());
    EXPECT_EQ(f.Key(u"Discharge", u"Edge_Distance"), u"(missing)");
}

// An open measurement after six stations, its verticals declared done (as the station start
// leaves it): the closing edge is station 7 of 7.
void AfterSixStations(Fixture& f, double lengthFactor) {
    f.state.m_stationNumber = 6;
    f.state.m_lastStationNumber = 6;
    f.state.m_beginLeft = 1;
    f.state.m_distanceTable = {0.5f, 2.0f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f};
    f.state.m_prevDistance = 10.0f;
    f.state.m_lastEdge.flowAngle = 5.0;
    f.state.m_wizard.RightEdgeType = 1;
    f.state.m_wizard.RightEdgeCoeff = 0.35f;
    f.state.m_configCopyPath = u"\\Project Files\\Creek007w.xml";
    f.state.m_units.Units[eUNIT_LENGTH].Factor = lengthFactor;
    SetRecordText(f.state.m_units.Units[eUNIT_LENGTH].Abbreviation, lengthFactor == 1.0 ? u"m" : u"ft");
}

// The closing edge marks the measurement's end in the document; the measurement writes its own
// file with it (the station flow), the edge alone writes none.
TEST(EdgeMeasurement, TheClosingEdgeOfAnOpenMeasurementMarksItsEnd) {
    Fixture f;
    AfterSixStations(f, 1.0);
    ui::ScriptedMessageBoxes boxes;
    EdgeOperator op([](CEdgeDlg& d) {
        EXPECT_EQ(ui::FindControl<CLabelCtrl>(&d, IDC_EDGE_NUMBER)->m_item.m_strText, u"7 of 7 (End Edge)");
        EXPECT_TRUE(ui::FindControl<QRadioButton>(&d, IDC_EDGE_RIGHT)->isChecked());
        EXPECT_EQ(Shown(d, IDC_EDGE_DISTANCE), u"12.00");
        Type(d, IDC_EDGE_DEPTH, "0.4");
        Type(d, IDC_EDGE_CORRECTION, "0.8");
        return ui::IDOK;
    });
    EXPECT_EQ(f.Edge(1).answer, 1);
    EXPECT_TRUE(boxes.Seen().empty());
    EXPECT_EQ(f.state.m_stationNumber, 6);
    EXPECT_EQ(f.state.m_lastEdge.distance, 12.0f);
    EXPECT_EQ(f.state.m_lastEdge.type, 1);
    const std::pair<std::u16string_view, std::u16string_view> keys[] = {
        {u"LastEdgeDone", u"YES"},       {u"RightDistance", u"10.000"}, {u"RightEdgeDistance", u"12.000"},
        {u"RightEdgeDepth", u"0.400"},   {u"RightEdgeVelCor", u"0.800"}, {u"RightEdgeFlowAngle", u"5.000"}};
    for (const auto& [key, value] : keys) EXPECT_EQ(f.Key(u"SiteConfiguration", key), value) << text::ToUtf8(key);
    EXPECT_EQ(f.Key(u"Discharge", u"Last_Edge_Measurement"), u"YES");
    EXPECT_EQ(f.Key(u"Discharge", u"Next_Section_Distance"), u"12.000");
    EXPECT_EQ(f.Key(u"Discharge", u"River_Right_Edge_Type"), u"1");
    EXPECT_EQ(f.Key(u"Discharge", u"Use_Edge_Shape"), u"1");
    EXPECT_EQ(f.Key(u"Discharge", u"Use_Edge_Coeff"), u"0.35");

    EXPECT_FALSE(std::filesystem::exists(f.root.path() / "Project Files" / "Creek007w.xml"));
}

TEST(EdgeMeasurement, AClosingEdgeInFeet) {
    Fixture f;
    AfterSixStations(f, kFeet);
    EdgeOperator op([](CEdgeDlg& d) {
        EXPECT_EQ(Shown(d, IDC_EDGE_DISTANCE), u"39.37");
        Type(d, IDC_EDGE_DISTANCE, "10");
        return ui::IDOK;
    });
    ui::ScriptedMessageBoxes boxes{ui::IDYES, ui::IDYES};
    f.state.m_prevStationQ = 0.4;
    f.state.m_prevStationWidth = 2.0;
    EXPECT_EQ(f.Edge(1).answer, 1);
    EXPECT_NEAR(f.state.m_currentDistance, 3.048, 1e-6);
    EXPECT_EQ(f.Key(u"Discharge", u"Edge_Distance"), u"3.048");
    // The edge's values are the file's: what its replay reads.
    EXPECT_EQ(f.state.m_lastEdge.distance, static_cast<float>(3.048));
    // The moved edge recalculates station 6: its section now reaches half the way from station 5.
    const double width = (8.0 - 10.0 / kFeet) / 2.0;
    const auto recalculated = f.owner.Calls(u"UpdateHistoryWithNewWidthAndDischarge");
    ASSERT_EQ(recalculated.size(), 1u);
    EXPECT_NEAR(recalculated[0].record.StationWidth, width, 1e-6);
    EXPECT_NEAR(recalculated[0].record.MeasuredQ, 0.4 * width / 2.0, 1e-6);
}

TEST(EdgeMeasurement, AMovedClosingEdgeWhoseRecalculationIsRefusedStoresNothing) {
    Fixture f;
    AfterSixStations(f, 1.0);
    f.state.m_prevStationQ = 0.4;
    f.state.m_prevStationWidth = 2.0;
    EdgeOperator op([](CEdgeDlg& d) {
        Type(d, IDC_EDGE_DISTANCE, "13");
        return ui::IDOK;
    });
    ui::ScriptedMessageBoxes boxes{ui::IDYES, ui::IDNO};
    const EdgeOutcome outcome = f.Edge(1);
    EXPECT_EQ(outcome.answer, 0);
    EXPECT_EQ(outcome.buttonCaption, u"Next Stn");
    ASSERT_EQ(boxes.Seen().size(), 2u);
    EXPECT_EQ(boxes.Seen()[1].text, u"The current measurement point will result in the previous discharge being "
                                    u"re-calculated from 0.400m\u00B3/s to 0.500m\u00B3/s!\nDo you wish to continue?");
    EXPECT_EQ(f.state.m_stationNumber, 6);
    EXPECT_EQ(f.state.m_prevStationQ, 0.4);
    EXPECT_EQ(f.Key(u"Discharge", u"Edge_Distance"), u"(missing)");
    EXPECT_TRUE(f.owner.calls.empty());
    EXPECT_FALSE(std::filesystem::exists(f.root.path() / "Project Files" / "Creek007w.xml"));
}

TEST(EdgeMeasurement, AFixedMeasurementsClosingEdgeProposesTheFarEdgeOfWater) {
    Fixture f;
    f.owner.Config().SetText(u"SiteConfiguration", u"MeasurementType", u"1");
    f.state.m_stationNumber = 5;
    f.state.m_lastStationNumber = 5;
    f.state.m_distanceTable = {2.0f, 4.0f, 6.0f, 8.0f, 10.0f};  // stations 1 to 5; no entry 5
    f.state.m_wizard.RightEdgeDistance = 11.5f;
    std::u16string proposed;
    EdgeOperator op([&](CEdgeDlg& d) {
        proposed = Shown(d, IDC_EDGE_DISTANCE);
        EXPECT_EQ(ui::FindControl<CLabelCtrl>(&d, IDC_EDGE_NUMBER)->m_item.m_strText, u"5 of 5 (End Edge)");
        return ui::IDOK;
    });
    ui::ScriptedMessageBoxes boxes;
    EXPECT_EQ(f.Edge(1).answer, 1);
    EXPECT_EQ(proposed, u"11.50");
    EXPECT_EQ(f.Key(u"Discharge", u"Last_Edge_Measurement"), u"YES");
    EXPECT_EQ(f.Key(u"SiteConfiguration", u"LastEdgeDone"), u"(missing)");  // an open measurement's key
}

TEST(EdgeMeasurement, ChecksBeforeTheEdge) {
    // No owner: nothing to do, and nothing refused.
    MeasurementState alone;
    EXPECT_EQ(EdgeMeasurement(alone, nullptr, nullptr, 0, 0).answer, 1);
    // No configuration loaded.
    {
        Fixture f;
        f.owner.Config().Clear();
        ui::ScriptedMessageBoxes boxes;
        EXPECT_EQ(f.Edge(0).answer, 0);
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].text, u"Please, load a configuration file first in the Setup Page!");
        EXPECT_EQ(boxes.Seen()[0].caption, u"No Configuration File Loaded");
        EXPECT_EQ(f.state.m_stationNumber, 0);
    }
    // Too little room, and the operator stops.
    Fixture f;
    ui::ScriptedMessageBoxes boxes{ui::IDNO};
    const auto little = [](const std::filesystem::path&) { return std::optional<uint64_t>(513'802); };
    EXPECT_EQ(EdgeMeasurement(f.state, &f.owner, &f.state, 0, 0, little).answer, 0);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    // Without a cell count, 100 cells: ten minutes of ensembles of 3524 bytes, one a second.
    EXPECT_EQ(boxes.Seen()[0].text, u"There is only 0.49 MB of available disk space, and ten minutes of ensembles take "
                                    u"about 2.02 MB: the recording may stop before the measurement ends.\nDo you wish "
                                    u"to Proceed?");
    EXPECT_EQ(boxes.Seen()[0].defaultAnswer, ui::IDNO);
    EXPECT_EQ(f.state.m_stationNumber, 0);
}

TEST(EdgeMeasurement, SettingsThatCannotBeWrittenAreTold) {
    Fixture f;
    // A document whose sections cannot be reached: every key write fails.
    f.owner.Config().Document()->Load(u"<!--site--><Configuration/>");
    EdgeOperator op([](CEdgeDlg&) { return ui::IDOK; });
    ui::ScriptedMessageBoxes boxes;
    EXPECT_EQ(f.Edge(0).answer, 1);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text.substr(0, 29), u"The edge of water's settings ");
}

// The room asked for: ten minutes of ensembles with the configuration's cells and rate, and never
// less than half a megabyte.
TEST(FreeSpace, TenMinutesOfEnsemblesAndNeverLessThanHalfAMegabyte) {
    test::TestRoot root(false);
    const auto settings = [](std::u16string_view commands) {
        ConfigXml config(xml::Document::Create());
        EXPECT_TRUE(config.Document()->Load(u"<Configuration><Commands>" + std::u16string(commands) +
                                            u"</Commands></Configuration>"));
        return config;
    };
    const ConfigXml slow = settings(u"<WN20/><TE00:00:10.00/>");  // 91 kB in ten minutes
    const ConfigXml fast = settings(u"<WN20/>");                   // 0.87 MB in ten minutes
    struct Case {
        const ConfigXml* config;
        std::optional<uint64_t> free;
        size_t boxes;
        bool proceed;
    };
    const Case cases[] = {
        {&slow, uint64_t{524'288}, 0, true},     // 0.5 MB: no question
        {&slow, uint64_t{513'802}, 1, false},    // 0.49 MB, answered No
        {&fast, uint64_t{524'288}, 1, false},    // less than ten minutes of 20 cells a second
        {&fast, uint64_t{914'400}, 0, true},     // just ten minutes
        {&fast, uint64_t{5} << 30, 0, true},     // more than 4 GiB
        {&fast, std::nullopt, 1, false},         // the folder cannot be asked
    };
    for (const auto& c : cases) {
        ui::ScriptedMessageBoxes boxes{ui::IDNO};
        const bool proceed =
            CheckFreeSpace(u"\\Project Files\\", *c.config, 0, [&](const std::filesystem::path&) { return c.free; });
        EXPECT_EQ(proceed, c.proceed);
        EXPECT_EQ(boxes.Seen().size(), c.boxes);
    }
    ui::ScriptedMessageBoxes boxes;
    EXPECT_FALSE(CheckFreeSpace(u"\\..\\outside\\", fast, 0));
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].caption, u"Invalid Working Folder");
}

// The previous station's new discharge is its own discharge over its new width, whether it was
// measured or estimated: never the data of a take rejected after it, and never the station before
// an estimated one (the question read 124.229 where the estimated station held 93.431).
TEST(RecalcPreviousStation, TheStationsOwnDischargeScalesWithItsWidth) {
    struct Case {
        const char* what;
        uint8_t madeUp;
        const char16_t* question;  // in ft3/s
        double area;               // the new width x the station's depth
    };
    const Case cases[] = {
        {"measured: 0.6 m3/s over 2 m", 0, u"from 21.189ft\u00B3/s to 31.783ft\u00B3/s!", 3.0 * 1.5},
        {"estimated: 0.8 m3/s over 2 m", 1, u"from 28.252ft\u00B3/s to 42.378ft\u00B3/s!", 3.0 * 1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeOwner owner;
        owner.recalculatedQ = 9.0;  // what the discharge behaviour would say of its last acquisition
        MeasurementState state;
        state.m_prevStationQ = 0.6;  // the last measured station
        state.m_prevStationWidth = 2.0;
        state.m_prevStationDepth = 1.5;
        state.m_madeUp = c.madeUp;  // the last station, estimated after it
        state.m_madeUpQ = 0.8;
        state.m_madeUpWidth = 2.0;
        state.m_madeUpDepth = 1.25;
        state.m_accumulatedQ = 3.0f;
        state.m_units.Units[eUNIT_DISCHARGE].Factor = 35.31466672148858;
        const double from = c.madeUp ? 0.8 : 0.6, to = from * 1.5;
        {
            ui::ScriptedMessageBoxes boxes{ui::IDNO};
            EXPECT_FALSE(RecalcPreviousStation(state, owner, &state, 0, 3.0, 4));
            ASSERT_EQ(boxes.Seen().size(), 1u);
            EXPECT_NE(boxes.Seen()[0].text.find(c.question), std::u16string::npos) << text::ToUtf8(boxes.Seen()[0].text);
            EXPECT_TRUE(owner.calls.empty());
            EXPECT_EQ(state.m_accumulatedQ, 3.0f);
        }
        ui::ScriptedMessageBoxes boxes{ui::IDYES};
        EXPECT_TRUE(RecalcPreviousStation(state, owner, &state, 0, 3.0, 4));
        EXPECT_NEAR(state.m_accumulatedQ, 3.0 - from + to, 1e-6);
        EXPECT_NEAR(c.madeUp ? state.m_madeUpQ : state.m_prevStationQ, to, 1e-12);
        EXPECT_EQ(c.madeUp ? state.m_madeUpWidth : state.m_prevStationWidth, 3.0);
        const auto rows = owner.Calls(u"UpdateHistoryWithNewWidthAndDischarge");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(owner.calls.size(), 1u);  // the discharge behaviour is not asked
        EXPECT_EQ(rows[0].station, 4);
        // The second size is the station number's own: a receiver copies that many bytes of it.
        EXPECT_EQ(rows[0].size2, sizeof(int32_t));
        EXPECT_NEAR(rows[0].record.MeasuredQ, to, 1e-12);
        EXPECT_NEAR(rows[0].record.TotalQ, to, 1e-12);
        EXPECT_DOUBLE_EQ(rows[0].record.TotalArea, c.area);
        EXPECT_EQ(rows[0].record.StationWidth, 3.0);
        EXPECT_EQ(rows[0].record.TopQ, 0.0);

        // Moved again (its next station rejected and taken once more): scaled from where it is now.
        ui::ScriptedMessageBoxes again{ui::IDYES};
        EXPECT_TRUE(RecalcPreviousStation(state, owner, &state, 0, 2.0, 4));
        EXPECT_NEAR(owner.Calls(u"UpdateHistoryWithNewWidthAndDischarge").back().record.MeasuredQ, from, 1e-12);
        EXPECT_NEAR(state.m_accumulatedQ, 3.0, 1e-6);
    }
}

}  // namespace
