// The command manager by its ProgID: undo entries and the Undo menu item on a recording
// user-interface manager, commands on a recording command behaviour, and the command task saved
// and loaded again.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "framework/include/event_codes.h"
#include "platform/com/com.h"
#include "platform/text/text.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/framework/include/memory_report.h"
#include "tests/managers/core/fake_app_manager.h"
#include "tests/managers/core/fake_behavior.h"
#include "tests/managers/core/task_records.h"
#include "tests/managers/project_setup.h"
#include "tests/managers/recorder/recording_behavior.h"
#include "tools/allocations/refuse_allocations.h"

namespace {

using velmora::com::ComPtr;
using velmora::test::LiveRecorders;
using velmora::test::RecorderJournal;
using velmora::test::RecorderLog;
using velmora::test::TaskSpec;

constexpr char kSetup[] = R"(<?xml version="1.0" encoding="utf-8"?>
<TAVO>
  <Registration>
    <CommandManager>
      <Component Id="ApplicationCommands" ProgID="ManagerTest.Recorder.1" Schema="DischargeProcessing.xml"/>
      <Component Id="Unregistered" ProgID="Nobody.Nothing.1" Schema=""/>
      <Component Id="Defaults" ProgID="CorePlugin.Behavior.1" Schema=""/>
    </CommandManager>
  </Registration>
</TAVO>
)";

constexpr char kProject[] = R"(<?xml version="1.0" encoding="utf-8"?>
<TAVO>
  <UserConfiguration>
    <Project Name="Test">
      <Tasks>
        <Task Name="General Application Commands" Manager="CommandManager">
          <Method Id="ApplicationCommands" Execute="" Name="ApplicationCommands">
            <Configuration m_bBegLeft="1" m_sSkipTopBins="2" m_sSkipBinsAboveSidelobe="3" m_sShorePingsAvg="10" m_dBegDistance="12.5" m_dEndDistance="7.25" m_dBegSlopeCoeff="0.3535" m_dEndSlopeCoeff="0.3535" m_sBegShape="1" m_sEndShape="2" m_sCrossAreaType="0" m_dProjAngle="45" m_dPowerCurveCoeff="0.1667" m_sTopQMethod="1" m_sBotQMethod="2"/>
          </Method>
        </Task>
        <Task Name="Runtime" Manager="RuntimeManager">
          <Method Id="ApplicationCommands" Execute="Run" Name="Not Mine"/>
        </Task>
      </Tasks>
    </Project>
    <Project Name="Defaults">
      <Tasks>
        <Task Name="General Application Commands" Manager="CommandManager">
          <Method Id="Defaults" Execute="" Name="Defaults"/>
        </Task>
      </Tasks>
    </Project>
    <Project Name="Unregistered">
      <Tasks>
        <Task Name="General Application Commands" Manager="CommandManager">
          <Method Id="Unknown" Execute="" Name="Unknown"/>
        </Task>
      </Tasks>
    </Project>
  </UserConfiguration>
</TAVO>
)";

// The user-interface manager's side of the menu calls, as values: the item id in pData1, the
// text's length and the text for a name, the window in pData2 for a state, the window or the
// state in ulFlags.
struct MenuCall {
    std::u16string method;
    uintptr_t data1 = 0;
    LONG size1 = -1;
    std::u16string text;  // ChangeMenuName
    uintptr_t data2 = 0;  // SetMenuState
    ULONG flags = 0;
    friend bool operator==(const MenuCall&, const MenuCall&) = default;
};
void PrintTo(const MenuCall& c, std::ostream* os) {
    *os << velmora::text::ToUtf8(c.method) << " id=" << c.data1 << " size1=" << c.size1 << " text=\""
        << velmora::text::ToUtf8(c.text) << "\" data2=" << c.data2 << " flags=" << c.flags;
}
MenuCall Name(const std::u16string& text, ULONG window) {
    return {u"ChangeMenuName", 7, 0, text, 0, window};
}
MenuCall State(ULONG state, ULONG window) { return {u"SetMenuState", 7, 0, u"", window, state}; }

