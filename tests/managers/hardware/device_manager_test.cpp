// The device manager on its own, with a stand-in application manager: driver wiring, semaphore
// bindings, the task names that chains hand it, the instrument's commands and the lists of its
// drivers. The behaviours and drivers are the real ones, registered by the shipped setup file.
#include "managers/hardware/device_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "link/include/port.h"
#include "platform/serial/ports.h"
#include "platform/serial/pty.h"
#include "platform/text/text.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/framework/include/memory_report.h"
#include "tests/link/support/link_fakes.h"
#include "tests/managers/core/eventually.h"
#include "tests/managers/core/task_records.h"
#include "tests/managers/hardware/link_fixture.h"
#include "tests/support/test_support.h"

using namespace velmora::test;
using velmora::com::ComPtr;
using velmora::com::MakeObject;
using velmora::hardware::CDeviceManager;
namespace fw = velmora::framework;

namespace {

StepSpec FilePortStep(std::u16string name, std::u16string publication) {
    StepSpec step = Step(u"FilePort", u"ProcessRxData", std::move(name));
    step.publications = {{std::move(publication), u"List", 10}};
    return step;
}

// A task of another manager whose step reads the arrays: the project's wiring is whole.
TaskSpec ReaderOf(const std::vector<std::u16string>& arrays) {
    StepSpec step = Step(u"Discharge", u"ProcessEnsemble", u"Reader");
    for (const auto& array : arrays) step.subscriptions.push_back({array, std::nullopt, 0});
    return {u"Read", u"RuntimeManager", std::nullopt, {step}};
}

// The serial port "Serial Port COM 7" on COM7, which reads the instrument's commands.
StepSpec SerialPortStep() {
    StepSpec port = Step(u"SerialPort", u"ProcessRxData", u"Serial Port COM 7");
    port.publications = {{u"RawData", u"List", 100}};
    port.subscriptions = {{u"Commands", std::nullopt, 0}};
    port.configuration = {{std::nullopt, u"7"}, {std::nullopt, u"9600"}, {std::nullopt, u"0"}, {std::nullopt, u"8"},
                          {std::nullopt, u"0"}, {std::nullopt, u"0"}, {std::nullopt, u"0"}};
    return port;
}

// The device "ADCP Device", which frames what the serial port reads.
StepSpec DeviceStep() {
    StepSpec device = Step(u"ADCP", u"ProcessRxData", u"ADCP Device");
    device.publications = {{u"Ensembles", u"List", 1000}};
    device.subscriptions = {{u"RawData", std::nullopt, 0}};
    return device;
}

std::u16string MemberOf(IBehavior* behavior, eBEHAVIOR_MEMBER member) {
    LPWSTR text = nullptr;
    behavior->GetMember(&text, member);
    std::u16string value(velmora::text::View(text));
    CoTaskMemFree(text);
    return value;
}

StepSpec InstrumentStep(std::u16string port, std::u16string device) {
    StepSpec step = Step(u"Instrument", u"ProcessTxData", u"ADCP Instrument");
    step.param1 = std::move(port);
    step.param2 = std::move(device);
    step.publications = {{u"Commands", u"Queue", 100}};
    return step;
}

class DeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallShippedConfiguration(root.path());
        app = MakeObject<FakeAppManager>();
        ui = MakeObject<EventRecorder>();
        app->slots[eUIManager] = ui->AsUnknown();
        manager = MakeObject<CDeviceManager>();
        app->slots[eDeviceManager] = static_cast<IBehavior*>(manager.Get());
        ASSERT_EQ(manager->Initialize(app->AsUnknown(), nullptr, nullptr, 0, nullptr), S_OK);
        errors.Clear();
    }
    void TearDown() override {
        manager->UnInitialize();
        app->memory.Clear();
    }
    HRESULT Load(const std::vector<TaskSpec>& tasks) {
        TaskRecords records(tasks);
        auto image = records.Image();
        return manager->LoadTasks(records.Count(), records.Size(), image.Get());
    }
    std::vector<TaskSpec> Saved() {
        int count = 0, size = 0;
        velmora::com::Variant array;
        EXPECT_EQ(manager->GetTasks(&count, &size, array.Get()), S_OK);
        return ReadTasks(array.Get(), count, size);
    }
    HRESULT Execute(std::u16string method, LONG* size1, BYTE* data1, ULONG flags = 0) {
        return manager->Execute(method.data(), nullptr, size1, data1, nullptr, nullptr, 0, flags);
    }
    IBehavior* Instrument() {
        S_INSTRUMENT record{};
        manager->GetInstrument(0, &record);
        return record.pInstrumentDriver ? record.pInstrumentDriver->pBehavior : nullptr;
    }
    void SendCommand(std::string command) {
        std::u16string method = u"SendCmd";
        LONG size = static_cast<LONG>(command.size());
        Instrument()->Execute(method.data(), nullptr, &size, reinterpret_cast<BYTE*>(command.data()), nullptr,
                              nullptr, 0, 0);
    }

    TestRoot root;
    FakeErrorManager errors;
    ComPtr<FakeAppManager> app;
    ComPtr<EventRecorder> ui;
    ComPtr<CDeviceManager> manager;
};

