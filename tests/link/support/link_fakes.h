// Stand-ins for the link behaviours' tests: an application manager that hands out the store and
// the managers, a behaviour that records the events it receives, and a port driver whose reads
// are scripted and whose writes are kept, reachable by a ProgID of its own.
#pragma once

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "framework/include/app_manager.h"
#include "framework/include/event_codes.h"
#include "framework/store/memory_manager.h"
#include "link/include/port.h"
#include "platform/com/module.h"
#include "platform/registry/registry.h"

namespace velmora::test {

class FakeAppManager : public com::Object<IAppManager> {
public:
    HRESULT Create(LPWSTR, ULONG, ULONG) override { return S_OK; }
    HRESULT Execute() override { return S_OK; }
    HRESULT GetManager(eCOMPONENT_TYPE kind, IUnknown** out) override {
        // A kind outside the slots leaves *out as it was and still answers S_OK, so the caller has
        // to start from null. No reference is added here: the test keeps the managers alive.
        if (kind >= 0 && kind < eTOTALNMBOFMANAGERS) *out = slots[static_cast<size_t>(kind)];
        return S_OK;
    }
    HRESULT GetManagers(int*, IUnknown**) override { return E_NOTIMPL; }
    // The store's address travels as a ULONG pointer and has to be cast back to CMemoryManager
    // before use. It points into this object and ends with it.
    HRESULT GetMemoryManager(ULONG** store) override {
        *store = reinterpret_cast<ULONG*>(&memory);
        return S_OK;
    }
    HRESULT InitManagers(LONG, ULONG*) override { return S_OK; }
    HRESULT GetSetupXMLDoc(IUnknown** document) override {
        *document = setupDocument;
        return S_OK;
    }
    HRESULT GetCurrentProjectName(LPWSTR*) override { return S_OK; }
    HRESULT GetApplicationDirectory(LPWSTR*) override { return S_OK; }
    HRESULT LoadProject(LPWSTR) override { return S_OK; }
    HRESULT SaveProject(LPWSTR, LONG) override { return S_OK; }

    IUnknown* AsUnknown() { return static_cast<IAppManager*>(this); }

    std::array<IUnknown*, eTOTALNMBOFMANAGERS> slots{};
    IUnknown* setupDocument = nullptr;
    CMemoryManager memory;
};

// A behaviour that keeps the code and caller of every event and the method of every Execute.
class EventRecorder : public com::Object<IBehavior> {
public:
    struct Event {
        ULONG code;
        int count;
        IUnknown* caller;
        int value = 0;          // *iIntData, when given
        std::u16string path;    // a failed write's file (eWRITE_FAILED), a full queue's name (eQUEUE_FULL)
    };
    HRESULT Execute(LPWSTR pMethod, IUnknown*, LONG*, BYTE* pData1, LONG*, BYTE*, ULONG, ULONG ulFlags) override {
        {
            // One lock covers the three appends, so entry i of methods, data and flags belongs to
            // the same call. The block ends before onExecute runs: the mutex is not recursive, and
            // a callback that asks for Methods() would otherwise deadlock.
            std::lock_guard lock(mutex_);
            methods_.push_back(pMethod ? pMethod : u"");
            // Only the address is kept, not the bytes; it can be compared later, but reading
            // through it depends on the caller's buffer still existing.
            data1_.push_back(pData1);
            flags_.push_back(ulFlags);
        }
        if (onExecute) onExecute(pMethod ? pMethod : u"");
        return S_OK;
    }
    HRESULT Initialize(IUnknown*, LPWSTR, LPWSTR, LONG, LONG*) override { return S_OK; }
    HRESULT UnInitialize() override { return S_OK; }
    HRESULT GetMember(LPWSTR*, eBEHAVIOR_MEMBER) override { return S_OK; }
    HRESULT SetMember(LPWSTR, eBEHAVIOR_MEMBER) override { return S_OK; }
    HRESULT SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData, SData*, ULONG ulFlags) override {
        std::lock_guard lock(mutex_);
        // The event code arrives in ulFlags. Of the integer data only the first value is kept,
        // with 0 standing for none, and the caller is stored without a reference.
        Event event{ulFlags, iIntCount, ppiCaller ? *ppiCaller : nullptr, iIntData ? *iIntData : 0, {}};
        // Only for these two codes is pData read as zero-terminated UTF-16 text; for other codes
        // the path stays empty and the data is not touched.
        if ((ulFlags == eWRITE_FAILED || ulFlags == eQUEUE_FULL) && pData)
            event.path = reinterpret_cast<const char16_t*>(pData);
        events_.push_back(std::move(event));
        return S_OK;
    }
    HRESULT GetID(int* id) override {
        if (id) *id = -1;
        return S_OK;
    }
    HRESULT GetPublicationList(int*, LPWSTR*) override { return S_OK; }
    HRESULT GetSubscriptionList(int*, LPWSTR*) override { return S_OK; }
    HRESULT GetModule(ULONG*) override { return S_OK; }
    HRESULT GetConfiguration(LONG*, BYTE**, LPWSTR*) override { return S_OK; }

