#include "framework/store/memory_manager.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/text/text.h"

using velmora::store::MessagePtr;
using Guard = velmora::sync::CriticalSection::Guard;

namespace velmora::store {

MessagePtr MakeMessage(const BYTE* data, ULONG size, ULONG time, IUnknown* sender) {
    MessagePtr message(new CMessage());
    if (size > 0) {
        // Bytes to copy are written once; a payload without them starts zeroed.
        auto payload = data ? std::make_unique_for_overwrite<BYTE[]>(size) : std::make_unique<BYTE[]>(size);
        if (data) std::copy_n(data, size, payload.get());
        message->SetData(payload.release(), size);
    }
    message->m_ulTime = time;
    message->m_pSender = sender;
    return message;
}

}  // namespace velmora::store

namespace {

// A copy of a stored message (payload duplicated), made while its lock is held.
MessagePtr copyOf(const CMessage* message) {
    if (!message) return nullptr;
    return velmora::store::MakeMessage(message->m_pData, message->m_pData ? message->m_ulSize : 0,
                                       message->m_ulTime, message->m_pSender);
}

std::u16string_view nameView(LPCWSTR name) { return velmora::text::View(name); }

}  // namespace

// One list: messages in arrival order (index 0 the oldest held), at most `maximum` of them, more
// while a reader has not taken them. A full list drops its oldest at every message added: from the
// front of a deque, without moving the others.
class CDataList {
public:
    explicit CDataList(ULONG maximum) : maximum(maximum == 0 ? 1 : maximum), generation(NextGeneration()) {}
    std::deque<MessagePtr> messages;
    const ULONG maximum;
    // Different for every list object ever made: an array emptied or cleared numbers its messages
    // from 1 again, and this tells its messages from the earlier ones of the same numbers.
    const uint64_t generation;
    ULONG added = 0;       // messages added since the list was created
    bool hasReader = false;
    ULONG read = 0;        // with a reader: the identifier of the last message it took
    // Made again (emptied) under a reader that has not read since: the messages it had not taken.
    bool readerLost = false;
    ULONG discarded = 0;

    // The reader takes this list at `position`; nothing lost is owed to it any more. What it kept
    // beyond the maximum for the reader and the reader has now taken goes at once: a list whose
    // reader has caught up holds its newest `maximum` messages, as one without a reader does, also
    // when nothing is added after (the last run of a replay), so that its index i and that of a list
    // filled in step with it (the results of its messages) name the same message.
    void TakeReader(ULONG position) {
        hasReader = true;
        read = std::min(position, added);
        readerLost = false;
        discarded = 0;
        DropTakenBeyondMaximum();
    }
    // What a list made in this one's place owes this one's reader: the messages it had not taken
    // (all of them, when the reader was lost already and has not read since).
    void HandOver(CDataList& next) const {
        if (hasReader) {
            next.readerLost = true;
            next.discarded = std::min<ULONG>(static_cast<ULONG>(messages.size()), added - std::min(read, added));
        } else if (readerLost) {
            next.readerLost = true;
            next.discarded = discarded + static_cast<ULONG>(messages.size());
        }
    }

    // The oldest messages the reader has taken, while the list holds more than its maximum.
    void DropTakenBeyondMaximum() {
        const size_t held = messages.size();
        if (held > maximum) DropOldest(std::min(held - maximum, TakenHeld()));
    }

    // Makes room for one more message: the oldest go while the list is full, as far as the reader
    // has taken them, and never beyond the unread limit.
    void MakeRoom() {
        const size_t held = messages.size();
        if (held < maximum) return;
        size_t drop = held - maximum + 1;
        if (hasReader) {
            const size_t limit = static_cast<size_t>(maximum) * CMemoryManager::kUnreadLimit;
            drop = std::max(std::min(drop, TakenHeld()), held >= limit ? held - limit + 1 : 0);
        }
        DropOldest(drop);
    }

private:
    // Of the messages held, how many (from the oldest on) the reader has taken.
    size_t TakenHeld() const {
        const size_t held = messages.size();
        const ULONG oldest = added - static_cast<ULONG>(held) + 1;
        return read >= oldest ? std::min<size_t>(read - oldest + 1, held) : 0;
    }
    void DropOldest(size_t count) {
        messages.erase(messages.begin(), messages.begin() + static_cast<std::ptrdiff_t>(count));
    }
    static uint64_t NextGeneration() {
        static std::atomic<uint64_t> next{0};
        return ++next;
    }
};

