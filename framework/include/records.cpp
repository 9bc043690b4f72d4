/*
 * Carries arrays of configuration records through a VARIANT as raw bytes, and frees and copies
 * what those records point to. BuildArray and RestoreArray move only the outer array's memory
 * image, so the pointers inside it are passed on without being followed. The FreeRecord and
 * CopyRecord overloads reach nested records through the array helpers, from task to method to
 * parameter, and rely on each count matching its array.
 */
#include "framework/include/records.h"

#include <cstring>

// Overwrites *pVar without clearing it, so a value it already owns must be released by the caller
// first. Zero bytes with a null pData make an empty array; refused arguments leave *pVar as
// VT_EMPTY.
BOOL BuildArray(const unsigned char* pData, LONG lSize, VARIANT* pVar) {
    if (!pVar) return FALSE;
    VariantInit(pVar);
    if (lSize < 0 || (lSize > 0 && !pData)) return FALSE;

    // A descriptor over the caller's bytes that does not own them; VariantCopy gives pVar an
    // array of its own.
    SAFEARRAY descriptor{};
    descriptor.cDims = 1;
    descriptor.fFeatures = FADF_AUTO | FADF_FIXEDSIZE;
    descriptor.cbElements = 1;
    descriptor.pvData = const_cast<unsigned char*>(pData);
    descriptor.rgsabound[0] = {static_cast<uint32_t>(lSize), 0};
    VARIANT view;
    // The view only borrows the descriptor and the caller's bytes, so it is not cleared
    // afterwards.
    VariantInit(&view);
    view.vt = VT_ARRAY | VT_UI1;
    view.parray = &descriptor;

    return SUCCEEDED(VariantCopy(pVar, &view)) ? TRUE : FALSE;
}

BOOL RestoreArray(VARIANT* pVar, unsigned char* pData, LONG lSize) {
    if (!pVar) return FALSE;
    BOOL copied = FALSE;
    if (pVar->vt == (VT_ARRAY | VT_UI1) && lSize >= 0 && (pData || lSize == 0)) {
        SAFEARRAY* array = pVar->parray;
        const size_t held = array ? velmora::com::SafeArrayElementCount(array) * array->cbElements : 0;
        // Never more than the array holds: a larger count is refused whole.
        if (static_cast<size_t>(lSize) <= held) {
            if (lSize > 0) {
                void* bytes = nullptr;
                if (SUCCEEDED(SafeArrayAccessData(array, &bytes)) && bytes) {
                    std::memcpy(pData, bytes, static_cast<size_t>(lSize));
                    copied = TRUE;
                }
                SafeArrayUnaccessData(array);
            } else {
                // Nothing to copy counts as success, even when the VARIANT holds a null array
                // pointer.
                copied = TRUE;
            }
        }
    }
    // Stays after the copy, since the bytes are read from the array this releases. It frees the
    // outer array only, not what the records in it point to.
    VariantClear(pVar);
    return copied;
}

namespace velmora::framework {

namespace {
// Nulling the record's pointer makes a second FreeRecord on the same record harmless.
void freeText(BSTR& text) {
    SysFreeString(text);
    text = nullptr;
}
}  // namespace

void FreeRecord(S_PARAMETER& record) {
    freeText(record.m_bstrName);
    freeText(record.m_bstrValue);
}

void FreeRecord(S_COMPONENTS& record) {
    // Goes before the reset, which wipes the pointer and count it needs.
    FreeRecordArray(record.m_pParameter, record.m_usNumParameters);
    record = {};
}

void FreeRecord(S_MEMORYTYPE& record) {
    freeText(record.m_bstrName);
    freeText(record.m_bstrType);
    record.m_ulSize = 0;
}

void FreeRecord(S_METHOD& record) {
    freeText(record.m_bstrId);
    freeText(record.m_bstrExecute);
    freeText(record.m_bstrName);
    freeText(record.m_bstrParam1);
    freeText(record.m_bstrParam2);
    FreeRecordArray(record.m_pPublication, record.m_usNumPublication);
    FreeRecordArray(record.m_pSubscription, record.m_usNumSubscription);
    FreeRecordArray(record.m_pConfiguration, record.m_usNumParameter);
    record = {};
}

void FreeRecord(S_TASK& record) {
    freeText(record.m_bstrName);
    freeText(record.m_bstrManager);
    freeText(record.m_bstrTaskType);
    FreeRecordArray(record.m_pMethods, record.m_usNumMethods);
    record = {};
}

void FreeRecord(S_DEFAULTS& record) {
    // S_VARIABLE holds a plain integer, so the block is freed without visiting its elements.
    CoTaskMemFree(record.m_pVariable);
    record = {};
}


namespace {
// Copies by stored length, so embedded null characters survive, and keeps null (not given) apart
// from an empty text.
BSTR copyText(BSTR text) { return text ? SysAllocStringLen(text, SysStringLen(text)) : nullptr; }

// The count is set only once the block exists: three records give 3, but a failed allocation gives
// null and 0, so a copy never claims elements it lacks.
template <typename Record>
Record* copyArray(const Record* records, uint16_t count, uint16_t& copied) {
    copied = 0;
    if (!records || count == 0) return nullptr;
    Record* out = AllocRecordArray<Record>(count);
    if (!out) return nullptr;
    for (uint16_t i = 0; i < count; ++i) out[i] = CopyRecord(records[i]);
    copied = count;
    return out;
}
}  // namespace

S_PARAMETER CopyRecord(const S_PARAMETER& record) { return {copyText(record.m_bstrName), copyText(record.m_bstrValue)}; }

S_MEMORYTYPE CopyRecord(const S_MEMORYTYPE& record) {
    return {copyText(record.m_bstrName), copyText(record.m_bstrType), record.m_ulSize};
}

S_METHOD CopyRecord(const S_METHOD& record) {
    S_METHOD copy{};
    copy.m_bstrId = copyText(record.m_bstrId);
    copy.m_bstrExecute = copyText(record.m_bstrExecute);
    copy.m_bstrName = copyText(record.m_bstrName);
    copy.m_bstrParam1 = copyText(record.m_bstrParam1);
    copy.m_bstrParam2 = copyText(record.m_bstrParam2);
    copy.m_pPublication = copyArray(record.m_pPublication, record.m_usNumPublication, copy.m_usNumPublication);
    copy.m_pSubscription = copyArray(record.m_pSubscription, record.m_usNumSubscription, copy.m_usNumSubscription);
    copy.m_pConfiguration = copyArray(record.m_pConfiguration, record.m_usNumParameter, copy.m_usNumParameter);
    return copy;
}

S_TASK CopyRecord(const S_TASK& record) {
    S_TASK copy{};
    copy.m_bstrName = copyText(record.m_bstrName);
    copy.m_bstrManager = copyText(record.m_bstrManager);
    copy.m_bstrTaskType = copyText(record.m_bstrTaskType);
    copy.m_pMethods = copyArray(record.m_pMethods, record.m_usNumMethods, copy.m_usNumMethods);
    return copy;
}

}  // namespace velmora::framework
