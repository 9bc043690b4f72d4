// A generic manager and a stand-in behaviour for the tests of the manager core and of the
// application manager, built only on the core: TestManager<Id> behaves as any manager with one
// task thread does, and makes a RecordingBehavior for every registered component its tasks name.
#pragma once

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "framework/include/event_codes.h"
#include "managers/core/behavior_base.h"
#include "managers/core/manager_core.h"
#include "platform/com/module.h"
#include "platform/text/text.h"

namespace velmora::test {

// What a test may ask a RecordingBehavior through COM.
struct IRecordingProbe : IUnknown {
    // The id under which a test asks a behaviour's COM object for this probe. It is separate from
    // the behaviour interfaces, so managers need not know about it.
    static constexpr IID kIID = com::Guid("4C0D8E52-1B3A-4F0E-9D67-2A5E8C1F7B34");
    // The methods Execute ran, each ended by a tab, task-allocated.
    virtual HRESULT GetExecuted(LPWSTR* text) = 0;
    // The record the last "Configure" brought, task-allocated; size 0 when none came.
    virtual HRESULT GetConfigureRecord(LONG* size, BYTE** data) = 0;
    virtual HRESULT GetUnInitializeCount(LONG* count) = 0;

protected:
    // Protected and not virtual: code that holds an interface pointer cannot delete through it and
    // has to give its reference back with Release.
    ~IRecordingProbe() = default;
};

// Keeps what the manager tells it (names of its message arrays, its configuration record) and
// gives it back as a real behaviour does, so that a project saved from it equals the one loaded.
class RecordingBehavior : public com::Object<CBehaviorBase, IRecordingProbe> {
public:
    // Appends the method name and a tab, so "Configure" followed by "Run" leaves
    // "Configure\tRun\t". A null method is logged as an empty name, which still adds its tab.
    HRESULT Execute(LPWSTR pMethod, IUnknown*, LONG* lSize1, BYTE* pData1, LONG*, BYTE*, ULONG, ULONG) override {
        std::lock_guard lock(mutex_);
        const std::u16string method = pMethod ? pMethod : u"";
        executed_ += method + u"\t";
        // The bytes are copied, because the buffer belongs to the caller. A later "Configure" with
        // data replaces the record; one without data leaves the earlier record in place.
        if (method == u"Configure" && lSize1 && pData1 && *lSize1 > 0) record_.assign(pData1, pData1 + *lSize1);
        return S_OK;
    }
    HRESULT UnInitialize() override {
        std::lock_guard lock(mutex_);
        // A count instead of a flag, so that a test can tell one call from a repeated one.
        ++uninitialized_;
        return S_OK;
    }
    // For the two events handled here iIntCount is the index of the name, not a count, and
    // *iIntData is the name's length in UTF-16 characters, so pData needs no terminator.
    HRESULT SendEvent(int iIntCount, IUnknown**, int* iIntData, BYTE* pData, SData*, ULONG ulFlags) override {
        // Other events succeed before the arguments are checked, so they may come with null
        // pointers.
        if (ulFlags != eSET_SUBSCRIPTION && ulFlags != eSET_PUBLICATION) return S_OK;
        if (!iIntData || !pData || iIntCount < 0) return E_INVALIDARG;
        std::u16string name(reinterpret_cast<const char16_t*>(pData), static_cast<size_t>(*iIntData));
        std::lock_guard lock(mutex_);
        auto& list = ulFlags == eSET_SUBSCRIPTION ? subscriptions_ : publications_;
        // Names may arrive in any order: index 2 on an empty list grows it to three entries, with
        // 0 and 1 left empty until their own names come. A repeated index overwrites the earlier
        // name.
        if (list.size() <= static_cast<size_t>(iIntCount)) list.resize(static_cast<size_t>(iIntCount) + 1);
        list[static_cast<size_t>(iIntCount)] = name;
        return S_OK;
    }
    HRESULT GetPublicationList(int* piCount, LPWSTR* ppBuff) override { return List(publications_, piCount, ppBuff); }
    HRESULT GetSubscriptionList(int* piCount, LPWSTR* ppBuff) override { return List(subscriptions_, piCount, ppBuff); }
    HRESULT GetModule(ULONG* phModule) override {
        if (phModule) *phModule = com::ThisModuleHandle();
        return S_OK;
    }
    HRESULT GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema) override {
        std::lock_guard lock(mutex_);
        // With no record the call succeeds and leaves the outputs untouched, so the caller has to
        // set them beforehand.
        if (record_.empty() || !lSize || !pData) return S_OK;
        // The caller owns this copy and frees it with CoTaskMemFree. The outputs are written after
        // the allocation has succeeded, so a failure leaves them as they were.
        auto* copy = static_cast<BYTE*>(CoTaskMemAlloc(record_.size()));
        if (!copy) return E_OUTOFMEMORY;
        std::memcpy(copy, record_.data(), record_.size());
        *lSize = static_cast<LONG>(record_.size());
        *pData = copy;
        if (ppSchema) GetMember(ppSchema, eSCHEMA);
        return S_OK;
    }

