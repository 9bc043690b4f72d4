// The user-interface manager with two fake controls hosted by ProgID in an offscreen main window.
#include <gtest/gtest.h>

#include <QEvent>
#include <QMenu>
#include <QPointer>

#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "managers/screens/layout.h"
#include "platform/ui/commands.h"
#include "platform/ui/windows.h"
#include "tests/managers/core/eventually.h"
#include "tests/managers/core/task_records.h"
#include "tests/managers/screens/ui_manager_fixture.h"

namespace velmora::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string U8(const std::u16string& text) { return text::ToUtf8(text); }

QWidget* WidgetOf(IFakeControlProbe* probe) {
    QWidget* widget = nullptr;
    if (probe) probe->GetWidget(&widget);
    return widget;
}

QRect HostGeometry(IFakeControlProbe* probe) {
    QWidget* widget = WidgetOf(probe);
    return widget && widget->parentWidget() ? widget->parentWidget()->geometry() : QRect();
}

TEST_F(ScreensTest, SetupKeepsOnlyControlsWhoseClassExists) {
    int reported = 0;
    for (const auto& report : errors_.Reports())
        if (report.message == framework::ErrorText(framework::kErrClsidNotFound)) ++reported;
    EXPECT_EQ(reported, 1);
    // A step naming the missing control is skipped like any unknown identifier.
    TaskSpec display{u"UpdateDisplay", u"UIManager", std::nullopt,
                     {HostedStep(u"Missing", u"Ghost", {u"0", u"0", u"10", u"10", u"0"})}};
    EXPECT_EQ(Load({display}), S_OK);
    EXPECT_EQ(Find(u"Ghost"), nullptr);
}

TEST_F(ScreensTest, AControlThatCannotBeCreatedEndsTheLoad) {
    errors_.Clear();
    TaskSpec display{u"UpdateDisplay", u"UIManager", std::nullopt,
                     {HostedStep(u"Broken", u"Broken", {u"0", u"0", u"10", u"10", u"0"}),
                      HostedStep(u"Transect", u"After", {u"0", u"0", u"10", u"10", u"0"})}};
    EXPECT_EQ(Load({display}), E_FAIL);
    EXPECT_EQ(Find(u"After"), nullptr);
    ASSERT_EQ(errors_.Reports().size(), 1u);
    EXPECT_EQ(errors_.Reports()[0].message, framework::ErrorText(framework::kErrClsidNotFound));
}

TEST_F(ScreensTest, TwoControlsAreHostedByProgIdAtTheirLayoutGeometry) {
    ASSERT_EQ(LoadTwoControls(), S_OK);
    auto transect = Probe(u"Velmora");
    auto station = Probe(u"Velmora_1");
    ASSERT_TRUE(transect && station);

    EXPECT_EQ(HostGeometry(transect.Get()), QRect(0, 0, 240, 134));
    EXPECT_EQ(HostGeometry(station.Get()), QRect(0, 134, 120, 134));
    QWidget* host = WidgetOf(transect.Get())->parentWidget();
    EXPECT_EQ(host->parentWidget(), client_);
    EXPECT_EQ(ui::ControlId(host), 100);
    EXPECT_TRUE(host->isVisible());  // its style has WS_VISIBLE
    EXPECT_FALSE(WidgetOf(station.Get())->parentWidget()->isVisible());
    // The control's widget covers its host window.
    EXPECT_EQ(WidgetOf(transect.Get())->geometry(), QRect(0, 0, 240, 134));

    // What the control is told, in order.
    EXPECT_EQ(U8(LogOf(transect.Get())),
              "GetModule\nSetHWND\nInitialize Velmora\nSetMember 2 Transect\nSetMember 3 \nName Velmora\n"
              "Subscription 0 DischargeResults\nSubscription 1 Ensembles\nPublication 0 Screens\n");
    EXPECT_THAT(U8(LogOf(station.Get())), HasSubstr("Initialize Velmora_1\n"));
    EXPECT_THAT(U8(LogOf(station.Get())), HasSubstr("Name Velmora_1\n"));
    // A publication without a size is made with room for 100 messages.
    ULONG size = 0;
    char16_t type[CMemoryManager::kArrayTypeBuffer] = {};
    ASSERT_TRUE(app_->store.GetMaxSizeAndType(u"Screens", size, type));
    EXPECT_EQ(size, 100u);
}

