// The port behaviour over a scripted driver: receive steps queue chunks and release the semaphore
// once each, the chain publishes them one per run, the receive worker reads no further ahead of
// the chain than its bounded queue, the end of the data pauses reception and reaches the device
// manager once, through the chain behind the last chunk, and commands leave through the transmit
// worker, whose bounded queue holds a chain back while the line takes nothing.
#include "link/ports/generic_port.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/include/behavior.h"
#include "link/fileport/file_port.h"
#include "platform/fs/fs.h"
#include "platform/sync/poll_wake.h"

#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/framework/include/memory_report.h"
#include "tests/link/support/link_fakes.h"
#include "tests/managers/core/eventually.h"
#include "link/include/port.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "tests/support/test_support.h"

using namespace velmora::test;
using velmora::com::ComPtr;
using velmora::com::MakeObject;
using velmora::link::CGenericPort;
namespace fw = velmora::framework;

namespace {

// The file port driver under a ProgID of the tests' own (revoked with RevokeInProcessClass).
constexpr CLSID kRecordingPort = velmora::com::Guid("7C1D4E52-0B3A-4F69-8D27-5E9A1B6C3F80");
constexpr char16_t kRecordingPortProgId[] = u"LinkTests.FilePort.1";
void RegisterRecordingFilePort() {
    velmora::registry::SetString(velmora::registry::Hive::ClassesRoot, std::u16string(kRecordingPortProgId) + u"\\CLSID",
                                 u"", velmora::com::GuidToString(kRecordingPort));
    velmora::com::RegisterInProcessClass(kRecordingPort, [](REFIID riid, void** ppv) {
        return velmora::com::FactoryOf<velmora::link::CFilePort>()->QueryInterface(riid, ppv);
    });
}

class PortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScriptedPort::Register();
        app = MakeObject<FakeAppManager>();
        deviceManager = MakeObject<EventRecorder>();
        app->slots[eDeviceManager] = deviceManager->AsUnknown();
        port = MakeObject<CGenericPort>();
        ASSERT_EQ(Event(eCREATE_DRIVER, kScriptedPortProgId), S_OK);
        driver = ScriptedPort::Latest();
        ASSERT_NE(driver, nullptr);
        std::u16string name = u"Port", type = u"PORT";
        port->Initialize(app->AsUnknown(), name.data(), type.data(), 0, nullptr);
        app->memory.CreateMessageArray(u"List", u"RawData", 100);
        Event(eSET_PUBLICATION, u"RawData");
        errors.Clear();
    }
    void TearDown() override {
        port->UnInitialize();
        port = nullptr;
        app->memory.Clear();
        ScriptedPort::Revoke();
    }
    HRESULT Event(ULONG code, std::u16string text) {
        int length = static_cast<int>(text.size());
        return port->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(text.data()), nullptr, code);
    }
    HRESULT Run(std::u16string method, ULONG flags = 0, LONG size = 0, BYTE* data = nullptr) {
        return port->Execute(method.data(), nullptr, &size, data, nullptr, nullptr, 0, flags);
    }
    LONG SemaphoreHandle() {
        LONG handle = 0;
        std::u16string method = u"GetSemaphore";
        port->Execute(method.data(), nullptr, &handle, nullptr, nullptr, nullptr, 0, 0);
        return handle;
    }
    // Takes one count, as the device manager does for each run of the port's task.
    bool TakeCount() {
        return velmora::sync::WaitableHandles().Get(static_cast<velmora::Handle32>(SemaphoreHandle()))->Wait(0);
    }
    // The semaphore's count, left as it was.
    int SemaphoreCount() {
        auto semaphore = velmora::sync::WaitableHandles().Get(static_cast<velmora::Handle32>(SemaphoreHandle()));
        int count = 0;
        while (semaphore->Wait(0)) ++count;
        if (count > 0) static_cast<velmora::sync::Semaphore&>(*semaphore).Release(count);
        return count;
    }
    // Hands a block to the port's subscription and runs its transmit step.
    void SendToRecord(std::string block, bool run = true) {
        app->memory.AddMessage(u"RecordEnsembles",
                               velmora::store::MakeMessage(reinterpret_cast<const BYTE*>(block.data()),
                                                           static_cast<ULONG>(block.size()))
                                   .release());
        if (run) Run(u"ProcessTxData");
    }
    std::u16string Name() {
        LPWSTR name = nullptr;
        port->GetMember(&name, eNAME);
        std::u16string copy = name ? name : u"";
        CoTaskMemFree(name);
        return copy;
    }

    TestRoot root;
    FakeErrorManager errors;
    ComPtr<FakeAppManager> app;
    ComPtr<EventRecorder> deviceManager;
    ComPtr<CGenericPort> port;
    ScriptedPort* driver = nullptr;
};

TEST_F(PortTest, EachChunkReleasesTheSemaphoreOnceAndARunPublishesAllThatWaitedInArrivalOrder) {
    driver->Script({ScriptedPort::Bytes("A"), ScriptedPort::Count(0), ScriptedPort::Bytes("BB"),
                    ScriptedPort::Bytes("CCC")});
    for (int i = 0; i < 4; ++i) port->RxStep();
    EXPECT_EQ(SemaphoreCount(), 3);
    EXPECT_EQ(port->ReceiveQueueSize(), 3u);

    // A chain that fell behind takes what waited in one run.
    EXPECT_EQ(Run(u"ProcessRxData"), S_OK);
    EXPECT_EQ(port->ReceiveQueueSize(), 0u);
    // Nothing left: the runs of the other counts end here, so their next steps read nothing again.
    EXPECT_EQ(Run(u"ProcessRxData"), kExecuteEndChain);
    ASSERT_EQ(app->memory.GetSize(u"RawData"), 3u);
    EXPECT_EQ(MessageText(app->memory, u"RawData", 0), "A");
    EXPECT_EQ(MessageText(app->memory, u"RawData", 1), "BB");
    EXPECT_EQ(MessageText(app->memory, u"RawData", 2), "CCC");
    auto first = app->memory.CopyMessage(u"RawData", 0);
    EXPECT_EQ(first->m_pSender, static_cast<IBehavior*>(port.Get()));
    EXPECT_GT(first->m_ulTime, 0u);
    EXPECT_TRUE(errors.Reports().empty());
}

