// The Playback page's widget offscreen: its set-up, the display modes with the graph window's
// place and its popup, the ruler, the axis dialog, and the three graphs at a handheld's and a
// laptop's size (CTest runs the program again at device pixel ratios 1.5 and 2). With
// VELMORA_SCREENSHOT_DIR set, each graph is saved there as a PNG.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include <cstdlib>
#include <functional>
#include <string>

#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/controls/scroll_bar_wnd.h"
#include "pages/toolkit/dialogs/axis_dialog.h"
#include "platform/ui/message_box.h"
#include "platform/ui/commands.h"
#include "platform/ui/windows.h"
#include "tests/pages/toolkit/playback/playback_page_fixture.h"
#include "tests/pages/toolkit/screen_views.h"
#include "tests/platform/ui/ui_test_env.h"

using namespace velmora;
using namespace velmora::pages;
using namespace velmora::pages::test;

namespace {

std::u16string LabelText(CPlaybackPage& page, int id) {
    const auto* label = ui::FindControl<CLabelCtrl>(&page, id);
    return label ? label->m_item.m_strText : u"<none>";
}

// The box is dereferenced unchecked: the id must belong to a group box of the page.
QString BoxTitle(CPlaybackPage& page, int id) { return ui::FindControl<QGroupBox>(&page, id)->title(); }

// Counts in the image's own pixels, so at a device pixel ratio of 2 a one-unit line weighs more.
// Callers therefore compare with the width of the same image, not with a fixed number.
int Count(const QImage& image, const std::function<bool(QColor)>& wanted) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (wanted(image.pixelColor(x, y))) ++n;
    return n;
}

// The limits leave out blends with a light ground: a half-covered blue pixel on white is about
// (128, 128, 255) and fails the red limit. No colour can satisfy two of these three tests.
bool Blue(QColor c) { return c.blue() > 200 && c.red() < 60 && c.green() < 60; }
bool Red(QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }
bool Green(QColor c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; }

// A transect of n results over 120 m: 2 m deep, 0.9 m/s, six good bins, the boat heading north-east.
std::vector<ResultSpec> Transect(uint32_t n) {
    std::vector<ResultSpec> specs;
    for (uint32_t i = 0; i < n; ++i) {
        ResultSpec s;
        s.ensemble = 1 + i;
        // The bed swings between 1.5 and 2.5 m, so the bottom line is not flat.
        s.depth = 2.0 + 0.5 * std::sin(i / 5.0);
        s.speed = 0.9;
        // The first result already lies one step out and the last at exactly 120 m: with n = 25
        // they stand at 4.8, 9.6, ... 120 m. The ruler test relies on the second of these. With n
        // = 300 the total below ends at 12 m³/s.
        s.distance = 120.0 * (i + 1) / n;
        s.total = 0.04 * (i + 1);  // 0.1 m³/s per metre, inside the discharge axis
        s.east = 0.7 * s.distance;
        s.north = 0.7 * s.distance;
        specs.push_back(s);
    }
    return specs;
}

// The rig has already sent the units and the averaging but no results, so these are the texts of
// an empty page in metric units.
TEST(PlaybackPageSetUp, LabelsCaptionsButtonsAndAHiddenGraph) {
    PageRig rig(false);
    CPlaybackPage& page = rig.page;
    EXPECT_EQ(LabelText(page, 6243), u"0.000 ");
    EXPECT_EQ(LabelText(page, 6244), u"0.000 ");
    EXPECT_EQ(LabelText(page, 6245), u"0.000 ");
    EXPECT_EQ(LabelText(page, 6246), u"0.000 ");  // three decimals in metres once the units came
    EXPECT_EQ(LabelText(page, 6217), u"Left 0.00 m");
    EXPECT_EQ(LabelText(page, 6218), u"Right 0.00 m");
    EXPECT_EQ(LabelText(page, 6201), u"<No File Selected...>");
    EXPECT_EQ(BoxTitle(page, 6213), QString::fromUtf16(u"Avg Vel [m/s]"));
    EXPECT_EQ(BoxTitle(page, 6214), QString::fromUtf16(u"Discharge [m\u00B3/s]"));
    EXPECT_EQ(BoxTitle(page, 6216), "Bottom Depth [m]");
    EXPECT_EQ(BoxTitle(page, 6215), "Dist. Traveled [m]");
    EXPECT_EQ(BoxTitle(page, 6323), "Edge");
    EXPECT_FALSE(page.GraphWindow()->isVisible());
    for (const int id : {6203, 6240}) {
        const auto* button = ui::FindControl<CIconButton>(&page, id);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), id == 6203 ? "File" : "Display");
        EXPECT_TRUE(button->isEnabled());
    }
    // The value labels are white, in the large font.
    const auto* velocity = ui::FindControl<CLabelCtrl>(&page, 6243);
    // The file label serves as the yardstick for the ordinary font, which avoids a fixed pixel
    // size that would depend on the screen.
    const auto* file = ui::FindControl<CLabelCtrl>(&page, 6201);
    EXPECT_EQ(velocity->m_crBack, kWhite);
    EXPECT_GT(velocity->font().pixelSize(), file->font().pixelSize());
}