TEST_F(DeviceManagerTest, OnlyAPortThatHeadsItsTaskIsBoundAndOneWaitCoversAtMost63) {
    std::vector<TaskSpec> tasks = {
        {u"Headed", u"DeviceManager", u"Receive", {FilePortStep(u"P0", u"A0")}},
        {u"DeviceFirst", u"DeviceManager", u"Receive",
         {Step(u"ADCP", u"ProcessRxData", u"D0"), FilePortStep(u"P1", u"A1")}},
        ReaderOf({u"A0", u"A1"}),
    };
    ASSERT_EQ(Load(tasks), S_OK);
    EXPECT_EQ(manager->BindingCount(), 1u);
    int ports = -1;
    manager->GetNmbOfDrivers(ePortDriver, &ports);
    EXPECT_EQ(ports, 2);

    std::vector<TaskSpec> many;
    std::vector<std::u16string> arrays;
    for (int i = 0; i < 64; ++i) {
        const std::u16string n = velmora::text::Format(u"%d", i);
        many.push_back({u"T" + n, u"DeviceManager", u"Receive", {FilePortStep(u"P" + n, u"A" + n)}});
        arrays.push_back(u"A" + n);
    }
    many.push_back(ReaderOf(arrays));
    errors.Clear();
    ASSERT_EQ(Load(many), S_OK);
    EXPECT_EQ(manager->BindingCount(), velmora::hardware::kMaximumBindings);
    EXPECT_EQ(errors.Reports().size(), 1u);
}

TEST_F(DeviceManagerTest, TaskNamesFromChainsAreBoundedByTheirBytesAndEndAtTheTerminator) {
    StepSpec relay = Step(u"DeviceManager", u"SetTask", u"DeviceManager");
    relay.param1 = u"TransmitCommands";
    ASSERT_EQ(Load({{u"TransmitCommands", u"DeviceManager", u"Transmit", {InstrumentStep(u"", u"")}},
                    {u"Relay", u"DeviceManager", u"General", {relay}}}),
              S_OK);
    ASSERT_EQ(Execute(u"Start", nullptr, nullptr), S_OK);
    ASSERT_NE(Instrument(), nullptr);

    // A chain step hands the name over as bytes, its terminator included.
    SendCommand("CS\r");
    std::u16string relayName = u"Relay";
    manager->SetTask(relayName.data());
    ASSERT_TRUE(Eventually([&] { return app->memory.GetSize(u"Commands") == 1; }));

    // A size of 32 bytes names the first 16 characters.
    SendCommand("===");
    std::u16string longer = u"TransmitCommandsAndMore";
    LONG bytes = 32;
    Execute(u"SetTask", &bytes, reinterpret_cast<BYTE*>(longer.data()));
    ASSERT_TRUE(Eventually([&] { return app->memory.GetSize(u"Commands") == 2; }));
}

