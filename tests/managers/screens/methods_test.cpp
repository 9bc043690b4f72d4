// The manager's methods by name: each name reaches its own handler (shown by what that handler
// alone does), every one answers S_OK, and a name the manager does not know does nothing at all,
// is reported once and fails.
#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>

#include <functional>
#include <string>
#include <vector>

#include "framework/include/event_codes.h"
#include "platform/ui/commands.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "platform/ui/windows.h"
#include "tests/managers/core/eventually.h"
#include "tests/managers/core/task_records.h"
#include "tests/managers/screens/ui_manager_fixture.h"

namespace velmora::test {
namespace {

std::string U8(const std::u16string& text) { return text::ToUtf8(text); }

QWidget* WidgetOf(IFakeControlProbe* probe) {
    QWidget* widget = nullptr;
    if (probe) probe->GetWidget(&widget);
    return widget;
}

// A merged item of the manager's base menu (a menu of no window's), or null.
QAction* MergedMenuItem(uint32_t id) {
    // A menu without a parent is a top-level widget, so it can be reached through the
    // application's list without asking the manager for it.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* menu = qobject_cast<QMenu*>(widget))
            if (QAction* action = ui::FindCommand(menu, id)) return action;
    }
    return nullptr;
}

// Counts the repaints asked of the windows it watches (on a display with or without a screen).
struct RepaintCounter : QObject {
    int repaints = 0;
    // Either event type counts, so the total tells whether a repaint was asked for, not how many
    // times. Returning false lets the event go on to the watched window.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint || event->type() == QEvent::UpdateRequest) ++repaints;
        return false;
    }
};

// Loads two controls and keeps the host window of each, which is the parent of the control's own
// widget. The hosts are held in QPointers, which turn null when the window is deleted, so a test
// can check for destruction without touching a dead pointer.
class ScreensMethodsTest : public ScreensTest {
protected:
    void SetUp() override {
        ScreensTest::SetUp();
        ASSERT_EQ(LoadTwoControls(), S_OK);
        transectHost_ = WidgetOf(Probe(u"Velmora").Get())->parentWidget();
        stationHost_ = WidgetOf(Probe(u"Velmora_1").Get())->parentWidget();
        ASSERT_TRUE(transectHost_ && stationHost_);
        Pump();
    }

    // Execute takes windows in its untyped pointer arguments, so the handle is passed in pointer
    // form.
    static void* HandleOf(QWidget* window) { return ui::HandleAsPointer(ui::WindowHandle(window)); }
    // Looks for a piece of the control's log. Callers that end the text with a line break match a
    // number whole: "Broadcast 5004\n" would not be found in a line for 50041.
    bool Ran(std::u16string_view control, const char* line) { return U8(Log(control)).find(line) != std::string::npos; }

    QPointer<QWidget> transectHost_;
    QPointer<QWidget> stationHost_;
};