// One queue: front the oldest; no maximum.
class CDataQueue {
public:
    std::deque<MessagePtr> messages;
    ULONG added = 0;
};

class CListMap : public std::map<std::u16string, std::unique_ptr<CDataList>, std::less<>> {};
class CQueueMap : public std::map<std::u16string, std::unique_ptr<CDataQueue>, std::less<>> {};
class CTypeMap : public std::map<std::u16string, S_ARRAYTYPE, std::less<>> {};

namespace {
// The maps exist from library load on, empty, for the life of the process.
CListMap g_listMap;
CQueueMap g_queueMap;
CTypeMap g_typeMap;

template <typename Map>
auto* findIn(Map& map, LPCWSTR name) {
    const auto it = map.find(nameView(name));
    return it == map.end() ? nullptr : it->second.get();
}

// Copies of the messages of identifiers first to last that a non-empty list holds, oldest first;
// first is raised to the oldest it holds, last lowered to its newest. *copiedFrom (when given)
// receives the first copy's identifier.
std::vector<MessagePtr> CopyHeld(const CDataList& list, ULONG first, ULONG last, ULONG* copiedFrom = nullptr) {
    std::vector<MessagePtr> copies;
    const ULONG oldest = list.added - static_cast<ULONG>(list.messages.size()) + 1;
    first = std::max({first, oldest, ULONG{1}});
    last = std::min(last, list.added);
    if (first > last) return copies;
    copies.reserve(last - first + 1);
    for (ULONG id = first; id <= last; ++id) copies.push_back(copyOf(list.messages[id - oldest].get()));
    if (copiedFrom) *copiedFrom = first;
    return copies;
}

// What `read` gives of the list of that name under the lists' lock while the list holds messages;
// an empty result otherwise.
template <typename Lock, typename Read>
std::vector<MessagePtr> ReadHeldList(Lock& lock, CListMap& map, LPCWSTR name, Read read) {
    typename Lock::Guard guard(lock);
    const CDataList* list = findIn(map, name);
    if (!list || list->messages.empty()) return {};
    return read(*list);
}
}  // namespace

CListMap* CMemoryManager::s_pListMap = &g_listMap;
CQueueMap* CMemoryManager::s_pQueueMap = &g_queueMap;
CTypeMap* CMemoryManager::s_pTypeMap = &g_typeMap;
velmora::sync::CriticalSection CMemoryManager::s_csDataList;
velmora::sync::CriticalSection CMemoryManager::s_csDataQueue;
velmora::sync::CriticalSection CMemoryManager::s_csDataType;

CMemoryManager::CMemoryManager() = default;

CMemoryManager::~CMemoryManager() {
    {
        Guard lock(s_csDataList);
        s_pListMap->clear();
    }
    {
        Guard lock(s_csDataQueue);
        s_pQueueMap->clear();
    }
    Guard lock(s_csDataType);
    s_pTypeMap->clear();
}

// --- Type map ------------------------------------------------------------------------------

bool CMemoryManager::LookUpType(LPCWSTR pszName, S_ARRAYTYPE& type) {
    if (!pszName) return false;
    Guard lock(s_csDataType);
    const auto it = s_pTypeMap->find(nameView(pszName));
    if (it == s_pTypeMap->end()) return false;
    type = it->second;
    return true;
}

bool CMemoryManager::CreateMessageArray(LPCWSTR pszType, LPCWSTR pszName, ULONG ulMaxSize) {
    if (!pszName || !pszType) return false;
    const std::u16string_view name = nameView(pszName);
    // Names are handed on in 256-character buffers: longer ones are refused here.
    if (name.size() > kMaxArrayName) return false;

    Guard lock(s_csDataType);
    if (s_pTypeMap->contains(name)) return false;
    E_TYPE kind;
    switch (pszType[0]) {
        case u'Q':
        case u'q': kind = eQUEUE; break;
        case u'L':
        case u'l': kind = eLIST; break;
        default: return false;
    }
    if (!CreateArray(kind, pszName, ulMaxSize)) return false;
    s_pTypeMap->emplace(std::u16string(name), S_ARRAYTYPE{kind, ulMaxSize});
    return true;
}

