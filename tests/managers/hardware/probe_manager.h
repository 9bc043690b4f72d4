// Stand-ins for the device manager's tests: a user-interface manager that counts the end-of-data
// events that reach it and keeps their caller, a slow reader of a list on the runtime manager's
// task thread (a processing step that takes each message in turn, as a discharge behaviour does,
// with an injectable pause per message), and a step that holds its chain until the test lets it go
// (a processing held back by a loaded machine). The end-of-data probe notes how many messages the
// reader had taken when the end reached it.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/include/app_manager.h"
#include "framework/include/behavior.h"
#include "framework/include/event_codes.h"
#include "framework/store/memory_manager.h"
#include "managers/core/behavior_base.h"
#include "platform/com/module.h"
#include "platform/text/text.h"

namespace velmora::test {

// Messages the slow reader has taken, for the end-of-data probe (one module, one reader).
inline std::atomic<uint32_t>& SlowReaderTaken() {
    static std::atomic<uint32_t> taken{0};
    return taken;
}

struct IEndOfDataProbe : IUnknown {
    static constexpr IID kIID = com::Guid("0C6F4A19-8E27-4B3D-A5D1-7F92E0B36C48");
    virtual int EndOfDataCount() = 0;
    virtual IUnknown* LastCaller() = 0;
    // What the slow reader had taken when the last end of data came.
    virtual uint32_t TakenAtEnd() = 0;

protected:
    ~IEndOfDataProbe() = default;
};

inline constexpr CLSID CLSID_ProbeUIManager = com::Guid("7D1E93A2-4C58-4F06-B8E3-2A6C0D95F711");
inline constexpr char16_t kProbeUIManagerProgId[] = u"HardwareTestProbes.UIManager.1";

class ProbeUIManager : public com::Object<IBehavior, IEndOfDataProbe> {
public:
    HRESULT Execute(LPWSTR, IUnknown*, LONG*, BYTE*, LONG*, BYTE*, ULONG, ULONG) override { return S_OK; }
    HRESULT Initialize(IUnknown*, LPWSTR, LPWSTR, LONG, LONG*) override { return S_OK; }
    HRESULT UnInitialize() override { return S_OK; }
    HRESULT GetMember(LPWSTR*, eBEHAVIOR_MEMBER) override { return S_OK; }
    HRESULT SetMember(LPWSTR, eBEHAVIOR_MEMBER) override { return S_OK; }
    HRESULT SendEvent(int, IUnknown** ppiCaller, int*, BYTE*, SData*, ULONG ulFlags) override {
        if (ulFlags == eEND_OF_DATA) {
            caller_ = ppiCaller ? *ppiCaller : nullptr;
            takenAtEnd_ = SlowReaderTaken().load();
            ++count_;
        }
        return S_OK;
    }
    HRESULT GetID(int* id) override {
        if (id) *id = eUIManager;
        return S_OK;
    }
    HRESULT GetPublicationList(int*, LPWSTR*) override { return S_OK; }
    HRESULT GetSubscriptionList(int*, LPWSTR*) override { return S_OK; }
    HRESULT GetModule(ULONG*) override { return S_OK; }
    HRESULT GetConfiguration(LONG*, BYTE**, LPWSTR*) override { return S_OK; }