    // Returns a snapshot, so a test can walk it while other threads go on adding events.
    std::vector<Event> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::u16string> Methods() const {
        std::lock_guard lock(mutex_);
        return methods_;
    }
    std::vector<BYTE*> Data1() const {
        std::lock_guard lock(mutex_);
        return data1_;
    }
    std::vector<ULONG> Flags() const {
        std::lock_guard lock(mutex_);
        return flags_;
    }
    IUnknown* AsUnknown() { return static_cast<IBehavior*>(this); }

    // Runs after an Execute is recorded, on the caller's thread (set before any call comes).
    std::function<void(std::u16string_view method)> onExecute;

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::vector<std::u16string> methods_;
    std::vector<BYTE*> data1_;
    std::vector<ULONG> flags_;
};

inline constexpr CLSID CLSID_ScriptedPort = com::Guid("5E0A7C31-9B64-4D28-A1F3-08C2D6E4B917");
inline constexpr char16_t kScriptedPortProgId[] = u"LinkTests.ScriptedPort.1";

// Reads hand out the scripted results in order (bytes, or a count alone: 0 or -1), then nothing.
class ScriptedPort : public com::Object<IPort> {
public:
    // One answer of Read. Bytes("abc") gives count 3 with its data, while Count(-1) gives the
    // count alone and makes Read leave the buffer pointer untouched.
    struct Step {
        std::string bytes;
        LONG count;
    };
    static Step Bytes(std::string bytes) { return {bytes, static_cast<LONG>(bytes.size())}; }
    static Step Count(LONG count) { return {{}, count}; }

    ScriptedPort() { Latest() = this; }
    ~ScriptedPort() override {
        // An older port that dies after a newer one was made must not clear the newer one's entry.
        // The pointer owns nothing, so it is null once the latest port is gone.
        if (Latest() == this) Latest() = nullptr;
    }
    // The port made last by the class factory (each behaviour makes its own).
    static ScriptedPort*& Latest() {
        static ScriptedPort* latest = nullptr;
        return latest;
    }
    static void Register() {
        // The ProgID's CLSID key leads from the name to the class id, and the registration below
        // leads from the id to the factory; creation by name needs both.
        registry::SetString(registry::Hive::ClassesRoot, std::u16string(kScriptedPortProgId) + u"\\CLSID", u"",
                            com::GuidToString(CLSID_ScriptedPort));
        com::RegisterInProcessClass(CLSID_ScriptedPort, [](REFIID riid, void** ppv) {
            return com::FactoryOf<ScriptedPort>()->QueryInterface(riid, ppv);
        });
    }
    static void Revoke() { com::RevokeInProcessClass(CLSID_ScriptedPort); }

    // Steps are added behind those still waiting, so a test can extend the script while the port
    // is being read.
    void Script(std::vector<Step> reads) {
        std::lock_guard lock(mutex_);
        reads_.insert(reads_.end(), reads.begin(), reads.end());
    }

    HRESULT SetConfiguration(LONG, BYTE*, ULONG) override { return S_OK; }
    HRESULT GetConfiguration(LONG*, BYTE**) override { return S_OK; }
    HRESULT ShowDialog(ULONG) override { return S_OK; }
    HRESULT Open(LONG, BYTE*, ULONG) override {
        std::lock_guard lock(mutex_);
        ++opens_;
        return S_OK;
    }
    HRESULT Close() override {
        std::lock_guard lock(mutex_);
        ++closes_;
        return S_OK;
    }
    HRESULT Read(DWORD dwCount, LONG* plBytesRead, BYTE** lpBuf) override {
        std::lock_guard lock(mutex_);
        // Counted before the script is checked, so reads that find nothing count too and show that
        // a reader is still polling.
        ++readCalls_;
        // With no step left the call succeeds without writing either output, so the caller has to
        // set its count to 0 beforehand.
        if (reads_.empty()) return S_OK;
        Step next = reads_.front();
        reads_.pop_front();
        *plBytesRead = std::min<LONG>(next.count, static_cast<LONG>(dwCount));
        // The block holds all the step's bytes and passes to the caller, who frees it with
        // CoTaskMemFree. Only the reported count is limited: a step of 10 bytes read with dwCount
        // 4 reports 4, and the other 6 do not come with a later read because the step is already
        // removed.
        if (!next.bytes.empty()) {
            *lpBuf = static_cast<BYTE*>(CoTaskMemAlloc(next.bytes.size()));
            std::copy(next.bytes.begin(), next.bytes.end(), *lpBuf);
        }
        return S_OK;
    }
    HRESULT Write(DWORD dwCount, BYTE* lpBuf) override {
        std::unique_lock lock(mutex_);
        // Raised before the wait, so WritesStarted shows a write that is still held while Written
        // does not list it yet.
        ++writesStarted_;
        changed_.notify_all();
        // Waiting releases the mutex, so reads, Close and the getters still work while a write is
        // held. The condition is checked again at each wake-up, so a notification without a
        // release lets nothing through.
        changed_.wait(lock, [this] { return !holdWrites_; });
        written_.emplace_back(reinterpret_cast<char*>(lpBuf), dwCount);
        // The byte count is the result: 5 bytes answer 5, a positive value that SUCCEEDED accepts
        // but a comparison with S_OK does not.
        return static_cast<HRESULT>(dwCount);
    }
    // A line that takes nothing while held: every write waits until it is let go.
    void HoldWrites(bool hold) {
        std::lock_guard lock(mutex_);
        holdWrites_ = hold;
        changed_.notify_all();
    }
    int WritesStarted() const {
        std::lock_guard lock(mutex_);
        return writesStarted_;
    }
    HRESULT SendBreak() override {
        std::lock_guard lock(mutex_);
        ++breaks_;
        return S_OK;
    }
    HRESULT GetName(LPWSTR* pBuff) override {
        *pBuff = com::TaskAllocString(u"Scripted Port");
        return S_OK;
    }

    // One entry for each completed Write, so a message sent in two pieces appears as two strings.
    std::vector<std::string> Written() const {
        std::lock_guard lock(mutex_);
        return written_;
    }
    int Closes() const {
        std::lock_guard lock(mutex_);
        return closes_;
    }
    int Breaks() const {
        std::lock_guard lock(mutex_);
        return breaks_;
    }
    int ReadCalls() const {
        std::lock_guard lock(mutex_);
        return readCalls_;
    }
    // True once the last step has been taken, which does not mean the reader has finished with its
    // bytes. It is also true before anything is scripted.
    bool ScriptDone() const {
        std::lock_guard lock(mutex_);
        return reads_.empty();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Step> reads_;
    std::vector<std::string> written_;
    bool holdWrites_ = false;
    int opens_ = 0, closes_ = 0, breaks_ = 0, readCalls_ = 0, writesStarted_ = 0;
};

// Bytes of a stored message, or nothing when the array holds no message at that index.
inline std::optional<std::string> MessageText(CMemoryManager& store, const char16_t* array, ULONG index) {
    auto message = store.CopyMessage(array, index);
    if (!message) return std::nullopt;
    // The length comes from the stored size and not from a terminator, so zero bytes inside a
    // message are kept.
    return std::string(reinterpret_cast<char*>(message->m_pData), message->m_ulSize);
}

}  // namespace velmora::test
