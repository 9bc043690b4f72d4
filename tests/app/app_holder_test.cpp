// The main window over a stand-in framework: start-up order and broadcasts, the application
// choice, forwarded merged commands, Abort Measurement, the About box and saving once on exit.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QScreen>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolBar>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "app/dialogs.h"
#include "app/main_window.h"
#include "app/strings.h"
#include "app/version.h"
#include "platform/ui/application.h"
#include "platform/ui/commands.h"
#include "platform/ui/message_box.h"
#include "platform/ui/screen_windows.h"
#include "platform/ui/windows.h"
#include "tests/app/fakes.h"
#include "tests/support/test_support.h"

namespace velmora::app {
namespace {

struct Program : ::testing::Test {
    std::shared_ptr<test::CallLog> log = std::make_shared<test::CallLog>();
    com::ComPtr<test::FakeAppManager> appManager = com::MakeObject<test::FakeAppManager>(log);
    CAppHolder holder;
    std::unique_ptr<MainWindow> window;

    Program() {
        appManager->ui = com::MakeObject<test::FakeUIManager>(log);
        holder.SetAppManagerFactory([this] { return com::ComPtr<IAppManager>(appManager.Get()); });
        window = std::make_unique<MainWindow>(holder);
    }
    // An exit ends the program's boxes for good; the next test's program shows them again.
    ~Program() override { ui::SetProgramEnding(false); }
    test::FakeUIManager& Ui() { return *appManager->ui.Get(); }
    std::vector<uint32_t> BroadcastIds() {
        std::vector<uint32_t> ids;
        for (const auto& b : Ui().broadcasts) ids.push_back(b.id);
        return ids;
    }
    std::vector<QString> ToolsMenu() {
        std::vector<QString> texts;
        for (QAction* a : ui::SubMenuAt(window->menuBar(), 1)->actions()) texts.push_back(a->text());
        return texts;
    }
};

TEST(VersionText, ThirdPartShownOnlyWhenNotZeroAndTheFourthNever) {
    EXPECT_EQ(FormatVersionText(2, 5, 3, 0), u"2.05.03");
    EXPECT_EQ(FormatVersionText(2, 5, 0, 9), u"2.05");
    EXPECT_EQ(FormatVersionText(3, 34, 0, 0), u"3.34");
}

TEST_F(Program, MovingBoatStartsTheFrameworkInOrderThenSendsVersionAndStartUp) {
    EXPECT_EQ(window->StartApplication(kChooseMovingBoat), S_OK);
    EXPECT_EQ(log->calls, (std::vector<std::string>{"Create", "InitManagers", "Setup", "LoadProject Velmora",
                                                     "Broadcast 5004", "Broadcast 5001"}));
    ASSERT_EQ(Ui().broadcasts.size(), 2u);
    EXPECT_EQ(Ui().broadcasts[0].payload, ProgramVersionText() + u'\0');
    EXPECT_TRUE(Ui().broadcasts[1].payload.empty());
    EXPECT_EQ(window->windowTitle(), "Velmora");
    EXPECT_EQ(ToolsMenu(), std::vector<QString>{"Re-Connect!"});
    // The toolbar record the manager works with.
    ASSERT_EQ(Ui().toolbar, &window->ToolbarInfo());
    EXPECT_EQ(Ui().toolbar->m_hwndToolbar, ui::WindowHandle(window->ToolBar()));
    EXPECT_EQ(Ui().toolbar->m_dwNextCommandId, 43000u);
}

TEST_F(Program, SectionBySectionLoadsItsProjectAndPutsAbortMeasurementAboveReConnect) {
    EXPECT_EQ(window->StartApplication(kChooseSection), S_OK);
    EXPECT_EQ(log->Count("LoadProject SectionbySection"), 1u);
    EXPECT_EQ(window->windowTitle(), "Velmora Vrt");
    EXPECT_EQ(ToolsMenu(), (std::vector<QString>{"Abort Measurement", "Re-Connect!"}));
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{5004, 5001}));
}

TEST_F(Program, WithoutAUserInterfaceManagerStartUpFailsAndNothingIsSentOrLoaded) {
    appManager->ui.Reset();
    EXPECT_EQ(window->StartApplication(kChooseSection), E_FAIL);
    EXPECT_EQ(log->Count("LoadProject SectionbySection"), 0u);
    window->OnCommand(33000);
    ui::ScriptedMessageBoxes boxes{ui::IDYES};
    window->OnCommand(kCmdAbortMeasurement);
    EXPECT_TRUE(boxes.Seen().empty());

    CAppHolder none;
    none.SetAppManagerFactory([] { return com::ComPtr<IAppManager>(); });
    MainWindow other(none);
    EXPECT_EQ(other.StartApplication(kChooseMovingBoat), E_FAIL);
}