TEST_F(PortTest, EndOfDataPausesReceptionAndReachesTheDeviceManagerOnceBehindTheLastChunk) {
    Run(u"Start");
    driver->Script({ScriptedPort::Bytes("x"), ScriptedPort::Count(-1)});
    Run(u"ConfigurePort", 2);
    // The chunk and the end behind it, one count each; the driver closed, reception paused.
    ASSERT_TRUE(Eventually([&] { return port->ReceiveQueueSize() == 2; }));
    ASSERT_TRUE(Eventually([&] { return driver->Closes() == 1; }));
    driver->Script({ScriptedPort::Bytes("late")});
    EXPECT_EQ(SemaphoreCount(), 2);
    EXPECT_TRUE(deviceManager->Events().empty());

    // The chain publishes the chunk, then takes the end: the device manager hears of it then, in
    // the chain's run, and the chain ends there.
    EXPECT_EQ(Run(u"ProcessRxData"), S_OK);
    EXPECT_TRUE(deviceManager->Events().empty());
    EXPECT_EQ(Run(u"ProcessRxData"), kExecuteEndChain);
    const auto events = deviceManager->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, eEND_OF_DATA);
    EXPECT_EQ(events[0].caller, static_cast<IBehavior*>(port.Get()));
    EXPECT_EQ(MessageText(app->memory, u"RawData", 0), "x");
    EXPECT_EQ(app->memory.GetSize(u"RawData"), 1u);
    EXPECT_FALSE(driver->ScriptDone());

    Run(u"ConfigurePort", 2);
    ASSERT_TRUE(Eventually([&] { return port->ReceiveQueueSize() == 1; }));
    EXPECT_EQ(deviceManager->Events().size(), 1u);
}

// A run stops at the end of the data and leaves it queued behind its chunks, with a count of its
// own: a device manager that posted one run for all the counts still runs the chain once more for
// the end, which so comes after every chunk.
TEST_F(PortTest, TheEndBehindARunGetsARunOfItsOwn) {
    Run(u"Start");
    driver->Script({ScriptedPort::Bytes("x"), ScriptedPort::Bytes("y"), ScriptedPort::Count(-1)});
    Run(u"ConfigurePort", 2);
    ASSERT_TRUE(Eventually([&] { return port->ReceiveQueueSize() == 3; }));
    while (TakeCount()) {
    }
    EXPECT_EQ(Run(u"ProcessRxData"), S_OK);
    ASSERT_EQ(app->memory.GetSize(u"RawData"), 2u);
    EXPECT_EQ(MessageText(app->memory, u"RawData", 0), "x");
    EXPECT_EQ(MessageText(app->memory, u"RawData", 1), "y");
    EXPECT_TRUE(deviceManager->Events().empty());
    EXPECT_EQ(SemaphoreCount(), 1);
    ASSERT_TRUE(TakeCount());
    EXPECT_EQ(Run(u"ProcessRxData"), kExecuteEndChain);
    const auto events = deviceManager->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, eEND_OF_DATA);
    EXPECT_EQ(SemaphoreCount(), 0);
}

TEST_F(PortTest, TheReceiveWorkerReadsNoFurtherAheadOfTheChainThanItsQueueAndLosesNothing) {
    // A chain slower than the line: the worker fills the queue and reads the next chunk only once
    // the chain has taken one; every chunk arrives, in order.
    app->memory.CreateMessageArray(u"List", u"Everything", 1000);
    Event(eSET_PUBLICATION, u"Everything");
    constexpr int kChunks = 40;
    std::vector<ScriptedPort::Step> reads;
    for (int i = 0; i < kChunks; ++i) reads.push_back(ScriptedPort::Bytes(std::to_string(i)));
    reads.push_back(ScriptedPort::Count(-1));
    driver->Script(reads);
    Run(u"Start");
    Run(u"ConfigurePort", 2);
    // Each run of the chain takes every chunk that waited (and the counts of them, as a device
    // manager that posts one run for several does); the end comes in a run of its own.
    for (int runs = 0;; ++runs) {
        ASSERT_LE(runs, kChunks);
        const int taken = static_cast<int>(app->memory.GetSize(u"Everything"));
        const size_t waiting = std::min<size_t>(velmora::link::kReceiveQueueLimit, kChunks - taken + 1);
        ASSERT_TRUE(Eventually([&] { return port->ReceiveQueueSize() == waiting; })) << taken;
        // The queue stays at its bound: the worker waits for the chain, not for a clock.
        EXPECT_EQ(driver->ReadCalls(), std::min(taken + static_cast<int>(velmora::link::kReceiveQueueLimit), kChunks + 1));
        ASSERT_TRUE(TakeCount());
        while (TakeCount()) {
        }
        if (Run(u"ProcessRxData") == kExecuteEndChain) break;
    }
    ASSERT_EQ(app->memory.GetSize(u"Everything"), static_cast<ULONG>(kChunks));
    for (int i = 0; i < kChunks; ++i) EXPECT_EQ(MessageText(app->memory, u"Everything", i), std::to_string(i));
    EXPECT_EQ(deviceManager->Events().size(), 1u);
}

