/*
 * Drives a runtime manager through its public calls and checks what a load makes of a project's
 * tasks: which steps become behaviours, which arrays are created, what is reported, and what a
 * save gives back. Plain task values are turned into task records and loaded, and the outcome is
 * read back through the behaviour list, the saved tasks, the fake error manager and the fake
 * device. Tests that run a chain load first, then send "Start", then post a task by name. The
 * chain runs on another thread, so they wait for its effect instead of reading it at once. The
 * fixture's fake clock and fake error manager are shared by the manager and the test body.
 */
#include "managers/core/manager_core.h"

#include <gtest/gtest.h>

#include <array>
#include <future>

#include "framework/store/memory_manager.h"
#include "platform/clock/clock.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/managers/core/eventually.h"
#include "tests/managers/core/fake_app_manager.h"
#include "tests/managers/core/fake_behavior.h"
#include "tests/managers/core/task_records.h"
#include "tests/managers/core/test_manager.h"

using namespace velmora::test;
using velmora::com::ComPtr;
using velmora::com::MakeObject;

namespace {

using RuntimeManager = TestManager<eRuntimeManager>;

// Gives each test a fresh manager wired to fakes. The members are built in declared order and
// destroyed in reverse, so the manager and its fakes are released while the error manager and the
// clock still exist.
class ManagerCoreTest : public ::testing::Test {
protected:
    // The device sits in its slot before any load, so a step with the id "DeviceManager" reaches
    // the fake. "Discharge" and "Short" are the registered component ids; another id has to name a
    // manager or its step is skipped.
    void SetUp() override {
        app = MakeObject<FakeAppManager>();
        manager = MakeObject<RuntimeManager>();
        device = MakeObject<FakeBehavior>();
        app->slots[eDeviceManager] = device->AsUnknown();
        manager->Initialize(static_cast<IAppManager*>(app.Get()), nullptr, nullptr, 0, nullptr);
        manager->SetRegisteredComponents({{{u"Discharge", u"FlowCalc.Discharge2.1", u""}},
                                          {{u"Short"}}});
        // Drops whatever the set-up itself reported, so a test that compares the whole list of
        // reports sees just those of its own load.
        errors.Clear();
    }
    void TearDown() override { manager->UnInitialize(); }

    // The records and their image are locals and are freed on return. What the manager gives back
    // later, in Behaviors() or Saved(), therefore cannot rest on the memory passed in here.
    HRESULT Load(std::span<const TaskSpec> tasks) {
        TaskRecords records(tasks);
        auto image = records.Image();
        return manager->LoadTasks(records.Count(), records.Size(), image.Get());
    }
    // Lists the behaviours that match the three filters. GetBehaviors takes writable strings,
    // hence the local copies of the arguments.
    std::vector<SBehavior> Behaviors(const char16_t* task, const char16_t* name, const char16_t* type) {
        // Starts below zero, so a call that leaves the count alone yields an empty vector instead
        // of a read through a null list.
        int count = -1;
        SBehavior* list = nullptr;
        std::u16string t = task, n = name, ty = type;
        manager->GetBehaviors(t.data(), n.data(), ty.data(), &count, &list);
        std::vector<SBehavior> out(list, list + (count > 0 ? count : 0));
        // The structs have been copied into the vector; the array itself belongs to the caller and
        // is freed here. A null list is allowed.
        CoTaskMemFree(list);
        return out;
    }
    // Saves the project and turns it back into plain values. ReadTasks frees the records it
    // receives, so nothing is left for the caller to release.
    std::vector<TaskSpec> Saved() {
        int count = 0, size = 0;
        velmora::com::Variant array;
        EXPECT_EQ(manager->GetTasks(&count, &size, array.Get()), S_OK);
        return ReadTasks(array.Get(), count, size);
    }

    velmora::clock::FakeClock clock;
    // Makes the fake clock the default one for the test's lifetime. It is declared after the clock
    // it refers to, so it is undone before that clock is destroyed.
    velmora::clock::ScopedDefault useClock{clock};
    FakeErrorManager errors;
    ComPtr<FakeAppManager> app;
    ComPtr<RuntimeManager> manager;
    ComPtr<FakeBehavior> device;
};

}  // namespace

