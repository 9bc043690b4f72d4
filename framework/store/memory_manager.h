// CMemoryManager: the message store. Named message arrays, each a bounded list (the newest
// messages, read by index, never emptied by reading) or a queue (first in, first out). All state
// is static: every CMemoryManager in the process reaches the same arrays. The application manager
// constructs the one instance and hands it out; every operation may be called from any thread.
//
// A list may have one reader that takes every message in turn (a discharge behaviour draining the
// ensembles): it says how far it has read with SetReadPosition (or reads with ReadAsReader), and
// from then on the list drops a message only once its reader has taken it. A list whose reader
// falls behind holds more than its maximum, up to kUnreadLimit times it, so that what its writer
// adds while the reader catches up is not lost; beyond that the oldest goes all the same (the
// reader sees the gap in the identifiers). Once its reader has taken them, the list is back at its
// maximum at once, not only with the next message added: after the last message (a replay's end)
// it holds the newest messages as a list without a reader would. A list emptied or made again under its reader
// (EmptyMessageArray, Clear) keeps count of the messages the reader had not taken, and tells the
// reader at its next ReadAsReader.
//
// Ownership: a message given to AddMessage belongs to the store. A queue read with removal hands
// the message over (the caller deletes it with velmora::store::DeleteMessage). Every other read
// (GetMessageW, GetLastMessage) only lends the message: another thread's AddMessage on a full
// list, UpdateMessage, EmptyMessageArray, DestroyMessageArray or Clear may delete or change it at
// any moment after the call returns. A reader that uses a message's content past the call takes
// a copy made under the store's lock instead: CopyMessage / CopyLastMessage.
//
// Locks: s_csDataType guards the type map; s_csDataList the list map and every list;
// s_csDataQueue the queue map and every queue. s_csDataType may be held while a list or queue lock
// is taken, never the other way round, and the list and queue locks are never held together.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/store/message.h"
#include "platform/com/com.h"
#include "platform/sync/sync.h"

// The kind of an array.
enum E_TYPE : int32_t { eLIST = 1, eQUEUE = 2 };

// What a list's reader finds with ReadAsReader, all of it seen in one step.
struct SReaderRead {
    velmora::store::MessagePtr message;  // the copy, when the list holds the message asked for
    ULONG newest = 0;                    // identifier of the newest message (GetLastMsgIdentifier)
    ULONG oldest = 0;                    // identifier of the oldest message held (newest + 1: none)
    // The list was emptied or made again since its reader last read it: the identifiers start
    // again, and `discarded` messages went that the reader had not taken.
    bool lost = false;
    ULONG discarded = 0;
};

// One entry of the type map: the kind and the maximum exactly as given at creation.
struct S_ARRAYTYPE {
    E_TYPE m_eType;
    ULONG m_ulMaxSize;
};

class CListMap;
class CQueueMap;
class CTypeMap;

class CMemoryManager {
public:
    // Array names hold at most this many characters.
    static constexpr size_t kMaxArrayName = 255;
    // Room that GetMessageArrayName's buffer must have (name and terminator).
    static constexpr size_t kArrayNameBuffer = kMaxArrayName + 1;
    // Room that GetMaxSizeAndType's type buffer must have ("Queue" and terminator).
    static constexpr size_t kArrayTypeBuffer = 6;
    // How many times its maximum a list holds while its reader has not taken its messages.
    static constexpr ULONG kUnreadLimit = 4;

    CMemoryManager();
    // Deletes every array with its messages; the maps stay, empty.
    virtual ~CMemoryManager();
    CMemoryManager(const CMemoryManager&) = delete;
    CMemoryManager& operator=(const CMemoryManager&) = delete;