// Each row pairs a call with a check of its effect, and the loop at the end runs them in order.
// The lambdas capture by reference, so the locals above the table must outlive it, and the host
// windows are read when a row runs, not when the table is built.
TEST_F(ScreensMethodsTest, EveryMethodNameReachesItsHandler) {
    struct Row {
        const char16_t* method;
        std::function<HRESULT()> call;
        std::function<void()> shows;  // what only this method's handler does
    };
    RepaintCounter painted;
    S_TOOLTIPTEXT tip{};
    // The tooltip handler gets the address of this pointer and fills in the text through it, so
    // the row can read the answer from tip.
    S_TOOLTIPTEXT* tipPointer = &tip;
    S_MENUCOMMAND tooltipRequest{};
    tooltipRequest.m_dwCommandId = 43000;  // the transect's button 100
    S_MENUCOMMAND statusRequest{};
    statusRequest.m_dwWindow = ui::WindowHandle(status_);
    statusRequest.m_dwCommandId = 33001;  // the transect's item 101
    std::u16string task = u"UpdateDisplay";
    // Counts characters without a terminator, 13 for "UpdateDisplay", whereas versionSize below
    // counts bytes with it: five characters of two bytes, so 10.
    LONG taskSize = static_cast<LONG>(task.size());
    char16_t title[] = u"Velmora - Gauge 4";
    char16_t rename[] = u"Open the log";
    char16_t version[] = u"3.34";
    LONG versionSize = sizeof(version);
    // The 4 expected in the "Change Units" log line matches this size, not the value, which is 1.
    LONG unitsSize = 4;
    uint32_t units = 1;
    // Carries a control's own command id, a plain number, in an argument typed as a pointer; it
    // must not be dereferenced.
    auto ownId = [](uintptr_t id) { return reinterpret_cast<void*>(id); };

    const Row rows[] = {
        // First: the task thread has never run yet.
        {u"Start",
         [&] {
             tasks_->SetTask(task.data());
             EXPECT_FALSE(Ran(u"Velmora", "ProcessEnsemble"));  // held until the start
             return Execute(u"Start");
         },
         [&] { EXPECT_TRUE(Eventually([&] { return Ran(u"Velmora", "ProcessEnsemble"); })); }},
        {u"Invalidate",
         [&] {
             for (QObject* window : {static_cast<QObject*>(frame_.get()), static_cast<QObject*>(transectHost_.data())})
                 window->installEventFilter(&painted);
             // Zeroed just before the call, so that paints counted while the filters were being
             // installed do not make the row pass.
             painted.repaints = 0;
             return Execute(u"Invalidate", nullptr, nullptr, HandleOf(transectHost_));
         },
         [&] {
             Pump();
             EXPECT_GT(painted.repaints, 0);
         }},
        {u"SetTask",
         [&] {
             // The first row shows that a task is held until the start, so this row starts before
             // it sets its task.
             Execute(u"Start");
             return Execute(u"SetTask", nullptr, &taskSize, task.data());
         },
         [&] { EXPECT_TRUE(Eventually([&] { return Ran(u"Velmora_1", "ProcessEnsemble"); })); }},
        {u"Initialize Controls", [&] { return Execute(u"Initialize Controls"); },
         [&] {
             EXPECT_TRUE(Ran(u"Velmora", "Initialize Control document\n"));
             EXPECT_TRUE(Ran(u"Velmora_1", "Initialize Control document\n"));
         }},
        {u"Change Units", [&] { return Execute(u"Change Units", Find(u"Velmora_1"), &unitsSize, &units); },
         [&] {
             // The call names Velmora_1 as its source, so the change reaches the other control and
             // is not sent back. The broadcast row names no source, and there both controls hear
             // it.
             EXPECT_TRUE(Ran(u"Velmora", "Change Units 4\n"));
             EXPECT_FALSE(Ran(u"Velmora_1", "Change Units"));
         }},
        {u"Broadcast", [&] { return Execute(u"Broadcast", nullptr, &versionSize, version, nullptr, nullptr, 5004); },
         [&] {
             EXPECT_TRUE(Ran(u"Velmora", "Broadcast 5004\n"));
             EXPECT_TRUE(Ran(u"Velmora_1", "Broadcast 5004\n"));
         }},
        {u"Display Tooltips",
         [&] { return Execute(u"Display Tooltips", nullptr, nullptr, &tooltipRequest, nullptr, &tipPointer); },
         [&] { EXPECT_EQ(U8(std::u16string(text::View(tip.m_szText))), "Open A"); }},
        {u"Display Statusbar Message",
         [&] { return Execute(u"Display Statusbar Message", nullptr, nullptr, &statusRequest); },
         [&] {
             Pump();
             EXPECT_EQ(status_->currentMessage(), "Open the second file");
         }},
        {u"SetButtonState",
         [&] { return Execute(u"SetButtonState", nullptr, nullptr, ownId(100), nullptr, HandleOf(stationHost_), 0); },
         [&] {
             // The host window decides whose button 100 is meant. The first control's two buttons
             // hold 43000 and 43001, so the second control's 100 is 43002, and the first control's
             // 100 must stay enabled.
             Pump();
             EXPECT_FALSE(ui::FindCommand(toolbar_, 43002)->isEnabled());
             EXPECT_TRUE(ui::FindCommand(toolbar_, 43000)->isEnabled());
         }},
        {u"SetMenuState",
         [&] {
             return Execute(u"SetMenuState", nullptr, nullptr, ownId(101), nullptr, HandleOf(transectHost_),
                            ui::MFS_GRAYED);
         },
         [&] {
             Pump();
             ASSERT_NE(MergedMenuItem(33001), nullptr);
             EXPECT_FALSE(MergedMenuItem(33001)->isEnabled());
             EXPECT_TRUE(MergedMenuItem(33000)->isEnabled());
         }},
        {u"ChangeMenuName",
         [&] {
             // The new text takes the pointer argument that holds the host window in the two rows
             // above, so here the window goes in the number after it.
             return Execute(u"ChangeMenuName", nullptr, nullptr, ownId(100), nullptr, rename,
                            ui::WindowHandle(transectHost_));
         },
         [&] {
             Pump();
             ASSERT_NE(MergedMenuItem(33000), nullptr);
             EXPECT_EQ(MergedMenuItem(33000)->text(), "Open the log");
         }},
        {u"DestroyWindow", [&] { return Execute(u"DestroyWindow", nullptr, nullptr, HandleOf(stationHost_)); },
         [&] {
             Pump();
             // The QPointer has turned null because the widget is gone, while the other control's
             // host is untouched.
             EXPECT_FALSE(stationHost_);
             EXPECT_TRUE(transectHost_);
         }},
        {u"SetApplicationTitleBar", [&] { return Execute(u"SetApplicationTitleBar", nullptr, nullptr, title); },
         [&] {
             Pump();
             EXPECT_EQ(frame_->windowTitle(), "Velmora - Gauge 4");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(U8(row.method));
        // Rows leave lasting changes, such as a disabled button, a renamed item or a destroyed
        // host. The controls are therefore loaded again for each row and the host pointers looked
        // up anew, or a later row would work on a window that no longer exists.
        ASSERT_EQ(LoadTwoControls(), S_OK);
        transectHost_ = WidgetOf(Probe(u"Velmora").Get())->parentWidget();
        stationHost_ = WidgetOf(Probe(u"Velmora_1").Get())->parentWidget();
        Pump();
        EXPECT_EQ(row.call(), S_OK);
        row.shows();
        // Qt ignores the removal of a filter that was not installed, so this can run after every
        // row and not just after "Invalidate".
        frame_->removeEventFilter(&painted);
    }
}

// "PauseTask" waits for the running chain to end, serving the GUI thread meanwhile: a step that
// sits in a message box has had its answer when the call returns.
TEST_F(ScreensMethodsTest, PauseTaskReturnsOnceTheRunningChainHasEnded) {
    // IDNO is 7, which is the number the step's log must show at the end.
    ui::ScriptedMessageBoxes boxes{ui::IDNO};
    StepSpec ask = HostedStep(u"Transect", u"Asker", {u"0", u"0", u"100", u"50", u"268435456"});
    ask.execute = u"AskOperator";
    ASSERT_EQ(Load({TaskSpec{u"Ask", u"UIManager", std::nullopt, {ask}}}), S_OK);
    Execute(u"Start");
    std::u16string task = u"Ask";
    ASSERT_EQ(tasks_->SetTask(task.data()), S_OK);
    // The step is in its box; the GUI thread is not served until the pause.
    ASSERT_TRUE(Eventually([&] { return Log(u"Asker").find(u"Asking") != std::u16string::npos; }));
    // The step waits for an answer that needs the GUI thread, and this call waits for the step. If
    // it blocked without serving that thread, neither would finish.
    EXPECT_EQ(Execute(u"PauseTask"), S_OK);
    // Checked at once instead of through Eventually, because the answer must already be logged
    // when the pause returns.
    EXPECT_NE(U8(Log(u"Asker")).find("Answer 7\n"), std::string::npos);
}

// A name the manager does not hold (its case and spaces count; the controls' own methods are not
// its) fails, tells no control anything and changes no window; the error log hears of each such
// name once.
TEST_F(ScreensMethodsTest, AnUnknownMethodIsReportedOnceFailsAndDoesNothing) {
    // Reports made while the controls were loading must not count, since the number of reports is
    // compared exactly below.
    errors_.Clear();
    const std::u16string before[] = {Log(u"Velmora"), Log(u"Velmora_1")};
    const QString title = frame_->windowTitle();
    char16_t text[] = u"Velmora - Gauge 4";
    LONG size = sizeof(text);
    // Filled with a real window and a merged id, so a name that wrongly reached a handler would
    // have something to act on and its effect would show.
    S_MENUCOMMAND request{};
    request.m_dwWindow = ui::WindowHandle(status_);
    request.m_dwCommandId = 33000;
    const std::vector<std::u16string> unknown = {
        u"settask",         u"SetTask ",        u" Broadcast",    u"Initialize Control", u"GetModule",
        u"ProcessEnsemble", u"Display Tooltip", u"SetWindowText", u"Destroy Window",     u""};
    for (const std::u16string& method : unknown) {
        SCOPED_TRACE(U8(method));
        // Each name is sent twice with different arguments: ten names make twenty calls, and the
        // null name adds one more, yet only ten reports may come out.
        EXPECT_EQ(Execute(method, Find(u"Velmora"), &size, &request, &size, HandleOf(stationHost_), 5004), E_NOTIMPL);
        EXPECT_EQ(Execute(method, nullptr, nullptr, HandleOf(transectHost_), nullptr, text), E_NOTIMPL);
    }
    // A null method name is the empty name.
    EXPECT_EQ(manager_->Execute(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), E_NOTIMPL);
    // Delivers whatever the calls may have queued, so that a late effect is seen by the checks
    // below.
    Pump();
    const auto reports = errors_.Reports();
    // Stops the test on a wrong count, because the loop below indexes the reports by the position
    // of the names.
    ASSERT_EQ(reports.size(), unknown.size());
    for (size_t i = 0; i < unknown.size(); ++i)
        EXPECT_EQ(reports[i].message,
                  u"unknown method name \"" + unknown[i] + u"\" sent to \"UIManager\" (Failed in method Execute())");
    EXPECT_EQ(Log(u"Velmora"), before[0]);
    EXPECT_EQ(Log(u"Velmora_1"), before[1]);
    EXPECT_TRUE(transectHost_ && stationHost_);
    EXPECT_EQ(frame_->windowTitle(), title);
    EXPECT_TRUE(status_->currentMessage().isEmpty());
    for (uint32_t id : {43000u, 43001u, 43002u, 43003u}) EXPECT_TRUE(ui::FindCommand(toolbar_, id)->isEnabled()) << id;
    for (uint32_t id : {33000u, 33001u, 33005u}) {
        ASSERT_NE(MergedMenuItem(id), nullptr) << id;
        EXPECT_TRUE(MergedMenuItem(id)->isEnabled()) << id;
    }
    EXPECT_EQ(MergedMenuItem(33000)->text(), "Open A");
}

}  // namespace
}  // namespace velmora::test