// A task name no task of the manager has (a chain's misspelling, told when the project loaded) is
// refused: the step answers a failure and nothing waits in the queue for it.
TEST_F(DeviceManagerTest, ATaskNameTheManagerDoesNotHoldIsRefused) {
    // Not started: what is posted waits in the queue.
    ASSERT_EQ(Load({{u"TransmitCommands", u"DeviceManager", u"Transmit", {InstrumentStep(u"", u"")}}}), S_OK);
    std::u16string misspelt = u"TransmitCommand", held = u"TransmitCommands";
    LONG bytes = static_cast<LONG>((misspelt.size() + 1) * sizeof(char16_t));
    EXPECT_EQ(Execute(u"SetTask", &bytes, reinterpret_cast<BYTE*>(misspelt.data())), E_INVALIDARG);
    EXPECT_EQ(manager->SetTask(misspelt.data()), E_INVALIDARG);
    EXPECT_EQ(manager->FirstThread()->QueuedCount(), 0u);
    bytes = static_cast<LONG>((held.size() + 1) * sizeof(char16_t));
    EXPECT_EQ(Execute(u"SetTask", &bytes, reinterpret_cast<BYTE*>(held.data())), S_OK);
    EXPECT_EQ(manager->FirstThread()->QueuedCount(), 1u);
}

// A queue that takes no more (the task that empties it never runs; its publisher tells the device
// manager): every port that reads it hears of it, and a recording file port tells the controls
// that its file misses what comes. A port that reads another queue says nothing.
TEST_F(DeviceManagerTest, AQueueThatTakesNoMoreIsToldByThePortThatRecordsFromIt) {
    StepSpec record = Step(u"FilePort", u"ProcessTxData", u"Record Port");
    record.subscriptions = {{u"RecordEnsembles", std::nullopt, 0}};
    StepSpec other = Step(u"FilePort", u"ProcessTxData", u"Other Port");
    other.subscriptions = {{u"Elsewhere", std::nullopt, 0}};
    ASSERT_EQ(Load({{u"RecordData", u"DeviceManager", u"Transmit", {record}},
                    {u"OtherData", u"DeviceManager", u"Transmit", {other}}}),
              S_OK);
    for (int i = 0; i < 2; ++i) {
        S_DRIVER driver{};
        manager->GetDriver(i, ePortDriver, &driver);
        ASSERT_NE(driver.pBehavior, nullptr);
        LPWSTR name = nullptr;
        driver.pBehavior->GetMember(&name, eNAME);
        S_FILE_PORT_CONFIG file = *FilePortConfigFor(u"\\" + std::u16string(velmora::text::View(name)) + u".000",
                                                     kOpenAlways, 2560, 0);
        CoTaskMemFree(name);
        std::u16string configure = u"Configure";
        LONG size = sizeof file;
        driver.pBehavior->Execute(configure.data(), nullptr, &size, reinterpret_cast<BYTE*>(&file), nullptr, nullptr, 0, 0);
    }
    std::u16string queue = u"RecordEnsembles";
    int length = static_cast<int>(queue.size());
    manager->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(queue.data()), nullptr, eQUEUE_FULL);
    const auto events = ui->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, eWRITE_FAILED);
    EXPECT_EQ(events[0].value, ENOBUFS);
    EXPECT_EQ(events[0].path, u"\\Record Port.000");
}

// An event that fails inside (its first allocation refused) is reported and answered with a
// failure, never S_OK.
TEST_F(DeviceManagerTest, AnEventThatFailsInsideIsReportedAndAnsweredAFailure) {
    EXPECT_EQ(SendNameRefused(*static_cast<IBehavior*>(manager.Get()), eQUEUE_FULL, u"RecordEnsembles"), E_FAIL);
    ExpectOneMemoryReport(errors, u"Failed in method SendEvent()");
}