class MenuRecorder : public velmora::test::FakeBehavior {
public:
    HRESULT Execute(LPWSTR pMethod, IUnknown*, LONG* lSize1, BYTE* pData1, LONG* lSize2, BYTE* pData2, ULONG,
                    ULONG ulFlags) override {
        MenuCall call;
        call.method = velmora::text::View(pMethod);
        call.data1 = reinterpret_cast<uintptr_t>(pData1);
        call.size1 = lSize1 ? *lSize1 : -1;
        if (call.method == u"ChangeMenuName" && lSize2 && pData2)
            call.text.assign(reinterpret_cast<const char16_t*>(pData2), static_cast<size_t>(*lSize2));
        else
            call.data2 = reinterpret_cast<uintptr_t>(pData2);
        call.flags = ulFlags;
        std::lock_guard lock(mutex_);
        calls.push_back(call);
        return S_OK;
    }
    std::vector<MenuCall> Take() {
        std::lock_guard lock(mutex_);
        return std::exchange(calls, {});
    }

private:
    std::mutex mutex_;
    std::vector<MenuCall> calls;
};

class CommandManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        velmora::test::InstallConfig(root, kSetup, kProject);
        app = velmora::com::MakeObject<velmora::test::FakeAppManager>();
        ui = velmora::com::MakeObject<MenuRecorder>();
        app->slots[eUIManager] = ui->AsUnknown();
        manager = Make();
        ASSERT_TRUE(manager);
        ASSERT_EQ(manager.As(&tasks), S_OK);
    }
    void TearDown() override {
        if (manager) manager->UnInitialize();
    }

    ComPtr<IBehavior> Make() {
        ComPtr<IBehavior> made;
        EXPECT_EQ(velmora::com::CreateInstance(u"TAVO_Orders.Command", &made), S_OK);
        if (made) {
            EXPECT_EQ(made->Initialize(static_cast<IAppManager*>(app.Get()), nullptr, nullptr, 0, nullptr), S_OK);
        }
        return made;
    }
    void Add(IBehavior* caller, std::u16string text, LONG textSize, std::vector<BYTE> data) {
        LONG size2 = static_cast<LONG>(data.size());
        char16_t method[] = u"Add";
        manager->Execute(method, caller, &textSize, reinterpret_cast<BYTE*>(text.data()), &size2, data.data(), 0, 0);
    }
    void Undo() {
        char16_t method[] = u"Undo";
        manager->Execute(method, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    }
    void SetUndoMenu(ULONG window, int id) {
        manager->SendEvent(id, nullptr, nullptr, reinterpret_cast<BYTE*>(static_cast<uintptr_t>(window)), nullptr,
                           eSET_UNDO_MENU);
    }
    std::vector<TaskSpec> Saved(IManagerBehavior* from, int* sizeOut = nullptr) {
        int count = 0, size = 0;
        velmora::com::Variant array;
        EXPECT_EQ(from->GetTasks(&count, &size, array.Get()), S_OK);
        if (sizeOut) *sizeOut = size;
        return velmora::test::ReadTasks(array.Get(), count, size);
    }

    velmora::test::TestRoot root;
    velmora::test::FakeErrorManager errors;
    ComPtr<velmora::test::FakeAppManager> app;
    ComPtr<MenuRecorder> ui;
    ComPtr<IBehavior> manager;
    ComPtr<IManagerBehavior> tasks;
};

}  // namespace