TEST_F(ScreensTest, FindBehaviorGivesTheManagerAHostedBehaviourOrNothing) {
    ASSERT_EQ(LoadTwoControls(), S_OK);
    EXPECT_EQ(Find(u"UI Manager"), manager_.Get());
    EXPECT_NE(Find(u"Velmora_1"), nullptr);
    EXPECT_NE(Find(u"Velmora_1"), Find(u"Velmora"));
    EXPECT_EQ(Find(u"Nobody"), nullptr);
    EXPECT_EQ(Find(u"Velmora_"), nullptr);  // only the given characters count
}

TEST_F(ScreensTest, MergedItemsGetTheirIdsAndAClickReachesTheControl) {
    ASSERT_EQ(LoadTwoControls(), S_OK);
    auto transect = Probe(u"Velmora");
    auto station = Probe(u"Velmora_1");

    // The main window's side: merged ids go to the manager as event 16 or 17.
    ui::ConnectCommands(toolbar_, toolbar_, [this](uint32_t id) {
        if (const int32_t code = ui::MergedCommandEvent(id)) SendCommand(static_cast<ULONG>(code), id);
    });
    ASSERT_TRUE(toolbar_->isVisible());
    QAction* button = ui::FindCommand(toolbar_, 43003);  // the station's item 101
    ASSERT_NE(button, nullptr);
    button->trigger();
    EXPECT_THAT(U8(LogOf(station.Get())), HasSubstr("Command 101 0 0\n"));
    EXPECT_THAT(U8(LogOf(transect.Get())), Not(HasSubstr("Command")));
    EXPECT_EQ(toolbarInfo_.m_dwNextCommandId, 43004u);
    EXPECT_EQ(toolbarInfo_.m_dwBitmaps, 4u);
    EXPECT_EQ(toolbarInfo_.m_dwOwner, 0x5A5A5A5Au);

    // The block's third and fourth words are the message parameters.
    SendCommand(eTOOLBAR_COMMAND, 43000, 7, -8);
    EXPECT_THAT(U8(LogOf(transect.Get())), HasSubstr("Command 100 7 -8\n"));

    // Menus: the transect's "File" items were merged into the base menu's "&File" first.
    SendCommand(eMENU_COMMAND, 33001);
    EXPECT_THAT(U8(LogOf(transect.Get())), HasSubstr("Command 101 0 0\n"));
    SendCommand(eMENU_COMMAND, 33005);  // "A" of the second control
    SendCommand(eMENU_COMMAND, 43000);  // a toolbar id sent as a menu command reaches nobody
    SendCommand(eTOOLBAR_COMMAND, 42999);
    EXPECT_THAT(U8(LogOf(station.Get())), HasSubstr("Command 100 0 0\n"));
    EXPECT_THAT(U8(LogOf(transect.Get())), Not(HasSubstr("Command 100 0 0")));
}

TEST_F(ScreensTest, TooltipAndStatusTextsShow) {
    ASSERT_EQ(LoadTwoControls(), S_OK);
    EXPECT_EQ(ui::FindCommand(toolbar_, 43000)->toolTip(), "Open A");

    S_MENUCOMMAND request{};
    request.m_dwCommandId = 43002;  // the station's item 100
    S_TOOLTIPTEXT tip{};
    S_TOOLTIPTEXT* tipPointer = &tip;
    Execute(u"Display Tooltips", nullptr, nullptr, &request, nullptr, &tipPointer);
    EXPECT_EQ(U8(std::u16string(text::View(tip.m_szText))), "Open A");

    // An id outside the toolbar map leaves the block alone.
    S_TOOLTIPTEXT untouched{};
    tipPointer = &untouched;
    request.m_dwCommandId = 33000;
    Execute(u"Display Tooltips", nullptr, nullptr, &request, nullptr, &tipPointer);
    EXPECT_EQ(untouched.m_szText[0], u'\0');

    S_MENUCOMMAND statusRequest{};
    statusRequest.m_dwWindow = ui::WindowHandle(status_);
    statusRequest.m_dwCommandId = 33000;
    Execute(u"Display Statusbar Message", nullptr, nullptr, &statusRequest);
    Pump();
    EXPECT_EQ(status_->currentMessage(), "Open the first file");
}