TEST_F(PortTest, AChunkTheStoreRefusesIsFreedAndReported) {
    Event(eSET_PUBLICATION, u"NoSuchArray");
    driver->Script({ScriptedPort::Bytes("lost")});
    port->RxStep();
    Run(u"ProcessRxData");
    EXPECT_EQ(port->ReceiveQueueSize(), 0u);
    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message,
              u"\"NoSuchArray\" took no message (no such array) (Failed to add a message to the Memory Manager)");
}

TEST_F(PortTest, ProcessTxDataHandsEveryQueuedCommandToTheTransmitWorkerInOrder) {
    app->memory.CreateMessageArray(u"Queue", u"Commands", 100);
    Event(eSET_SUBSCRIPTION, u"Commands");
    Run(u"Start");
    for (const char* command : {"CS\r", "TS?\r\n", "==="})
        app->memory.AddMessage(u"Commands", velmora::store::MakeMessage(reinterpret_cast<const BYTE*>(command),
                                                                        static_cast<ULONG>(strlen(command)))
                                                .release());
    Run(u"ProcessTxData");
    EXPECT_EQ(app->memory.GetSize(u"Commands"), 0u);
    ASSERT_TRUE(Eventually([&] { return driver->Written().size() == 3; }));
    EXPECT_EQ(driver->Written(), (std::vector<std::string>{"CS\r", "TS?\r\n", "==="}));
    EXPECT_EQ(port->TransmitQueueSize(), 0u);
}

// Registers a scripted port of its own class, made by its ProgID as the behaviour makes drivers.
template <typename Port>
void RegisterScriptedClass() {
    velmora::registry::SetString(velmora::registry::Hive::ClassesRoot, std::u16string(Port::kProgId) + u"\\CLSID", u"",
                                 velmora::com::GuidToString(Port::kClsid));
    velmora::com::RegisterInProcessClass(Port::kClsid, [](REFIID riid, void** ppv) {
        return velmora::com::FactoryOf<Port>()->QueryInterface(riid, ppv);
    });
}

// A scripted line that can go: while nothing reads it, its watch wakes once it has gone.
class WatchedPort final : public ScriptedPort, public IPortLineWatch {
public:
    static constexpr CLSID kClsid = velmora::com::Guid("4F9A2C61-7D03-4B85-AE19-3C6E8B5D7F20");
    static constexpr char16_t kProgId[] = u"LinkTests.WatchedPort.1";
    static void Register() { RegisterScriptedClass<WatchedPort>(); }
    void HangUp() {
        {
            std::lock_guard lock(watchLock_);
            gone_ = true;
        }
        wake_.notify_all();
    }
    HRESULT WaitForLineLoss(DWORD timeoutMs) override {
        std::unique_lock lock(watchLock_);
        ++watches_;
        return wake_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return gone_; }) ? S_OK : S_FALSE;
    }
    int Watches() {
        std::lock_guard lock(watchLock_);
        return watches_;
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return ScriptedPort::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return ScriptedPort::AddRef(); }
    ULONG Release() override { return ScriptedPort::Release(); }

protected:
    void* QueryOther(REFIID riid) override {
        return riid == IPortLineWatch::kIID ? static_cast<IPortLineWatch*>(this) : nullptr;
    }

private:
    std::mutex watchLock_;
    std::condition_variable wake_;
    bool gone_ = false;
    int watches_ = 0;
};

// A line whose reception is paused (between two verticals, two transects) is still watched: once it
// goes, the driver closes and the device manager hears of the end at once, as of a line lost while
// read; what waits on the line meanwhile is not read. Resumed, the port reads as before.
TEST_F(PortTest, APausedLineThatGoesIsToldAtOnceAndNothingIsRead) {
    WatchedPort::Register();
    ASSERT_EQ(Event(eCREATE_DRIVER, WatchedPort::kProgId), S_OK);
    auto* line = static_cast<WatchedPort*>(ScriptedPort::Latest());
    ASSERT_NE(line, nullptr);
    Run(u"Start");
    line->Script({ScriptedPort::Bytes("read")});
    Run(u"ConfigurePort", 2);
    ASSERT_TRUE(Eventually([&] { return port->ReceiveQueueSize() == 1; }));
    Run(u"ConfigurePort", 3);
    // The pause reaches the worker at its next step (a read under way ends first): the bytes come
    // once it watches.
    ASSERT_TRUE(Eventually([&] { return line->Watches() > 0; }));
    line->Script({ScriptedPort::Bytes("waits on the line")});
    const int reads = line->ReadCalls();
    line->HangUp();
    ASSERT_TRUE(Eventually([&] { return port->ReceiveQueueSize() == 2; }));
    EXPECT_EQ(line->Closes(), 1);
    EXPECT_EQ(line->ReadCalls(), reads);
    EXPECT_EQ(Run(u"ProcessRxData"), S_OK);
    EXPECT_EQ(Run(u"ProcessRxData"), kExecuteEndChain);
    const auto events = deviceManager->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, eEND_OF_DATA);
    EXPECT_EQ(app->memory.GetSize(u"RawData"), 1u);
    velmora::com::RevokeInProcessClass(WatchedPort::kClsid);
}