unsigned CMemoryManager::GetNmbOfMessageArrays() {
    Guard lock(s_csDataType);
    return static_cast<unsigned>(s_pTypeMap->size());
}

bool CMemoryManager::GetMessageArrayName(int iIndex, LPWSTR pszName) {
    if (!pszName || iIndex < 0) return false;
    Guard lock(s_csDataType);
    if (static_cast<size_t>(iIndex) >= s_pTypeMap->size()) return false;
    const auto& name = std::next(s_pTypeMap->begin(), iIndex)->first;
    if (name.empty()) return false;
    velmora::text::CopyTo(std::span<char16_t>(pszName, kArrayNameBuffer), name);
    return true;
}

bool CMemoryManager::GetMaxSizeAndType(LPCWSTR pszName, ULONG& ulMaxSize, LPWSTR pszType) {
    S_ARRAYTYPE type;
    if (!pszType || !LookUpType(pszName, type)) return false;
    velmora::text::CopyTo(std::span<char16_t>(pszType, kArrayTypeBuffer),
                          type.m_eType == eQUEUE ? u"Queue" : u"List");
    ulMaxSize = type.m_ulMaxSize;
    return true;
}

// --- Creating and deleting arrays ----------------------------------------------------------

bool CMemoryManager::CreateArray(E_TYPE eType, LPCWSTR pszName, ULONG ulMaxSize) {
    switch (eType) {
        case eLIST: return CreateDataList(pszName, ulMaxSize);
        case eQUEUE: return CreateDataQueue(pszName);
    }
    return false;
}

bool CMemoryManager::CreateDataList(LPCWSTR pszName, ULONG ulMaxSize) {
    Guard lock(s_csDataList);
    (*s_pListMap)[std::u16string(nameView(pszName))] = std::make_unique<CDataList>(ulMaxSize);
    return true;
}

bool CMemoryManager::CreateDataQueue(LPCWSTR pszName) {
    Guard lock(s_csDataQueue);
    (*s_pQueueMap)[std::u16string(nameView(pszName))] = std::make_unique<CDataQueue>();
    return true;
}

bool CMemoryManager::DestroyDataList(LPCWSTR pszName) {
    Guard lock(s_csDataList);
    const auto it = s_pListMap->find(nameView(pszName));
    if (it == s_pListMap->end()) return false;
    s_pListMap->erase(it);
    return true;
}

bool CMemoryManager::DestroyDataQueue(LPCWSTR pszName) {
    Guard lock(s_csDataQueue);
    const auto it = s_pQueueMap->find(nameView(pszName));
    if (it == s_pQueueMap->end()) return false;
    s_pQueueMap->erase(it);
    return true;
}

bool CMemoryManager::DestroyMessageArray(LPCWSTR pszName) {
    S_ARRAYTYPE type;
    if (!LookUpType(pszName, type)) return false;
    return type.m_eType == eLIST ? DestroyDataList(pszName) : DestroyDataQueue(pszName);
}

bool CMemoryManager::EmptyMessageArray(LPCWSTR pszName) {
    S_ARRAYTYPE type;
    if (!LookUpType(pszName, type)) return false;
    // Replaced in one step under the array's lock: no reader sees the name without an array.
    if (type.m_eType == eLIST) {
        Guard lock(s_csDataList);
        const auto it = s_pListMap->find(nameView(pszName));
        if (it == s_pListMap->end()) return false;
        auto renewed = std::make_unique<CDataList>(type.m_ulMaxSize);
        it->second->HandOver(*renewed);
        it->second = std::move(renewed);
        return true;
    }
    Guard lock(s_csDataQueue);
    const auto it = s_pQueueMap->find(nameView(pszName));
    if (it == s_pQueueMap->end()) return false;
    it->second = std::make_unique<CDataQueue>();
    return true;
}

void CMemoryManager::Clear() {
    // The lists that had a reader hand what that reader had not taken on to the lists made again.
    std::map<std::u16string, CDataList, std::less<>> owed;
    {
        Guard lock(s_csDataList);
        for (const auto& [name, list] : *s_pListMap) {
            CDataList debt(1);
            list->HandOver(debt);
            if (debt.readerLost) owed.emplace(name, std::move(debt));
        }
        s_pListMap->clear();
    }
    {
        Guard lock(s_csDataQueue);
        s_pQueueMap->clear();
    }
    Guard lock(s_csDataType);
    for (const auto& [name, type] : *s_pTypeMap) CreateArray(type.m_eType, name.c_str(), type.m_ulMaxSize);
    Guard listLock(s_csDataList);
    for (const auto& [name, debt] : owed) {
        if (CDataList* list = findIn(*s_pListMap, name.c_str())) {
            list->readerLost = true;
            list->discarded = debt.discarded;
        }
    }
}