TEST_F(ScreensTest, ControlsChangeTheirButtonsAndMenuItemsByTheirOwnIds) {
    ASSERT_EQ(LoadTwoControls(), S_OK);
    auto station = Probe(u"Velmora_1");
    void* stationHost = ui::HandleAsPointer(ui::WindowHandle(WidgetOf(station.Get())->parentWidget()));

    Execute(u"SetButtonState", nullptr, nullptr, reinterpret_cast<void*>(uintptr_t{101}), nullptr, stationHost, 0);
    Execute(u"SetButtonState", nullptr, nullptr, reinterpret_cast<void*>(uintptr_t{555}), nullptr, stationHost, 0);
    Pump();
    EXPECT_FALSE(ui::FindCommand(toolbar_, 43003)->isEnabled());
    for (uint32_t id : {43000u, 43001u, 43002u}) EXPECT_TRUE(ui::FindCommand(toolbar_, id)->isEnabled()) << id;

    // The transect never registered 104 as a toolbar button: nothing changes.
    Execute(u"SetButtonState", nullptr, nullptr, reinterpret_cast<void*>(uintptr_t{104}), nullptr,
            ui::HandleAsPointer(12345), 0);
    Pump();
    EXPECT_TRUE(ui::FindCommand(toolbar_, 43000)->isEnabled());
}

TEST_F(ScreensTest, GetTasksGivesTheGeometryBackAsLayoutValues) {
    StepSpec transect = HostedStep(u"Transect", u"Velmora", {u"0", u"0", u"100", u"50", u"268435456"});
    StepSpec station = HostedStep(u"Station", u"Velmora", {u"50", u"0", u"50", u"50", u"0"});
    StepSpec bound = Step(u"UIManager", u"SetTask", u"UIManager");
    bound.param1 = u"UpdateDisplay";
    ASSERT_EQ(Load({TaskSpec{u"UpdateDisplay", u"UIManager", std::nullopt, {transect, station, bound}}}), S_OK);

    int count = 0, size = 0;
    com::Variant array;
    ASSERT_EQ(tasks_->GetTasks(&count, &size, array.Get()), S_OK);
    const std::vector<TaskSpec> saved = ReadTasks(array.Get(), count, size);
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_EQ(saved[0].steps.size(), 3u);
    EXPECT_EQ(saved[0].type, std::optional<std::u16string>(u"General"));

    auto values = [](const StepSpec& step) {
        std::vector<std::string> out;
        for (const auto& p : step.configuration) out.push_back(U8(p.name.value_or(u"?")) + "=" + U8(p.value));
        return out;
    };
    EXPECT_EQ(values(saved[0].steps[0]),
              (std::vector<std::string>{"Top=0", "Left=0", "Width=100", "Height=50", "Style=1073741824"}));
    EXPECT_EQ(values(saved[0].steps[1]),
              (std::vector<std::string>{"Top=50", "Left=0", "Width=50", "Height=50", "Style=1073741824"}));
    // A step bound to a manager has no host window and so no layout values.
    EXPECT_TRUE(saved[0].steps[2].configuration.empty());
    EXPECT_EQ(saved[0].steps[2].param1, std::optional<std::u16string>(u"UpdateDisplay"));
    EXPECT_EQ(saved[0].steps[1].name, u"Velmora_1");
    EXPECT_EQ(saved[0].steps[1].id, u"Station");
}

