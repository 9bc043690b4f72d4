/*
 * Implements task memory, length-prefixed texts, arrays of plain elements and variants on top of
 * the C heap. Texts and arrays hide data in front of the pointer that callers hold, so the
 * matching functions here must free them, not a plain free. Arrays made here carry a flag that
 * tells them from descriptors built by a caller, and this decides how their type is found and
 * whether they are freed. Variants sit on top: clearing and copying them dispatches on the type
 * tag to the text, array or reference-count operations.
 */
#include "platform/com/automation.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "platform/text/text.h"

// --- Task allocator ---------------------------------------------------------------------------

void* CoTaskMemAlloc(size_t cb) { return std::malloc(cb ? cb : 1); }

// A size of zero is raised to one byte, because realloc with zero may free the block. On failure
// the old block stays valid and still belongs to the caller.
void* CoTaskMemRealloc(void* pv, size_t cb) { return std::realloc(pv, cb ? cb : 1); }

void CoTaskMemFree(void* pv) { std::free(pv); }

// --- BSTR -------------------------------------------------------------------------------------
// Layout: a 32-bit byte length, then the characters and a terminating zero character. The BSTR
// points at the first character.

namespace {
// Lengths are in bytes, so odd sizes work. Null data gives a zero-filled text of that length for
// the caller to fill.
BSTR allocBytes(const void* data, uint32_t bytes) {
    if (bytes > std::numeric_limits<uint32_t>::max() - 8) return nullptr;
    // Three extra bytes cover the terminator: with 3 bytes of data, zeros at offsets 3 to 5
    // include the aligned character at 4 and 5.
    auto* block = static_cast<unsigned char*>(std::malloc(sizeof(uint32_t) + bytes + sizeof(char16_t) + 1));
    if (!block) return nullptr;
    std::memcpy(block, &bytes, sizeof bytes);
    unsigned char* chars = block + sizeof(uint32_t);
    if (data) std::memcpy(chars, data, bytes);
    else std::memset(chars, 0, bytes);
    // Terminate with a whole zero character even for an odd byte length.
    chars[bytes] = 0;
    chars[bytes + 1] = 0;
    chars[bytes + 2] = 0;
    return reinterpret_cast<BSTR>(chars);
}
// Valid only for a non-null pointer that came from allocBytes; the length is read and the block
// freed through it.
unsigned char* blockOf(BSTR s) { return reinterpret_cast<unsigned char*>(s) - sizeof(uint32_t); }
}  // namespace

BSTR SysAllocString(const OLECHAR* psz) {
    if (!psz) return nullptr;
    return SysAllocStringLen(psz, static_cast<uint32_t>(velmora::text::Length(psz)));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, uint32_t ui) {
    // Keeps the doubling below from overflowing 32 bits. The length is explicit, so zero
    // characters inside the text are copied too.
    if (ui > std::numeric_limits<uint32_t>::max() / 2 - 8) return nullptr;
    return allocBytes(strIn, ui * static_cast<uint32_t>(sizeof(OLECHAR)));
}

BSTR SysAllocStringByteLen(const char* psz, uint32_t len) { return allocBytes(psz, len); }

BOOL SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
    if (!pbstr) return FALSE;
    // SysAllocString answers null with null, which would look like a failed allocation here, so a
    // null text is replaced first.
    BSTR fresh = SysAllocString(psz ? psz : u"");
    if (!fresh) return FALSE;
    // The old text is freed only after the new one exists: psz may point into it, and a failed
    // allocation leaves it untouched.
    SysFreeString(*pbstr);
    *pbstr = fresh;
    return TRUE;
}

void SysFreeString(BSTR bstrString) {
    if (bstrString) std::free(blockOf(bstrString));
}

uint32_t SysStringByteLen(BSTR bstr) {
    if (!bstr) return 0;
    uint32_t bytes;
    std::memcpy(&bytes, blockOf(bstr), sizeof bytes);
    return bytes;
}

// The division drops an odd last byte: 7 bytes count as 3 characters.
uint32_t SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }

// --- SAFEARRAY --------------------------------------------------------------------------------
// An array made here is one block: a hidden header with the element type, the descriptor (with
// room for every bound), then the data.