    int EndOfDataCount() override { return count_; }
    IUnknown* LastCaller() override { return caller_; }
    uint32_t TakenAtEnd() override { return takenAtEnd_; }

private:
    std::atomic<int> count_{0};
    std::atomic<IUnknown*> caller_{nullptr};
    std::atomic<uint32_t> takenAtEnd_{0};
};

// What the slow reader saw: the messages it took, in order; those the list had dropped before
// they were read; the most the list held.
struct SlowReaderReport {
    std::vector<std::vector<uint8_t>> taken;
    uint32_t missed = 0;
    uint32_t mostHeld = 0;
};

struct ISlowReaderProbe : IUnknown {
    static constexpr IID kIID = com::Guid("5B8D2E61-3A47-4C19-9F0E-D6A2C4B87153");
    // The pause after each message taken.
    virtual void SetPause(std::chrono::microseconds pause) = 0;
    virtual SlowReaderReport Report() = 0;

protected:
    ~ISlowReaderProbe() = default;
};

inline constexpr CLSID CLSID_SlowReader = com::Guid("2E9C7B40-61D8-4A5F-8C31-B07E4D29F6A8");
inline constexpr char16_t kSlowReaderProgId[] = u"HardwareTestProbes.SlowReader.1";

// "Take" takes every message of its subscription list that it has not taken yet, by the list's
// running identifiers, tells the list how far it has read, and pauses after each.
class SlowReader : public com::Object<CBehaviorBase, ISlowReaderProbe> {
public:
    HRESULT Execute(LPWSTR pMethod, IUnknown*, LONG*, BYTE*, LONG*, BYTE*, ULONG, ULONG) override {
        if (text::View(pMethod) != u"Take" || !store_) return S_OK;
        const ULONG newest = store_->GetLastMsgIdentifier(list_.c_str());
        for (ULONG id = read_ + 1; id <= newest; ++id) {
            const ULONG held = store_->GetSize(list_.c_str());
            auto message = store_->CopyMessageById(list_.c_str(), id);
            std::lock_guard lock(mutex_);
            report_.mostHeld = std::max<uint32_t>(report_.mostHeld, held);
            read_ = id;
            if (!message) {
                ++report_.missed;
                continue;
            }
            report_.taken.emplace_back(message->m_pData, message->m_pData + message->m_ulSize);
            store_->SetReadPosition(list_.c_str(), id);
            SlowReaderTaken() = static_cast<uint32_t>(report_.taken.size());
            if (pause_.count() > 0) std::this_thread::sleep_for(pause_);
        }
        return S_OK;
    }
    HRESULT Initialize(IUnknown* app, LPWSTR name, LPWSTR type, LONG size, LONG* params) override {
        CBehaviorBase::Initialize(app, name, type, size, params);
        com::ComPtr<IAppManager> manager;
        if (app && SUCCEEDED(app->QueryInterface(IAppManager::kIID, manager.PutVoid())) && manager) {
            ULONG* store = nullptr;
            manager->GetMemoryManager(&store);
            store_ = reinterpret_cast<CMemoryManager*>(store);
        }
        return S_OK;
    }
    HRESULT SendEvent(int, IUnknown**, int* length, BYTE* data, SData*, ULONG ulFlags) override {
        if (ulFlags != eSET_SUBSCRIPTION || !data || !length) return S_OK;
        list_.assign(reinterpret_cast<const char16_t*>(data), static_cast<size_t>(*length));
        // The list keeps what this reader has not taken, from the first message on.
        if (store_) store_->SetReadPosition(list_.c_str(), 0);
        return S_OK;
    }

    void SetPause(std::chrono::microseconds pause) override {
        std::lock_guard lock(mutex_);
        pause_ = pause;
    }
    SlowReaderReport Report() override {
        std::lock_guard lock(mutex_);
        return report_;
    }

private:
    CMemoryManager* store_ = nullptr;
    std::u16string list_;
    ULONG read_ = 0;
    std::mutex mutex_;
    std::chrono::microseconds pause_{0};
    SlowReaderReport report_;
};

struct IHeldStepProbe : IUnknown {
    static constexpr IID kIID = com::Guid("9A4E6C13-2B75-4D08-B1F9-3C8D5E07A264");
    // Lets the held chain go on, and every chain after it.
    virtual void LetGo() = 0;

protected:
    ~IHeldStepProbe() = default;
};

inline constexpr CLSID CLSID_HeldStep = com::Guid("E35B0D92-7C41-4F6A-9D28-51A7C6E4B039");
inline constexpr char16_t kHeldStepProgId[] = u"HardwareTestProbes.HeldStep.1";

// "Hold" waits until the test lets it go (20 s at most, so that a test that fails never hangs),
// then answers at once for good: the chain it begins stops there meanwhile, and so does its task
// thread.
class HeldStep : public com::Object<CBehaviorBase, IHeldStepProbe> {
public:
    HRESULT Execute(LPWSTR pMethod, IUnknown*, LONG*, BYTE*, LONG*, BYTE*, ULONG, ULONG) override {
        if (text::View(pMethod) != u"Hold") return S_OK;
        std::unique_lock lock(mutex_);
        released_.wait_for(lock, std::chrono::seconds(20), [this] { return free_; });
        return S_OK;
    }
    void LetGo() override {
        {
            std::lock_guard lock(mutex_);
            free_ = true;
        }
        released_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool free_ = false;
};

}  // namespace velmora::test