TEST_F(DeviceManagerTest, CommandsLeaveThroughThePortTheInstrumentNamesAndTheWiringIsNotSaved) {
    auto line = velmora::serial::PseudoTerminal::Create();
    ASSERT_TRUE(line);
    ASSERT_TRUE(velmora::serial::MapPort(7, line->SlavePath()));
    const StepSpec port = SerialPortStep(), device = DeviceStep();
    ASSERT_EQ(Load({{u"ReceiveData", u"DeviceManager", u"Receive", {port, device}},
                    {u"TransmitCommands", u"DeviceManager", u"Transmit",
                     {InstrumentStep(u"Serial Port COM 7", u"ADCP Device")}}}),
              S_OK);
    ASSERT_EQ(Execute(u"Start", nullptr, nullptr), S_OK);

    SendCommand("CS\r");
    std::u16string task = u"TransmitCommands";
    manager->SetTask(task.data());
    EXPECT_EQ(line->ReadSome(3, 5000), "CS\r");

    const auto saved = Saved();
    ASSERT_EQ(saved.size(), 2u);
    const TaskSpec& transmit = saved[1];
    ASSERT_EQ(transmit.name, u"TransmitCommands");
    ASSERT_EQ(transmit.steps.size(), 1u);
    EXPECT_EQ(transmit.steps[0].param1, u"Serial Port COM 7");
    EXPECT_EQ(transmit.steps[0].param2, u"ADCP Device");
}

