// Tasks in memory: CBehaviorEntry (one step of a chain, and the proxy through which every call to
// the step's behaviour is made under the deliverable's locks), CTaskList (the steps of one task in
// order) and CTaskMap (the tasks of one task thread by name).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/include/behavior.h"
#include "platform/sync/sync.h"

// One step of a chain: a behaviour, the method name given to its Execute and up to two parameter
// texts. The entry does not hold a reference on the behaviour: the manager that created the
// behaviour keeps it alive as long as the entry.
class CBehaviorEntry {
public:
    CBehaviorEntry(IBehavior* behavior, std::u16string_view method);
    // A null parameter stays "none"; any other text is copied.
    CBehaviorEntry(IBehavior* behavior, std::u16string_view method, const char16_t* param1,
                   const char16_t* param2);
    virtual ~CBehaviorEntry() = default;
    CBehaviorEntry(const CBehaviorEntry&) = delete;
    CBehaviorEntry& operator=(const CBehaviorEntry&) = delete;

    std::u16string GetMethod() const { return m_strMethod; }
    IBehavior* GetBehavior() const { return m_pBehavior; }
    // The parameter texts, or null when the step has none.
    const char16_t* GetParam1() const { return m_pszParam1 ? m_pszParam1->c_str() : nullptr; }
    const char16_t* GetParam2() const { return m_pszParam2 ? m_pszParam2->c_str() : nullptr; }

    // Calls the behaviour's Execute under g_csExecute (WithEngineLock: from the GUI thread the call
    // runs on a helper thread while the GUI thread serves its events). A null method becomes an empty text and a
    // null size pointer a pointer to a zero; everything else passes unchanged, and so does the
    // callee's result (the chain codes 1 and 2 included).
    HRESULT Execute(LPWSTR pMethod, IUnknown* piCaller, LONG* lSize1, BYTE* pData1, LONG* lSize2, BYTE* pData2,
                    ULONG hMainWindow, ULONG ulFlags);

    // The other calls, each under g_csBehaviorCall.
    HRESULT GetMember(LPWSTR* pBuff, eBEHAVIOR_MEMBER eMember);
    HRESULT GetPublicationList(int* piCount, LPWSTR* ppBuff);
    HRESULT GetSubscriptionList(int* piCount, LPWSTR* ppBuff);
    HRESULT GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema);
    HRESULT SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData, SData* pDataMsg,
                      ULONG ulFlags);

private:
    IBehavior* m_pBehavior;
    std::u16string m_strMethod;
    std::optional<std::u16string> m_pszParam1;
    std::optional<std::u16string> m_pszParam2;
};

// The steps of one task, in the order in which they were added.
class CTaskList {
public:
    CTaskList() = default;
    virtual ~CTaskList() = default;
    CTaskList(const CTaskList&) = delete;
    CTaskList& operator=(const CTaskList&) = delete;

    bool AddEntry(IBehavior* behavior, std::u16string_view method);
    bool AddEntry(IBehavior* behavior, std::u16string_view method, const char16_t* param1, const char16_t* param2);
    // A step put before the entry at `index` (at the end when index is not below the count).
    bool InsertEntry(size_t index, IBehavior* behavior, std::u16string_view method);
    size_t GetCount() const;
    // The entry at `index`, or null when index is not below the count. Entries live as long as the
    // list.
    CBehaviorEntry* GetEntry(size_t index) const;
    std::u16string GetTaskType() const;
    void SetTaskType(std::u16string_view type);

private:
    mutable velmora::sync::CriticalSection m_lock;
    std::vector<std::unique_ptr<CBehaviorEntry>> m_entries;
    std::u16string m_strTaskType = u"General";
};

// The tasks of one task thread, by name (exact comparison of the UTF-16 code units). Lists are
// shared: whoever holds one (a running chain, a caller walking a snapshot) keeps it alive, so
// clearing the map never frees a list under a reader.
class CTaskMap {
public:
    using Snapshot = std::vector<std::pair<std::u16string, std::shared_ptr<CTaskList>>>;

    CTaskMap() = default;
    virtual ~CTaskMap() = default;
    CTaskMap(const CTaskMap&) = delete;
    CTaskMap& operator=(const CTaskMap&) = delete;

    // The list stored under `name`, or null.
    std::shared_ptr<CTaskList> Find(std::u16string_view name) const;
    // A new empty list under `name`; null when the map holds that name already (a task name is
    // never given twice: the caller reports the duplicate).
    std::shared_ptr<CTaskList> Add(std::u16string_view name);
    // The list `index` steps from the first in map order and its name, or null (name unchanged)
    // when index is not below the number of tasks.
    std::shared_ptr<CTaskList> GetAt(size_t index, std::u16string* name) const;
    size_t GetCount() const;
    void Clear();
    // Every task and its name in map order, taken under the lock: callers walk the copy, so no
    // two walkers share a position and no walker sees the map change under it.
    Snapshot GetSnapshot() const;

private:
    mutable velmora::sync::CriticalSection m_lock;
    std::map<std::u16string, std::shared_ptr<CTaskList>, std::less<>> m_tasks;
};