// A project whose control could not be created leaves the user-interface manager without a
// behaviour: start-up runs to its end (broadcasts included) and then says it failed.
TEST_F(Program, AStartWithoutAControlRunsToItsEndAndFails) {
    Ui().behaviors = 0;
    EXPECT_EQ(window->StartApplication(kChooseMovingBoat), E_FAIL);
    EXPECT_EQ(log->Count("LoadProject Velmora"), 1u);
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{5004, 5001}));
}

TEST_F(Program, MergedMenuIdsGoAsCode16AndMergedToolbarIdsAsCode17) {
    window->StartApplication(kChooseMovingBoat);
    for (uint32_t id : {33000u, 33001u, 42999u, 43000u, 43017u, 4301u, 4330u, 4350u, 32999u}) window->OnCommand(id);
    std::vector<std::pair<uint32_t, uint32_t>> sent;
    for (const auto& [code, block] : Ui().commands) {
        sent.emplace_back(code, block.m_dwCommandId);
        EXPECT_EQ(block.m_dwParam1, 0u);
        EXPECT_EQ(block.m_dwParam2, 0u);
    }
    EXPECT_EQ(sent, (std::vector<std::pair<uint32_t, uint32_t>>{{16, 33000}, {16, 33001}, {16, 42999}, {17, 43000},
                                                               {17, 43017}}));
}

TEST_F(Program, MergedActionsInTheMenuBarAndToolbarReachTheManager) {
    window->StartApplication(kChooseMovingBoat);
    // What the user-interface manager does when it merges a control's items.
    QMenu* file = ui::SubMenuAt(window->menuBar(), 0);
    QAction* merged = ui::MakeCommandAction(u"Load Config", 33004, file);
    file->insertAction(file->actions().first(), merged);
    QAction* button = ui::MakeCommandAction(u"Ping", 43002, window->ToolBar());
    window->ToolBar()->addAction(button);
    merged->trigger();
    button->trigger();
    ASSERT_EQ(Ui().commands.size(), 2u);
    EXPECT_EQ(Ui().commands[0].first, 16u);
    EXPECT_EQ(Ui().commands[0].second.m_dwCommandId, 33004u);
    EXPECT_EQ(Ui().commands[1].first, 17u);
    EXPECT_EQ(Ui().commands[1].second.m_dwCommandId, 43002u);
}

// Abort Measurement asks only in the section-by-section application, and there only while a
// measurement is under way.
TEST_F(Program, AbortMeasurementAsksOnlyInTheSectionBySectionApplication) {
    window->StartApplication(kChooseSection);
    {
        ui::ScriptedMessageBoxes boxes{ui::IDNO, ui::IDYES};
        window->OnCommand(kCmdAbortMeasurement);
        window->OnCommand(kCmdAbortMeasurement);
        ASSERT_EQ(boxes.Seen().size(), 2u);
        EXPECT_EQ(boxes.Seen()[0].text, u"Do you really want to abort this Measurement?");
        EXPECT_EQ(boxes.Seen()[0].caption, u"Abort Measurement");
        EXPECT_EQ(boxes.Seen()[0].buttons, (std::vector<int>{ui::IDYES, ui::IDNO}));
    }
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{5004, 5001, 5006}));

    // A control that keeps its measurements: with none under way nothing is asked nor broadcast.
    Ui().keeper = com::MakeObject<test::FakeMeasurementKeeper>();
    {
        ui::ScriptedMessageBoxes boxes{ui::IDYES};
        window->OnCommand(kCmdAbortMeasurement);
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].text, u"There is no measurement under way to abort.");
        EXPECT_EQ(boxes.Seen()[0].buttons, std::vector<int>{ui::IDOK});
    }
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{5004, 5001, 5006}));
    // Under way: the keeper knows while the question is open, until the abort's broadcast after Yes
    // has returned (its vertical opens nothing of its own meanwhile).
    Ui().keeper->underWay = true;
    std::vector<std::string> asking;
    Ui().keeper->onAsking = [&](bool open) {
        asking.push_back((open ? "open, " : "closed, ") + std::to_string(BroadcastIds().size()) + " broadcasts");
    };
    {
        ui::ScriptedMessageBoxes boxes{ui::IDYES, ui::IDNO};
        window->OnCommand(kCmdAbortMeasurement);
        window->OnCommand(kCmdAbortMeasurement);
        ASSERT_EQ(boxes.Seen().size(), 2u);
        EXPECT_EQ(boxes.Seen()[0].text, u"Do you really want to abort this Measurement?");
    }
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{5004, 5001, 5006, 5006}));
    EXPECT_EQ(asking, (std::vector<std::string>{"open, 3 broadcasts", "closed, 4 broadcasts", "open, 4 broadcasts",
                                                "closed, 4 broadcasts"}));

    CAppHolder movingBoat;
    auto otherLog = std::make_shared<test::CallLog>();
    auto other = com::MakeObject<test::FakeAppManager>(otherLog);
    other->ui = com::MakeObject<test::FakeUIManager>(otherLog);
    movingBoat.SetAppManagerFactory([&] { return com::ComPtr<IAppManager>(other.Get()); });
    MainWindow boatWindow(movingBoat);
    boatWindow.StartApplication(kChooseMovingBoat);
    ui::ScriptedMessageBoxes boxes{ui::IDYES};
    boatWindow.OnCommand(kCmdAbortMeasurement);
    EXPECT_TRUE(boxes.Seen().empty());
    EXPECT_EQ(other->ui->broadcasts.size(), 2u);
}