    // The first character of the type text decides: 'L'/'l' a list (maximum as given, 0 taken as
    // 1), 'Q'/'q' a queue (the maximum is recorded, never enforced). False when the name exists
    // (destroyed arrays included), is null or longer than kMaxArrayName characters, or the type is
    // not recognised.
    bool CreateMessageArray(LPCWSTR pszType, LPCWSTR pszName, ULONG ulMaxSize);
    // True when stored (the store owns the message from then on). A full list first deletes its
    // oldest message (with a reader: the messages its reader has taken, see SetReadPosition).
    // False for an unknown or destroyed array or a null message: the caller keeps it.
    bool AddMessage(LPCWSTR pszName, CMessage* pMessage);
    // AddMessage for each message in turn, under one lock (a writer that has several at once, a
    // chunk's ensembles, adds them without taking turns at the lock with the readers for each).
    // True when every one was stored; those stored belong to the store (released from the
    // vector), the rest stay the caller's.
    bool AddMessages(LPCWSTR pszName, std::vector<velmora::store::MessagePtr>& messages);
    // List: the message at the index (0 the oldest held), never removed. Queue: the front
    // message, removed (handed over) when bRemove is true; the index is ignored.
    CMessage* GetMessageW(LPCWSTR pszName, ULONG ulIndex, bool bRemove);
    // List: the newest message, never removed. Queue: the front (oldest) message, removed when
    // bRemove is true.
    CMessage* GetLastMessage(LPCWSTR pszName, bool bRemove);
    // A copy, owned by the caller, of what GetMessageW(name, index, false) would lend; null when
    // there is none.
    velmora::store::MessagePtr CopyMessage(LPCWSTR pszName, ULONG ulIndex);
    // A copy, owned by the caller, of what GetLastMessage(name, false) would lend.
    velmora::store::MessagePtr CopyLastMessage(LPCWSTR pszName);
    // Lists only: a copy of the message of that identifier (as GetLastMsgIdentifier counts them)
    // while the list holds it; null otherwise.
    velmora::store::MessagePtr CopyMessageById(LPCWSTR pszName, ULONG ulIdentifier);
    // Lists only: copies of the messages of identifiers ulFirst to ulLast that the list holds,
    // oldest first, made under one lock (a reader that takes every message takes them in one go
    // rather than one lock at a time while the writer adds more); *pulFirstCopied (when given)
    // receives the identifier of the first copy, which is above ulFirst when the list no longer
    // holds the messages before it. Nothing for a queue, an unknown name or identifiers it does
    // not hold.
    std::vector<velmora::store::MessagePtr> CopyMessagesById(LPCWSTR pszName, ULONG ulFirst, ULONG ulLast,
                                                             ULONG* pulFirstCopied = nullptr);
    // Lists only: a copy of the newest message, with what names it for good: the list object's
    // generation (a list emptied or cleared is a new object, whose numbers start again) and its
    // identifier. Null, the two left as they were, for an empty list or no list.
    velmora::store::MessagePtr CopyNewestMessage(LPCWSTR pszName, uint64_t& generation, ULONG& identifier);
    // Lists only: copies of the messages added after `identifier` of `generation`, oldest first, in
    // one go under one lock (every message the list holds when it is of another generation now);
    // the two then name the newest message. Nothing, the two left as they were, for an empty list,
    // no list, or no message after the one they name.
    std::vector<velmora::store::MessagePtr> CopyMessagesSince(LPCWSTR pszName, uint64_t& generation,
                                                              ULONG& identifier);
    // Messages held; 0 for an unknown or destroyed array.
    ULONG GetSize(LPCWSTR pszName);
    // Messages added since the array object was created (restarts after Empty and Clear).
    ULONG GetLastMsgIdentifier(LPCWSTR pszName);
    // Lists only: the list's reader has taken every message up to this identifier (as
    // GetLastMsgIdentifier counts them); what the list kept beyond its maximum and the reader has
    // now taken goes. False for a queue or an unknown name. An emptied or re-created list has no
    // reader until it says so again.
    bool SetReadPosition(LPCWSTR pszName, ULONG ulIdentifier);
    // Lists only, for the list's one reader: a copy of the message of that identifier (none for 0)
    // with where the list stands, in one step; a copy taken makes the identifier the reader's
    // position (as SetReadPosition). A list emptied or made again under its reader answers `lost`
    // once, with nothing copied, and takes the reader at position 0 of its new identifiers. False
    // for a queue or an unknown name.
    bool ReadAsReader(LPCWSTR pszName, ULONG ulIdentifier, SReaderRead& read);
    // ReadAsReader for the messages of identifiers ulFirst to ulLast, in one step: copies of those
    // the list holds into `run`, oldest first (the first is read.oldest's when the list no longer
    // holds ulFirst), and the last copied becomes the reader's position. A reader that takes every
    // message takes what is new in one go, without taking turns at the lock with the writer for
    // each. `run` stays empty when the list answers `lost`.
    bool ReadAsReader(LPCWSTR pszName, ULONG ulFirst, ULONG ulLast, SReaderRead& read,
                      std::vector<velmora::store::MessagePtr>& run);
    // "List" or "Queue" into pszType (room for kArrayTypeBuffer characters) and the maximum as
    // given at creation. False for a null buffer or an unknown name.
    bool GetMaxSizeAndType(LPCWSTR pszName, ULONG& ulMaxSize, LPWSTR pszType);
    // Every array ever created, destroyed ones included.
    unsigned GetNmbOfMessageArrays();
    // The name at that index in name order (code unit by code unit) into pszName (room for
    // kArrayNameBuffer characters). False for an index outside 0..count-1 or an empty name.
    bool GetMessageArrayName(int iIndex, LPWSTR pszName);
    // Lists only: copies the message's payload into the stored message at the index (or the
    // newest); time stamp and sender stay. False for a queue, an unknown name, a null message or
    // payload, size 0, or an index not below the size. The passed message stays the caller's.
    bool UpdateMessage(LPCWSTR pszName, ULONG ulIndex, CMessage* pMessage);
    bool UpdateMessage(LPCWSTR pszName, CMessage* pMessage);
    // Deletes the array object and its messages; the name stays taken until Clear.
    bool DestroyMessageArray(LPCWSTR pszName);
    // Replaces the array with a new empty one of the same kind and recorded maximum.
    bool EmptyMessageArray(LPCWSTR pszName);
    // Deletes every array with its messages, then re-creates every name (destroyed ones too) empty.
    void Clear();

private:
    static bool CreateArray(E_TYPE eType, LPCWSTR pszName, ULONG ulMaxSize);
    static bool CreateDataList(LPCWSTR pszName, ULONG ulMaxSize);
    static bool CreateDataQueue(LPCWSTR pszName);
    static bool DestroyDataList(LPCWSTR pszName);
    static bool DestroyDataQueue(LPCWSTR pszName);
    static bool AddMessageToList(LPCWSTR pszName, CMessage* pMessage);
    static bool AddMessageToQueue(LPCWSTR pszName, CMessage* pMessage);
    static CMessage* GetMessageFromList(LPCWSTR pszName, ULONG ulIndex);
    static CMessage* GetLastMessageFromList(LPCWSTR pszName);
    static CMessage* GetMessageFromQueue(LPCWSTR pszName, bool bRemove);
    static ULONG GetListSize(LPCWSTR pszName);
    static ULONG GetQueueSize(LPCWSTR pszName);
    static ULONG GetListLastMsgIdentifier(LPCWSTR pszName);
    static ULONG GetQueueLastMsgIdentifier(LPCWSTR pszName);
    static bool UpdateMessageInList(LPCWSTR pszName, ULONG ulIndex, CMessage* pMessage);
    static bool UpdateMessageInList(LPCWSTR pszName, CMessage* pMessage);
    // The type entry of a name, looked up under s_csDataType.
    static bool LookUpType(LPCWSTR pszName, S_ARRAYTYPE& type);

    static CListMap* s_pListMap;
    static CQueueMap* s_pQueueMap;
    static CTypeMap* s_pTypeMap;
    static velmora::sync::CriticalSection s_csDataList;
    static velmora::sync::CriticalSection s_csDataQueue;
    static velmora::sync::CriticalSection s_csDataType;
};
