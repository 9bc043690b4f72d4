/*
 * Exercises the data collection page and its edge distance dialog through button clicks and named
 * commands, then checks texts, states and drawn pixels. A responder installed around a dialog
 * plays the operator, so nothing waits for input. The page fixture sends its commands through
 * PageCommandByName::Execute and then runs the event queue, because part of the page's work is
 * posted and a check made earlier could see the old state. Status codes come from a second thread,
 * which has to be joined before the page's state is compared.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <QLabel>

#include "framework/store/message.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/controls/numeric_edit.h"
#include "pages/toolkit/datacollection/datacollection_painter.h"
#include "pages/transect/datacollection/datacollection_page.h"
#include "pages/transect/datacollection/edge_distance_dlg.h"
#include "platform/ui/feedback.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "tests/pages/toolkit/controls/control_pixels.h"
#include "tests/pages/transect/datacollection/flow_fixture.h"
#include "tests/platform/ui/ui_test_env.h"

namespace velmora::pages::test {
namespace {

using namespace datacollection;

PageResources Resources() { return DataCollectionTexts(); }

// Without the environment variable this does nothing. The result of the save is ignored, so a
// folder that cannot be written does not fail a test.
void SaveShot(const QImage& image, const char* name) {
    if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR")) image.save(QString::fromUtf8(dir) + "/" + name);
}

// --- The edge distance dialog -------------------------------------------------------------------

// Runs the dialog with a responder standing in for the operator.
int RunEdgeDialog(CEdgeDistanceDlg& dialog, std::function<int(CEdgeDistanceWnd&)> operatorActs) {
    // The responder takes the place of the modal loop: it fills the window through OnInitDialog,
    // lets operatorActs work on it and hands back the dialog's result. The cast is unchecked, so
    // no other kind of dialog may open while this responder is installed.
    const ui::DialogResponder previous = ui::SetDialogResponder([&](QDialog& shown) {
        auto& window = static_cast<CEdgeDistanceWnd&>(shown);
        window.OnInitDialog();
        return operatorActs(window);
    });
    const int result = dialog.DoModal(0);
    // The responder refers to this function's parameters, so it must be taken out again before
    // they go out of scope.
    ui::SetDialogResponder(previous);
    return result;
}

// Looks up each character among the twelve keys and clicks the one that carries it, so the text
// arrives by the keypad's own path. A character without a key is skipped silently; "\b" is the
// backspace key.
void Press(CEdgeDistanceWnd& window, const std::u16string& keys) {
    for (const char16_t key : keys) {
        for (int i = 0; i < 12; ++i)
            if (kKeyCharacters[i] == key) window.Key(i)->click();
    }
}

// The dialog opens at its template's size: its keys and buttons stand apart, inside it.
TEST(EdgeDistanceDialog, OpensLargeEnoughForEveryControlToStandApart) {
    CEdgeDistanceDlg dialog(Resources());
    RunEdgeDialog(dialog, [](CEdgeDistanceWnd& w) {
        std::vector<QWidget*> taps;
        for (int i = 0; i < 12; ++i) taps.push_back(w.Key(i));
        for (QPushButton* button : w.findChildren<QPushButton*>()) taps.push_back(button);
        // Twelve keys and two push buttons. The keys do not turn up in the QPushButton search,
        // otherwise they would be counted twice and overlap themselves below.
        EXPECT_EQ(taps.size(), 14u);
        for (size_t a = 0; a < taps.size(); ++a) {
            EXPECT_TRUE(w.rect().contains(taps[a]->geometry())) << a;
            // Starting at a + 1 compares each pair once and no control with itself: 14 controls
            // make 91 pairs.
            for (size_t b = a + 1; b < taps.size(); ++b)
                EXPECT_FALSE(taps[a]->geometry().intersects(taps[b]->geometry())) << a << " and " << b;
        }
        return QDialog::Rejected;
    });
}

// With m_nEdge at 1 the right field is the first target. A key adds to the text as it stands,
// without formatting it again: "12.00" and a 5 give "12.005".
TEST(EdgeDistanceDialog, TheKeypadTypesIntoTheChosenField) {
    CEdgeDistanceDlg dialog(Resources());
    dialog.m_nEdge = 1;
    dialog.m_fLeftDistance = 5.5f;
    dialog.m_fRightDistance = 12.0f;
    dialog.m_strUnit = u"ft";
    std::u16string left, right, unit;
    bool rightFirst = false;
    RunEdgeDialog(dialog, [&](CEdgeDistanceWnd& w) {
        rightFirst = w.Target() == w.Field(true);
        EXPECT_EQ(w.Field(false)->text(), QStringLiteral("5.50"));  // two decimals
        EXPECT_EQ(w.Field(true)->text(), QStringLiteral("12.00"));
        unit = ui::FindControl<QLabel>(&w, static_cast<int>(kLeftUnit))->text().toStdU16String();
        Press(w, u"5");
        right = w.Field(true)->text().toStdU16String();
        // "Left Edge" makes the left field the target; the keys type at its cursor.
        w.Radio(false)->click();
        // Clears the "5.50" set by the dialog, so that the keys start on an empty field: "1.5",
        // then backspace to "1.", then "75" gives "1.75".
        w.Field(false)->setText(QString());
        Press(w, u"1.5");
        Press(w, u"\b");
        Press(w, u"75");
        left = w.Field(false)->text().toStdU16String();
        w.Field(false)->setCursorPosition(1);
        Press(w, u"\b");
        return QDialog::Rejected;
    });
    EXPECT_TRUE(rightFirst);
    EXPECT_EQ(right, u"12.005");
    EXPECT_EQ(left, u"1.75");
    EXPECT_EQ(unit, u"ft");
}

// OK reads the left field first and stops at the first one that is not a number, with one beep. In
// the second row the left field holds a lone full stop, so the right keeps 9.0 although its "7"
// would read. In the third the left 4 is taken before the empty right field stops the reading. The
// dialog still closes with IDOK.
TEST(EdgeDistanceDialog, OkReadsTheFieldsBackAndKeepsWhatDoesNotRead) {
    struct Case {
        const char* name;
        const char16_t* left;
        const char16_t* right;
        uint32_t edge;
        float leftOut, rightOut;
        int beeps;
    };
    const Case cases[] = {
        {"two numbers", u"12.25", u"3", 1, 12.25f, 3.0f, 0},
        {"a lone full stop keeps the left and the right", u".", u"7", 0, 5.5f, 9.0f, 1},
        {"an empty right field keeps the right", u"4", u"", 0, 4.0f, 9.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEdgeDistanceDlg dialog(Resources());
        dialog.m_fLeftDistance = 5.5f;
        dialog.m_fRightDistance = 9.0f;
        int beeps = 0;
        // Counts the sounds played, standing for the beep that reports an unreadable field.
        ui::SetSoundObserver([&](const ui::Sound&) { ++beeps; });
        const int result = RunEdgeDialog(dialog, [&](CEdgeDistanceWnd& w) {
            w.Field(false)->setText(QString::fromStdU16String(c.left));
            w.Field(true)->setText(QString::fromStdU16String(c.right));
            w.Radio(c.edge == 1)->click();
            w.OnOK();
            return w.result();
        });
        // The observer refers to this pass's beeps, which ends with the loop body, so it is
        // removed before the next row.
        ui::SetSoundObserver(nullptr);
        EXPECT_EQ(result, ui::IDOK);
        EXPECT_EQ(dialog.m_nEdge, c.edge);
        EXPECT_FLOAT_EQ(dialog.m_fLeftDistance, c.leftOut);
        EXPECT_FLOAT_EQ(dialog.m_fRightDistance, c.rightOut);
        EXPECT_EQ(beeps, c.beeps);
    }
    // Leaving by Cancel reads nothing back: the typed 8 is dropped and the distance stays 2.0.
    CEdgeDistanceDlg cancelled(Resources());
    cancelled.m_fLeftDistance = 2.0f;
    EXPECT_EQ(RunEdgeDialog(cancelled, [](CEdgeDistanceWnd& w) {
                  w.Field(false)->setText(QStringLiteral("8"));
                  return QDialog::Rejected;
              }),
              ui::IDCANCEL);
    EXPECT_EQ(cancelled.m_fLeftDistance, 2.0f);
}

// --- The profile bar on an off-screen image -----------------------------------------------------

TEST(ProfileBar, CellsShowTheirColoursAndAnEnsembleWithoutCellsNone) {
    QWidget window;
    window.resize(40, 200);
    CGraphCtrl graph;
    graph.SubclassWindow(&window);
    graph.m_nKind = kGraphDefault;
    // The layout is worked out from the attached window's size and the graph's kind, so both are
    // set before this call.
    graph.RecalcLayout();
    const GraphRect plot = graph.Layout().plot;
    // More than 20 rows for ten cells leaves over two rows to a cell, enough for the middle row
    // sampled below to lie inside its own stripe.
    ASSERT_GT(plot.Height(), 20);

    std::vector<double> east(10, 0.4), north(10, -0.1);
    // Cell 2 gets a value that the bar shows in black instead of a speed colour.
    east[2] = -32.768;
    const auto draw = [&](std::span<const ProfileStripe> stripes) {
        QImage image(window.size(), QImage::Format_RGB32);
        // Magenta is none of the expected colours, so a spot the bar fails to paint cannot pass
        // for a cell.
        image.fill(Qt::magenta);
        QPainter dc(&image);
        DrawProfileBar(graph, dc, stripes);
        return image;
    };
    const auto stripes = ProfileBarStripes(plot.top, plot.bottom, 7, 5, east, north);
    const QImage bar = draw(stripes);
    SaveShot(bar, "profile_bar.png");
    const int x = (plot.left + plot.right) / 2;
    for (int cell = 0; cell < 10; ++cell) {
        const int y = (stripes[cell].top + stripes[cell].bottom) / 2;
        // The order of the choice matters: cells 8 and 9 lie beyond the 7 passed to
        // ProfileBarStripes and are grey, although their velocities match those of the green
        // cells. Cell 2 is black, the others up to 7 are green.
        const QColor expected = cell > 7 ? QColor(192, 192, 192) : cell == 2 ? QColor(0, 0, 0) : QColor(0, 255, 0);
        EXPECT_EQ(bar.pixelColor(x, y), expected) << "cell " << cell;
    }
    // No cells: the frame and its fill only, no colour of a cell anywhere in the plot.
    const QImage empty = draw(ProfileBarStripes(plot.top, plot.bottom, 7, 5, {}, {}));
    const QColor fill = empty.pixelColor(x, (plot.top + plot.bottom) / 2);
    // The scan leaves out the plot's outermost rows, where the frame may be, and compares every
    // third row with the fill taken from the middle.
    for (int y = plot.top + 1; y < plot.bottom - 1; y += 3) ASSERT_EQ(empty.pixelColor(x, y), fill) << y;
    EXPECT_NE(fill, QColor(0, 255, 0));
    EXPECT_NE(fill, QColor(192, 192, 192));
}

// --- The page -------------------------------------------------------------------------------------

class PageTest : public ::testing::Test {
protected:
    // Brings the page to the point where it can take results: owner attached before the window is
    // created, a fixed size of 480 by 640, then units and averaging sent by name. The closing
    // processEvents lets posted work finish before a test body starts.
    PageTest() : root_(false), page_(Resources()) {
        owner_.Load(Configuration());
        page_.m_pOwner = &owner_;
        page_.Create(nullptr);
        page_.resize(480, 640);
        page_.show();
        S_UNITS units{};
        InitDefaultUnits(&units);
        detail::PageCommandByName::Execute(page_, u"Change Units", sizeof units, PageData(&units), 0, 0, nullptr);
        detail::PageCommandByName::Execute(page_, u"SetAveraging", 0, 5, 0, 0, nullptr);
        QApplication::processEvents();
    }

    // The operator starts a transect: Transect Start, the edge dialog confirmed, the start's thread
    // through.
    void StartTransect() {
        std::filesystem::create_directories(root_.path() / "Data");
        const std::u16string folder = u"\\Data\\";
        // The size is in bytes and includes the terminating zero: the folder has 6 characters, so
        // (6 + 1) * 2 = 14.
        detail::PageCommandByName::Execute(page_, u"SetFolderPath", static_cast<uint32_t>((folder.size() + 1) * 2),
                                           PageData(folder.c_str()), 0, 0, nullptr);
        QApplication::processEvents();
        // The click opens the edge dialog at once, so the accepting responder has to be in place
        // before it.
        const ui::DialogResponder previous = ui::SetDialogResponder([](QDialog&) { return int{QDialog::Accepted}; });
        ui::FindControl<CIconButton>(&page_, static_cast<int>(kTransectButton))->click();
        ui::SetDialogResponder(previous);
        // Waits for the start's thread first and runs the event queue after it, so that whatever
        // the thread posted has reached the page when this returns.
        page_.JoinStart();
        QApplication::processEvents();
    }
    QString Line(uint32_t id) {
        return QString::fromStdU16String(ui::FindControl<CLabelCtrl>(&page_, static_cast<int>(id))->m_item.m_strText);
    }
    CIconButton* TransectButton() { return ui::FindControl<CIconButton>(&page_, static_cast<int>(kTransectButton)); }

    // Rebuilds the series from result 0 each time, so Publish(41) after Publish(40) extends the
    // run by one result. The count must be at least 1, since back() needs an element. The message
    // points into the results vector, which therefore has to live until the page has handled the
    // command.
    void Publish(int count) {
        std::vector<std::vector<uint8_t>> results;
        for (int i = 0; i < count; ++i) results.push_back(CrossingResult(i));
        owner_.SetMessages(0, results);
        ::CMessage message;
        message.m_pData = results.back().data();
        message.m_ulSize = static_cast<uint32_t>(results.back().size());
        detail::PageCommandByName::Execute(page_, u"UpdatePage", 0, PageData(&message), 0, 0, nullptr);
        QApplication::processEvents();
    }

    // Members are destroyed in reverse order, so the page goes first, while the owner it points to
    // still exists. Keep page_ last.
    velmora::test::TestRoot root_;
    FlowOwner owner_;
    CDataCollectionPage page_;
};

TEST_F(PageTest, ValuesAndStatusLinesAsTheOperatorSeesThem) {
    Publish(120);
    const QImage shot = page_.grab().toImage();
    SaveShot(shot, "datacollection_digits.png");
    const auto* discharge = ui::FindControl<CLabelCtrl>(&page_, static_cast<int>(kValueBoxes[1]));
    ASSERT_NE(discharge, nullptr);
    EXPECT_EQ(discharge->m_item.m_strText, u"107.1");
    // Status line 1 on the page's dark blue, with the idle text.
    const auto* line = ui::FindControl<CLabelCtrl>(&page_, static_cast<int>(kStatusLine1));
    EXPECT_EQ(line->m_item.m_strText, u"Tap 'Transect Start' to begin");
    // Three pixels in from the right edge and two down lies clear of the text, so the background
    // is sampled. The position is scaled because the grabbed image is in device pixels: at a ratio
    // of 2, point (100, 50) is found at (200, 100).
    const QPoint inside = line->geometry().topLeft() + QPoint(line->width() - 3, 2);
    EXPECT_EQ(shot.pixelColor(inside * shot.devicePixelRatio()), QColor(42, 42, 142));
}

// With every ensemble the page gets a result: the value boxes whose text changed are drawn again
// and the screen shows the new values; the labels that show what they showed before (the edges,
// the status lines) are not drawn again, and the screen still shows them whole.
TEST_F(PageTest, EachResultRedrawsTheValuesThatChangedAndNothingElse) {
    StartTransect();
    CLabelCtrl* edges[2] = {ui::FindControl<CLabelCtrl>(&page_, static_cast<int>(kLeftEdgeLabel)),
                            ui::FindControl<CLabelCtrl>(&page_, static_cast<int>(kRightEdgeLabel))};
    CLabelCtrl* lines[2] = {ui::FindControl<CLabelCtrl>(&page_, static_cast<int>(kStatusLine1)),
                            ui::FindControl<CLabelCtrl>(&page_, static_cast<int>(kStatusLine2))};
    CLabelCtrl* values[4];
    for (int i = 0; i < 4; ++i) values[i] = ui::FindControl<CLabelCtrl>(&page_, static_cast<int>(kValueBoxes[i]));
    // Brings the labels up to date before any counter exists, so this first drawing is not
    // counted.
    Publish(40);
    std::vector<std::unique_ptr<PaintCount>> still;
    for (CLabelCtrl* label : {edges[0], edges[1], lines[0], lines[1]})
        still.push_back(std::make_unique<PaintCount>(*label));
    PaintCount distance(*values[3]);
    for (int results = 41; results <= 44; ++results) {
        SCOPED_TRACE(results);
        const std::u16string before = values[3]->m_item.m_strText;
        // Read again in every pass, just before publishing, so drawings from earlier passes cannot
        // satisfy the check below.
        const int drawn = distance.count;
        Publish(results);
        EXPECT_NE(values[3]->m_item.m_strText, before);  // the distance grows with every result
        EXPECT_GT(distance.count, drawn);
        for (CLabelCtrl* label : values) EXPECT_EQ(OnScreen(*label), Shot(*label));
    }
    // The counts are compared before the pictures are taken, so that taking them cannot add to the
    // counts.
    for (const auto& count : still) EXPECT_EQ(count->count, 0);
    for (CLabelCtrl* label : {edges[0], edges[1], lines[0], lines[1]}) EXPECT_EQ(OnScreen(*label), Shot(*label));
}

TEST_F(PageTest, GraphsFillTheirWindowAndFullScreenTheWholePage) {
    Publish(400);
    page_.OnMenuCommand(kCmdVelMagnitude);
    QApplication::processEvents();
    const QRect graph = page_.GraphWindow()->geometry();
    EXPECT_GT(graph.width(), page_.width() * 8 / 10);
    // Takes the graph's stored image rather than a grab of the page, so the pixels counted below
    // belong to the graph alone.
    const QImage plot = page_.GraphWindow()->Store()->Snapshot();
    SaveShot(page_.grab().toImage(), "datacollection_velocity.png");
    // Green, yellow and red points: the velocity line is coloured by its good bins.
    int coloured = 0;
    for (int y = 0; y < plot.height(); ++y)
        for (int x = 0; x < plot.width(); ++x) {
            const QColor c = plot.pixelColor(x, y);
            // Exact matches only: a blended pixel at the edge of a point does not count.
            if (c == QColor(0, 255, 0) || c == QColor(255, 0, 0) || c == QColor(255, 255, 0)) ++coloured;
        }
    EXPECT_GT(coloured, 50);

    page_.OnMenuCommand(kCmdFullScreen);
    QApplication::processEvents();
    EXPECT_EQ(page_.GraphWindow()->geometry().width(), page_.width());
    EXPECT_GT(page_.GraphWindow()->geometry().height(), page_.height() * 8 / 10);
    SaveShot(page_.grab().toImage(), "datacollection_full_screen.png");
    auto menu = page_.BuildGraphMenu();
    ASSERT_NE(menu, nullptr);
    // The second entry names the state the command leads to, so it reads "Small Screen" while the
    // graph fills the page and "Full Screen" after the same command has switched back.
    ASSERT_EQ(menu->actions().size(), 2);
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("Small Screen"));
    page_.OnMenuCommand(kCmdFullScreen);
    EXPECT_EQ(page_.BuildGraphMenu()->actions()[1]->text(), QStringLiteral("Full Screen"));

    page_.OnMenuCommand(kCmdShipTrack);
    SaveShot(page_.grab().toImage(), "datacollection_ship_track.png");
    // The 400 results run from 0 to 399, and 399 * 0.4 = 159.6, so the east axis has to reach
    // beyond that. Nothing is published after the switch to the ship track, so the range must come
    // from results the page already holds.
    EXPECT_GT(page_.Values().Axes(kShipTrackGraph).m_dMax[eAXIS_X], 399 * 0.4);

    // The popup menu opens on the graph window only, and never in Digits mode.
    const QPoint onGraph = page_.GraphWindow()->geometry().center();
    EXPECT_TRUE(page_.OnContextMenu(onGraph, false));
    // The point (2, 2) is outside the graph because full screen was switched off above; over the
    // whole page it would lie on it.
    EXPECT_FALSE(page_.OnContextMenu(QPoint(2, 2), false));
    page_.OnMenuCommand(kCmdDigits);
    EXPECT_FALSE(page_.OnContextMenu(page_.GraphWindow()->geometry().center(), false));
}

// The watchdog's codes arrive on its thread; the page shows them on the GUI thread.
TEST_F(PageTest, StatusFromTheWatchdogsThreadIsShownOnTheGuiThread) {
    StartTransect();
    std::thread watchdog([this] {
        for (uint32_t code : {1u, 14u, 22u, 22u, 17u})
            detail::PageCommandByName::Execute(page_, u"SetStatus", code, 0, 0, 0, nullptr);
    });
    // The codes must all have been sent before the queue is emptied below, otherwise the state
    // could be read halfway through.
    ASSERT_TRUE(ui::test::JoinPumping(watchdog));
    QApplication::processEvents();
    EXPECT_EQ(page_.Flow().State(), kStartEdge);
    const auto* line2 = ui::FindControl<CLabelCtrl>(&page_, static_cast<int>(kStatusLine2));
    EXPECT_EQ(line2->m_item.m_strText, u"Nmb. Bad Data Received: 1");
    // A transect that is still at its start edge can be aborted.
    EXPECT_TRUE(ui::FindControl<CIconButton>(&page_, static_cast<int>(kAbortButton))->isEnabled());
}

// The watchdog's codes reach the page from its thread, posted, and some are still on their way when
// the operator's reconnect ends the transect on the GUI thread: those change nothing, and the page
// shows the ended transect, "Transect Start" ready for the next.
TEST_F(PageTest, CodesStillOnTheirWayAfterAReconnectLeaveTheIdlePage) {
    StartTransect();
    EXPECT_EQ(TransectButton()->text(), QStringLiteral("Transect Stop"));
    std::thread watchdog([this] {
        for (uint32_t code : {1u, 14u, 15u, 13u, 13u})
            detail::PageCommandByName::Execute(page_, u"SetStatus", code, 0, 0, 0, nullptr);
    });
    ASSERT_TRUE(ui::test::JoinPumping(watchdog));
    QApplication::processEvents();
    // The rest of the test means something only from a running transect, so it stops here if the
    // codes did not lead there.
    ASSERT_EQ(page_.Flow().State(), kInTransect);
    EXPECT_EQ(Line(kStatusLine1), QStringLiteral("Transect In Progress"));
    // Posted, not yet shown: the GUI thread is about to take the reconnect.
    std::thread late([this] {
        for (uint32_t code : {13u, 15u, 13u, 16u, 13u})
            detail::PageCommandByName::Execute(page_, u"SetStatus", code, 0, 0, 0, nullptr);
    });
    // A plain join runs no events on this thread, so the five codes stay queued for the moment of
    // the reconnect. It also relies on SetStatus returning without waiting for the GUI thread; a
    // command that waited would block here for good.
    late.join();
    // The reconnect shows a message box. Its answer has to be scripted beforehand, or the test
    // would wait for an operator.
    ui::ScriptedMessageBoxes boxes{ui::IDOK};
    detail::PageCommandByName::Execute(page_, u"PortReconnected", 0, 0, 0, 0, nullptr);
    // Delivers the late codes along with anything the reconnect posted, so the checks below see
    // the page after both.
    QApplication::processEvents();
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(page_.Flow().State(), kIdle);
    EXPECT_EQ(Line(kStatusLine1), QStringLiteral("Tap 'Transect Start' to begin"));
    EXPECT_EQ(Line(kStatusLine2), QString());
    EXPECT_EQ(TransectButton()->text(), QStringLiteral("Transect Start"));
    EXPECT_TRUE(TransectButton()->isEnabled());
}

}  // namespace
}  // namespace velmora::pages::test