namespace {

struct ArrayHeader {
    VARTYPE vt;
};
// The descriptor starts this far into the block. createArray, arrayType and SafeArrayDestroy must
// all use the same distance, and it must keep the descriptor aligned for its pointer member.
constexpr size_t kHeaderSize = 16;
static_assert(sizeof(ArrayHeader) <= kHeaderSize);

// Zero marks a type that createArray refuses. The types listed can be copied byte by byte; one
// that owns memory or a reference would need more than memcpy.
uint32_t elementSize(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
        case VT_UI1: return 1;
        case VT_I2:
        case VT_UI2:
        case VT_BOOL: return 2;
        case VT_I4:
        case VT_UI4:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_ERROR: return 4;
        case VT_I8:
        case VT_UI8:
        case VT_R8: return 8;
        default: return 0;  // texts, interfaces and variants are not array elements here
    }
}

size_t descriptorSize(uint32_t dims) {
    // SAFEARRAY already contains one bound, so three dimensions add room for two.
    return sizeof(SAFEARRAY) + (dims > 1 ? (dims - 1) * sizeof(SAFEARRAYBOUND) : 0);
}

bool dataSize(uint32_t cbElements, uint32_t dims, const SAFEARRAYBOUND* bounds, size_t* out) {
    size_t count = 1;
    for (uint32_t i = 0; i < dims; ++i) {
        // Dividing first detects an overflow before the product is formed; the test for zero
        // avoids a division by zero. A dimension without elements makes the whole array empty.
        if (bounds[i].cElements && count > std::numeric_limits<size_t>::max() / bounds[i].cElements) return false;
        count *= bounds[i].cElements;
    }
    // Stopping at half the range leaves room for createArray to add the header and descriptor
    // without wrapping.
    if (cbElements && count > (std::numeric_limits<size_t>::max() / 2) / cbElements) return false;
    *out = count * cbElements;
    return true;
}

SAFEARRAY* createArray(VARTYPE vt, uint32_t dims, const SAFEARRAYBOUND* bounds) {
    const uint32_t cb = elementSize(vt);
    if (!cb || dims == 0 || !bounds) return nullptr;
    size_t bytes = 0;
    if (!dataSize(cb, dims, bounds, &bytes)) return nullptr;
    const size_t descriptor = descriptorSize(dims);
    const size_t total = kHeaderSize + descriptor + bytes;
    auto* block = static_cast<unsigned char*>(std::calloc(1, total));
    if (!block) return nullptr;
    reinterpret_cast<ArrayHeader*>(block)->vt = vt;
    auto* psa = reinterpret_cast<SAFEARRAY*>(block + kHeaderSize);
    psa->cDims = static_cast<uint16_t>(dims);
    // This flag promises that an ArrayHeader lies just before the descriptor. Setting it on any
    // other descriptor would make arrayType and SafeArrayDestroy reach outside its memory.
    psa->fFeatures = FADF_HAVEVARTYPE;
    psa->cbElements = cb;
    psa->cLocks = 0;
    // The data lies in the same block, so it is released with the descriptor and must not be freed
    // on its own.
    psa->pvData = block + kHeaderSize + descriptor;
    // Bounds are stored in reverse order of the caller's, as the automation library does.
    for (uint32_t i = 0; i < dims; ++i) psa->rgsabound[i] = bounds[dims - 1 - i];
    return psa;
}

// The element type of an array: from its header when it was made here, else from its size.
VARTYPE arrayType(const SAFEARRAY* psa) {
    if (psa->fFeatures & FADF_HAVEVARTYPE)
        return reinterpret_cast<const ArrayHeader*>(reinterpret_cast<const unsigned char*>(psa) - kHeaderSize)->vt;
    // The size alone is ambiguous: an array of 4-byte reals without a header is reported as VT_I4.
    // Copies still carry the right bytes.
    switch (psa->cbElements) {
        case 1: return VT_UI1;
        case 2: return VT_I2;
        case 4: return VT_I4;
        case 8: return VT_R8;
        default: return VT_EMPTY;
    }
}

}  // namespace

