// The Measurement page's display on the screen: a measurement of six stations drawn as the velocity
// and the discharge graph (the distance axis reversed with the initial point on the right bank),
// the axis settings dialog, the value boxes after a change of units, and screenshots.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGroupBox>
#include <QImage>

#include "pages/station/measurement_page/measurement_page.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/dialogs/axis_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "tests/pages/station/run/run_fixture.h"
#include "tests/pages/toolkit/screen_views.h"
#include "tests/pages/toolkit/history/history_fixtures.h"
#include "tests/platform/ui/ui_test_env.h"

namespace velmora::pages::station {
namespace {

using runtest::kOpenMeasurement;
using runtest::RunOwner;

// A finished measurement: the two edges, an ice station, a made-up station, a station without a
// velocity, with boundaries from 0.5 m to 6.5 m.
std::vector<S_STATION> SixStations() {
    const struct {
        double left, right, depth, velocity, q;
        uint16_t bins;
    } rows[] = {{0.5, 1.5, 0.4, 0.20, 0.02, 6},  {1.5, 2.5, 0.9, 0.50, 0.45, 6},     {2.5, 3.5, 1.1, 0.55, 0.60, 4},
                {3.5, 4.5, 0.7, 0.43, 0.30, 0},  {4.5, 5.5, 0.5, kNoValue, 0.25, 2}, {5.5, 6.5, 0.3, 0.20, 0.03, 6}};
    std::vector<S_STATION> table;
    for (const auto& r : rows) {
        S_STATION s;
        s.LeftBoundary = r.left;
        s.RightBoundary = r.right;
        s.StationDistance = (r.left + r.right) / 2;
        s.StationDepth = r.depth;
        s.StationVelocity = r.velocity;
        s.StationQ = r.q;
        s.GoodBins = r.bins;
        table.push_back(s);
    }
    return table;
}

// How many pixels of a window's picture are of a colour.
int Count(const QImage& image, QRgb colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return n;
}

// In Digits the profile bar stands between the value boxes and covers none of them.
void ExpectProfileBarBesideTheValueBoxes(CMeasurementPage& page) {
    const QRect bar = page.GraphWindow()->geometry();
    EXPECT_GT(bar.height(), bar.width());
    for (int id : {IDC_MEAS_VELOCITY, IDC_MEAS_CV, IDC_MEAS_DEPTH, IDC_MEAS_PERIOD})
        EXPECT_FALSE(bar.intersects(ui::FindControl<CLabelCtrl>(&page, id)->geometry())) << id;
}

struct DisplayFixture {
    explicit DisplayFixture(QSize screen = QSize(480, 640)) : owner(kOpenMeasurement) {
        page.SetOwner(&owner);
        EXPECT_TRUE(page.Create(&host));
        host.resize(views::Fill(host, screen));
        page.resize(host.size());
        host.show();
        SetUnits(pages::fixture::MetricUnits());
        page.Run().State().m_stationTable = SixStations();
        page.Run().State().m_stationNumber = 0;  // finished
        QCoreApplication::processEvents();
    }
    void SetUnits(const S_UNITS& units) {
        detail::PageCommandByName::Execute(page, u"Change Units", sizeof units, PageData(&units), 0, 0, &owner);
        QCoreApplication::processEvents();
    }
    QImage Graph() {
        page.repaint();
        QCoreApplication::processEvents();
        return page.GraphWindow()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    test::TestRoot root{false};
    RunOwner owner;
    QWidget host;
    CMeasurementPage page;
};

class MeasurementDisplayOnAScreen : public ::testing::TestWithParam<QSize> {};

TEST_P(MeasurementDisplayOnAScreen, SixStationsAsDigitsAndGraphs) {
    DisplayFixture f(GetParam());
    const QSize screen = GetParam();
    for (QWidget* child : f.page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            EXPECT_TRUE(f.page.rect().contains(child->geometry())) << ui::ControlId(child);
        }
    }
    EXPECT_EQ(ui::FindControl<CLabelCtrl>(&f.page, IDC_MEAS_VELOCITY)->m_item.m_strText, u"0.000");
    ExpectProfileBarBesideTheValueBoxes(f.page);
    views::Save(f.page, "measurement-digits", screen);

    f.page.OnDisplayCommand(kCmdVelocityGraph);
    const QImage velocity = f.Graph();
    EXPECT_GT(f.page.GraphWindow()->width(), f.page.width() / 2);
    // The band under the plot in the verticals' colours: green, yellow and red all show.
    EXPECT_GT(Count(velocity, qRgb(0, 255, 0)), 0);
    EXPECT_GT(Count(velocity, qRgb(255, 255, 0)), 0);
    EXPECT_GT(Count(velocity, qRgb(255, 0, 0)), 0);
    const S_GRAPH_AXES fitted = f.page.Axes(true);
    EXPECT_DOUBLE_EQ(fitted.m_dMin[eAXIS_X], 0);
    EXPECT_DOUBLE_EQ(fitted.m_dMax[eAXIS_X], 7);
    views::Save(f.page, "measurement-velocity", screen);

