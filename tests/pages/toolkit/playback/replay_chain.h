// The playback chain as the project wires it, with the real components created by their ProgIDs
// from the build's registrations: the playback port (port behaviour over the file port driver),
// the device behaviour with its codec and a discharge behaviour, on the message arrays of the
// shipped project. A thread of the chain does what the device and runtime managers do: it waits on
// the port's semaphore and runs port, device and discharge behaviour once per chunk (a step that
// ends the chain ends it). The port's end of data comes through the chain behind the file's last
// chunk: once the chain has run it, the replay has gone through. The owner's side of the page's
// commands ("Clear Memory", "Initialize Controls", "ConfigurePlaybackPort") is here too, so that a
// page's load can drive a whole replay.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/include/behavior.h"
#include "framework/include/event_codes.h"
#include "framework/store/memory_manager.h"
#include "pages/toolkit/records/page_command.h"
#include "platform/com/comptr.h"
#include "platform/com/module.h"
#include "platform/sync/sync.h"
#include "platform/xml/document_object.h"
#include "tests/link/support/link_fakes.h"

namespace velmora::pages::test {

using ChainBytes = std::vector<uint8_t>;

inline LPWSTR ChainText(const char16_t* text) { return const_cast<LPWSTR>(text); }

// The application manager's part: the store, the measurement document, and a device manager that
// hears the port's end of data.
struct ChainApp {
    ChainApp() {
        app->setupDocument = document.Get();
        app->slots[eDeviceManager] = deviceManager->AsUnknown();
    }
    int Ends() const {
        int ends = 0;
        for (const auto& e : deviceManager->Events()) ends += e.code == eEND_OF_DATA ? 1 : 0;
        return ends;
    }
    IUnknown* Unknown() { return app->AsUnknown(); }
    CMemoryManager& store() { return app->memory; }

    com::ComPtr<velmora::test::FakeAppManager> app = com::MakeObject<velmora::test::FakeAppManager>();
    com::ComPtr<IXmlDocument> document = xml::MakeDocumentObject();
    com::ComPtr<velmora::test::EventRecorder> deviceManager = com::MakeObject<velmora::test::EventRecorder>();
};

inline void NameArray(IBehavior* behavior, ULONG code, int index, const char16_t* name) {
    std::u16string text = name;
    int length = static_cast<int>(text.size());
    behavior->SendEvent(index, nullptr, &length, reinterpret_cast<BYTE*>(text.data()), nullptr, code);
}

inline HRESULT RunStep(IBehavior* behavior, const char16_t* method, BYTE* data1 = nullptr, ULONG flags = 0,
                       LONG size1 = 0) {
    return behavior->Execute(ChainText(method), nullptr, &size1, data1, nullptr, nullptr, 0, flags);
}

// A discharge behaviour on arrays of its own, as the runtime manager wires it.
inline com::ComPtr<IBehavior> MakeDischarge(ChainApp& app, bool stationMode, const char16_t* in,
                                            const char16_t* out, const char16_t* recorded) {
    com::ComPtr<IBehavior> b;
    if (FAILED(com::CreateInstance(stationMode ? u"FlowCalc.SectionDischarge.1" : u"FlowCalc.Discharge2.1", &b)) || !b)
        return b;
    const char16_t* type = stationMode ? u"SectionDischarge Component" : u"Discharge Component";
    b->Initialize(app.Unknown(), ChainText(type), ChainText(type), 0, nullptr);
    NameArray(b.Get(), eSET_SUBSCRIPTION, 0, in);
    app.store().CreateMessageArray(u"List", out, 1000);
    NameArray(b.Get(), eSET_PUBLICATION, 0, out);
    if (stationMode) {
        app.store().CreateMessageArray(u"Queue", recorded, 1000);
        NameArray(b.Get(), eSET_PUBLICATION, 1, recorded);
    }
    return b;
}

inline std::vector<ChainBytes> ArrayMessages(CMemoryManager& store, const char16_t* name) {
    std::vector<ChainBytes> out;
    for (ULONG i = 0, n = store.GetSize(name); i < n; ++i)
        if (auto m = store.CopyMessage(name, i)) out.emplace_back(m->m_pData, m->m_pData + m->m_ulSize);
    return out;
}

// The discharge behaviour alone over ensembles, as live data reach it: its results. The message
// store is the process's and goes with its owner: call it while no chain lives.
inline std::vector<ChainBytes> LiveResults(bool stationMode, const std::vector<ChainBytes>& ensembles,
                                           std::u16string_view settings) {
    ChainApp app;
    if (!app.document->Document()->Load(settings)) return {};
    app.store().CreateMessageArray(u"List", u"LiveIn", 100000);
    auto b = MakeDischarge(app, stationMode, u"LiveIn", u"LiveResults", u"LiveRecorded");
    if (!b) return {};
    RunStep(b.Get(), u"Initialize Control", reinterpret_cast<BYTE*>(static_cast<IUnknown*>(app.document.Get())));
    for (const ChainBytes& e : ensembles) {
        app.store().AddMessage(u"LiveIn", store::MakeMessage(e.data(), static_cast<ULONG>(e.size())).release());
        RunStep(b.Get(), u"ProcessEnsemble");
        app.store().EmptyMessageArray(u"LiveRecorded");
    }
    return ArrayMessages(app.store(), u"LiveResults");
}

class ReplayChain {
public:
    // The results array the owner reads.
    const char16_t* const results;