// A line whose waits know no time limit: a wait for data ends when bytes are fed (or were
// there), a watch when the line goes, and either when its caller's wake-up is set. A port that
// relied on its waits' time limits to pause, resume or stop would never get past one.
class WakeablePort final : public ScriptedPort, public IPortDataWait, public IPortLineWatch, public IPortWakeableWait {
public:
    static constexpr CLSID kClsid = velmora::com::Guid("0B6E3D92-5A17-4C48-9E21-D74F8A3C6B05");
    static constexpr char16_t kProgId[] = u"LinkTests.WakeablePort.1";
    static void Register() { RegisterScriptedClass<WakeablePort>(); }
    void Feed(std::string bytes) {
        Script({Bytes(std::move(bytes))});
        fed_.Set();
    }
    void HangUp() {
        gone_ = true;
        fed_.Set();
    }
    HRESULT WaitForData(DWORD) override { return Pending() ? S_OK : S_FALSE; }
    HRESULT WaitForLineLoss(DWORD) override { return gone_ ? S_OK : S_FALSE; }
    HRESULT WaitForDataOrWake(DWORD, int wake) override {
        return Wait(dataWaits_, wake, [this] { return Pending(); });
    }
    HRESULT WaitForLineLossOrWake(DWORD, int wake) override {
        return Wait(watches_, wake, [this] { return gone_.load(); });
    }
    int DataWaits() const { return dataWaits_; }
    int Watches() const { return watches_; }
    // Waits that began and have not ended.
    int Waiting() const { return waiting_; }
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return ScriptedPort::QueryInterface(riid, ppv); }
    ULONG AddRef() override { return ScriptedPort::AddRef(); }
    ULONG Release() override { return ScriptedPort::Release(); }

protected:
    void* QueryOther(REFIID riid) override {
        if (riid == IPortDataWait::kIID) return static_cast<IPortDataWait*>(this);
        if (riid == IPortLineWatch::kIID) return static_cast<IPortLineWatch*>(this);
        if (riid == IPortWakeableWait::kIID) return static_cast<IPortWakeableWait*>(this);
        return nullptr;
    }

private:
    bool Pending() const { return !ScriptDone(); }
    template <typename Ready>
    HRESULT Wait(std::atomic<int>& counter, int wake, Ready ready) {
        ++counter;
        ++waiting_;
        HRESULT result = S_FALSE;
        for (;;) {
            if (ready()) {
                result = S_OK;
                break;
            }
            pollfd entries[2] = {{fed_.Descriptor(), POLLIN, 0}, {wake, POLLIN, 0}};
            ::poll(entries, 2, -1);
            fed_.Clear();
            if (entries[1].revents) break;
        }
        --waiting_;
        return result;
    }
    velmora::sync::PollWake fed_;
    std::atomic<bool> gone_{false};
    std::atomic<int> dataWaits_{0}, watches_{0}, waiting_{0};
};

// Reception, its pause and its stop over a line that is quiet for long: the port waits on it with
// no time limit of its own and still pauses, resumes, reads and stops at once, each ending the wait
// under way. The worker's wait is always over when the port has stopped.
TEST_F(PortTest, AQuietLineIsWaitedOnUntilThePortIsToldOtherwise) {
    WakeablePort::Register();
    ASSERT_EQ(Event(eCREATE_DRIVER, WakeablePort::kProgId), S_OK);
    auto* line = static_cast<WakeablePort*>(ScriptedPort::Latest());
    ASSERT_NE(line, nullptr);
    Run(u"Start");
    Run(u"ConfigurePort", 2);
    line->Feed("first");
    ASSERT_TRUE(Eventually([&] { return port->ReceiveQueueSize() == 1; }));
    ASSERT_TRUE(Eventually([&] { return line->Waiting() == 1 && line->DataWaits() >= 2; }));
    // Paused: the wait for data ends and the line is watched instead.
    Run(u"ConfigurePort", 3);
    ASSERT_TRUE(Eventually([&] { return line->Watches() >= 1 && line->Waiting() == 1; }));
    // Resumed: the watch ends and what comes is read.
    const int dataWaits = line->DataWaits();
    Run(u"ConfigurePort", 2);
    ASSERT_TRUE(Eventually([&] { return line->DataWaits() > dataWaits && line->Waiting() == 1; }));
    line->Feed("second");
    ASSERT_TRUE(Eventually([&] { return port->ReceiveQueueSize() == 2; }));
    ASSERT_TRUE(Eventually([&] { return line->Waiting() == 1; }));
    // Stopped while it waits: the worker has left the line when UnInitialize returns.
    EXPECT_EQ(port->UnInitialize(), S_OK);
    EXPECT_EQ(line->Waiting(), 0);
    EXPECT_EQ(port->ReceiveQueueSize(), 2u);
    velmora::com::RevokeInProcessClass(WakeablePort::kClsid);
}