// The instrument finds the port and the device it names wherever their tasks stand, before or
// after its own: its commands leave through that port, the load tells nothing, and the project is
// saved as it was given (the manager's own wiring is not saved).
TEST_F(DeviceManagerTest, AnInstrumentFindsItsPortAndDeviceWhateverTheOrderOfTheTasks) {
    const StepSpec port = SerialPortStep(), device = DeviceStep();
    const TaskSpec receive{u"ReceiveData", u"DeviceManager", u"Receive", {port, device}};
    const TaskSpec transmit{u"TransmitCommands", u"DeviceManager", u"Transmit",
                            {InstrumentStep(u"Serial Port COM 7", u"ADCP Device")}};
    const TaskSpec play{u"PlaybackData", u"DeviceManager", u"Receive", {FilePortStep(u"Playback Port", u"Played")}};
    // The instrument before the port and the device in its own task, with a step after it.
    TaskSpec together{u"ReceiveData", u"DeviceManager", u"Receive",
                      {InstrumentStep(u"Serial Port COM 7", u"ADCP Device"), FilePortStep(u"Playback Port", u"Played"),
                       port, device}};
    const struct {
        const char* what;
        std::vector<TaskSpec> tasks;
        std::u16string task;  // the instrument's
    } cases[] = {
        {"as shipped: the port's task first", {receive, transmit, play}, u"TransmitCommands"},
        {"the instrument's task first", {transmit, receive, play}, u"TransmitCommands"},
        {"the instrument's task first, another between", {transmit, play, receive}, u"TransmitCommands"},
        {"the instrument before its port in one task", {together}, u"ReceiveData"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto line = velmora::serial::PseudoTerminal::Create();
        ASSERT_TRUE(line);
        ASSERT_TRUE(velmora::serial::MapPort(7, line->SlavePath()));
        errors.Clear();
        std::vector<TaskSpec> tasks = c.tasks;
        tasks.push_back(ReaderOf({u"Ensembles", u"Played"}));
        ASSERT_EQ(Load(tasks), S_OK);
        for (const auto& report : errors.Reports()) ADD_FAILURE() << velmora::text::ToUtf8(report.message);

        S_INSTRUMENT record{};
        manager->GetInstrument(0, &record);
        S_DRIVER serial{}, adcp{};
        for (int i = 0, n = 0; manager->GetNmbOfDrivers(ePortDriver, &n), i < n; ++i) {
            S_DRIVER driver{};
            manager->GetDriver(i, ePortDriver, &driver);
            if (driver.pBehavior && MemberOf(driver.pBehavior, eNAME) == u"Serial Port COM 7") serial = driver;
        }
        manager->GetDriver(0, eDeviceDriver, &adcp);
        ASSERT_NE(record.pPortDriver, nullptr);
        ASSERT_NE(record.pDeviceDriver, nullptr);
        EXPECT_EQ(record.pPortDriver->pBehavior, serial.pBehavior);
        EXPECT_EQ(record.pDeviceDriver->pBehavior, adcp.pBehavior);

        ASSERT_EQ(Execute(u"Start", nullptr, nullptr), S_OK);
        SendCommand("CS\r");
        std::u16string task = c.task;
        manager->SetTask(task.data());
        EXPECT_EQ(line->ReadSome(3, 5000), "CS\r");

        // Saved as given: the instrument's task with its own steps and names.
        std::vector<TaskSpec> saved = Saved();
        const auto own = std::find_if(saved.begin(), saved.end(), [&](const TaskSpec& t) { return t.name == c.task; });
        ASSERT_NE(own, saved.end());
        const auto given = std::find_if(c.tasks.begin(), c.tasks.end(), [&](const TaskSpec& t) { return t.name == c.task; });
        ASSERT_EQ(own->steps.size(), given->steps.size());
        const auto instrument = std::find_if(own->steps.begin(), own->steps.end(),
                                             [](const StepSpec& s) { return s.id == u"Instrument"; });
        ASSERT_NE(instrument, own->steps.end());
        EXPECT_EQ(instrument->param1, u"Serial Port COM 7");
        EXPECT_EQ(instrument->param2, u"ADCP Device");
    }
}

// A port or a device the instrument names that no step of the manager is called, or an empty
// name, is told at load, naming the value; the names given are kept for the project.
TEST_F(DeviceManagerTest, AnInstrumentNamingNoPortOrNoDeviceIsToldAtLoad) {
    const struct {
        std::u16string port, device;
        std::vector<std::u16string> told;
    } cases[] = {
        {u"Nowhere", u"Player",
         {u"the instrument \"ADCP Instrument\" names the port \"Nowhere\", which no port step of the DeviceManager's "
          u"tasks is called (the instrument's commands reach no line)",
          u"the instrument \"ADCP Instrument\" names the device \"Player\", which no device step of the "
          u"DeviceManager's tasks is called (the instrument stands for no device)"}},
        {u"", u"",
         {u"the instrument \"ADCP Instrument\" is given Param1=\"\", which names no port (the instrument's commands "
          u"reach no line)",
          u"the instrument \"ADCP Instrument\" is given Param2=\"\", which names no device (the instrument stands for "
          u"no device)"}},
        {u"Later Port", u"", {u"the instrument \"ADCP Instrument\" is given Param2=\"\", which names no device (the "
                              u"instrument stands for no device)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(velmora::text::ToUtf8(c.port + u"/" + c.device));
        errors.Clear();
        ASSERT_EQ(Load({{u"TransmitCommands", u"DeviceManager", u"Transmit", {InstrumentStep(c.port, c.device)}},
                        {u"Play", u"DeviceManager", u"Receive", {FilePortStep(u"Later Port", u"A")}},
                        ReaderOf({u"A", u"Commands"})}),
                  S_OK);
        std::vector<std::u16string> told;
        for (const auto& report : errors.Reports()) told.push_back(report.message);
        EXPECT_EQ(told, c.told);
        S_INSTRUMENT record{};
        manager->GetInstrument(0, &record);
        EXPECT_EQ(record.pPortDriver != nullptr, c.port == u"Later Port");
        EXPECT_EQ(record.pDeviceDriver, nullptr);
        const auto saved = Saved();
        EXPECT_EQ(saved[1].steps[0].param1.value_or(u""), c.port);
    }
}

TEST_F(DeviceManagerTest, ListsLeaveOutputsAloneOutsideTheirRange) {
    ASSERT_EQ(Load({{u"Play", u"DeviceManager", u"Receive", {FilePortStep(u"P", u"A")}}}), S_OK);
    int count = 42;
    manager->GetNmbOfDrivers(eInstrumentDriver, &count);
    EXPECT_EQ(count, 42);
    S_DRIVER driver{reinterpret_cast<IBehavior*>(0x1)};
    manager->GetDriver(5, ePortDriver, &driver);
    EXPECT_EQ(driver.pBehavior, reinterpret_cast<IBehavior*>(0x1));
    manager->GetDriver(0, ePortDriver, &driver);
    EXPECT_NE(driver.pBehavior, reinterpret_cast<IBehavior*>(0x1));
}

TEST_F(DeviceManagerTest, EventsFindNoBehaviourAndPassEndOfDataOnWithTheManagerAsCaller) {
    SData message{0, reinterpret_cast<IUnknown*>(0x1)};
    EXPECT_EQ(manager->SendEvent(0, nullptr, nullptr, nullptr, &message, eFIND_BEHAVIOR), S_OK);
    EXPECT_EQ(message.pData, nullptr);

    // The end of data goes on to the runtime manager, which passes it on after its processing;
    // without one, straight to the user-interface manager.
    for (const bool withRuntime : {true, false}) {
        SCOPED_TRACE(withRuntime ? "runtime manager" : "none");
        auto runtime = MakeObject<EventRecorder>();
        app->slots[eRuntimeManager] = withRuntime ? runtime->AsUnknown() : nullptr;
        EXPECT_EQ(manager->SendEvent(0, nullptr, nullptr, nullptr, nullptr, eEND_OF_DATA), S_OK);
        const auto events = (withRuntime ? runtime : ui)->Events();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].code, eEND_OF_DATA);
        EXPECT_EQ(events[0].count, 1);
        EXPECT_EQ(events[0].caller, static_cast<IBehavior*>(manager.Get()));
        if (withRuntime) { EXPECT_TRUE(ui->Events().empty()); }
    }
    app->slots[eRuntimeManager] = nullptr;
}

// A name the device manager does not hold fails and is reported once; among them the port
// reconfiguration and the pause that nobody asks of it (the controls configure their ports
// themselves).
TEST_F(DeviceManagerTest, AnUnknownMethodIsReportedOnceAndFails) {
    std::u16string port = u"P";
    for (int pass = 0; pass < 2; ++pass) {
        for (const char16_t* method : {u"SetPortConfiguration", u"PauseTask", u"settask"})
            EXPECT_EQ(Execute(method, nullptr, reinterpret_cast<BYTE*>(port.data()), 2), E_NOTIMPL);
    }
    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].message,
              u"unknown method name \"SetPortConfiguration\" sent to \"DeviceManager\" (Failed in method Execute())");
}