TEST_F(ScreensTest, BroadcastAndUnitChangesSkipTheirSender) {
    ASSERT_EQ(LoadTwoControls(), S_OK);
    IBehavior* sender = Find(u"Velmora");
    char16_t version[] = u"3.34";
    LONG size = sizeof(version);
    Execute(u"Broadcast", sender, &size, version, nullptr, nullptr, 5004);
    LONG units = 4;
    uint32_t record = 1;
    Execute(u"Change Units", sender, &units, &record);
    EXPECT_THAT(U8(Log(u"Velmora_1")), HasSubstr("Broadcast 5004\nChange Units 4\n"));
    EXPECT_THAT(U8(Log(u"Velmora")), Not(HasSubstr("Broadcast")));
    EXPECT_THAT(U8(Log(u"Velmora")), Not(HasSubstr("Change Units")));

    // From the main program (no sender) every control gets it; so do end of data (on the task
    // thread, in its turn) and the controls' initialisation, with the manager as sender and the
    // setup document.
    Execute(u"Start");
    Execute(u"Broadcast", nullptr, nullptr, nullptr, nullptr, nullptr, 5001);
    manager_->SendEvent(0, nullptr, nullptr, nullptr, nullptr, eEND_OF_DATA);
    for (const char16_t* name : {u"Velmora", u"Velmora_1"})
        ASSERT_TRUE(Eventually([&] { return U8(Log(name)).find("Event 18") != std::string::npos; }));
    Execute(u"Initialize Controls");
    for (const char16_t* name : {u"Velmora", u"Velmora_1"}) {
        EXPECT_THAT(U8(Log(name)), HasSubstr("Broadcast 5001\nEvent 18 1 sender\nInitialize Control document\n"));
    }
}

TEST_F(ScreensTest, DisplayUpdatesWaitOnceAndTheEndOfDataComesAfterThem) {
    ASSERT_EQ(LoadTwoControls(), S_OK);
    // Data come faster than the display takes them (the thread takes nothing yet): however many
    // updates are posted, one waits, and the end of data waits behind it; an update posted after
    // the end is answered by the one that waits already.
    auto post = [&] {
        std::u16string task = u"UpdateDisplay";
        LONG size = static_cast<LONG>(task.size());
        Execute(u"SetTask", nullptr, &size, task.data());
    };
    for (int i = 0; i < 1000; ++i) post();
    manager_->SendEvent(0, nullptr, nullptr, nullptr, nullptr, eEND_OF_DATA);
    post();
    Execute(u"Start");
    for (const char16_t* name : {u"Velmora", u"Velmora_1"})
        ASSERT_TRUE(Eventually([&] { return U8(Log(name)).find("Event 18") != std::string::npos; }));
    post();
    for (const char16_t* name : {u"Velmora", u"Velmora_1"}) {
        ASSERT_TRUE(Eventually([&] { return U8(Log(name)).ends_with("ProcessEnsemble\n"); }));
        const std::string log = U8(Log(name));
        EXPECT_THAT(log, HasSubstr("ProcessEnsemble\nEvent 18 1 sender\nProcessEnsemble\n"));
        size_t runs = 0;
        for (size_t at = log.find("ProcessEnsemble"); at != std::string::npos; at = log.find("ProcessEnsemble", at + 1))
            ++runs;
        EXPECT_EQ(runs, 2u) << log;
    }
}

TEST_F(ScreensTest, ReloadUninitialisesAndReleasesTheHostedBehaviours) {
    ASSERT_EQ(LoadTwoControls(), S_OK);
    auto first = Probe(u"Velmora");
    QPointer<QWidget> firstWidget = WidgetOf(first.Get());
    ASSERT_TRUE(firstWidget);

    ASSERT_EQ(LoadTwoControls(), S_OK);
    EXPECT_THAT(U8(LogOf(first.Get())), HasSubstr("UnInitialize\n"));
    EXPECT_FALSE(firstWidget);  // its host window went with the old load
    // Only this test's reference is left: the manager let the old control go.
    const ULONG references = first->AddRef();
    first->Release();
    EXPECT_EQ(references, 2u);
    // The new load numbers its merged items from the start again.
    EXPECT_EQ(toolbarInfo_.m_dwNextCommandId, 43004u);
    EXPECT_EQ(toolbar_->actions().size(), 8);
    EXPECT_NE(Probe(u"Velmora").Get(), first.Get());
}