// The file port over a file that stops growing (a file size limit stands in for a full card): the
// first block that does not reach it is reported to the error manager with the file and the error,
// and the device manager is told once; the file keeps the blocks before it. Configured again (the
// next transect), the port writes, and a new failure is a new report.
TEST_F(PortTest, AFileThatStopsTakingBlocksIsReportedOnceAndToldToTheDeviceManager) {
    RegisterRecordingFilePort();
    ASSERT_EQ(Event(eCREATE_DRIVER, kRecordingPortProgId), S_OK);
    app->memory.CreateMessageArray(u"Queue", u"RecordEnsembles", 100);
    Event(eSET_SUBSCRIPTION, u"RecordEnsembles");
    S_FILE_PORT_CONFIG record = *FilePortConfigFor(u"\\full.000", kOpenAlways, 2560, 0);
    const auto configure = [&] { Run(u"Configure", 0, sizeof record, reinterpret_cast<BYTE*>(&record)); };
    const auto send = [&](std::string block) { SendToRecord(std::move(block)); };
    const std::filesystem::path file = root.path() / "full.000";
    configure();
    Run(u"Start");

    std::optional<FileSizeLimit> full(std::in_place, 16);
    ASSERT_TRUE(full->Set());
    const auto holds = [&](const std::string& bytes) {
        return Eventually([&] { return velmora::fs::ReadFile(file).value_or("") == bytes; });
    };
    send("0123456789");
    const bool first = holds("0123456789");
    send("abcdefghij");  // does not fit
    const bool told = Eventually([&] { return deviceManager->Events().size() == 1; });
    const std::string kept = velmora::fs::ReadFile(file).value_or("");
    configure();
    send("xy");
    const bool again = holds("0123456789xy");
    send("too long again");
    const bool toldAgain = Eventually([&] { return deviceManager->Events().size() == 2; });
    full.reset();
    // The next recording's file deleted under it: the block after is told as the file lost, and no
    // new file is made for it.
    configure();
    send("ab");
    const bool recording = holds("0123456789xyab");
    std::filesystem::remove(file);
    send("cd");
    const bool toldLost = Eventually([&] { return deviceManager->Events().size() == 3; });

    ASSERT_TRUE(first);
    ASSERT_TRUE(told);
    EXPECT_EQ(kept, "0123456789");  // nothing of the block that did not fit
    ASSERT_TRUE(again);
    ASSERT_TRUE(toldAgain);
    const auto events = deviceManager->Events();
    EXPECT_EQ(events[0].code, eWRITE_FAILED);
    EXPECT_EQ(events[0].caller, static_cast<IBehavior*>(port.Get()));
    EXPECT_EQ(events[0].value, EFBIG);
    EXPECT_EQ(events[0].path, u"\\full.000");
    ASSERT_TRUE(recording);
    ASSERT_TRUE(toldLost);
    EXPECT_EQ(deviceManager->Events()[2].value, kRecordingFileLost);
    EXPECT_FALSE(std::filesystem::exists(file));
    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].message, u"the block of \\full.000 did not reach the file (error 27: File too large); what "
                                  u"was written before it is kept (Failed in method WriteData())");
    // The system's error number of that very failure stands in the module text; a file that is no
    // longer there gave none.
    EXPECT_TRUE(reports[0].module.starts_with(u"ERROR: 0x0000001B in ")) << velmora::text::ToUtf8(reports[0].module);
    EXPECT_EQ(reports[2].message, u"\\full.000 is no longer the file this recording began writing (it was deleted or "
                                  u"moved, or its card was removed): the ensembles recorded before are not in the file "
                                  u"at that path, and nothing more is written there (Failed in method WriteData())");
    EXPECT_TRUE(reports[2].module.starts_with(u"ERROR in ")) << velmora::text::ToUtf8(reports[2].module);
    velmora::com::RevokeInProcessClass(kRecordingPort);
}

// A recording whose very first block fails, right after a recording that ended in a failure of its
// own: the failure belongs to the recording it happened in, so the new one's is told at once (the
// block that would have ended the run of failures never came). Each way the first recording ends
// and the next begins, each way its first block fails.
TEST_F(PortTest, TheFirstFailureOfARecordingIsToldAfterARecordingThatFailed) {
    enum class Next { kConfigured, kClosedThenConfigured, kClosedThenOpened };
    enum class Fails { kTooLarge, kFolderInItsPlace };
    struct Case {
        const char* name;
        Next next;
        Fails fails;
    };
    const Case cases[] = {
        {"configured again, too large", Next::kConfigured, Fails::kTooLarge},
        {"closed and configured (a transect's start), too large", Next::kClosedThenConfigured, Fails::kTooLarge},
        {"closed and configured, a folder at its path", Next::kClosedThenConfigured, Fails::kFolderInItsPlace},
        {"closed and opened, too large", Next::kClosedThenOpened, Fails::kTooLarge},
    };
    RegisterRecordingFilePort();
    ASSERT_EQ(Event(eCREATE_DRIVER, kRecordingPortProgId), S_OK);
    app->memory.CreateMessageArray(u"Queue", u"RecordEnsembles", 100);
    Event(eSET_SUBSCRIPTION, u"RecordEnsembles");
    Run(u"Start");
    const auto send = [&](std::string block) { SendToRecord(std::move(block)); };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t base = deviceManager->Events().size();
        errors.Clear();
        const std::u16string first = velmora::text::Format(u"\\first%d.000", round);
        const std::u16string second = velmora::text::Format(u"\\second%d.000", round);
        ++round;
        S_FILE_PORT_CONFIG one = *FilePortConfigFor(first, kOpenAlways, 2560, 0);
        S_FILE_PORT_CONFIG two = *FilePortConfigFor(second, kOpenAlways, 2560, 0);
        std::optional<FileSizeLimit> full(std::in_place, 16);
        ASSERT_TRUE(full->Set());
        Run(u"Configure", 0, sizeof one, reinterpret_cast<BYTE*>(&one));
        send("0123456789");
        send("too long for the file");
        ASSERT_TRUE(Eventually([&] { return deviceManager->Events().size() == base + 1; }));
        if (c.fails == Fails::kFolderInItsPlace) {
            full.reset();
            std::filesystem::create_directory(root.path() / velmora::text::ToUtf8(second.substr(1)));
        }
        switch (c.next) {
            case Next::kConfigured: break;
            case Next::kClosedThenConfigured:
            case Next::kClosedThenOpened: Run(u"ConfigurePort", 4); break;
        }
        if (c.next == Next::kClosedThenOpened) {
            Run(u"ConfigurePort", 1, sizeof two, reinterpret_cast<BYTE*>(&two));
        } else {
            Run(u"Configure", 0, sizeof two, reinterpret_cast<BYTE*>(&two));
        }
        send("a block too long for the card");
        const bool told = Eventually([&] { return deviceManager->Events().size() == base + 2; });
        full.reset();
        ASSERT_TRUE(told);
        const auto told2 = deviceManager->Events()[base + 1];
        EXPECT_EQ(told2.code, eWRITE_FAILED);
        EXPECT_EQ(told2.path, second);
        EXPECT_EQ(told2.value, c.fails == Fails::kTooLarge ? EFBIG : EISDIR);
        const auto reports = errors.Reports();
        ASSERT_EQ(reports.size(), 2u);
        EXPECT_NE(reports[1].message.find(second), std::u16string::npos) << velmora::text::ToUtf8(reports[1].message);
        Run(u"ConfigurePort", 4);
    }
    velmora::com::RevokeInProcessClass(kRecordingPort);
}