    explicit ReplayChain(bool stationMode) : results(stationMode ? u"StationResults" : u"DischargeResults") {
        app_.store().CreateMessageArray(u"List", u"PlaybackData", 100);
        app_.store().CreateMessageArray(u"List", u"Ensembles", 1000);
        if (FAILED(com::CreateInstance(u"TAVO_Links.GenericPort.1", &port_)) || !port_) return;
        NameArray(port_.Get(), eCREATE_DRIVER, 0, u"ReplayPort.FilePort.1");
        port_->Initialize(Unknown(), ChainText(u"Playback Port"), ChainText(u"PORT"), 0, nullptr);
        NameArray(port_.Get(), eSET_PUBLICATION, 0, u"PlaybackData");
        if (FAILED(com::CreateInstance(u"TAVO_Units.GenericDevice.1", &device_)) || !device_) return;
        NameArray(device_.Get(), eCREATE_DRIVER, 0, u"Dodar.ADCP_V1.2");
        device_->Initialize(Unknown(), ChainText(u"Playback Device"), ChainText(u"DEVICE"), 0, nullptr);
        NameArray(device_.Get(), eSET_SUBSCRIPTION, 0, u"PlaybackData");
        NameArray(device_.Get(), eSET_PUBLICATION, 0, u"Ensembles");
        discharge_ = MakeDischarge(app_, stationMode, u"Ensembles", results, u"RecordEnsembles");
        if (!discharge_) return;
        LONG handle = 0;
        port_->Execute(ChainText(u"GetSemaphore"), nullptr, &handle, nullptr, nullptr, nullptr, 0, 0);
        semaphore_ = sync::WaitableHandles().Get(static_cast<Handle32>(handle));
        RunStep(port_.Get(), u"Start");
        thread_ = std::thread([this] { Run(); });
    }
    ~ReplayChain() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (port_) port_->UnInitialize();
    }
    ReplayChain(const ReplayChain&) = delete;
    ReplayChain& operator=(const ReplayChain&) = delete;

    bool Ready() const { return semaphore_ != nullptr; }
    CMemoryManager& Store() { return app_.store(); }
    // The measurement document the discharge behaviour reads: the owner hands it to its pages.
    const com::ComPtr<IXmlDocument>& Document() const { return app_.document; }

    // The owner's handling of the page's commands.
    void OwnerCommand(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2) {
        if (name == u"Clear Memory") {
            for (const char16_t* array : {u"PlaybackData", u"Ensembles", results}) app_.store().EmptyMessageArray(array);
        } else if (name == u"Initialize Controls") {
            RunStep(discharge_.Get(), u"Initialize Control",
                    reinterpret_cast<BYTE*>(static_cast<IUnknown*>(app_.document.Get())));
        } else if (name == u"ConfigurePlaybackPort") {
            if (size2 == 1) {
                std::lock_guard lock(mutex_);
                endsSeen_ = app_.Ends();
                ended_ = false;
            }
            RunStep(port_.Get(), u"ConfigurePort", PagePointer<BYTE>(data1), size2, static_cast<LONG>(size1));
        }
    }

    // Waits until the end of the file has come through the chain (after every chunk before it).
    bool WaitForEnd(std::chrono::seconds limit = std::chrono::seconds(120)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [this] { return ended_; });
    }

    std::vector<ChainBytes> Results() { return ArrayMessages(app_.store(), results); }

private:
    IUnknown* Unknown() { return app_.Unknown(); }

    void Run() {
        while (!stop_) {
            if (!semaphore_->Wait(20)) continue;  // the time limit only lets the stop be seen
            if (RunStep(port_.Get(), u"ProcessRxData") == kExecuteEndChain) {
                // Nothing new, or the end of the file, which the port reported as it took it.
                std::lock_guard lock(mutex_);
                if (!ended_ && app_.Ends() > endsSeen_) {
                    ended_ = true;
                    changed_.notify_all();
                }
                continue;
            }
            RunStep(device_.Get(), u"ProcessRxData");
            RunStep(discharge_.Get(), u"ProcessEnsemble");
            app_.store().EmptyMessageArray(u"RecordEnsembles");
        }
    }

    ChainApp app_;
    com::ComPtr<IBehavior> port_, device_, discharge_;
    std::shared_ptr<sync::Waitable> semaphore_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable changed_;
    int endsSeen_ = 0;
    bool ended_ = false;
};

}  // namespace velmora::pages::test