TEST_F(CommandManagerTest, AddAndUndoConfigureTheRecordedBehavioursAndKeepTheUndoItemTrue) {
    auto a = velmora::com::MakeObject<velmora::test::FakeBehavior>();
    auto b = velmora::com::MakeObject<velmora::test::FakeBehavior>();
    const std::vector<BYTE> recordA(12, 0xA1), recordB{1, 2, 3};

    // Before the Undo item is known the entry is kept but no menu call is made.
    Add(a.Get(), u"first and more", 5, recordA);
    EXPECT_TRUE(ui->Take().empty());
    // The item becomes known: "Undo", grayed, although the list is not empty.
    SetUndoMenu(0x1234, 7);
    EXPECT_EQ(ui->Take(), (std::vector<MenuCall>{Name(u"Undo", 0x1234), State(1, 0x1234)}));

    Add(b.Get(), u"second", 6, recordB);
    EXPECT_EQ(ui->Take(), (std::vector<MenuCall>{Name(u"Undo second", 0x1234), State(0, 0x1234)}));

    // Last in, first out: B gets its record back, the item names A's entry and stays enabled.
    Undo();
    ASSERT_EQ(b->CallCount(), 1u);
    const auto configure = b->Calls()[0];
    EXPECT_EQ(configure.method, u"Configure");
    EXPECT_EQ(configure.caller, nullptr);
    EXPECT_EQ(configure.size1, 3);
    EXPECT_EQ(configure.data1, (std::vector<BYTE>{1, 2, 3, 0}));
    EXPECT_EQ(ui->Take(), (std::vector<MenuCall>{Name(u"Undo first", 0x1234)}));  // at most 5 characters

    Undo();
    ASSERT_EQ(a->CallCount(), 1u);
    EXPECT_EQ(a->Calls()[0].size1, 12);
    EXPECT_EQ(ui->Take(), (std::vector<MenuCall>{Name(u"Undo", 0x1234), State(1, 0x1234)}));

    // An empty list: nothing happens.
    Undo();
    EXPECT_TRUE(ui->Take().empty());
    EXPECT_EQ(a->CallCount() + b->CallCount(), 2u);
}

// An event that fails inside (its first allocation refused: the name of the menu's method) is
// reported and answered with a failure, never S_OK.
TEST_F(CommandManagerTest, AnEventThatFailsInsideIsReportedAndAnsweredAFailure) {
    HRESULT hr = S_OK;
    {
        velmora::test::RefuseNext refuse(1);
        hr = manager->SendEvent(7, nullptr, nullptr, reinterpret_cast<BYTE*>(static_cast<uintptr_t>(0x1234)), nullptr,
                                eSET_UNDO_MENU);
    }
    EXPECT_EQ(hr, E_FAIL);
    velmora::test::ExpectOneMemoryReport(errors, u"Failed in method SendEvent()");
}

TEST_F(CommandManagerTest, AnEntryKeepsItsBehaviourAliveUntilUndoneOrUnInitialize) {
    auto a = velmora::com::MakeObject<velmora::test::FakeBehavior>();
    auto refs = [&] {
        const ULONG n = a->AddRef();
        a->Release();
        return n - 1;
    };
    const ULONG alone = refs();
    Add(a.Get(), u"x", 1, {1});
    Add(a.Get(), u"y", 1, {2});
    EXPECT_EQ(refs(), alone + 2);
    Undo();
    EXPECT_EQ(refs(), alone + 1);
    manager->UnInitialize();
    EXPECT_EQ(refs(), alone);
}

TEST_F(CommandManagerTest, DoRunsTheNamedMethodOnTheCommandBehaviour) {
    // No command behaviour yet: nothing happens.
    std::u16string name = u"Print";
    LONG size1 = 5, size2 = 2;
    BYTE data2[] = {9, 8};
    char16_t doMethod[] = u"Do";
    manager->Execute(doMethod, nullptr, &size1, reinterpret_cast<BYTE*>(name.data()), &size2, data2, 0x77, 0);
    EXPECT_EQ(size1, 5);

    ASSERT_EQ(velmora::test::LoadProjectInto(u"Test", {tasks.Get()}), (std::vector<HRESULT>{S_OK}));
    manager->Execute(doMethod, nullptr, &size1, reinterpret_cast<BYTE*>(name.data()), &size2, data2, 0x77, 0);
    EXPECT_EQ(size1, 0);
    // A name longer than the buffer is cut to 259 characters.
    std::u16string longName(300, u'n');
    size1 = 300;
    manager->Execute(doMethod, nullptr, &size1, reinterpret_cast<BYTE*>(longName.data()), &size2, data2, 0x77, 0);

    // The behaviour made from the command task's first step, named by its identifier and
    // configured with the 68-byte record, ran both commands: no caller, a size of 0 and no first
    // buffer, the received second buffer, and the received window as its flags.
    const std::u16string journal = RecorderJournal();
    EXPECT_NE(journal.find(u"ApplicationCommands: Execute Configure size=68"), std::u16string::npos);
    EXPECT_NE(journal.find(u"ApplicationCommands: Execute Print caller=00000000 data1= flags=119\n"), std::u16string::npos)
        << velmora::text::ToUtf8(journal);
    EXPECT_NE(journal.find(u"ApplicationCommands: Execute " + std::u16string(259, u'n') + u" caller="),
              std::u16string::npos);
    EXPECT_EQ(journal.find(std::u16string(260, u'n')), std::u16string::npos);

    // A reload uninitialises and releases the command behaviour; so does UnInitialize.
    ASSERT_EQ(velmora::test::LoadProjectInto(u"Test", {tasks.Get()}), (std::vector<HRESULT>{S_OK}));
    EXPECT_NE(RecorderJournal().find(u"ApplicationCommands: UnInitialize\n"), std::u16string::npos);
    EXPECT_EQ(LiveRecorders(), 1);
    manager->UnInitialize();
    EXPECT_EQ(LiveRecorders(), 0);
}

