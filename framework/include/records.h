// The framework's in-memory form of the setup file and of the user configuration: registered and
// start-up components, a project's tasks, and system defaults; and the two functions that carry
// arrays of them across interfaces as VT_ARRAY | VT_UI1 byte arrays.
//
// Texts are BSTRs (null: not given). Inner arrays are single task-allocated blocks, zero-filled
// before filling; receivers go by the count, never by the pointer. The records hold pointers and
// stay in-process, so they have native layout and travel with sizeof.
//
// Ownership follows the direction of travel: only the outer array is copied into the VARIANT;
// everything it points to passes with the call, and the receiver frees it (FreeRecords below)
// unless the operation says otherwise.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/com/com.h"

struct S_PARAMETER {
    BSTR m_bstrName;   // null in records read from a file (values go by position)
    BSTR m_bstrValue;
};

struct S_COMPONENTS {
    uint16_t m_usNumParameters;
    S_PARAMETER* m_pParameter;  // one per attribute, in attribute order
};

// A message array that a task step publishes to (all three fields) or reads (name only).
struct S_MEMORYTYPE {
    BSTR m_bstrName;
    BSTR m_bstrType;  // "List" or "Queue"
    ULONG m_ulSize;   // maximum number of messages; 0 when not given
};

// The maximum a publication's array is made with when the configuration gives it none.
inline constexpr ULONG kDefaultPublicationSize = 100;

struct S_METHOD {
    BSTR m_bstrId;       // component identifier
    BSTR m_bstrExecute;  // method name given to IBehavior::Execute
    BSTR m_bstrName;     // name of the behaviour performing the step
    BSTR m_bstrParam1;
    BSTR m_bstrParam2;
    uint16_t m_usNumPublication;
    S_MEMORYTYPE* m_pPublication;
    uint16_t m_usNumSubscription;
    S_MEMORYTYPE* m_pSubscription;
    uint16_t m_usNumParameter;
    S_PARAMETER* m_pConfiguration;
};

struct S_TASK {
    BSTR m_bstrName;
    BSTR m_bstrManager;   // "ErrorManager", "RuntimeManager", "DeviceManager", "CommandManager", "UIManager"
    BSTR m_bstrTaskType;  // null when the file gives none
    uint16_t m_usNumMethods;
    S_METHOD* m_pMethods;
};

struct S_VARIABLE {
    int32_t m_iVariable;
};

struct S_DEFAULTS {
    uint16_t m_usNumDefaults;
    S_VARIABLE* m_pVariable;
};

// Copies lSize bytes at pData into a new byte array held by *pVar (initialised first). The caller's
// bytes stay the caller's. FALSE when the copy fails or the arguments are unusable.
BOOL BuildArray(const unsigned char* pData, LONG lSize, VARIANT* pVar);
// Copies lSize bytes of the byte array in *pVar to pData. FALSE, copying nothing, when *pVar holds
// no byte array or the array holds fewer than lSize bytes. *pVar is always cleared (VT_EMPTY).
BOOL RestoreArray(VARIANT* pVar, unsigned char* pData, LONG lSize);

namespace velmora::framework {

// Frees what one record points to (texts and inner arrays, deeply) and zeroes the record; the
// record's own memory stays. Safe on zero-filled and partly filled records.
void FreeRecord(S_PARAMETER& record);
void FreeRecord(S_COMPONENTS& record);
void FreeRecord(S_MEMORYTYPE& record);
void FreeRecord(S_METHOD& record);
void FreeRecord(S_TASK& record);
void FreeRecord(S_DEFAULTS& record);

// Frees what every record of an outer array points to (not the outer array itself).
template <typename Record>
void FreeRecords(std::span<Record> records) {
    for (auto& r : records) FreeRecord(r);
}

// Frees a task-allocated outer array of `count` records deeply, the array itself included.
template <typename Record>
void FreeRecordArray(Record* records, size_t count) {
    if (!records) return;
    FreeRecords(std::span<Record>(records, count));
    CoTaskMemFree(records);
}

// Deep copies (texts and inner arrays of their own); what cannot be allocated is left empty.
S_PARAMETER CopyRecord(const S_PARAMETER& record);
S_MEMORYTYPE CopyRecord(const S_MEMORYTYPE& record);
S_METHOD CopyRecord(const S_METHOD& record);
S_TASK CopyRecord(const S_TASK& record);

// A zero-filled task-allocated array of `count` records (null for 0 or when out of memory).
template <typename Record>
Record* AllocRecordArray(size_t count) {
    if (count == 0) return nullptr;
    auto* p = static_cast<Record*>(CoTaskMemAlloc(count * sizeof(Record)));
    if (p) std::fill_n(reinterpret_cast<unsigned char*>(p), count * sizeof(Record), 0);
    return p;
}

// Builds the VARIANT of a whole array of records (its memory image).
template <typename Record>
bool BuildRecords(std::span<const Record> records, VARIANT* pVar) {
    return BuildArray(reinterpret_cast<const unsigned char*>(records.data()),
                      static_cast<LONG>(records.size_bytes()), pVar) != FALSE;
}

// Restores `count` records of `size` bytes from *pVar (which is always cleared). Nothing when the
// size does not match the count, or the array does not hold that many bytes.
template <typename Record>
std::optional<std::vector<Record>> RestoreRecords(VARIANT* pVar, int count, int size) {
    if (count < 0 || size < 0 || static_cast<size_t>(size) != static_cast<size_t>(count) * sizeof(Record)) {
        if (pVar) VariantClear(pVar);
        return std::nullopt;
    }
    std::vector<Record> records(static_cast<size_t>(count));
    if (!RestoreArray(pVar, reinterpret_cast<unsigned char*>(records.data()), size)) return std::nullopt;
    return records;
}

}  // namespace velmora::framework
