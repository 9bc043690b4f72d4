/*
 * Holds the tasks of a thread in memory and passes calls on to the behaviours of their steps. A
 * map finds a task's list by name, the list gives its entries by position, and an entry forwards
 * each call to its behaviour under a lock shared by all entries. Execute goes through
 * WithEngineLock, while the other forwarded calls take g_csBehaviorCall. Lists and maps each guard
 * their own contents with a separate lock, which is let go before a caller uses what it was given.
 */
#include "managers/core/task_list.h"

#include <algorithm>
#include <iterator>

#include "managers/core/locks.h"

using velmora::sync::CriticalSection;

namespace {

// Null and empty text stay distinct: null gives no value, so GetParam1 returns null, while ""
// gives a stored empty text and a non-null pointer.
std::optional<std::u16string> CopyParameter(const char16_t* text) {
    if (!text) return std::nullopt;
    return std::u16string(text);
}

}  // namespace

// --- CBehaviorEntry -------------------------------------------------------------------------

CBehaviorEntry::CBehaviorEntry(IBehavior* behavior, std::u16string_view method)
    : m_pBehavior(behavior), m_strMethod(method) {}

CBehaviorEntry::CBehaviorEntry(IBehavior* behavior, std::u16string_view method, const char16_t* param1,
                               const char16_t* param2)
    : m_pBehavior(behavior),
      m_strMethod(method),
      m_pszParam1(CopyParameter(param1)),
      m_pszParam2(CopyParameter(param2)) {}

HRESULT CBehaviorEntry::Execute(LPWSTR pMethod, IUnknown* piCaller, LONG* lSize1, BYTE* pData1, LONG* lSize2,
                                BYTE* pData2, ULONG hMainWindow, ULONG ulFlags) {
    if (!m_pBehavior) return E_POINTER;
    char16_t empty[1] = {u'\0'};
    LONG zero1 = 0, zero2 = 0;
    return WithEngineLock([&] {
        return m_pBehavior->Execute(pMethod ? pMethod : empty, piCaller, lSize1 ? lSize1 : &zero1, pData1,
                                    lSize2 ? lSize2 : &zero2, pData2, hMainWindow, ulFlags);
    });
}

// Unlike Execute, this and the calls below run directly on the calling thread. The null check
// comes before the lock, so a step without a behaviour answers E_POINTER without waiting.
HRESULT CBehaviorEntry::GetMember(LPWSTR* pBuff, eBEHAVIOR_MEMBER eMember) {
    if (!m_pBehavior) return E_POINTER;
    CriticalSection::Guard guard(g_csBehaviorCall);
    return m_pBehavior->GetMember(pBuff, eMember);
}

HRESULT CBehaviorEntry::GetPublicationList(int* piCount, LPWSTR* ppBuff) {
    if (!m_pBehavior) return E_POINTER;
    CriticalSection::Guard guard(g_csBehaviorCall);
    return m_pBehavior->GetPublicationList(piCount, ppBuff);
}

HRESULT CBehaviorEntry::GetSubscriptionList(int* piCount, LPWSTR* ppBuff) {
    if (!m_pBehavior) return E_POINTER;
    CriticalSection::Guard guard(g_csBehaviorCall);
    return m_pBehavior->GetSubscriptionList(piCount, ppBuff);
}

HRESULT CBehaviorEntry::GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema) {
    if (!m_pBehavior) return E_POINTER;
    CriticalSection::Guard guard(g_csBehaviorCall);
    return m_pBehavior->GetConfiguration(lSize, pData, ppSchema);
}

HRESULT CBehaviorEntry::SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData,
                                  SData* pDataMsg, ULONG ulFlags) {
    if (!m_pBehavior) return E_POINTER;
    CriticalSection::Guard guard(g_csBehaviorCall);
    return m_pBehavior->SendEvent(iIntCount, ppiCaller, iIntData, pData, pDataMsg, ulFlags);
}

// --- CTaskList ------------------------------------------------------------------------------

bool CTaskList::AddEntry(IBehavior* behavior, std::u16string_view method) {
    // The entry is built before the lock is taken, so allocating and copying text do not hold up
    // readers. A null behaviour is accepted here and shows only later, as E_POINTER from the
    // entry's calls.
    auto entry = std::make_unique<CBehaviorEntry>(behavior, method);
    CriticalSection::Guard guard(m_lock);
    m_entries.push_back(std::move(entry));
    return true;
}