// A close writes what was handed to the port and not yet written: a block of it that does not reach
// the file is reported and told as the transmit worker's are.
TEST_F(PortTest, ABlockWrittenAtTheCloseThatFailsIsReportedAndTold) {
    RegisterRecordingFilePort();
    ASSERT_EQ(Event(eCREATE_DRIVER, kRecordingPortProgId), S_OK);
    app->memory.CreateMessageArray(u"Queue", u"RecordEnsembles", 100);
    Event(eSET_SUBSCRIPTION, u"RecordEnsembles");
    std::filesystem::create_directory(root.path() / "folder.000");
    S_FILE_PORT_CONFIG record = *FilePortConfigFor(u"\\folder.000", kOpenAlways, 2560, 0);
    Run(u"Configure", 0, sizeof record, reinterpret_cast<BYTE*>(&record));
    // The workers do not run: the blocks wait in the subscription for the close.
    for (const std::string block : {"first", "second"}) SendToRecord(block, false);
    Run(u"ConfigurePort", 4);
    const auto events = deviceManager->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, eWRITE_FAILED);
    EXPECT_EQ(events[0].value, EISDIR);
    EXPECT_EQ(events[0].path, u"\\folder.000");
    ASSERT_EQ(errors.Reports().size(), 1u);
    velmora::com::RevokeInProcessClass(kRecordingPort);
}

// The record port outside a recording has no file (the test pings publish ensembles, the Test
// page's stop breaks and closes it): blocks handed to it then, written by its transmit step or at
// the break and close, are no recording's and no failure of a file: nothing is reported or told.
// Each way, before any recording and after one has closed.
TEST_F(PortTest, ARecordPortWithoutAFileTellsNothingOfTheBlocksItGets) {
    RegisterRecordingFilePort();
    ASSERT_EQ(Event(eCREATE_DRIVER, kRecordingPortProgId), S_OK);
    app->memory.CreateMessageArray(u"Queue", u"RecordEnsembles", 100);
    Event(eSET_SUBSCRIPTION, u"RecordEnsembles");
    const struct {
        const char* what;
        bool transmitStep;  // else the blocks wait for the break and close
    } ways[] = {{"written by the transmit step", true}, {"written at the break and close", false}};
    for (const bool recordedBefore : {false, true}) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(way.what) + (recordedBefore ? ", after a recording" : ", before any"));
            if (recordedBefore) {
                // A recording, closed as a transect's end closes it: its file is finished.
                S_FILE_PORT_CONFIG record = *FilePortConfigFor(u"\\River000r.000", kOpenAlways, 2560, 0);
                Run(u"Configure", 0, sizeof record, reinterpret_cast<BYTE*>(&record));
                SendToRecord("recorded");
                Run(u"ConfigurePort", 4);
            }
            errors.Clear();
            const size_t toldBefore = deviceManager->Events().size();
            for (const std::string block : {"ping one", "ping two"}) SendToRecord(block, way.transmitStep);
            Run(u"ConfigurePort", 4);
            Run(u"ConfigurePort", 4);
            for (const auto& report : errors.Reports()) ADD_FAILURE() << velmora::text::ToUtf8(report.message);
            EXPECT_EQ(deviceManager->Events().size(), toldBefore);
        }
    }
    velmora::com::RevokeInProcessClass(kRecordingPort);
}

// The queue a recording file port writes from takes no more (its task never runs): the port tells
// the device manager that its file misses what comes, as of a failed write; a port whose driver is
// no file port, or a file port without a file, says nothing.
TEST_F(PortTest, AQueueThatTakesNoMoreIsToldAsAFileThatMissesWhatComes) {
    const auto full = [&] {
        std::u16string queue = u"RecordEnsembles";
        int length = static_cast<int>(queue.size());
        return port->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(queue.data()), nullptr, eQUEUE_FULL);
    };
    EXPECT_EQ(full(), S_OK);  // the scripted line is no file
    EXPECT_TRUE(deviceManager->Events().empty());

    RegisterRecordingFilePort();
    ASSERT_EQ(Event(eCREATE_DRIVER, kRecordingPortProgId), S_OK);
    EXPECT_EQ(full(), S_OK);  // no file yet
    EXPECT_TRUE(deviceManager->Events().empty());
    S_FILE_PORT_CONFIG record = *FilePortConfigFor(u"\\River000r.000", kOpenAlways, 2560, 0);
    Run(u"Configure", 0, sizeof record, reinterpret_cast<BYTE*>(&record));
    EXPECT_EQ(full(), S_OK);
    const auto events = deviceManager->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, eWRITE_FAILED);
    EXPECT_EQ(events[0].caller, static_cast<IBehavior*>(port.Get()));
    EXPECT_EQ(events[0].value, ENOBUFS);
    EXPECT_EQ(events[0].path, u"\\River000r.000");
    velmora::com::RevokeInProcessClass(kRecordingPort);
}