namespace velmora::com {
size_t SafeArrayElementCount(const SAFEARRAY* psa) {
    if (!psa) return 0;
    // Starting from 1 means that zero dimensions give 1, not 0, so the copying code rejects cDims
    // of 0 before it relies on this count.
    size_t count = 1;
    for (uint32_t i = 0; i < psa->cDims; ++i) count *= psa->rgsabound[i].cElements;
    return count;
}
}  // namespace velmora::com

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lLbound, uint32_t cElements) {
    SAFEARRAYBOUND bound{cElements, lLbound};
    return createArray(vt, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* psa) {
    if (!psa) return S_OK;
    // While someone holds the data pointer the array must not go; the caller has to unlock it and
    // try again.
    if (psa->cLocks) return DISP_E_ARRAYISLOCKED;
    if (psa->fFeatures & FADF_HAVEVARTYPE) {
        // The allocation begins at the hidden header, not at psa.
        std::free(reinterpret_cast<unsigned char*>(psa) - kHeaderSize);
        return S_OK;
    }
    // A descriptor made by a caller (on its stack or embedded) is not ours to free.
    return (psa->fFeatures & (FADF_AUTO | FADF_STATIC | FADF_EMBEDDED)) ? S_OK : E_INVALIDARG;
}

HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut) {
    if (!ppsaOut) return E_INVALIDARG;
    *ppsaOut = nullptr;
    if (!psa) return S_OK;
    const VARTYPE vt = arrayType(psa);
    if (elementSize(vt) != psa->cbElements) return DISP_E_BADVARTYPE;
    // Bounds are stored reversed; hand them back in caller order.
    SAFEARRAYBOUND bounds[64];
    if (psa->cDims == 0 || psa->cDims > 64) return E_INVALIDARG;
    // createArray reverses the bounds once more, so the copy ends up with the same stored order as
    // the source.
    for (uint32_t i = 0; i < psa->cDims; ++i) bounds[i] = psa->rgsabound[psa->cDims - 1 - i];
    SAFEARRAY* copy = createArray(vt, psa->cDims, bounds);
    if (!copy) return E_OUTOFMEMORY;
    const size_t bytes = velmora::com::SafeArrayElementCount(psa) * psa->cbElements;
    // An empty array may have a null data pointer; only one with elements needs the data.
    if (bytes) {
        if (!psa->pvData) {
            SafeArrayDestroy(copy);
            return E_INVALIDARG;
        }
        std::memcpy(copy->pvData, psa->pvData, bytes);
    }
    *ppsaOut = copy;
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* psa) {
    // Refusing at zero keeps the unsigned count from wrapping to a huge value, which would leave
    // the array locked.
    if (!psa || psa->cLocks == 0) return E_UNEXPECTED;
    --psa->cLocks;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData) {
    if (!psa || !ppvData) return E_INVALIDARG;
    // Each successful call needs its own SafeArrayUnaccessData, since SafeArrayDestroy refuses
    // while the count is above zero.
    ++psa->cLocks;
    *ppvData = psa->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* psa) { return SafeArrayUnlock(psa); }

HRESULT SafeArrayGetLBound(SAFEARRAY* psa, uint32_t nDim, int32_t* plLbound) {
    if (!psa || !plLbound) return E_INVALIDARG;
    // Dimensions count from 1 in the caller's order while storage is reversed: of three, dimension
    // 1 is at index 2.
    if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
    *plLbound = psa->rgsabound[psa->cDims - nDim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* psa, uint32_t nDim, int32_t* plUbound) {
    if (!psa || !plUbound) return E_INVALIDARG;
    if (nDim < 1 || nDim > psa->cDims) return DISP_E_BADINDEX;
    // The upper bound is inclusive: lower bound 0 with 10 elements gives 9, and with none gives
    // -1, one below the lower bound.
    const auto& b = psa->rgsabound[psa->cDims - nDim];
    *plUbound = static_cast<int32_t>(static_cast<int64_t>(b.lLbound) + b.cElements - 1);
    return S_OK;
}

uint32_t SafeArrayGetElemsize(SAFEARRAY* psa) { return psa ? psa->cbElements : 0; }

HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt) {
    if (!psa || !pvt) return E_INVALIDARG;
    *pvt = arrayType(psa);
    return *pvt == VT_EMPTY ? DISP_E_BADVARTYPE : S_OK;
}