    HRESULT GetExecuted(LPWSTR* text) override {
        std::lock_guard lock(mutex_);
        *text = com::TaskAllocString(executed_);
        return S_OK;
    }
    // Unlike GetConfiguration, this sets both outputs even without a record: size 0 and a null
    // pointer.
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
    HRESULT GetUnInitializeCount(LONG* count) override {
        std::lock_guard lock(mutex_);
        *count = uninitialized_;
        return S_OK;
    }

private:
    // Joins the names with a tab after each one. Slots never filled stay as empty names to keep
    // the positions: "A", "", "C" gives "A\t\tC\t" and a count of 3. An empty list leaves both
    // outputs untouched.
    HRESULT List(const std::vector<std::u16string>& names, int* piCount, LPWSTR* ppBuff) {
        // Taken here and not in the two callers: they pass the list by reference without reading
        // it, and std::mutex must not be locked twice by one thread.
        std::lock_guard lock(mutex_);
        if (names.empty() || !piCount || !ppBuff) return S_OK;
        std::u16string text;
        for (const auto& name : names) text += name + u"\t";
        *ppBuff = com::TaskAllocString(text);
        *piCount = static_cast<int>(names.size());
        return S_OK;
    }

    // Guards all the fields below, which a task thread may change while a test reads them through
    // the probe.
    std::mutex mutex_;
    std::u16string executed_;
    std::vector<BYTE> record_;
    std::vector<std::u16string> subscriptions_, publications_;
    LONG uninitialized_ = 0;
};

// Indexed by the Id of TestManager, which is also cast to eCOMPONENT_TYPE, so the order here has
// to match that enumeration.
inline constexpr const char16_t* kManagerNames[] = {u"ErrorManager", u"RuntimeManager", u"DeviceManager",
                                                    u"CommandManager", u"UIManager"};

// A manager with one task thread, named after its index.
template <int Id>
class TestManager : public com::Object<CBehaviorBase, IManagerBehavior>, public CManagerCore {
public:
    TestManager() : CManagerCore(kManagerNames[Id], static_cast<eCOMPONENT_TYPE>(Id)) {
        // The device manager's components carry their kind ("PORT", ...) before the schema.
        if (Id == eDeviceManager) m_schemaPosition = 3;
    }

    HRESULT Initialize(IUnknown* piAppManager, LPWSTR, LPWSTR, LONG, LONG*) override {
        // Local strings, because LPWSTR parameters need writable characters and the name table is
        // const.
        std::u16string name = kManagerNames[Id], type = u"Manager";
        CBehaviorBase::Initialize(piAppManager, name.data(), type.data(), 0, nullptr);
        AttachAppManager(piAppManager);
        ReadRegisteredComponents();
        AddTaskThread(name, 0);
        return S_OK;
    }
    HRESULT UnInitialize() override {
        Close();
        return S_OK;
    }
    // Turns method names into calls on the first task thread. The result is S_OK for unknown
    // methods too, and also when a post is refused.
    HRESULT Execute(LPWSTR pMethod, IUnknown*, LONG* lSize1, BYTE* pData1, LONG*, BYTE*, ULONG, ULONG) override {
        const std::u16string_view method = text::View(pMethod);
        CTaskThread* thread = FirstThread();
        // Before Initialize has added the thread there is nothing to control, and the call
        // succeeds without effect.
        if (!thread) return S_OK;
        if (method == u"Start") {
            thread->FirstResume();
        } else if (method == u"PauseTask") {
            thread->Pause();
        } else if (method == u"ResumeTask") {
            // Two bytes are one UTF-16 character, the least that can hold a terminator. The size
            // is not passed on, so the text itself has to be terminated.
            thread->Resume();
        } else if (method == u"SetTask" && pData1 && lSize1 && *lSize1 >= 2) {
            thread->Post(text::View(reinterpret_cast<const char16_t*>(pData1)), nullptr);
        }
        return S_OK;
    }
    HRESULT SendEvent(int, IUnknown**, int*, BYTE*, SData*, ULONG ulFlags) override {
        // Drops the requests still waiting in the thread's queue.
        if (ulFlags == eFLUSH_TASKS && FirstThread()) FirstThread()->Flush();
        return S_OK;
    }
    HRESULT GetID(int* iIdentifier) override {
        if (iIdentifier) *iIdentifier = Id;
        return S_OK;
    }
    HRESULT GetModule(ULONG* phModule) override {
        if (phModule) *phModule = com::ThisModuleHandle();
        return S_OK;
    }

    // The interface and CManagerCore both have these methods. The overrides forward to the core by
    // qualified name; an unqualified call would come back here and recurse without end.
    HRESULT SetTask(LPWSTR pwszTask) override { return CManagerCore::SetTask(pwszTask); }
    HRESULT GetBehaviors(LPWSTR task, LPWSTR name, LPWSTR type, int* piCount, SBehavior** ppBehList) override {
        return CManagerCore::GetBehaviors(task, name, type, piCount, ppBehList);
    }
    HRESULT LoadTasks(int iCount, int iSize, VARIANT* pVarArray) override {
        return CManagerCore::LoadTasks(iCount, iSize, pVarArray);
    }
    HRESULT GetTasks(int* piCount, int* piSize, VARIANT* pVarArray) override {
        return CManagerCore::GetTasks(piCount, piSize, pVarArray);
    }

    // A registered component whose creation fails, as a missing module's would.
    std::u16string missingComponent;

protected:
    IBehavior* SelfBehavior() override { return this; }
    HRESULT CreateComponent(const SRegisteredComponent& component, com::ComPtr<IBehavior>* behavior) override {
        // The check for an empty name keeps the simulated failure off by default; without it a
        // component whose first value is empty would match. On failure *behavior is not written.
        if (!missingComponent.empty() && component.Value(0) == missingComponent) return REGDB_E_CLASSNOTREG;
        auto made = com::MakeObject<RecordingBehavior>();
        if (!made) return E_OUTOFMEMORY;
        *behavior = made.template As<IBehavior>();
        return S_OK;
    }
};

}  // namespace velmora::test