TEST(PlaybackPageDisplay, ModesPlaceTheGraphAndItsPopupNamesTheOtherSize) {
    PageRig rig(false);
    CPlaybackPage& page = rig.page;
    QWidget* graph = page.GraphWindow();
    EXPECT_EQ(page.GraphPopup(QPoint(5, 5)), nullptr);  // Digits: no graph, no popup

    page.OnCommand(ID_PB_VEL_MAGNITUDE);
    // Asserted, because the geometry compared below means little for a hidden graph.
    ASSERT_TRUE(graph->isVisible());
    // Copied by value before the full-screen switch; the same rectangle later proves that the
    // graph came back to its old place.
    const QRect frame = ui::FindControl<QGroupBox>(&page, 6273)->geometry();
    const QRect display = ui::FindControl<CIconButton>(&page, 6240)->geometry();
    EXPECT_TRUE(frame.contains(graph->geometry()));
    EXPECT_FALSE(graph->geometry().intersects(display));  // the Display button stays in reach
    QMenu* popup = page.GraphPopup(QPoint(5, 5));
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->actions().size(), 2);
    EXPECT_EQ(popup->actions()[0]->text(), "Change Settings");
    EXPECT_EQ(popup->actions()[1]->text(), "Full Screen");
    EXPECT_EQ(page.GraphPopup(QPoint(-3, 5)), nullptr);  // outside the graph

    // One command serves both ways: the first call enlarges the graph, the second restores it, and
    // the popup's second entry names the size it would switch to.
    page.OnCommand(ID_PB_FULL_SCREEN);
    EXPECT_TRUE(page.FullScreen());
    EXPECT_EQ(graph->geometry().width(), page.width());
    EXPECT_GT(graph->geometry().height(), frame.height());
    // QRect's bottom is inclusive, so height - 1 is the page's last row and a smaller value leaves
    // at least one row free.
    EXPECT_LT(graph->geometry().bottom(), page.height() - 1);  // a strip is left at the bottom
    EXPECT_EQ(page.GraphPopup(QPoint(5, 5))->actions()[1]->text(), "Small Screen");
    page.OnCommand(ID_PB_FULL_SCREEN);
    EXPECT_TRUE(frame.contains(graph->geometry()));

    page.OnCommand(ID_PB_DIGITS);
    EXPECT_FALSE(graph->isVisible());

    // The section-by-section build has no ship track.
    PageRig station(true);
    // Discharge is chosen first so that the ignored ship track command can be told from one that
    // fell back to another mode.
    station.page.OnCommand(ID_PB_DISCHARGE);
    station.page.OnCommand(ID_PB_SHIP_TRACK);
    EXPECT_EQ(station.page.Model().m_nDisplayMode, eModeDischarge);
}