// --- VARIANT ----------------------------------------------------------------------------------

void VariantInit(VARIANT* pvarg) {
    if (!pvarg) return;
    // Zeroing the whole variant also nulls its pointers, so a tag set afterwards does not find a
    // stale one.
    std::memset(pvarg, 0, sizeof *pvarg);
    pvarg->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    HRESULT hr = S_OK;
    // A by-reference variant only borrows what it points at, so nothing is released for it.
    if (!(pvarg->vt & VT_BYREF)) {
        if (pvarg->vt & VT_ARRAY) {
            hr = SafeArrayDestroy(pvarg->parray);
            if (FAILED(hr)) return hr;  // a locked array stays where it is
        } else if (pvarg->vt == VT_BSTR) {
            SysFreeString(pvarg->bstrVal);
        } else if (pvarg->vt == VT_UNKNOWN) {
            if (pvarg->punkVal) pvarg->punkVal->Release();
        }
    }
    // Once the variant is empty, clearing it again releases nothing.
    VariantInit(pvarg);
    return hr;
}

HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    // The result is built aside and the destination cleared last, so a failed copy leaves the
    // destination as it was.
    VARIANT copy;
    VariantInit(&copy);
    if (pvargSrc->vt & VT_BYREF) {
        copy = *pvargSrc;
    } else if (pvargSrc->vt & VT_ARRAY) {
        SAFEARRAY* arr = pvargSrc->parray;
        if (arr) {
            // A descriptor made by the caller knows its element type only from the variant.
            const VARTYPE element = static_cast<VARTYPE>(pvargSrc->vt & VT_TYPEMASK);
            // Without a header the variant's tag is the only statement of the element type, so it
            // must at least agree with the element size.
            if (!(arr->fFeatures & FADF_HAVEVARTYPE) && elementSize(element) != arr->cbElements) return DISP_E_BADVARTYPE;
            SAFEARRAY* out = nullptr;
            if (!(arr->fFeatures & FADF_HAVEVARTYPE)) {
                SAFEARRAYBOUND bounds[64];
                if (arr->cDims == 0 || arr->cDims > 64) return E_INVALIDARG;
                for (uint32_t i = 0; i < arr->cDims; ++i) bounds[i] = arr->rgsabound[arr->cDims - 1 - i];
                // SafeArrayCopy would guess the type from the size, so the array is rebuilt here
                // with the variant's type: 4-byte reals stay VT_R4.
                out = createArray(element, arr->cDims, bounds);
                if (!out) return E_OUTOFMEMORY;
                const size_t bytes = velmora::com::SafeArrayElementCount(arr) * arr->cbElements;
                if (bytes) {
                    if (!arr->pvData) {
                        SafeArrayDestroy(out);
                        return E_INVALIDARG;
                    }
                    std::memcpy(out->pvData, arr->pvData, bytes);
                }
            } else {
                const HRESULT hr = SafeArrayCopy(arr, &out);
                if (FAILED(hr)) return hr;
            }
            copy.parray = out;
        }
        copy.vt = pvargSrc->vt;
    } else if (pvargSrc->vt == VT_BSTR) {
        copy.vt = VT_BSTR;
        if (pvargSrc->bstrVal) {
            // Copying by byte length preserves zero characters inside the text and an odd last
            // byte.
            copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<const char*>(pvargSrc->bstrVal),
                                                 SysStringByteLen(pvargSrc->bstrVal));
            if (!copy.bstrVal) return E_OUTOFMEMORY;
        }
    } else if (pvargSrc->vt == VT_UNKNOWN) {
        copy = *pvargSrc;
        // Both variants will release the interface, so the copy needs a reference of its own.
        if (copy.punkVal) copy.punkVal->AddRef();
    } else {
        copy = *pvargSrc;
    }
    // This fails when the destination holds a locked array; the new copy is then released.
    // Otherwise ownership passes to the destination by plain assignment, so the local must not be
    // cleared afterwards.
    const HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}