// --- Adding ----------------------------------------------------------------------------------

bool CMemoryManager::AddMessage(LPCWSTR pszName, CMessage* pMessage) {
    S_ARRAYTYPE type;
    if (!pMessage || !LookUpType(pszName, type)) return false;
    return type.m_eType == eLIST ? AddMessageToList(pszName, pMessage) : AddMessageToQueue(pszName, pMessage);
}

bool CMemoryManager::AddMessages(LPCWSTR pszName, std::vector<MessagePtr>& messages) {
    S_ARRAYTYPE type;
    if (!LookUpType(pszName, type)) return false;
    const auto store = [&](auto& lock, auto& map) {
        Guard guard(lock);
        auto* array = findIn(map, pszName);
        if (!array) return false;
        bool all = true;
        for (MessagePtr& message : messages) {
            if (!message) {
                all = false;
                continue;
            }
            if constexpr (std::is_same_v<std::remove_pointer_t<decltype(array)>, CDataList>) array->MakeRoom();
            array->messages.push_back(std::move(message));
            ++array->added;
        }
        return all;
    };
    return type.m_eType == eLIST ? store(s_csDataList, *s_pListMap) : store(s_csDataQueue, *s_pQueueMap);
}

bool CMemoryManager::AddMessageToList(LPCWSTR pszName, CMessage* pMessage) {
    Guard lock(s_csDataList);
    CDataList* list = findIn(*s_pListMap, pszName);
    if (!list) return false;
    list->MakeRoom();
    list->messages.emplace_back(pMessage);
    ++list->added;
    return true;
}

bool CMemoryManager::AddMessageToQueue(LPCWSTR pszName, CMessage* pMessage) {
    Guard lock(s_csDataQueue);
    CDataQueue* queue = findIn(*s_pQueueMap, pszName);
    if (!queue) return false;
    queue->messages.emplace_back(pMessage);
    ++queue->added;
    return true;
}

// --- Reading ---------------------------------------------------------------------------------

CMessage* CMemoryManager::GetMessageFromList(LPCWSTR pszName, ULONG ulIndex) {
    Guard lock(s_csDataList);
    CDataList* list = findIn(*s_pListMap, pszName);
    if (!list || ulIndex >= list->messages.size()) return nullptr;
    return list->messages[ulIndex].get();
}

CMessage* CMemoryManager::GetLastMessageFromList(LPCWSTR pszName) {
    Guard lock(s_csDataList);
    CDataList* list = findIn(*s_pListMap, pszName);
    if (!list || list->messages.empty()) return nullptr;
    return list->messages.back().get();
}

CMessage* CMemoryManager::GetMessageFromQueue(LPCWSTR pszName, bool bRemove) {
    Guard lock(s_csDataQueue);
    CDataQueue* queue = findIn(*s_pQueueMap, pszName);
    if (!queue || queue->messages.empty()) return nullptr;
    if (!bRemove) return queue->messages.front().get();
    CMessage* message = queue->messages.front().release();  // handed over to the caller
    queue->messages.pop_front();
    return message;
}

CMessage* CMemoryManager::GetMessageW(LPCWSTR pszName, ULONG ulIndex, bool bRemove) {
    S_ARRAYTYPE type;
    if (!LookUpType(pszName, type)) return nullptr;
    return type.m_eType == eLIST ? GetMessageFromList(pszName, ulIndex) : GetMessageFromQueue(pszName, bRemove);
}

CMessage* CMemoryManager::GetLastMessage(LPCWSTR pszName, bool bRemove) {
    S_ARRAYTYPE type;
    if (!LookUpType(pszName, type)) return nullptr;
    return type.m_eType == eLIST ? GetLastMessageFromList(pszName) : GetMessageFromQueue(pszName, bRemove);
}

