// The runtime manager by its ProgID, with recording behaviours made from a small setup file and
// project, the shipped discharge schema and the real set-up loader and schema parser.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "discharge/engine/discharge_proto.h"
#include "framework/include/event_codes.h"
#include "platform/clock/clock.h"
#include "platform/com/com.h"
#include "platform/text/text.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/framework/include/memory_report.h"
#include "tests/managers/core/eventually.h"
#include "tests/managers/core/fake_app_manager.h"
#include "tests/managers/core/fake_behavior.h"
#include "tests/managers/project_setup.h"
#include "tests/managers/recorder/recording_behavior.h"
#include "tools/allocations/refuse_allocations.h"

namespace {

using velmora::com::ComPtr;
using velmora::test::LiveRecorders;
using velmora::test::RecorderJournal;
using velmora::test::RecorderLog;
using velmora::test::Eventually;
using velmora::text::Format;

constexpr char kSetup[] = R"(<?xml version="1.0" encoding="utf-8"?>
<TAVO>
  <Registration>
    <RuntimeManager>
      <Component Id="TestDischarge" ProgID="ManagerTest.Recorder.1" Schema="DischargeProcessing.xml"/>
      <Component Id="Plain" ProgID="ManagerTest.Recorder.1" Schema=""/>
    </RuntimeManager>
  </Registration>
</TAVO>
)";

constexpr char kProject[] = R"(<?xml version="1.0" encoding="utf-8"?>
<TAVO>
  <UserConfiguration>
    <Project Name="Test">
      <Tasks>
        <Task Name="ProcessEnsembles" Manager="RuntimeManager">
          <Method Id="TestDischarge" Execute="ProcessEnsemble" Name="Discharge Component">
            <Publication Id="DischargeResults" Type="List" Size="0"/>
            <Subscription Id="Ensembles"/>
            <Configuration m_bBegLeft="1" m_sSkipTopBins="2" m_sSkipBinsAboveSidelobe="3" m_sShorePingsAvg="10" m_dBegDistance="12.5" m_dEndDistance="7.25" m_dBegSlopeCoeff="0.3535" m_dEndSlopeCoeff="0.3535" m_sBegShape="1" m_sEndShape="2" m_sCrossAreaType="0" m_dProjAngle="45" m_dPowerCurveCoeff="0.1667" m_sTopQMethod="1" m_sBotQMethod="2"/>
          </Method>
          <Method Id="Plain" Execute="Follow" Name="Discharge Component"/>
          <Method Id="CommandManager" Execute="Do" Name="CommandManager" Param1="Print" Param2="now"/>
        </Task>
        <Task Name="Later" Manager="RuntimeManager">
          <Method Id="Plain" Execute="Run" Name="Discharge Component"/>
        </Task>
        <Task Name="Elsewhere" Manager="DeviceManager">
          <Method Id="Plain" Execute="Run" Name="Not Here"/>
        </Task>
      </Tasks>
    </Project>
  </UserConfiguration>
</TAVO>
)";


class RuntimeManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        velmora::test::InstallConfig(root, kSetup, kProject);
        app = velmora::com::MakeObject<velmora::test::FakeAppManager>();
        commands = velmora::com::MakeObject<velmora::test::FakeBehavior>();
        app->slots[eCommandManager] = commands->AsUnknown();
        app->document = documentStandIn->AsUnknown();
        ASSERT_EQ(velmora::com::CreateInstance(u"TAVO_Scheduler.RuntimeManager", &manager), S_OK);
        ASSERT_EQ(manager.As(&tasks), S_OK);
        ASSERT_EQ(manager->Initialize(static_cast<IAppManager*>(app.Get()), nullptr, nullptr, 0, nullptr), S_OK);
        ASSERT_EQ(velmora::test::LoadProjectInto(u"Test", {tasks.Get()}), (std::vector<HRESULT>{S_OK}));
    }
    void TearDown() override {
        if (manager) manager->UnInitialize();
    }

    void Execute(const char16_t* method, BYTE* data1 = nullptr) {
        std::u16string m(method);
        manager->Execute(m.data(), nullptr, nullptr, data1, nullptr, nullptr, 0, 0);
    }
    // The behaviours of a task's steps by name (one per step).
    std::vector<IBehavior*> Behaviors(const char16_t* task, const char16_t* name = u"") {
        int count = -1;
        SBehavior* list = nullptr;
        std::u16string t = task, n = name, type;
        tasks->GetBehaviors(t.data(), n.data(), type.data(), &count, &list);
        std::vector<IBehavior*> out;
        for (int i = 0; i < count; ++i) out.push_back(list[i].m_pIBeh);
        CoTaskMemFree(list);
        return out;
    }

    velmora::test::TestRoot root;
    velmora::clock::FakeClock clock;
    velmora::clock::ScopedDefault useClock{clock};
    velmora::test::FakeErrorManager errors;
    ComPtr<velmora::test::FakeAppManager> app;
    ComPtr<velmora::test::FakeBehavior> commands;
    ComPtr<velmora::test::FakeBehavior> documentStandIn = velmora::com::MakeObject<velmora::test::FakeBehavior>();
    ComPtr<IBehavior> manager;
    ComPtr<IManagerBehavior> tasks;
};

}  // namespace