// The first use of a name keeps it bare and the following ones get a suffix counted from 1: N,
// N_1, N_2. The task has no type of its own and is listed as "General".
TEST_F(ManagerCoreTest, RepeatedStepNamesGetNumberedInstanceNames) {
    const TaskSpec tasks[] = {
        {u"Process", u"RuntimeManager", std::nullopt,
         {Step(u"Discharge", u"A", u"N"), Step(u"Discharge", u"B", u"N"), Step(u"Discharge", u"C", u"N")}},
        {u"Other", u"DeviceManager", std::nullopt, {Step(u"Discharge", u"X", u"NotMine")}},
    };
    ASSERT_EQ(Load(tasks), S_OK);
    auto behaviors = Behaviors(u"Process", u"", u"");
    ASSERT_EQ(behaviors.size(), 3u);
    EXPECT_EQ(std::u16string(behaviors[0].m_szName), u"N");
    EXPECT_EQ(std::u16string(behaviors[1].m_szName), u"N_1");
    EXPECT_EQ(std::u16string(behaviors[2].m_szName), u"N_2");
    EXPECT_EQ(std::u16string(behaviors[0].m_szTask), u"Process");
    EXPECT_EQ(std::u16string(behaviors[0].m_szTaskType), u"General");
    // Tasks of other managers are not kept.
    EXPECT_TRUE(Behaviors(u"Other", u"", u"").empty());
    // The fourth step belongs to DeviceManager's task, so it adds no entry to this manager's
    // directory.
    EXPECT_EQ(manager->Directory().GetCount(), 3u);
}

// Follows two published arrays from the load into the store and out again through a save.
// "Results" asks for size 0 and gets the default of 100, while "Events" keeps its 7.
TEST_F(ManagerCoreTest, ArraysAreCreatedToldAndGivenBack) {
    StepSpec step = Step(u"Discharge", u"ProcessEnsemble", u"Discharge Component");
    step.publications = {{u"Results", u"List", 0}, {u"Events", u"Queue", 7}};
    step.subscriptions = {{u"Ensembles", std::nullopt, 0}};
    const TaskSpec tasks[] = {{u"Process", u"RuntimeManager", u"Processing", {step}}};
    ASSERT_EQ(Load(tasks), S_OK);

    ULONG size = 0;
    char16_t type[CMemoryManager::kArrayTypeBuffer] = {};
    // Asks the store itself, which shows that loading the task is enough to create the array: no
    // task has been started here.
    ASSERT_TRUE(app->memory.GetMaxSizeAndType(u"Results", size, type));
    EXPECT_EQ(size, kDefaultPublicationSize);
    EXPECT_EQ(std::u16string(type), u"List");

    auto saved = Saved();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].type, std::optional<std::u16string>(u"Processing"));
    ASSERT_EQ(saved[0].steps.size(), 1u);
    const StepSpec& back = saved[0].steps[0];
    EXPECT_EQ(back.id, u"Discharge");
    EXPECT_EQ(back.name, u"Discharge Component");
    EXPECT_EQ(back.execute, u"ProcessEnsemble");
    // A save gives the size the array was made with, not the one loaded: "Results" went in with 0
    // and comes back with 100.
    const std::vector<ArraySpec> publications = {{u"Results", u"List", 100}, {u"Events", u"Queue", 7}};
    EXPECT_EQ(back.publications, publications);
    // A subscription has no kind and no size of its own; its null type must come back as null, not
    // as an empty string.
    const std::vector<ArraySpec> subscriptions = {{u"Ensembles", std::nullopt, 0}};
    EXPECT_EQ(back.subscriptions, subscriptions);
}