    f.page.OnDisplayCommand(kCmdDischargeGraph);
    const QImage discharge = f.Graph();
    EXPECT_EQ(Count(discharge, qRgb(0, 255, 0)), 0) << "the discharge graph has no band";
    views::Save(f.page, "measurement-discharge", screen);

    f.page.OnDisplayCommand(kCmdFullScreen);
    f.Graph();
    EXPECT_EQ(f.page.GraphWindow()->width(), f.page.width());
    views::Save(f.page, "measurement-discharge-full", screen);
    f.page.OnDisplayCommand(kCmdFullScreen);
    f.page.OnDisplayCommand(kCmdDigits);
    ExpectProfileBarBesideTheValueBoxes(f.page);
}

INSTANTIATE_TEST_SUITE_P(Screens, MeasurementDisplayOnAScreen, views::kScreens, views::ScreenName);

// With the initial point on the right bank the distance axis runs the other way: the band of the
// first vertical (green, at 0.5 to 1.5 m) moves from the left end of the plot to the right end.
TEST(MeasurementDisplay, DistanceAxisReversedWithTheInitialPointOnTheRight) {
    DisplayFixture f;
    auto& table = f.page.Run().State().m_stationTable;
    for (S_STATION& s : table) s.GoodBins = 2;  // red
    table[0].GoodBins = 6;                      // green
    f.page.OnDisplayCommand(kCmdVelocityGraph);
    const auto greenSide = [&] {
        const QImage image = f.Graph();
        long sum = 0, n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if ((image.pixel(x, y) & 0xFFFFFF) == 0x00FF00) sum += x, ++n;
        return n ? static_cast<double>(sum) / n / image.width() : -1.0;
    };
    const double left = greenSide();
    f.page.Run().State().m_ipRight = 1;
    f.page.Run().State().m_distancesIncreasing = 0;
    const double right = greenSide();
    ASSERT_GE(left, 0.0);
    ASSERT_GE(right, 0.0);
    EXPECT_LT(left, 0.35);
    EXPECT_GT(right, 0.65);
}

TEST(MeasurementDisplay, AxisSettingsFixTheShownGraph) {
    DisplayFixture f;
    int dialogs = 0;
    const auto previous = ui::SetDialogResponder([&](QDialog& dialog) {
        ++dialogs;
        auto& axes = dynamic_cast<CAxisDialog&>(dialog);
        EXPECT_TRUE(axes.m_bShowAutoScale);
        axes.m_bAutoScale = 0;
        axes.m_dXMin = 0;
        axes.m_dXMax = 7;
        return static_cast<int>(QDialog::Accepted);
    });
    f.page.OnChangeSettings();  // Digits: nothing
    EXPECT_EQ(dialogs, 0);
    // Tap and hold opens the graph's menu only over a graph.
    EXPECT_FALSE(f.page.OnContextMenu(f.page.GraphWindow()->geometry().center(), false));
    f.page.OnDisplayCommand(kCmdVelocityGraph);
    EXPECT_TRUE(f.page.OnContextMenu(f.page.GraphWindow()->geometry().center(), false));
    EXPECT_FALSE(f.page.OnContextMenu(QPoint(1, 1), false));
    f.page.OnChangeSettings();
    ui::SetDialogResponder(previous);
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(f.page.AutoScale(true));
    EXPECT_TRUE(f.page.AutoScale(false));
    const S_GRAPH_AXES axes = f.page.Axes(true);
    EXPECT_EQ(axes.m_dMax[eAXIS_X], 7);
    EXPECT_EQ(axes.m_lTicks[eAXIS_X], 7u);  // the fitted 7 ticks divide 0 to 7 already
    f.Graph();  // fixed axes are not fitted again
    EXPECT_EQ(f.page.Axes(true).m_dMax[eAXIS_X], 7);
}

TEST(MeasurementDisplay, ValueBoxesAfterAChangeOfUnits) {
    DisplayFixture f;
    f.SetUnits(pages::fixture::EnglishUnits());
    f.page.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(ui::FindControl<CLabelCtrl>(&f.page, IDC_MEAS_VELOCITY)->m_item.m_strText, u"0.00");
    EXPECT_EQ(ui::FindControl<CLabelCtrl>(&f.page, IDC_MEAS_DEPTH)->m_item.m_strText, u"0.00");
    EXPECT_EQ(ui::FindControl<QGroupBox>(&f.page, 5253)->title(), QStringLiteral("Avg Vel [ft/s]"));
}

}  // namespace
}  // namespace velmora::pages::station