TEST_F(RuntimeManagerTest, CreatesNamesAndConfiguresEachBehaviourBeforeItLearnsItsArrays) {
    int id = -7;
    manager->GetID(&id);
    EXPECT_EQ(id, eRuntimeManager);
    const auto steps = Behaviors(u"ProcessEnsembles", u"Discharge Component");
    ASSERT_EQ(steps.size(), 1u);
    const std::u16string self = Format(u"%p", static_cast<IUnknown*>(manager.Get()));
    // Created, named, the two texts, the 68-byte record, then subscription and publication names.
    EXPECT_EQ(RecorderLog(steps[0]), u"Initialize Discharge Component|\n"
                               u"SetMember 2 TestDischarge\n"
                               u"SetMember 3 DischargeProcessing.xml\n"
                               u"Execute Configure size=68 caller=" + self + u"\n"
                               u"SendEvent 21 0 Ensembles\n"
                               u"SendEvent 22 0 DischargeResults\n");
    ComPtr<IRecordingLog> log;
    ASSERT_EQ(steps[0]->QueryInterface(IRecordingLog::kIID, log.PutVoid()), S_OK);
    LONG size = 0;
    BYTE* bytes = nullptr;
    log->GetConfigureRecord(&size, &bytes);
    ASSERT_EQ(size, static_cast<LONG>(sizeof(DischargeProcessingParamsType)));
    DischargeProcessingParamsType params;
    std::memcpy(&params, bytes, sizeof params);
    CoTaskMemFree(bytes);
    EXPECT_EQ(params.m_bBegLeft, 1);
    EXPECT_EQ(params.m_sShorePingsAvg, 10);
    EXPECT_DOUBLE_EQ(params.m_dBegDistance, 12.5);
    EXPECT_DOUBLE_EQ(params.m_dProjAngle, 45.0);
    EXPECT_EQ(params.m_sBotQMethod, 2);

    // The publication exists in the store with the default size.
    ULONG max = 0;
    char16_t type[CMemoryManager::kArrayTypeBuffer] = {};
    ASSERT_TRUE(app->memory.GetMaxSizeAndType(u"DischargeResults", max, type));
    EXPECT_EQ(max, 100u);
    EXPECT_EQ(std::u16string(type), u"List");

    // Repeated names are numbered across the manager's tasks; a step without configuration values
    // gets no "Configure"; another manager's task is not loaded.
    const auto second = Behaviors(u"ProcessEnsembles", u"Discharge Component_1");
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(RecorderLog(second[0]), u"Initialize Discharge Component_1|\nSetMember 2 Plain\nSetMember 3 \n");
    EXPECT_EQ(Behaviors(u"Later", u"Discharge Component_2").size(), 1u);
    EXPECT_TRUE(Behaviors(u"Elsewhere").empty());
    EXPECT_EQ(Behaviors(u"ProcessEnsembles").size(), 3u);  // the command manager's step too
    // The project as the load tells it: its size of 0, refused as the project is read (the array is
    // made with the default size above), then its wiring: an array that no step publishes, and one
    // that no step reads.
    std::vector<std::u16string> told;
    for (const auto& report : errors.Reports()) told.push_back(report.message);
    EXPECT_EQ(told, (std::vector<std::u16string>{
                        u"the array \"DischargeResults\" that \"Discharge Component\" publishes in the task "
                        u"\"ProcessEnsembles\" is given Size=\"0\", which is no whole number of 1 message or more: "
                        u"the value is refused and the array is made to hold at most 100",
                        u"unknown array name \"Ensembles\" read by \"Discharge Component\" in the task "
                        u"\"ProcessEnsembles\" (no step of the project publishes an array of that name: the step gets "
                        u"nothing)",
                        u"the array \"DischargeResults\" that \"Discharge Component\" publishes in the task "
                        u"\"ProcessEnsembles\" is read by no step of the project (nothing takes what it holds)"}));
}