TEST_F(PortTest, EmptyingTheReceiveQueueResetsTheSemaphoreAndKeepsItsHandle) {
    const LONG handle = SemaphoreHandle();
    driver->Script({ScriptedPort::Bytes("a"), ScriptedPort::Bytes("b")});
    port->RxStep();
    port->RxStep();
    ASSERT_EQ(SemaphoreCount(), 2);
    // Emptying the transmit queue leaves the received chunks and their counts alone: a chunk
    // without its count would never be published.
    Run(u"ConfigurePort", 7);
    EXPECT_EQ(port->ReceiveQueueSize(), 2u);
    EXPECT_EQ(SemaphoreCount(), 2);
    Run(u"ConfigurePort", 6);
    EXPECT_EQ(port->ReceiveQueueSize(), 0u);
    EXPECT_EQ(SemaphoreCount(), 0);
    EXPECT_EQ(SemaphoreHandle(), handle);
}

TEST_F(PortTest, AChainThatQueuesFasterThanTheLineTakesWaitsForTheTransmitWorker) {
    app->memory.CreateMessageArray(u"Queue", u"Records", 10000);
    Event(eSET_SUBSCRIPTION, u"Records");
    Run(u"Start");
    const int total = static_cast<int>(velmora::link::kTransmitQueueLimit) * 3;
    for (int i = 0; i < total; ++i) {
        const std::string text = std::to_string(i);
        app->memory.AddMessage(u"Records", velmora::store::MakeMessage(reinterpret_cast<const BYTE*>(text.data()),
                                                                       static_cast<ULONG>(text.size()))
                                               .release());
    }
    driver->HoldWrites(true);
    std::atomic<bool> done{false};
    std::thread chain([&] {
        Run(u"ProcessTxData");
        done = true;
    });
    // The line takes nothing: the chain waits once the queue is full, and the queue stays there.
    // (The worker's first write takes one message out; the chain fills its place again.)
    ASSERT_TRUE(Eventually([&] { return driver->WritesStarted() == 1; }));
    ASSERT_TRUE(Eventually([&] { return port->TransmitQueueSize() == velmora::link::kTransmitQueueLimit; }));
    EXPECT_FALSE(done);
    EXPECT_EQ(port->TransmitQueueSize(), velmora::link::kTransmitQueueLimit);
    driver->HoldWrites(false);
    chain.join();
    ASSERT_TRUE(Eventually([&] { return driver->Written().size() == static_cast<size_t>(total); }));
    const auto written = driver->Written();
    for (int i = 0; i < total; ++i) EXPECT_EQ(written[i], std::to_string(i));
}

TEST_F(PortTest, BreakAndCloseHoldsTheLineInBreakThenClosesIt) {
    Run(u"ConfigurePort", 4);
    EXPECT_EQ(driver->Breaks(), 1);
    EXPECT_EQ(driver->Closes(), 1);
}

// The record port over the real file driver, as a transect or a station uses it: the ensembles
// handed to the port before its close are written before it closes, in order, whether they wait in
// its transmit queue or still in its subscription; what comes after the close (an ensemble still on
// its way, a test ping, a replay) reaches no file until the next transect points the port at its
// own, and is no failure of the finished file: nothing is reported.
TEST_F(PortTest, ARecordPortWritesEverythingBeforeItsCloseAndNothingAfter) {
    auto record = MakeObject<CGenericPort>();
    std::u16string progId = kFilePortProgId, name = u"Record Port", type = u"PORT", queue = u"RecordEnsembles";
    int length = static_cast<int>(progId.size());
    ASSERT_EQ(record->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(progId.data()), nullptr, eCREATE_DRIVER),
              S_OK);
    record->Initialize(app->AsUnknown(), name.data(), type.data(), 0, nullptr);
    app->memory.CreateMessageArray(u"Queue", queue.c_str(), 100);
    length = static_cast<int>(queue.size());
    record->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(queue.data()), nullptr, eSET_SUBSCRIPTION);
    const auto run = [&](std::u16string method, ULONG flags = 0, LONG size = 0, BYTE* data = nullptr) {
        return record->Execute(method.data(), nullptr, &size, data, nullptr, nullptr, 0, flags);
    };
    const auto arrive = [&](const char* ensemble) {
        app->memory.AddMessage(queue.c_str(), velmora::store::MakeMessage(reinterpret_cast<const BYTE*>(ensemble),
                                                                         static_cast<ULONG>(strlen(ensemble)))
                                                  .release());
    };
    const auto pointAt = [&](std::u16string_view path) {
        S_FILE_PORT_CONFIG file{};
        velmora::text::CopyTo(file.m_szFileName, path);
        file.m_dwCreationDisposition = kOpenAlways;
        file.m_dwValue1 = 2560;
        return run(u"ConfigurePort", 5, sizeof file, reinterpret_cast<BYTE*>(&file));
    };
    const auto content = [&](const char* file) { return velmora::fs::ReadFile(root.path() / file); };

    ASSERT_EQ(pointAt(u"\\001r.000"), S_OK);
    // The transmit worker has not started: what the port took waits in its queue.
    arrive("e1;");
    arrive("e2;");
    run(u"ProcessTxData");
    EXPECT_EQ(record->TransmitQueueSize(), 2u);
    arrive("e3;");  // not yet taken from the subscription
    run(u"ConfigurePort", 4);
    EXPECT_EQ(content("001r.000"), "e1;e2;e3;");
    EXPECT_EQ(app->memory.GetSize(queue.c_str()), 0u);

    // Test pinging after the transect: taken and dropped, the finished file stays as it was.
    run(u"Start");
    for (const char* ensemble : {"t1;", "t2;", "t3;"}) {
        arrive(ensemble);
        run(u"ProcessTxData");
    }
    ASSERT_TRUE(Eventually([&] { return record->TransmitQueueSize() == 0 && app->memory.GetSize(queue.c_str()) == 0; }));
    run(u"ConfigurePort", 4);  // a reset closes it again
    EXPECT_EQ(content("001r.000"), "e1;e2;e3;");
    EXPECT_TRUE(errors.Reports().empty());
    EXPECT_TRUE(deviceManager->Events().empty());

    // The next transect.
    ASSERT_EQ(pointAt(u"\\002r.000"), S_OK);
    arrive("n1;");
    run(u"ProcessTxData");
    ASSERT_TRUE(Eventually([&] { return content("002r.000") == "n1;"; }));
    EXPECT_EQ(content("001r.000"), "e1;e2;e3;");
    record->UnInitialize();
}