MessagePtr CMemoryManager::CopyMessage(LPCWSTR pszName, ULONG ulIndex) {
    S_ARRAYTYPE type;
    if (!LookUpType(pszName, type)) return nullptr;
    if (type.m_eType == eLIST) {
        Guard lock(s_csDataList);
        return copyOf(GetMessageFromList(pszName, ulIndex));
    }
    Guard lock(s_csDataQueue);
    return copyOf(GetMessageFromQueue(pszName, false));
}

MessagePtr CMemoryManager::CopyLastMessage(LPCWSTR pszName) {
    S_ARRAYTYPE type;
    if (!LookUpType(pszName, type)) return nullptr;
    if (type.m_eType == eLIST) {
        Guard lock(s_csDataList);
        return copyOf(GetLastMessageFromList(pszName));
    }
    Guard lock(s_csDataQueue);
    return copyOf(GetMessageFromQueue(pszName, false));
}

MessagePtr CMemoryManager::CopyMessageById(LPCWSTR pszName, ULONG ulIdentifier) {
    S_ARRAYTYPE type;
    if (!LookUpType(pszName, type) || type.m_eType != eLIST) return nullptr;
    Guard lock(s_csDataList);
    const CDataList* list = findIn(*s_pListMap, pszName);
    if (!list || ulIdentifier == 0 || ulIdentifier > list->added) return nullptr;
    const ULONG oldest = list->added - static_cast<ULONG>(list->messages.size()) + 1;
    if (ulIdentifier < oldest) return nullptr;
    return copyOf(list->messages[ulIdentifier - oldest].get());
}

std::vector<MessagePtr> CMemoryManager::CopyMessagesById(LPCWSTR pszName, ULONG ulFirst, ULONG ulLast,
                                                         ULONG* pulFirstCopied) {
    S_ARRAYTYPE type;
    if (!LookUpType(pszName, type) || type.m_eType != eLIST) return {};
    return ReadHeldList(s_csDataList, *s_pListMap, pszName,
                        [&](const CDataList& list) { return CopyHeld(list, ulFirst, ulLast, pulFirstCopied); });
}

MessagePtr CMemoryManager::CopyNewestMessage(LPCWSTR pszName, uint64_t& generation, ULONG& identifier) {
    S_ARRAYTYPE type;
    if (!LookUpType(pszName, type) || type.m_eType != eLIST) return nullptr;
    Guard lock(s_csDataList);
    const CDataList* list = findIn(*s_pListMap, pszName);
    if (!list || list->messages.empty()) return nullptr;
    generation = list->generation;
    identifier = list->added;
    return copyOf(list->messages.back().get());
}

std::vector<MessagePtr> CMemoryManager::CopyMessagesSince(LPCWSTR pszName, uint64_t& generation, ULONG& identifier) {
    S_ARRAYTYPE type;
    if (!LookUpType(pszName, type) || type.m_eType != eLIST) return {};
    return ReadHeldList(s_csDataList, *s_pListMap, pszName, [&](const CDataList& list) {
        auto copies = CopyHeld(list, list.generation == generation ? identifier + 1 : 1, list.added);
        if (!copies.empty()) {
            generation = list.generation;
            identifier = list.added;
        }
        return copies;
    });
}

// --- Sizes -----------------------------------------------------------------------------------

ULONG CMemoryManager::GetListSize(LPCWSTR pszName) {
    Guard lock(s_csDataList);
    const CDataList* list = findIn(*s_pListMap, pszName);
    return list ? static_cast<ULONG>(list->messages.size()) : 0;
}

ULONG CMemoryManager::GetQueueSize(LPCWSTR pszName) {
    Guard lock(s_csDataQueue);
    const CDataQueue* queue = findIn(*s_pQueueMap, pszName);
    return queue ? static_cast<ULONG>(queue->messages.size()) : 0;
}

ULONG CMemoryManager::GetListLastMsgIdentifier(LPCWSTR pszName) {
    Guard lock(s_csDataList);
    const CDataList* list = findIn(*s_pListMap, pszName);
    return list ? list->added : 0;
}

ULONG CMemoryManager::GetQueueLastMsgIdentifier(LPCWSTR pszName) {
    Guard lock(s_csDataQueue);
    const CDataQueue* queue = findIn(*s_pQueueMap, pszName);
    return queue ? queue->added : 0;
}

ULONG CMemoryManager::GetSize(LPCWSTR pszName) {
    S_ARRAYTYPE type;
    if (!LookUpType(pszName, type)) return 0;
    return type.m_eType == eLIST ? GetListSize(pszName) : GetQueueSize(pszName);
}