TEST_F(Program, ExitSavesTheProjectOnceUnderTheApplicationsName) {
    window->StartApplication(kChooseSection);
    window->OnCommand(kCmdExit);
    window->close();
    holder.SaveAndClose();
    EXPECT_EQ(log->Count("SaveProject SectionbySection 1"), 1u);
    EXPECT_EQ(log->Count("SaveProject Velmora 1"), 0u);
}

TEST_F(Program, CtrlQClosesTheWindowAndSavesOnce) {
    window->StartApplication(kChooseMovingBoat);
    window->OnCommand(kCmdOk);
    window->OnCommand(kCmdExit);
    EXPECT_EQ(log->Count("SaveProject Velmora 1"), 1u);
}

// Ctrl+Q while a page waits for a worker (a break sent to the instrument after loading a
// configuration): the GUI thread serves events during that wait, so the close comes in in the
// middle of the page's work. The pages must outlive that work: the close is held and runs after.
TEST_F(Program, AClosingThatComesWhileAPageWaitsForAWorkerRunsOnlyAfterTheWait) {
    window->StartApplication(kChooseMovingBoat);
    std::atomic<bool> closeTried{false};
    size_t savedDuringTheWait = 99;
    ASSERT_TRUE(ui::Post([&] {
        window->close();
        savedDuringTheWait = log->Count("SaveProject Velmora 1");
        closeTried = true;
    }));
    ui::RunBlockingWork([&] {
        while (!closeTried) std::this_thread::yield();
    });
    EXPECT_EQ(savedDuringTheWait, 0u);
    EXPECT_EQ(log->Count("SaveProject Velmora 1"), 0u);
    // The held close is posted for the program's own event loop (a wait that serves events would
    // hold it again).
    EXPECT_FALSE(ui::WaitingWithEvents());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (log->Count("SaveProject Velmora 1") == 0 && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    EXPECT_EQ(log->Count("SaveProject Velmora 1"), 1u);
}

TEST_F(Program, TheAboutBoxShowsTheVersionAndItsButtonBroadcastsThePs0Capture) {
    window->StartApplication(kChooseSection);
    QString product, version;
    auto previous = ui::SetDialogResponder([&](QDialog& dialog) {
        product = ui::FindControl<QLabel>(&dialog, kIdcAboutProduct)->text();
        version = ui::FindControl<QLabel>(&dialog, kIdcAboutVersion)->text();
        ui::FindControl<QPushButton>(&dialog, kIdcCapturePs0)->click();
        return 1;
    });
    window->OnCommand(kCmdAbout);
    ui::SetDialogResponder(previous);
    EXPECT_EQ(product, "Velmora Vrt");
    EXPECT_EQ(version, QString::fromStdU16String(ProgramVersionText()));
    EXPECT_EQ(BroadcastIds(), (std::vector<uint32_t>{5004, 5001, 5010}));
    EXPECT_TRUE(Ui().commands.empty());
}

// The choice ends with the button's id; leaving it (Escape, closing it) ends it with 0, which ends
// the program before anything is started.
TEST_F(Program, TheChoiceDialogEndsWithOneOfItsButtonsOrWithNothingWhenLeft) {
    const std::function<void(ChoiceDialog&)> leave[] = {
        [](ChoiceDialog& dialog) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QCoreApplication::sendEvent(&dialog, &escape);
        },
        [](ChoiceDialog& dialog) { dialog.close(); },
    };
    for (const auto& how : leave) {
        ChoiceDialog dialog;
        QTimer::singleShot(0, &dialog, [&] { how(dialog); });
        // A dialog that cannot be left would wait here: a choice ends it instead, and the test fails.
        QTimer::singleShot(5000, &dialog, [&] { ui::FindControl<QPushButton>(&dialog, kChooseMovingBoat)->click(); });
        EXPECT_EQ(ui::ExecDialog(dialog), 0);
    }
    ChoiceDialog dialog;
    ui::FindControl<QPushButton>(&dialog, kChooseSection)->click();
    EXPECT_EQ(dialog.result(), kChooseSection);
    EXPECT_FALSE(ui::FindControl<QWidget>(&dialog, kIdcChoiceShortFrame)->isVisibleTo(&dialog));
}