bool CTaskList::AddEntry(IBehavior* behavior, std::u16string_view method, const char16_t* param1,
                         const char16_t* param2) {
    auto entry = std::make_unique<CBehaviorEntry>(behavior, method, param1, param2);
    CriticalSection::Guard guard(m_lock);
    m_entries.push_back(std::move(entry));
    return true;
}

bool CTaskList::InsertEntry(size_t index, IBehavior* behavior, std::u16string_view method) {
    auto entry = std::make_unique<CBehaviorEntry>(behavior, method);
    CriticalSection::Guard guard(m_lock);
    // The index is clamped first because an iterator past the end would be undefined. With three
    // entries, index 1 moves the old entries 1 and 2 to 2 and 3, while index 7 becomes 3 and
    // appends. Positions read earlier may therefore name another step afterwards.
    m_entries.insert(m_entries.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_entries.size())),
                     std::move(entry));
    return true;
}

size_t CTaskList::GetCount() const {
    CriticalSection::Guard guard(m_lock);
    return m_entries.size();
}

// The pointer is used after the lock is released. It stays valid when the vector grows or shifts,
// because only the owning pointers move, not the entries, and no method removes one. The caller
// must keep the list itself alive meanwhile.
CBehaviorEntry* CTaskList::GetEntry(size_t index) const {
    CriticalSection::Guard guard(m_lock);
    return index < m_entries.size() ? m_entries[index].get() : nullptr;
}

std::u16string CTaskList::GetTaskType() const {
    CriticalSection::Guard guard(m_lock);
    return m_strTaskType;
}

void CTaskList::SetTaskType(std::u16string_view type) {
    CriticalSection::Guard guard(m_lock);
    m_strTaskType = type;
}

// --- CTaskMap -------------------------------------------------------------------------------

std::shared_ptr<CTaskList> CTaskMap::Find(std::u16string_view name) const {
    // The shared pointer is copied while the lock is held, so a Clear on another thread cannot
    // free the list between the lookup and the return.
    CriticalSection::Guard guard(m_lock);
    auto it = m_tasks.find(name);
    return it == m_tasks.end() ? nullptr : it->second;
}

std::shared_ptr<CTaskList> CTaskMap::Add(std::u16string_view name) {
    CriticalSection::Guard guard(m_lock);
    // A name already present leaves its list untouched, so a duplicate can neither replace nor
    // empty a loaded task.
    auto [it, inserted] = m_tasks.try_emplace(std::u16string(name), nullptr);
    if (!inserted) return nullptr;
    it->second = std::make_shared<CTaskList>();
    return it->second;
}

std::shared_ptr<CTaskList> CTaskMap::GetAt(size_t index, std::u16string* name) const {
    CriticalSection::Guard guard(m_lock);
    if (index >= m_tasks.size()) return nullptr;
    // Map iterators cannot jump, so this steps through index nodes. A position holds only until
    // the map changes: with "A" and "C", index 1 is "C", but once "B" is added it is "B".
    auto it = std::next(m_tasks.begin(), static_cast<std::ptrdiff_t>(index));
    if (name) *name = it->first;
    return it->second;
}

size_t CTaskMap::GetCount() const {
    CriticalSection::Guard guard(m_lock);
    return m_tasks.size();
}

void CTaskMap::Clear() {
    // Swapping keeps the locked part short, and another thread finds either all the old tasks or
    // none of them.
    decltype(m_tasks) old;
    {
        CriticalSection::Guard guard(m_lock);
        old.swap(m_tasks);
    }
    // The lists (and the entries of those nobody else holds) go here, outside the lock.
}

// Only names and shared pointers are copied, not the steps: a list in the snapshot outlives a
// Clear, yet entries added to it later are visible through the snapshot too.
CTaskMap::Snapshot CTaskMap::GetSnapshot() const {
    CriticalSection::Guard guard(m_lock);
    Snapshot tasks;
    tasks.reserve(m_tasks.size());
    for (const auto& [name, list] : m_tasks) tasks.emplace_back(name, list);
    return tasks;
}