TEST_F(CommandManagerTest, TheCommandTaskRoundTripsThroughSaveAndLoad) {
    ASSERT_EQ(velmora::test::LoadProjectInto(u"Test", {tasks.Get()}), (std::vector<HRESULT>{S_OK}));
    int size = 0;
    const auto saved = Saved(tasks.Get(), &size);
    EXPECT_EQ(size, static_cast<int>(sizeof(S_TASK)));  // the real size of one record
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].name, u"General Application Commands");
    EXPECT_EQ(saved[0].manager, u"CommandManager");
    EXPECT_EQ(saved[0].type, std::nullopt);
    ASSERT_EQ(saved[0].steps.size(), 1u);
    const auto& step = saved[0].steps[0];
    EXPECT_EQ(step.id, u"ApplicationCommands");
    EXPECT_EQ(step.name, u"ApplicationCommands");
    ASSERT_EQ(step.configuration.size(), 15u);
    EXPECT_EQ(step.configuration[0].name, u"m_bBegLeft");
    EXPECT_EQ(step.configuration[4].name, u"m_dBegDistance");

    // A second command manager loads what the first saved and saves the same again.
    ComPtr<IBehavior> second = Make();
    ComPtr<IManagerBehavior> secondTasks;
    ASSERT_EQ(second.As(&secondTasks), S_OK);
    velmora::test::TaskRecords records(saved);
    auto image = records.Image();
    ASSERT_EQ(secondTasks->LoadTasks(records.Count(), records.Size(), image.Get()), S_OK);
    EXPECT_EQ(Saved(secondTasks.Get()), saved);
    second->UnInitialize();
    EXPECT_TRUE(errors.Reports().empty());
}

TEST_F(CommandManagerTest, ACommandTaskWithoutAComponentLeavesNoBehaviour) {
    ASSERT_EQ(velmora::test::LoadProjectInto(u"Unregistered", {tasks.Get()}), (std::vector<HRESULT>{S_OK}));
    ASSERT_EQ(errors.Reports().size(), 1u);
    EXPECT_EQ(errors.Reports()[0].message,
              u"unknown component \"Unknown\" named by \"Unknown\" in the task \"General Application Commands\" "
              u"(CommandManager has no component registered under that name, nor is it a manager: the task runs "
              u"without the step)");
    int count = -3;
    velmora::com::Variant array;
    int size = -3;
    EXPECT_EQ(tasks->GetTasks(&count, &size, array.Get()), S_OK);
    EXPECT_EQ(count, -3);  // nothing written
    EXPECT_EQ(size, -3);
}

// The default behaviour keeps no name of its own: its step is saved under the name it was given.
TEST_F(CommandManagerTest, AStepOfABehaviourWithoutANameKeepsItsNameWhenSaved) {
    ASSERT_EQ(velmora::test::LoadProjectInto(u"Defaults", {tasks.Get()}), (std::vector<HRESULT>{S_OK}));
    const auto saved = Saved(tasks.Get());
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_EQ(saved[0].steps.size(), 1u);
    EXPECT_EQ(saved[0].steps[0].id, u"Defaults");
    EXPECT_EQ(saved[0].steps[0].name, u"Defaults");
}