// The three steps cover an id that is neither a component nor a manager, one that names another
// manager, and one that names the loading manager itself. The first is skipped without failing the
// load.
TEST_F(ManagerCoreTest, StepsNamingManagersUseThemAndUnknownIdsAreSkipped) {
    StepSpec toDevice = Step(u"DeviceManager", u"SetTask", u"DeviceManager");
    toDevice.param1 = u"ReceiveData";
    toDevice.param2 = u"";
    const TaskSpec tasks[] = {{u"T", u"RuntimeManager", std::nullopt,
                               {Step(u"Nobody", u"X", u"Ghost"), toDevice, Step(u"RuntimeManager", u"Self", u"Me")}}};
    ASSERT_EQ(Load(tasks), S_OK);
    manager->Execute(const_cast<LPWSTR>(u"Start"), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    manager->SetTask(const_cast<LPWSTR>(u"T"));
    // SetTask returns without waiting for the chain, so the call is awaited. The single call also
    // shows that the skipped first step does not stop the ones behind it.
    ASSERT_TRUE(Eventually([&] { return device->CallCount() == 1; }));
    auto call = device->Calls()[0];
    EXPECT_EQ(call.method, u"SetTask");
    // Sizes are in bytes of UTF-16 text: 11 characters and the terminator are 12 units, so 24.
    // With no text there is still the terminator, so 2.
    EXPECT_EQ(call.size1, 24);  // "ReceiveData" and its terminator
    EXPECT_EQ(call.size2, 2);   // an empty second parameter is no parameter
    // "Ghost" made no behaviour, which leaves the DeviceManager step and the manager's own step.
    EXPECT_EQ(Behaviors(u"T", u"", u"").size(), 2u);

    auto saved = Saved();
    ASSERT_EQ(saved[0].steps.size(), 3u);
    EXPECT_EQ(saved[0].steps[0].name, u"Ghost");  // the skipped step stays in the project, in its place
    EXPECT_EQ(saved[0].steps[1].param1, std::optional<std::u16string>(u"ReceiveData"));
    // The empty parameter was loaded as "" and is saved as null, so this value does not survive a
    // round trip unchanged.
    EXPECT_EQ(saved[0].steps[1].param2, std::nullopt);
}

TEST_F(ManagerCoreTest, WhatALoadCouldNotTurnIntoBehavioursIsSavedBack) {
    // A component that cannot be created (its module missing), a refused duplicate task and the
    // tasks after a load that ended early: a save gives every one of them back as loaded.
    manager->missingComponent = u"Short";
    // Given a configuration so that the comparison below covers it too: a step without a behaviour
    // has to be saved from what was loaded.
    StepSpec missing = Step(u"Short", u"Run", u"Missing");
    missing.configuration = {{u"Top", u"10"}, {u"Height", u"50"}};
    const TaskSpec tasks[] = {
        {u"A", u"RuntimeManager", std::nullopt, {missing, Step(u"Discharge", u"X", u"One")}},
        {u"A", u"RuntimeManager", std::nullopt, {Step(u"Discharge", u"X", u"Duplicate")}},
        {u"Other", u"DeviceManager", std::nullopt, {Step(u"Discharge", u"X", u"NotMine")}},
        {u"B", u"RuntimeManager", std::nullopt, {Step(u"Discharge", u"X", u"Two"), Step(u"", u"X", u"Ends")}},
        {u"C", u"RuntimeManager", std::nullopt, {Step(u"Discharge", u"X", u"NeverReached")}},
    };
    // The failure comes from the empty component id in task B, which ends the load before C. The
    // missing component and the duplicate A do not end it.
    EXPECT_EQ(Load(tasks), E_FAIL);
    const auto saved = Saved();
    // Five tasks went in and four come back, since "Other" is DeviceManager's. The tasks that were
    // taken up come first (A, B), then those that were not (the second A, then C), so the saved
    // order differs from the loaded one.
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved[0].name, u"A");
    ASSERT_EQ(saved[0].steps.size(), 2u);
    EXPECT_EQ(saved[0].steps[0], missing);  // in its place, with its configuration, as the project gave it
    EXPECT_EQ(saved[0].steps[1].name, u"One");
    EXPECT_EQ(saved[1].name, u"B");
    // The step with the empty id that ended the load is saved as well, behind the step that was
    // made before it.
    ASSERT_EQ(saved[1].steps.size(), 2u);
    EXPECT_EQ(saved[1].steps[1].name, u"Ends");
    EXPECT_EQ(saved[2].name, u"A");  // the refused duplicate
    EXPECT_EQ(saved[2].steps[0].name, u"Duplicate");
    EXPECT_EQ(saved[3].name, u"C");
    EXPECT_EQ(saved[3].steps[0].name, u"NeverReached");

    // A new load forgets what the old one kept.
    const TaskSpec clean[] = {{u"D", u"RuntimeManager", std::nullopt, {Step(u"Discharge", u"X", u"Fine")}}};
    ASSERT_EQ(Load(clean), S_OK);
    // Just D is left: the duplicate A and the unreached C kept from the failed load must not leak
    // into the next project's save.
    EXPECT_EQ(Saved().size(), 1u);
}