TEST_F(ScreensTest, DestroyWindowRemovesOnlyAHostWindow) {
    ASSERT_EQ(LoadTwoControls(), S_OK);
    auto transect = Probe(u"Velmora");
    auto station = Probe(u"Velmora_1");
    QPointer<QWidget> host = WidgetOf(transect.Get())->parentWidget();
    Execute(u"DestroyWindow", nullptr, nullptr, ui::HandleAsPointer(ui::WindowHandle(client_)));
    EXPECT_TRUE(host);
    Execute(u"DestroyWindow", nullptr, nullptr, ui::HandleAsPointer(ui::WindowHandle(host)));
    EXPECT_FALSE(host);
    // The first control's merged commands now lead nowhere; the second's still reach the second,
    // which keeps its own items although it is now the only host window.
    SendCommand(eTOOLBAR_COMMAND, 43000);
    SendCommand(eTOOLBAR_COMMAND, 43003);
    EXPECT_THAT(U8(LogOf(transect.Get())), Not(HasSubstr("Command")));
    EXPECT_THAT(U8(LogOf(station.Get())), HasSubstr("Command 101 0 0\n"));
    EXPECT_EQ(U8(LogOf(station.Get())).find("Command 100"), std::string::npos);

    void* stationHost = ui::HandleAsPointer(ui::WindowHandle(WidgetOf(station.Get())->parentWidget()));
    Execute(u"SetButtonState", nullptr, nullptr, reinterpret_cast<void*>(uintptr_t{100}), nullptr, stationHost, 0);
    Pump();
    EXPECT_FALSE(ui::FindCommand(toolbar_, 43002)->isEnabled());
    EXPECT_TRUE(ui::FindCommand(toolbar_, 43000)->isEnabled());
}

// Every resize of the main window's area places the controls again by their percentages: a
// turn from portrait to landscape, a maximised or full-screen window, the input panel taking the
// bottom. Controls placed in pixels stay.
TEST_F(ScreensTest, PercentageLayoutsFollowEveryResizeOfTheMainWindow) {
    ASSERT_EQ(LoadTwoControls(), S_OK);
    auto transect = Probe(u"Velmora");  // top half, full width
    auto station = Probe(u"Velmora_1");  // bottom left quarter
    struct Case {
        const char* what;
        QSize area;
        QRect transect, station;
    };
    const Case cases[] = {
        {"landscape", {640, 480}, {0, 0, 640, 240}, {0, 240, 320, 240}},
        {"full screen", {1280, 800}, {0, 0, 1280, 400}, {0, 400, 640, 400}},
        {"portrait", {480, 640}, {0, 0, 480, 320}, {0, 320, 240, 320}},
        {"input panel up", {480, 560}, {0, 0, 480, 280}, {0, 280, 240, 280}},
        {"odd size", {241, 269}, {0, 0, 241, 134}, {0, 134, 120, 134}},
    };
    for (const auto& c : cases) {
        client_->resize(c.area);
        EXPECT_EQ(HostGeometry(transect.Get()), c.transect) << c.what;
        EXPECT_EQ(HostGeometry(station.Get()), c.station) << c.what;
        // The control's own widget follows its host window as soon as the host's layout runs.
        Pump();
        EXPECT_EQ(WidgetOf(transect.Get())->size(), c.transect.size()) << c.what;
    }
    // UpdateLayout places them for the area as it is.
    client_->resize(kClientWidth, kClientHeight);
    ui_->UpdateLayout(nullptr);
    EXPECT_EQ(HostGeometry(transect.Get()), QRect(0, 0, 240, 134));
    EXPECT_EQ(HostGeometry(station.Get()), QRect(0, 134, 120, 134));
}

TEST_F(ScreensTest, AfterTheManagerHasClosedAResizeReachesNothingOfIt) {
    ASSERT_EQ(LoadTwoControls(), S_OK);
    ASSERT_EQ(manager_->UnInitialize(), S_OK);
    Pump();
    client_->resize(480, 640);
    client_->resize(kClientWidth, kClientHeight);
    SUCCEED();  // the sanitizers see any use of what the manager left behind
}

TEST_F(ScreensTest, UnInitializeLetsTheControlsGoAndTellsTheFrame) {
    ASSERT_EQ(LoadTwoControls(), S_OK);
    auto transect = Probe(u"Velmora");
    QPointer<QWidget> widget = WidgetOf(transect.Get());

    struct Watch : QObject {
        int closed = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::User + 200) ++closed;
            return false;
        }
    } watch;
    frame_->installEventFilter(&watch);
    ASSERT_EQ(manager_->UnInitialize(), S_OK);
    Pump();
    EXPECT_THAT(U8(LogOf(transect.Get())), HasSubstr("UnInitialize\n"));
    EXPECT_FALSE(widget);
    EXPECT_EQ(watch.closed, 1);
    EXPECT_EQ(Find(u"Velmora"), nullptr);
    frame_->removeEventFilter(&watch);
}

}  // namespace
}  // namespace velmora::test