TEST_F(RuntimeManagerTest, ChainsRunAfterStartAndRequeueHandsTheCallerValueToTheFirstStep) {
    const auto later = Behaviors(u"Later");
    ASSERT_EQ(later.size(), 1u);
    char16_t name[] = u"Later";
    // Requests posted before "Start" wait for it. The task's chain takes whatever is new when it
    // runs: posted again while it waits (null: the current task again), the waiting request
    // answers for both; a requeue with a caller value is a request of its own.
    EXPECT_EQ(tasks->SetTask(name), S_OK);
    int value = 0x5A5A;
    manager->SendEvent(0, nullptr, &value, nullptr, nullptr, eREQUEUE_TASK);
    Execute(u"SetTask");
    EXPECT_EQ(RecorderLog(later[0]).find(u"Execute Run"), std::u16string::npos);
    Execute(u"Start");
    const std::u16string runs = u"Execute Run caller=00000000 data1= flags=0\nExecute Run caller=00005A5A data1= flags=0\n";
    ASSERT_TRUE(Eventually([&] { return RecorderLog(later[0]).ends_with(runs); })) << velmora::text::ToUtf8(RecorderLog(later[0]));

    // A whole chain: each step's caller is the step before; the manager's step gets its texts.
    std::u16string chain = u"ProcessEnsembles";
    Execute(u"SetTask", reinterpret_cast<BYTE*>(chain.data()));
    ASSERT_TRUE(Eventually([&] { return commands->CallCount() == 1; }));
    const auto steps = Behaviors(u"ProcessEnsembles");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_TRUE(RecorderLog(steps[0]).ends_with(u"Execute ProcessEnsemble caller=00000000 data1= flags=0\n"));
    EXPECT_TRUE(RecorderLog(steps[1]).ends_with(Format(u"Execute Follow caller=%p data1= flags=0\n", static_cast<IUnknown*>(steps[0]))));
    const auto call = commands->Calls()[0];
    EXPECT_EQ(call.method, u"Do");
    EXPECT_EQ(call.caller, static_cast<IUnknown*>(steps[1]));
    EXPECT_EQ(call.size1, 12);  // "Print" and its terminator

    // Event 19 drops what waits; the thread goes on.
    manager->SendEvent(0, nullptr, nullptr, nullptr, nullptr, eFLUSH_TASKS);
    EXPECT_EQ(tasks->SetTask(name), S_OK);
    // The chain's buffers keep the last step parameters' texts for the next request.
    ASSERT_TRUE(Eventually([&] { return RecorderLog(later[0]).ends_with(runs + u"Execute Run caller=00000000 data1=Print flags=0\n"); }))
        << velmora::text::ToUtf8(RecorderLog(later[0]));
}

// An event that fails inside (its first allocation refused: the name of the task it requeues) is
// reported and answered with a failure, never S_OK.
TEST_F(RuntimeManagerTest, AnEventThatFailsInsideIsReportedAndAnsweredAFailure) {
    std::u16string task = u"ProcessEnsembles";
    ASSERT_EQ(tasks->SetTask(task.data()), S_OK);
    errors.Clear();
    int value = 0x5A5A;
    HRESULT hr = S_OK;
    {
        velmora::test::RefuseNext refuse(1);
        hr = manager->SendEvent(0, nullptr, &value, nullptr, nullptr, eREQUEUE_TASK);
    }
    EXPECT_EQ(hr, E_FAIL);
    velmora::test::ExpectOneMemoryReport(errors, u"Failed in method SendEvent()");
}

TEST_F(RuntimeManagerTest, InitializeControlsHandsTheDocumentToEveryBehaviourItCreated) {
    Execute(u"Initialize Controls");
    const std::u16string expected =
        Format(u"Execute Initialize Control document=%p\n", documentStandIn->AsUnknown());
    std::vector<IBehavior*> all;
    for (const char16_t* task : {u"ProcessEnsembles", u"Later"})
        for (IBehavior* b : Behaviors(task))
            if (b != static_cast<IBehavior*>(commands.Get())) all.push_back(b);
    ASSERT_EQ(all.size(), 3u);
    for (IBehavior* b : all) EXPECT_TRUE(RecorderLog(b).ends_with(expected)) << velmora::text::ToUtf8(RecorderLog(b));
    EXPECT_EQ(commands->CallCount(), 0u);  // managers are not the runtime manager's behaviours
}

TEST_F(RuntimeManagerTest, ReloadAndUnInitializeReleaseEveryBehaviourItCreated) {
    EXPECT_EQ(LiveRecorders(), 3);
    ComPtr<IBehavior> old(Behaviors(u"Later")[0]);  // kept to read its log
    Execute(u"Start");
    ASSERT_EQ(velmora::test::LoadProjectInto(u"Test", {tasks.Get()}), (std::vector<HRESULT>{S_OK}));
    EXPECT_TRUE(RecorderLog(old.Get()).ends_with(u"UnInitialize\n"));
    EXPECT_EQ(LiveRecorders(), 4);  // three new ones and the one the test holds
    old = nullptr;
    EXPECT_EQ(LiveRecorders(), 3);
    EXPECT_EQ(manager->UnInitialize(), S_OK);
    EXPECT_EQ(LiveRecorders(), 0);
    // Without a task thread nothing is posted.
    char16_t name[] = u"Later";
    EXPECT_EQ(tasks->SetTask(name), E_FAIL);
}