ULONG CMemoryManager::GetLastMsgIdentifier(LPCWSTR pszName) {
    S_ARRAYTYPE type;
    if (!LookUpType(pszName, type)) return 0;
    return type.m_eType == eLIST ? GetListLastMsgIdentifier(pszName) : GetQueueLastMsgIdentifier(pszName);
}

bool CMemoryManager::SetReadPosition(LPCWSTR pszName, ULONG ulIdentifier) {
    S_ARRAYTYPE type;
    if (!LookUpType(pszName, type) || type.m_eType != eLIST) return false;
    Guard lock(s_csDataList);
    CDataList* list = findIn(*s_pListMap, pszName);
    if (!list) return false;
    list->TakeReader(ulIdentifier);
    return true;
}

bool CMemoryManager::ReadAsReader(LPCWSTR pszName, ULONG ulIdentifier, SReaderRead& read) {
    std::vector<MessagePtr> run;
    if (!ReadAsReader(pszName, ulIdentifier, ulIdentifier, read, run)) return false;
    if (!run.empty()) read.message = std::move(run.front());
    return true;
}

bool CMemoryManager::ReadAsReader(LPCWSTR pszName, ULONG ulFirst, ULONG ulLast, SReaderRead& read,
                                  std::vector<MessagePtr>& run) {
    read = {};
    run.clear();
    S_ARRAYTYPE type;
    if (!LookUpType(pszName, type) || type.m_eType != eLIST) return false;
    Guard lock(s_csDataList);
    CDataList* list = findIn(*s_pListMap, pszName);
    if (!list) return false;
    read.newest = list->added;
    read.oldest = list->added - static_cast<ULONG>(list->messages.size()) + 1;
    if (list->readerLost) {
        read.lost = true;
        read.discarded = list->discarded;
        list->TakeReader(0);
        return true;
    }
    const ULONG first = std::max({ulFirst, read.oldest, ULONG{1}});
    const ULONG last = std::min(ulLast, read.newest);
    if (first > last) return true;
    run.reserve(last - first + 1);
    for (ULONG id = first; id <= last; ++id) run.push_back(copyOf(list->messages[id - read.oldest].get()));
    list->TakeReader(last);
    return true;
}

// --- Updating --------------------------------------------------------------------------------

namespace {
bool usablePayload(const CMessage* message) { return message && message->m_pData && message->m_ulSize > 0; }

void copyPayloadInto(CMessage& stored, const CMessage& from) {
    if (stored.m_ulSize != from.m_ulSize || !stored.m_pData) {
        auto payload = std::make_unique<BYTE[]>(from.m_ulSize);
        delete[] stored.m_pData;
        stored.SetData(payload.release(), from.m_ulSize);
    }
    std::copy_n(from.m_pData, from.m_ulSize, stored.m_pData);
}
}  // namespace

bool CMemoryManager::UpdateMessageInList(LPCWSTR pszName, ULONG ulIndex, CMessage* pMessage) {
    Guard lock(s_csDataList);
    CDataList* list = findIn(*s_pListMap, pszName);
    if (!list || ulIndex >= list->messages.size()) return false;
    copyPayloadInto(*list->messages[ulIndex], *pMessage);
    return true;
}

bool CMemoryManager::UpdateMessageInList(LPCWSTR pszName, CMessage* pMessage) {
    Guard lock(s_csDataList);
    CDataList* list = findIn(*s_pListMap, pszName);
    if (!list || list->messages.empty()) return false;
    copyPayloadInto(*list->messages.back(), *pMessage);
    return true;
}

bool CMemoryManager::UpdateMessage(LPCWSTR pszName, ULONG ulIndex, CMessage* pMessage) {
    S_ARRAYTYPE type;
    if (!usablePayload(pMessage) || !LookUpType(pszName, type) || type.m_eType != eLIST) return false;
    return UpdateMessageInList(pszName, ulIndex, pMessage);
}

bool CMemoryManager::UpdateMessage(LPCWSTR pszName, CMessage* pMessage) {
    S_ARRAYTYPE type;
    if (!usablePayload(pMessage) || !LookUpType(pszName, type) || type.m_eType != eLIST) return false;
    return UpdateMessageInList(pszName, pMessage);
}