TEST_F(DeviceManagerTest, AnEmptyIdentifierEndsTheLoadKeepingWhatCameBefore) {
    ASSERT_EQ(Load({{u"First", u"DeviceManager", u"Receive", {FilePortStep(u"P", u"A")}},
                    {u"Second", u"DeviceManager", u"Receive", {Step(u"", u"ProcessRxData", u"X")}},
                    {u"Third", u"DeviceManager", u"Receive", {FilePortStep(u"Q", u"B")}}, ReaderOf({u"A", u"B"})}),
              S_OK);
    int ports = 0;
    manager->GetNmbOfDrivers(ePortDriver, &ports);
    EXPECT_EQ(ports, 1);
    EXPECT_TRUE(errors.Reports().empty());
    // What the load did not reach stays in the project for the next save.
    const auto saved = Saved();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved[0].name, u"First");
    EXPECT_EQ(saved[1].name, u"Second");
    EXPECT_EQ(saved[1].steps.size(), 1u);
    EXPECT_EQ(saved[2].name, u"Third");
    EXPECT_EQ(saved[2].steps[0].name, u"Q");
}

TEST_F(DeviceManagerTest, AStepWithoutItsComponentIsSavedBackAsTheProjectGaveIt) {
    ASSERT_EQ(Load({{u"Receive", u"DeviceManager", u"Receive",
                     {FilePortStep(u"P", u"A"), Step(u"NoSuchDriver", u"ProcessRxData", u"Gone"),
                      Step(u"RuntimeManager", u"SetTask", u"RuntimeManager")}}}),
              S_OK);
    const auto saved = Saved();
    ASSERT_EQ(saved.size(), 1u);
    ASSERT_EQ(saved[0].steps.size(), 3u);
    // In its place in the chain, between the steps around it.
    EXPECT_EQ(saved[0].steps[0].name, u"P");
    EXPECT_EQ(saved[0].steps[1].name, u"Gone");
    EXPECT_EQ(saved[0].steps[1].id, u"NoSuchDriver");
    EXPECT_EQ(saved[0].steps[2].id, u"RuntimeManager");
}

}  // namespace