TEST(PlaybackPageRuler, TheScrollBarShowsAResultAndBroadcastsItsPosition) {
    // Answers the box that ends the loading; it has to exist before the replay's end is reported,
    // since a real box would wait for a user.
    ui::ScriptedMessageBoxes boxes{ui::IDOK};
    PageRig rig(false);
    // The owner must hold the results before the end of the replay is reported, because that
    // command makes the page read them.
    rig.Results(Transect(25));
    rig.EndOfReplay();
    auto* ruler = ui::FindControl<CScrollBarWnd>(&rig.page, 6202);
    ASSERT_NE(ruler, nullptr);
    SCROLLINFO info{sizeof(SCROLLINFO), SIF_RANGE | SIF_PAGE | SIF_POS, 0, 0, 0, 0, 0};
    ASSERT_TRUE(ruler->GetScrollInfo(info));
    // The range is page + results - 1, here 3 + 25 - 1 = 27. By the usual scroll bar rule the
    // position can then reach 27 - 3 + 1 = 25, one past the last index, 24.
    EXPECT_EQ(info.nMax, 27);
    EXPECT_EQ(info.nPage, 3u);
    EXPECT_EQ(LabelText(rig.page, 6219), u"Ensemble Nmb.1 (1-25)");
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, u"Loading File Completed.");

    // Drops the calls made while loading, so that the count below covers the single step alone.
    rig.owner.calls.clear();
    ruler->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    rig.Settle();
    // Positions count from 0 and the ensembles here from 1: position 1 shows ensemble 2, at 120 *
    // 2 / 25 = 9.6 m.
    EXPECT_EQ(ruler->GetScrollPos(), 1);
    EXPECT_EQ(LabelText(rig.page, 6219), u"Ensemble Nmb.2 (1-25)");
    EXPECT_EQ(LabelText(rig.page, 6246), u"9.60 ");
    if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR"))
        rig.page.grab().toImage().save(QDir(QString::fromUtf8(folder)).filePath("playback-digits.png"));
    const auto rulers = rig.owner.Calls(u"Change Ruler");
    ASSERT_EQ(rulers.size(), 1u);
    EXPECT_TRUE(rulers[0]->broadcast);
    EXPECT_EQ(rulers[0]->data1, 1u);

    // The bar reaches one page beyond the results: the ruler stops at the last one.
    for (int i = 0; i < 30; ++i) ruler->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    rig.Settle();
    EXPECT_EQ(LabelText(rig.page, 6219), u"Ensemble Nmb.25 (1-25)");
    // The ruler's broadcast carries the held index, 24 for the 25th result, and not the bar's own
    // position, which may stand beyond it.
    EXPECT_EQ(rig.owner.Calls(u"Change Ruler").back()->data1, 24u);
}

TEST(PlaybackPageSettings, TheAxisDialogShowsAndSetsTheShownGraphsLimits) {
    PageRig rig(false);
    // The shown mode decides whose limits the dialog edits, so it is set before the popup is asked
    // for.
    rig.page.OnCommand(ID_PB_DISCHARGE);
    bool shown = false;
    // Stands in for the user: the responder is handed the dialog, fills it in and returns the
    // result its caller will see. Any other dialog is rejected and leaves shown false, which fails
    // the test.
    const auto previous = ui::SetDialogResponder([&](QDialog& dialog) {
        auto* axes = qobject_cast<CAxisDialog*>(&dialog);
        if (!axes) return static_cast<int>(QDialog::Rejected);
        shown = true;
        dialog.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(ui::FindControl<QLineEdit>(&dialog, CAxisDialog::IDC_X_MAX)->text(), "15.00");
        EXPECT_EQ(ui::FindControl<QLineEdit>(&dialog, CAxisDialog::IDC_Y_BOTTOM)->text(), "5.00");
        ui::FindControl<QLineEdit>(&dialog, CAxisDialog::IDC_X_MAX)->setText("30");
        // 1 is the id of the OK button; clicking it, rather than accepting the dialog directly,
        // sends the new limit through the dialog's own handling.
        ui::FindControl<QPushButton>(&dialog, 1)->click();
        return dialog.result();
    });
    QMenu* popup = rig.page.GraphPopup(QPoint(5, 5));
    ASSERT_NE(popup, nullptr);
    // The command is taken from the menu entry itself, which also checks that the entry is tied to
    // the dialog.
    rig.page.OnCommand(ui::CommandId(popup->actions()[0]));
    // The responder refers to the local variable shown and must not stay installed after the test.
    ui::SetDialogResponder(previous);
    EXPECT_TRUE(shown);
    EXPECT_DOUBLE_EQ(rig.page.Model().m_pDischargeAxes->m_dMax[0], 30.0);
    // The velocity graph keeps its 15: the two graphs hold separate limits, and a change to one
    // must not leak into the other.
    EXPECT_DOUBLE_EQ(rig.page.Model().m_pVelocityAxes->m_dMax[0], 15.0);
}