// What was made before the empty id stays: task A keeps its first step. Task B lies behind the
// failure and has no behaviour.
TEST_F(ManagerCoreTest, AnEmptyComponentIdEndsTheLoad) {
    const TaskSpec tasks[] = {{u"A", u"RuntimeManager", std::nullopt, {Step(u"Discharge", u"X", u"One"), Step(u"", u"X", u"Two")}},
                              {u"B", u"RuntimeManager", std::nullopt, {Step(u"Discharge", u"X", u"Three")}}};
    EXPECT_EQ(Load(tasks), E_FAIL);
    EXPECT_EQ(Behaviors(u"A", u"", u"").size(), 1u);
    EXPECT_TRUE(Behaviors(u"B", u"", u"").empty());
}

// Unlike an empty component id, a duplicate name does not end the load. The result still tells of
// it, with E_INVALIDARG after the remaining tasks have been loaded.
TEST_F(ManagerCoreTest, ADuplicateTaskNameIsRefusedAndReported) {
    const TaskSpec tasks[] = {{u"Same", u"RuntimeManager", std::nullopt, {Step(u"Discharge", u"First", u"One")}},
                              {u"Same", u"RuntimeManager", std::nullopt, {Step(u"Discharge", u"Second", u"Two")}},
                              {u"After", u"RuntimeManager", std::nullopt, {Step(u"Discharge", u"Third", u"Three")}}};
    EXPECT_EQ(Load(tasks), E_INVALIDARG);
    auto same = Behaviors(u"Same", u"", u"");
    ASSERT_EQ(same.size(), 1u);
    EXPECT_EQ(std::u16string(same[0].m_szName), u"One");
    // The refused task made no behaviour; the tasks after it are loaded.
    EXPECT_EQ(manager->Directory().GetCount(), 2u);
    EXPECT_EQ(Behaviors(u"After", u"", u"").size(), 1u);
    auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message,
              u"a second task \"Same\" of RuntimeManager is refused: the first is kept (Failed in method CreateTask())");
}