TEST_F(Program, ScreenshotOfTheMainWindowAfterStartUp) {
    window->StartApplication(kChooseSection);
    window->show();
    const QImage image = window->grab().toImage();
    EXPECT_FALSE(image.isNull());
    EXPECT_NE(window->menuBar()->actions().size(), 0);
    if (const char* path = std::getenv("VELMORA_SCREENSHOT"); path && *path) image.save(path);
}

// The client area says why nothing came up once start-up has failed, and only then: not while the
// operator chooses the application, nor after a start that worked.
TEST_F(Program, TheFailureTextShowsOnlyAfterAStartThatFailed) {
    const auto textShows = [](MainWindow& w) {
        const QImage image = w.ClientArea()->grab().toImage();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) return true;
        return false;
    };
    window->show();
    EXPECT_FALSE(textShows(*window));
    EXPECT_EQ(window->StartApplication(kChooseMovingBoat), S_OK);
    EXPECT_FALSE(textShows(*window));

    CAppHolder none;
    none.SetAppManagerFactory([] { return com::ComPtr<IAppManager>(); });
    MainWindow failed(none);
    failed.show();
    EXPECT_FALSE(textShows(failed));
    EXPECT_EQ(failed.StartApplication(kChooseMovingBoat), E_FAIL);
    EXPECT_TRUE(textShows(failed));
}

// Where no window manager runs nobody sizes the window: it takes the whole screen itself, and F11
// brings it to its usual size and back to the screen.
TEST_F(Program, WithoutAWindowManagerTheWindowTakesTheScreenAndF11Works) {
    ui::SetWindowManagerForTest(false);
    struct Restore {
        ~Restore() { ui::SetWindowManagerForTest(std::nullopt); }
    } restore;
    const QSize usual = window->size();
    window->ShowForScreen();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_EQ(window->geometry(), window->screen()->geometry());
    window->ToggleFullScreen();
    QCoreApplication::processEvents();
    EXPECT_FALSE(window->isFullScreen());
    EXPECT_EQ(window->size(), usual);
    window->ToggleFullScreen();
    QCoreApplication::processEvents();
    EXPECT_EQ(window->geometry(), window->screen()->geometry());
}

// The client area, where the controls are hosted, follows the window in every shape it takes.
TEST_F(Program, TheWindowTakesAnySizeEitherOrientationMaximisedOrFullScreen) {
    window->show();
    QWidget* client = window->ClientArea();
    const auto clientFollows = [&] {
        QCoreApplication::processEvents();
        return client->width() == window->width() &&
               client->height() == window->height() - window->menuBar()->height();
    };
    for (const QSize size : {QSize(480, 640), QSize(640, 480), QSize(300, 700), QSize(1280, 800)}) {
        window->resize(size);
        EXPECT_EQ(window->size(), size);
        EXPECT_TRUE(clientFollows()) << size.width() << "x" << size.height();
    }
    window->ToggleFullScreen();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isFullScreen());
    EXPECT_EQ(window->geometry(), window->screen()->geometry());
    EXPECT_TRUE(clientFollows());
    window->BringToFront();  // a second start keeps the window as it is
    EXPECT_TRUE(window->isFullScreen());
    window->ToggleFullScreen();
    EXPECT_FALSE(window->isFullScreen());

    window->showMaximized();
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isMaximized());
    EXPECT_TRUE(clientFollows());
    window->showMinimized();
    window->BringToFront();
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isMaximized());
}

}  // namespace
}  // namespace velmora::app