// --- The graphs on the screen --------------------------------------------------------------------

class PlaybackPageGraphs : public ::testing::TestWithParam<QSize> {
protected:
    // Returns the graph alone for counting, while the saved picture is the whole page. Pending
    // repaints are served first, or the image could show the previous mode. Mode, size and ratio
    // go into the name, as in playback-velocity-480x640-ratio-1.5.png, so that the runs do not
    // overwrite each other.
    QImage Shoot(PageRig& rig, const std::string& name) {
        rig.Settle();
        const QImage graph = rig.page.GraphImage();
        if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR")) {
            const QSize device = GetParam();
            const QString file = QString("playback-%1-%2x%3-ratio-%4.png")
                                     .arg(QString::fromStdString(name))
                                     .arg(device.width())
                                     .arg(device.height())
                                     .arg(rig.tabView.devicePixelRatioF());
            rig.page.grab().toImage().save(QDir(QString::fromUtf8(folder)).filePath(file));
        }
        return graph;
    }
};

TEST_P(PlaybackPageGraphs, TheSeriesAndTheBandShowOverTheLegendAlone) {
    ui::ScriptedMessageBoxes boxes{ui::IDOK};
    struct Case {
        const char* name;
        uint32_t command;
        bool band;  // the good-bin band under the plot
        bool right;  // a right-axis series
    };
    const Case cases[] = {{"velocity", ID_PB_VEL_MAGNITUDE, true, true},
                          {"discharge", ID_PB_DISCHARGE, false, true},
                          {"shiptrack", ID_PB_SHIP_TRACK, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty page in the same mode and size gives the colours that the legend contributes by
        // itself; only what exceeds them counts as a drawn series.
        PageRig empty(false, GetParam());
        empty.page.OnCommand(c.command);
        const QImage legendOnly = Shoot(empty, std::string(c.name) + "-empty");

        PageRig rig(false, GetParam());
        rig.Results(Transect(300));
        rig.EndOfReplay();
        rig.page.OnCommand(c.command);
        const QImage graph = Shoot(rig, c.name);
        // The pixel counts are compared as absolute numbers, which is fair only between images of
        // one size.
        ASSERT_EQ(graph.size(), legendOnly.size());
        const int reach = graph.width() / 4;  // a line over at least a quarter of the width
        EXPECT_GT(Count(graph, Blue), Count(legendOnly, Blue) + reach);
        if (c.right) { EXPECT_GT(Count(graph, Red), Count(legendOnly, Red) + reach); }
        // More green than one full row of pixels calls for a band with some height. The modes
        // without a band must show no green at all, legend included.
        if (c.band) EXPECT_GT(Count(graph, Green), graph.width());
        else EXPECT_EQ(Count(graph, Green), 0);
    }
}

TEST_P(PlaybackPageGraphs, TheSectionIsAClosedProfileWithItsStations) {
    PageRig rig(true, GetParam());
    CPlaybackModel& model = rig.page.Model();
    model.m_fLeftEdgeDistance = 0.0f;
    model.m_fRightEdgeDistance = 20.0f;
    // Five adjoining sections of 4 m, from 0 to 20 m, each measured at its middle. They end
    // exactly at the right edge distance set above.
    for (int k = 0; k < 5; ++k) {
        S_STATION s{};
        s.LeftBoundary = 4.0 * k;
        s.RightBoundary = 4.0 * (k + 1);
        s.StationDistance = 4.0 * k + 2.0;
        // The depths are 1.0, 1.4, 3.1, 2.2 and 2.6 m: the deepest station lies in the middle, so
        // a scale taken from the first or last one would be noticed.
        s.StationDepth = k == 2 ? 3.1 : 1.0 + 0.4 * k;
        s.StationVelocity = 0.3 + 0.1 * k;
        s.StationQ = 0.8;
        s.GoodBins = 6;
        model.m_pStationRecs.push_back(s);
    }
    // Chosen once the stations are in the model, as the limits checked below come from them. No
    // replay is run here.
    rig.page.OnCommand(ID_PB_VEL_MAGNITUDE);
    const QImage graph = Shoot(rig, "stations");
    EXPECT_GT(Count(graph, Blue), graph.width() / 3);
    EXPECT_GT(Count(graph, Red), graph.width() / 3);
    EXPECT_GT(Count(graph, Green), graph.width());
    // Scaled to the stations: 0 to 20 m along, to 3.2 m deep.
    EXPECT_EQ(model.m_pVelocityAxes->m_dMax[0], 20.0);
    // The deepest station, 3.1 m, gives 3.2 and not the 3.72 that a factor of 1.2 would. The
    // tolerance absorbs binary rounding.
    EXPECT_NEAR(model.m_pVelocityAxes->m_dMax[1], 3.2, 1e-9);
}

// The Edge box is one line high: its frame runs above and below the two edge labels, never across
// them. Looked at down the gap between the labels, where the box shows through.
class PlaybackPageEdgeBox : public ::testing::TestWithParam<QSize> {};

TEST_P(PlaybackPageEdgeBox, TheEdgeLabelsLieInsideTheirFrame) {
    PageRig rig(false, GetParam());
    views::Save(rig.page, "playback-edge-box", GetParam());
    const QImage image = rig.page.grab().toImage();
    // Widget geometry is in logical units but the grabbed image is in device pixels, so each
    // coordinate is multiplied by this ratio before a pixel is read.
    const double ratio = image.devicePixelRatio();
    const auto* box = ui::FindControl<QGroupBox>(&rig.page, 6323);
    const auto* left = ui::FindControl<CLabelCtrl>(&rig.page, 6217);
    const auto* right = ui::FindControl<CLabelCtrl>(&rig.page, 6218);
    ASSERT_TRUE(box && left && right);
    // Leaves a real gap between the labels; without it the column sampled below could run through
    // label text.
    ASSERT_LT(left->geometry().right() + 2, right->geometry().left());
    const int x = static_cast<int>((left->geometry().right() + right->geometry().left()) / 2 * ratio);
    const auto device = [&](int y) { return static_cast<int>(y * ratio); };

    // The frame's lines down that column: runs of pixels darker than the light fill of the frames.
    std::vector<std::pair<int, int>> lines;
    // The inclusive bottom needs the + 1 before scaling: a box over rows 10 to 29 at ratio 2 ends
    // at pixel 59, while 29 * 2 would stop at 58.
    for (int y = device(box->geometry().top()); y <= device(box->geometry().bottom() + 1); ++y) {
        if (image.pixelColor(x, y).lightness() >= 240) continue;
        // A dark pixel directly below the last run extends it, otherwise it opens a new one: rows
        // 20, 21 and 40 give (20, 21) and (40, 40). A line thus counts once however thick the
        // ratio makes it.
        if (!lines.empty() && lines.back().second == y - 1) {
            lines.back().second = y;
        } else {
            lines.emplace_back(y, y);
        }
    }
    const int top = device(left->geometry().top()), bottom = device(left->geometry().bottom() + 1);
    // Must hold before the two runs are indexed; it also fails if something else dark crosses the
    // gap.
    ASSERT_EQ(lines.size(), 2u) << "the frame's top and bottom lines";
    EXPECT_LT(lines[0].second, top) << "the frame's top line crosses the labels";
    // bottom is the first pixel row below the labels, so a line starting right there is still
    // clear of them; top is the labels' own first row, hence the strict comparison above.
    EXPECT_GE(lines[1].first, bottom) << "the frame's bottom line crosses the labels";
}

INSTANTIATE_TEST_SUITE_P(HandheldAndLaptop, PlaybackPageEdgeBox, views::kScreens, views::ScreenName);

INSTANTIATE_TEST_SUITE_P(HandheldAndLaptop, PlaybackPageGraphs, ::testing::Values(QSize(480, 640), QSize(1280, 800)),
                         [](const auto& info) {
                             // Gives names such as 480x640; gtest accepts only letters, digits and
                             // underscores here, and the names must differ.
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace
