/*
 * Keeps a text record of the calls a manager makes on a behaviour, so that tests can check their
 * order and arguments. Calls such as Execute, Initialize and SendEvent go through Write, which
 * adds a line to the object's own log and to a journal shared by the whole module. A test can
 * therefore create a second object and read what the first one did. The getters write no line, so
 * reading leaves the record as it was.
 */
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "framework/include/event_codes.h"
#include "managers/core/behavior_base.h"
#include "platform/com/module.h"
#include "platform/text/text.h"
#include "tests/managers/recorder/recording_behavior.h"

namespace {

using velmora::text::Format;
using velmora::text::View;

std::atomic<LONG> g_live{0};
// Taken after mutex_, since Write locks it while its caller holds mutex_; the reverse order could
// deadlock.
std::mutex g_journalMutex;
// Outlives the recorders and is not cleared here, so lines of destroyed recorders stay in it.
std::u16string g_journal;

class CRecordingBehavior final : public velmora::com::Object<CBehaviorBase, IRecordingLog> {
public:
    CRecordingBehavior() { ++g_live; }
    ~CRecordingBehavior() override { --g_live; }

    HRESULT Execute(LPWSTR pMethod, IUnknown* piCaller, LONG* lSize1, BYTE* pData1, LONG*, BYTE*, ULONG,
                    ULONG ulFlags) override {
        const std::u16string method(View(pMethod));
        std::lock_guard lock(mutex_);
        if (method == u"Configure") {
            // A missing size or buffer gives a length of 0 and empties the record.
            record_.assign(pData1, pData1 + (lSize1 && pData1 ? *lSize1 : 0));
            Write(Format(u"Execute Configure size=%d caller=%p", lSize1 ? *lSize1 : -1, piCaller));
        } else if (method == u"Initialize Control") {
            Write(Format(u"Execute Initialize Control document=%p", pData1));
        } else {
            // The size decides whether the buffer is read, not how far: the text runs to its
            // terminating zero.
            const std::u16string data1 =
                pData1 && lSize1 && *lSize1 > 0 ? std::u16string(reinterpret_cast<const char16_t*>(pData1)) : u"";
            Write(Format(u"Execute %s caller=%p data1=%s flags=%u", method, piCaller, data1, ulFlags));
        }
        return S_OK;
    }
    HRESULT Initialize(IUnknown* app, LPWSTR pszName, LPWSTR pszType, LONG size, LONG* params) override {
        {
            // The lock ends before the base class runs, because mutex_ is not recursive and a call
            // back into SetMember would deadlock.
            std::lock_guard lock(mutex_);
            Write(Format(u"Initialize %s|%s", View(pszName), View(pszType)));
        }
        return CBehaviorBase::Initialize(app, pszName, pszType, size, params);
    }
    HRESULT UnInitialize() override {
        std::lock_guard lock(mutex_);
        Write(u"UnInitialize");
        return S_OK;
    }
    HRESULT SetMember(LPWSTR pBuff, eBEHAVIOR_MEMBER eMember) override {
        {
            // Written before the base class gets the new value, so a change of eNAME is journalled
            // under the old name.
            std::lock_guard lock(mutex_);
            Write(Format(u"SetMember %d %s", static_cast<int>(eMember), View(pBuff)));
        }
        return CBehaviorBase::SetMember(pBuff, eMember);
    }
    HRESULT SendEvent(int iIntCount, IUnknown**, int* iIntData, BYTE* pData, SData*, ULONG ulFlags) override {
        std::lock_guard lock(mutex_);
        std::u16string name;
        // iIntData holds the name's length in characters, so no terminator is needed. Names "A"
        // and "B" leave "A\tB\t" in the list.
        if ((ulFlags == eSET_SUBSCRIPTION || ulFlags == eSET_PUBLICATION) && pData && iIntData) {
            name.assign(reinterpret_cast<const char16_t*>(pData), static_cast<size_t>(*iIntData));
            auto& list = ulFlags == eSET_SUBSCRIPTION ? subscriptions_ : publications_;
            list += name + u"\t";
        }
        Write(Format(u"SendEvent %u %d %s", ulFlags, iIntCount, name));
        return S_OK;
    }
    HRESULT GetPublicationList(int* piCount, LPWSTR* ppBuff) override { return List(publications_, piCount, ppBuff); }
    HRESULT GetSubscriptionList(int* piCount, LPWSTR* ppBuff) override { return List(subscriptions_, piCount, ppBuff); }
    HRESULT GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema) override {
        std::lock_guard lock(mutex_);
        // Without a record the outputs stay unwritten although S_OK is returned, so the caller
        // must preset them.
        if (record_.empty() || !lSize || !pData) return S_OK;
        *pData = static_cast<BYTE*>(CoTaskMemAlloc(record_.size()));
        if (!*pData) return E_OUTOFMEMORY;
        std::memcpy(*pData, record_.data(), record_.size());
        *lSize = static_cast<LONG>(record_.size());
        if (ppSchema) GetMember(ppSchema, eSCHEMA);
        return S_OK;
    }
    HRESULT GetModule(ULONG* phModule) override {
        if (phModule) *phModule = velmora::com::ThisModuleHandle();
        return S_OK;
    }

    HRESULT GetLog(LPWSTR* text) override {
        std::lock_guard lock(mutex_);
        *text = velmora::com::TaskAllocString(log_);
        return S_OK;
    }
    HRESULT GetConfigureRecord(LONG* size, BYTE** data) override {
        std::lock_guard lock(mutex_);
        *size = static_cast<LONG>(record_.size());
        *data = nullptr;
        if (!record_.empty()) {
            *data = static_cast<BYTE*>(CoTaskMemAlloc(record_.size()));
            std::memcpy(*data, record_.data(), record_.size());
        }
        return S_OK;
    }
    // Counts the object asked as well, which is why LiveRecorders subtracts 1.
    HRESULT GetLiveCount(LONG* count) override {
        *count = g_live.load();
        return S_OK;
    }
    HRESULT GetJournal(LPWSTR* text) override {
        std::lock_guard lock(g_journalMutex);
        *text = velmora::com::TaskAllocString(g_journal);
        return S_OK;
    }

private:
    // The caller must hold mutex_, which guards log_. The journal prefix is the name at the time
    // of writing, as in "ApplicationCommands: UnInitialize".
    void Write(const std::u16string& line) {
        log_ += line + u"\n";
        std::lock_guard lock(g_journalMutex);
        g_journal += std::u16string(Member(eNAME)) + u": " + line + u"\n";
    }
    HRESULT List(const std::u16string& names, int* piCount, LPWSTR* ppBuff) {
        std::lock_guard lock(mutex_);
        if (names.empty() || !piCount || !ppBuff) return S_OK;
        *ppBuff = velmora::com::TaskAllocString(names);
        *piCount = 1;
        return S_OK;
    }

    std::mutex mutex_;
    std::u16string log_, subscriptions_, publications_;
    std::vector<BYTE> record_;
};

// The ProgID must match the one in a test's setup file, or the manager cannot create the recorder.
const std::array<velmora::com::ClassEntry, 1> kClasses = {{
    {{velmora::com::Guid("6A1F0C2E-8D47-4B35-9E6A-3F2B7C1D5E94"), kRecordingBehaviorProgId, u"ManagerTest.Recorder",
      u"Recorder Class", u"Free"},
     &velmora::com::FactoryOf<CRecordingBehavior>},
}};

}  // namespace

VELMORA_COM_MODULE(kClasses, nullptr, u"ManagerTest 1.0 Type Library")