// A step that posts a task names one that the manager it calls holds: a misspelt name is told when
// the project loads (whichever manager's tasks name it), and posting it runs and queues nothing.
TEST_F(ManagerCoreTest, APostedTaskNameNoManagerHoldsIsToldAtTheLoadAndRefused) {
    // Builds a step that posts a task: the id picks the manager to call, the method is SetTask and
    // the first parameter carries the task's name.
    auto post = [](std::u16string manager, std::u16string task) {
        StepSpec step = Step(manager, u"SetTask", manager);
        step.param1 = std::move(task);
        return step;
    };
    // Three of the five posts name a task their target does not hold: "UpdateDisplya", "RecordDat"
    // and "Nothing". The other two, "RecordData" and "Process", must stay out of the reports.
    // Tasks given to other managers are no behaviours here, yet their names count for this check.
    const TaskSpec tasks[] = {
        {u"Process", u"RuntimeManager", std::nullopt,
         {Step(u"Discharge", u"ProcessEnsemble", u"D"), post(u"UIManager", u"UpdateDisplya"),
          post(u"DeviceManager", u"RecordData"), post(u"DeviceManager", u"RecordDat"),
          post(u"RuntimeManager", u"Process"), post(u"RuntimeManager", u"Nothing")}},
        {u"UpdateDisplay", u"UIManager", std::nullopt, {}},
        {u"RecordData", u"DeviceManager", std::nullopt, {}},
        // A task of that name held by another manager is no task of the one the step calls.
        {u"Nothing", u"DeviceManager", std::nullopt, {}},
    };
    auto ui = MakeObject<FakeBehavior>();
    // The fixture fills just the device slot; the step that calls UIManager needs one as well.
    app->slots[eUIManager] = ui->AsUnknown();
    // An unknown task name is told but does not fail the load.
    ASSERT_EQ(Load(tasks), S_OK);
    const auto reports = errors.Reports();
    std::vector<std::u16string> told;
    for (const auto& r : reports) {
        told.push_back(r.message);
        EXPECT_EQ(r.hr, E_INVALIDARG);
        EXPECT_EQ(r.type, ULONG(velmora::framework::kTypeFile));
        // Only what the failure gave: no system error number.
        EXPECT_TRUE(r.module.starts_with(u"ERROR in ")) << velmora::text::ToUtf8(r.module);
    }
    // Compares the whole list, so a further report, a missing one or another order fails. The
    // order is that of the steps in the task.
    EXPECT_EQ(told, (std::vector<std::u16string>{
                        u"unknown task name \"UpdateDisplya\" sent to \"UIManager\" by the task \"Process\" (UIManager "
                        u"holds no task of that name: the step runs nothing)",
                        u"unknown task name \"RecordDat\" sent to \"DeviceManager\" by the task \"Process\" "
                        u"(DeviceManager holds no task of that name: the step runs nothing)",
                        u"unknown task name \"Nothing\" sent to \"RuntimeManager\" by the task \"Process\" "
                        u"(RuntimeManager holds no task of that name: the step runs nothing)"}));

    // Posted all the same, a name the manager does not hold is refused: nothing waits for it.
    manager->Execute(const_cast<LPWSTR>(u"Start"), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    CTaskThread* thread = manager->FirstThread();
    // Stops the thread from taking work, so that the queue lengths below are those SetTask left
    // and not what remains after a race with the thread.
    thread->Pause();
    EXPECT_EQ(manager->SetTask(const_cast<LPWSTR>(u"Nothing")), E_INVALIDARG);
    // Checked before the valid post: a refused name must leave the queue empty, and the accepted
    // one then brings it to exactly 1.
    EXPECT_EQ(thread->QueuedCount(), 0u);
    EXPECT_EQ(manager->SetTask(const_cast<LPWSTR>(u"Process")), S_OK);
    EXPECT_EQ(thread->QueuedCount(), 1u);
}

// The names that wire a step to others are checked when the project loads, each fault told once
// with what it means for the run: an array read that no step publishes or published that none
// reads, an array of no kind or no size (made with the default size, never without a bound), one
// array published as two kinds or sizes, a component neither registered nor a manager, and a task
// given to no manager (told by the first manager there is: here the only one).
TEST_F(ManagerCoreTest, EachWiringFaultOfTheProjectIsToldAtTheLoad) {
    // Takes subscriptions as bare names and gives them no kind and no size, as a project does for
    // arrays that a step just reads.
    auto step = [](std::u16string id, std::u16string name, std::vector<ArraySpec> publications,
                   std::vector<std::u16string> subscriptions) {
        StepSpec s = Step(std::move(id), u"ProcessEnsemble", std::move(name));
        s.publications = std::move(publications);
        for (auto& array : subscriptions) s.subscriptions.push_back({std::move(array), std::nullopt, 0});
        return s;
    };
    // Gives "Ensembles" a reader. Without it the cases that publish that array would also get the
    // message that no step reads it.
    const StepSpec reader = step(u"Discharge", u"Reader", {}, {u"Ensembles"});
    // One project and the exact messages it must cause, in order. In the first case "Ensemble" and
    // "Result" are both near misses, but the list holds no message for "Result", which UIManager's
    // task reads. In the size case -5 is stored in an unsigned field and is still told as -5.
    // "Lsit" is made a List by its first letter, while "Stack" makes no array.
    struct Case {
        const char* what;
        std::vector<TaskSpec> tasks;
        std::vector<std::u16string> told;
    } cases[] = {
        {"an array nobody publishes, one nobody reads",
         {{u"Process", u"RuntimeManager", std::nullopt,
           {step(u"Discharge", u"D", {{u"Results", u"List", 10}}, {u"Ensemble"})}},
          {u"Show", u"UIManager", std::nullopt, {step(u"Control", u"C", {}, {u"Result"})}}},
         {u"unknown array name \"Ensemble\" read by \"D\" in the task \"Process\" (no step of the project publishes "
          u"an array of that name: the step gets nothing)",
          u"the array \"Results\" that \"D\" publishes in the task \"Process\" is read by no step of the project "
          u"(nothing takes what it holds)"}},
        {"a subscription that names no array",
         {{u"Process", u"RuntimeManager", std::nullopt,
           {step(u"Discharge", u"D", {{u"Ensembles", u"List", 10}}, {u""}), reader}}},
         {u"a subscription of \"D\" in the task \"Process\" names no array (the step gets nothing)"}},
        {"kinds neither List nor Queue",
         {{u"Process", u"RuntimeManager", std::nullopt,
           {step(u"Discharge", u"D", {{u"Ensembles", u"Lsit", 10}, {u"Events", u"Stack", 10}}, {u"Events"}),
            reader}}},
         {u"the array \"Ensembles\" that \"D\" publishes in the task \"Process\" is of the kind \"Lsit\", neither "
          u"\"List\" nor \"Queue\" (it is made a List by its first letter)",
          u"the array \"Events\" that \"D\" publishes in the task \"Process\" is of the kind \"Stack\", neither "
          u"\"List\" nor \"Queue\" (no array is made: nothing it publishes is kept)"}},
        {"no size, or one below 1",
         {{u"Process", u"RuntimeManager", std::nullopt,
           {step(u"Discharge", u"D", {{u"Ensembles", u"Queue", 0}, {u"Events", u"Queue", static_cast<ULONG>(-5)}},
                 {u"Events"}),
            reader}}},
         {u"the array \"Ensembles\" that \"D\" publishes in the task \"Process\" is given no size of 1 message or "
          u"more (Size 0): it is made to hold at most 100",
          u"the array \"Events\" that \"D\" publishes in the task \"Process\" is given no size of 1 message or more "
          u"(Size -5): it is made to hold at most 100"}},
        {"one array published as two kinds",
         {{u"Process", u"RuntimeManager", std::nullopt,
           {step(u"Discharge", u"D", {{u"Ensembles", u"List", 1000}}, {}),
            step(u"Discharge", u"E", {{u"Ensembles", u"Queue", 50}}, {}), reader}}},
         {u"the array \"Ensembles\" is published by \"E\" in the task \"Process\" as a Queue of 50 messages, but by "
          u"\"D\" in the task \"Process\" as a List of 1000 (one array has one kind and size: the first made is "
          u"kept)"}},
        {"a component neither registered nor a manager",
         {{u"Process", u"RuntimeManager", std::nullopt, {Step(u"Dischrge", u"ProcessEnsemble", u"D")}}},
         {u"unknown component \"Dischrge\" named by \"D\" in the task \"Process\" (RuntimeManager has no component "
          u"registered under that name, nor is it a manager: the task runs without the step)"}},
        {"a task given to no manager",
         {{u"Process", u"RuntimeManger", std::nullopt, {Step(u"Discharge", u"ProcessEnsemble", u"D")}}},
         {u"the task \"Process\" is given to \"RuntimeManger\", which is no manager (ErrorManager, RuntimeManager, "
          u"DeviceManager, CommandManager or UIManager): nothing runs it"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The manager and its error manager serve all the cases in turn, so the reports of the
        // previous one have to go first.
        errors.Clear();
        // The result is not compared: the faults are judged by their reports.
        Load(c.tasks);
        std::vector<std::u16string> told;
        for (const auto& r : errors.Reports()) {
            told.push_back(r.message);
            EXPECT_EQ(r.hr, E_INVALIDARG);
            EXPECT_EQ(r.type, ULONG(velmora::framework::kTypeFile));
        }
        EXPECT_EQ(told, c.told);
    }
    // An array given no size is made with the default one, never without a bound (the store keeps
    // the arrays of every case).
    ULONG size = 0;
    char16_t type[CMemoryManager::kArrayTypeBuffer] = {};
    // "Events" is first published as a "Stack", which makes no array, and in the next case as a
    // Queue of size -5, which makes one. So the store must now hold a Queue of the default size.
    ASSERT_TRUE(app->memory.GetMaxSizeAndType(u"Events", size, type));
    EXPECT_EQ(size, kDefaultPublicationSize);
    EXPECT_EQ(std::u16string(type), u"Queue");
}

// A filter left empty does not restrict the search, with one exception: when the three are empty
// the answer is empty too, not the whole project. Without a task name, a name or a type is looked
// for across the tasks, so "Other" is found in B.
TEST_F(ManagerCoreTest, GetBehaviorsFilters) {
    const TaskSpec tasks[] = {
        {u"A", u"RuntimeManager", std::nullopt, {Step(u"Discharge", u"X", u"Port"), Step(u"Discharge", u"X", u"Dev")}},
        {u"B", u"RuntimeManager", std::nullopt, {Step(u"Discharge", u"X", u"Other"), Step(u"RuntimeManager", u"Y", u"")}},
    };
    ASSERT_EQ(Load(tasks), S_OK);
    // The type "Manager" picks the step that calls a manager. That step was loaded without a name
    // and is listed under its component id, so "RuntimeManager" is expected both as its name and
    // when filtering by name. An unknown task gives an empty list.
    struct Case {
        const char16_t *task, *name, *type;
        std::vector<std::u16string> names;
    } cases[] = {
        {u"A", u"", u"", {u"Port", u"Dev"}},
        {u"A", u"Dev", u"", {u"Dev"}},
        {u"A", u"", u"Manager", {}},
        {u"B", u"", u"Manager", {u"RuntimeManager"}},
        {u"B", u"RuntimeManager", u"Manager", {u"RuntimeManager"}},
        {u"B", u"Other", u"Manager", {}},
        {u"", u"", u"", {}},
        {u"", u"Other", u"", {u"Other"}},
        {u"", u"", u"Manager", {u"RuntimeManager"}},
        {u"Missing", u"", u"", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> names;
        for (const auto& b : Behaviors(c.task, c.name, c.type)) names.emplace_back(b.m_szName);
        // The names are compared in step order; the filters are printed because the loop has no
        // trace of its own.
        EXPECT_EQ(names, c.names) << velmora::text::ToUtf8(c.task) << "/" << velmora::text::ToUtf8(c.name) << "/"
                                  << velmora::text::ToUtf8(c.type);
    }
}

TEST_F(ManagerCoreTest, GetTasksWithoutTasksLeavesTheOutputs) {
    // Arbitrary marks: with no tasks GetTasks succeeds and must not write to its outputs, so they
    // have to be unchanged afterwards.
    int count = 42, size = 43;
    velmora::com::Variant array;
    EXPECT_EQ(manager->GetTasks(&count, &size, array.Get()), S_OK);
    EXPECT_EQ(count, 42);
    EXPECT_EQ(size, 43);
    EXPECT_EQ(array.Type(), VT_EMPTY);
}

// Builds the task list on the thread by hand instead of loading a project, then posts with a null
// name. The fake is called if the manager falls back on the name it has stored.
TEST_F(ManagerCoreTest, SetTaskWithoutANamePostsTheStoredName) {
    auto plain = MakeObject<FakeBehavior>();
    CTaskThread* thread = manager->FirstThread();
    thread->SetTaskList(u"")->AddEntry(plain.Get(), u"Unnamed");
    thread->FirstResume();
    manager->SetTask(nullptr);
    EXPECT_TRUE(Eventually([&] { return plain->CallCount() == 1; }));
    // The fake is a local and is let go before TearDown runs, so the manager is shut down while
    // the test still holds it. TearDown calls UnInitialize again, which therefore has to be
    // harmless the second time.
    manager->UnInitialize();
}

// A new load while a chain of the old tasks runs: the old behaviours are neither uninitialised
// nor released until the chain has ended (ASan reports any use of a freed one).
TEST_F(ManagerCoreTest, LoadingWhileAChainRunsNeverFreesWhatTheChainUses) {
    // Manual reset keeps an event set once it has been set, so a wait that begins after the signal
    // still passes.
    velmora::sync::Event entered(velmora::sync::ResetMode::kManual), release(velmora::sync::ResetMode::kManual);
    auto blocker = MakeBlocker(entered, release);
    // Takes the place of the fixture's device before the load, so that the first step of the chain
    // calls the blocker.
    app->slots[eDeviceManager] = blocker->AsUnknown();
    const TaskSpec old[] = {{u"Chain", u"RuntimeManager", std::nullopt,
                             {Step(u"DeviceManager", u"Block", u"DeviceManager"), Step(u"Discharge", u"After", u"Old")}}};
    ASSERT_EQ(Load(old), S_OK);
    IBehavior* oldBehavior = manager->Directory().Find(u"Old");
    ASSERT_NE(oldBehavior, nullptr);
    // Holds a counted reference to the old behaviour, while the pointer from the directory is a
    // plain one. The counters can thus still be read after the load has dropped the behaviour.
    ComPtr<IRecordingProbe> probe;
    ASSERT_EQ(oldBehavior->QueryInterface(IRecordingProbe::kIID, probe.PutVoid()), S_OK);
    manager->Execute(const_cast<LPWSTR>(u"Start"), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    manager->SetTask(const_cast<LPWSTR>(u"Chain"));
    // The load must begin while the chain is inside its first step; without this wait it could
    // come before the chain and prove nothing.
    ASSERT_TRUE(entered.Wait(20000));

    const TaskSpec fresh[] = {{u"New", u"RuntimeManager", std::nullopt, {Step(u"Discharge", u"X", u"Fresh")}}};
    // Runs on a thread of its own because the load is expected to block until release is set, and
    // this thread has to set it.
    auto loading = std::async(std::launch::async, [&] { return Load(fresh); });
    // Moves the fake clock on by 1500 in steps of 100 and gives the load a little real time after
    // each, so a wait that gave up after such a delay would show as a finished load. The check is
    // an EXPECT: leaving the test here would destroy the future, whose destructor waits for the
    // load while release is still unset.
    for (int i = 0; i < 15; ++i) {
        clock.Advance(100);
        EXPECT_NE(loading.wait_for(std::chrono::milliseconds(2)), std::future_status::ready);
    }
    LONG uninitialized = -1;
    probe->GetUnInitializeCount(&uninitialized);
    // The load is under way but has not touched the old behaviour, whose own step is still to
    // come.
    EXPECT_EQ(uninitialized, 0);
    release.Set();
    EXPECT_EQ(loading.get(), S_OK);

    LPWSTR executed = nullptr;
    probe->GetExecuted(&executed);
    // The second step ran on the old behaviour after the release, so the chain was finished and
    // not cut short. The probe lists one method, followed by a tab.
    EXPECT_EQ(std::u16string(executed), u"After\t");
    CoTaskMemFree(executed);
    probe->GetUnInitializeCount(&uninitialized);
    // Exactly once, and not before the chain had ended: the load has returned by now.
    EXPECT_EQ(uninitialized, 1);
    EXPECT_EQ(manager->Directory().Find(u"Old"), nullptr);
    EXPECT_NE(manager->Directory().Find(u"Fresh"), nullptr);
}