// A name the port does not hold (case counts) does nothing, fails and is reported once; among
// them the driver calls that no caller makes through the port.
TEST_F(PortTest, MethodNamesAreExactAndOpenTakesTheDriversName) {
    const std::u16string unknown[] = {u"open", u"Read", u"Write", u"WriteData", u"ConfigureDialog"};
    for (const std::u16string& method : unknown) {
        EXPECT_EQ(Run(method), E_NOTIMPL);
        EXPECT_EQ(Run(method), E_NOTIMPL);
    }
    EXPECT_EQ(Name(), u"Port");
    EXPECT_EQ(driver->ReadCalls(), 0);
    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), std::size(unknown));
    EXPECT_EQ(reports[0].message, u"unknown method name \"open\" sent to \"Port\" (Failed in method Execute())");
    EXPECT_EQ(Run(u"Open"), S_OK);
    EXPECT_EQ(Name(), u"Scripted Port");
    EXPECT_EQ(Run(u"Initialize Control"), S_OK);
    EXPECT_EQ(errors.Reports().size(), std::size(unknown));
}

// An event that fails inside (here its first allocation is refused) is reported and answered with
// a failure, never S_OK: the name and the arrays that the base of ports, devices and instruments
// takes.
TEST_F(PortTest, AnEventThatFailsInsideIsReportedAndAnsweredAFailure) {
    for (const ULONG code : {ULONG(eSET_NAME), ULONG(eSET_SUBSCRIPTION), ULONG(eSET_PUBLICATION)}) {
        SCOPED_TRACE(code);
        errors.Clear();
        EXPECT_EQ(SendNameRefused(*static_cast<IBehavior*>(port.Get()), code, u"RecordEnsembles"), E_FAIL);
        ExpectOneMemoryReport(errors, u"Failed in method SendEvent()");
    }
}

TEST_F(PortTest, ArrayNamesKeepTheLastGivenAndAnUnsetListLeavesTheOutputs) {
    Event(eSET_PUBLICATION, u"A");
    Event(eSET_PUBLICATION, u"B");
    int count = 0;
    LPWSTR list = nullptr;
    port->GetPublicationList(&count, &list);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(std::u16string(list), u"B");
    CoTaskMemFree(list);

    count = 7;
    list = reinterpret_cast<LPWSTR>(0x1);
    EXPECT_EQ(port->GetSubscriptionList(&count, &list), S_OK);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(list, reinterpret_cast<LPWSTR>(0x1));
}

TEST_F(PortTest, AnUnregisteredDriverFailsAndStartingWithoutADriverReadsNothing) {
    auto bare = MakeObject<CGenericPort>();
    std::u16string progId = u"No.Such.Port.1";
    int length = static_cast<int>(progId.size());
    EXPECT_EQ(bare->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(progId.data()), nullptr, eCREATE_DRIVER),
              E_FAIL);
    IUnknown* inner = reinterpret_cast<IUnknown*>(0x1);
    bare->GetInterface(&inner);
    EXPECT_EQ(inner, nullptr);
    bare->RxStep();
    std::u16string start = u"Start";
    EXPECT_EQ(bare->Execute(start.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), S_OK);
    bare->UnInitialize();
}

TEST_F(PortTest, UnInitializeStopsBothWorkersWhileTheyRun) {
    std::vector<ScriptedPort::Step> reads(200, ScriptedPort::Bytes("data"));
    driver->Script(reads);
    Run(u"Start");
    Run(u"ConfigurePort", 2);
    // The receive worker waits for room in its full queue.
    ASSERT_TRUE(Eventually([&] { return port->ReceiveQueueSize() == velmora::link::kReceiveQueueLimit; }));
    EXPECT_EQ(port->UnInitialize(), S_OK);
    const size_t queued = port->ReceiveQueueSize();
    Run(u"ConfigurePort", 2);  // no worker left to resume
    EXPECT_EQ(port->ReceiveQueueSize(), queued);
}

}  // namespace
