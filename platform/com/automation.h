// Automation types that travel across interfaces: the task allocator, BSTR texts, VARIANT values
// and SAFEARRAY arrays (records travel as VT_ARRAY | VT_UI1 byte arrays).
#pragma once

#include <cstddef>

#include "platform/com/unknown.h"

// --- Task allocator: [out] blocks are allocated here and freed by the receiver. ---------------
void* CoTaskMemAlloc(size_t cb);
void* CoTaskMemRealloc(void* pv, size_t cb);
void CoTaskMemFree(void* pv);

// --- BSTR: a length-prefixed, zero-terminated UTF-16 text. -----------------------------------
BSTR SysAllocString(const OLECHAR* psz);
BSTR SysAllocStringLen(const OLECHAR* strIn, uint32_t ui);
BSTR SysAllocStringByteLen(const char* psz, uint32_t len);
BOOL SysReAllocString(BSTR* pbstr, const OLECHAR* psz);
void SysFreeString(BSTR bstrString);
uint32_t SysStringLen(BSTR pbstr);
uint32_t SysStringByteLen(BSTR bstr);

// --- VARIANT ----------------------------------------------------------------------------------
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_UNKNOWN = 13,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct SAFEARRAYBOUND {
    uint32_t cElements;
    int32_t lLbound;
};

enum : uint16_t {
    FADF_AUTO = 0x0001,       // the data is not the array's own: never freed with it
    FADF_STATIC = 0x0002,
    FADF_EMBEDDED = 0x0004,
    FADF_FIXEDSIZE = 0x0010,
    FADF_HAVEVARTYPE = 0x0080,
};

struct SAFEARRAY {
    uint16_t cDims;
    uint16_t fFeatures;
    uint32_t cbElements;
    uint32_t cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

using VARIANT_BOOL = int16_t;
inline constexpr VARIANT_BOOL VARIANT_TRUE = -1;
inline constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct VARIANT {
    VARTYPE vt;
    uint16_t wReserved1;
    uint16_t wReserved2;
    uint16_t wReserved3;
    union {
        int64_t llVal;
        uint64_t ullVal;
        int32_t lVal;
        uint32_t ulVal;
        int32_t intVal;
        uint32_t uintVal;
        int16_t iVal;
        uint16_t uiVal;
        int8_t cVal;
        uint8_t bVal;
        float fltVal;
        double dblVal;
        VARIANT_BOOL boolVal;
        HRESULT scode;
        BSTR bstrVal;
        IUnknown* punkVal;
        SAFEARRAY* parray;
        void* byref;
    };
};
using VARIANTARG = VARIANT;

void VariantInit(VARIANT* pvarg);
// Frees what the variant owns (BSTR, interface reference, array) and leaves it VT_EMPTY.
HRESULT VariantClear(VARIANT* pvarg);
// Clears the destination, then copies the source deeply (a new BSTR, an added reference, a new
// array with its own data).
HRESULT VariantCopy(VARIANT* pvargDest, const VARIANT* pvargSrc);

// --- SAFEARRAY (arrays of plain elements: integers, reals, bytes) ---------------------------
SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, int32_t lLbound, uint32_t cElements);
HRESULT SafeArrayDestroy(SAFEARRAY* psa);
HRESULT SafeArrayCopy(SAFEARRAY* psa, SAFEARRAY** ppsaOut);
HRESULT SafeArrayUnlock(SAFEARRAY* psa);
HRESULT SafeArrayAccessData(SAFEARRAY* psa, void** ppvData);
HRESULT SafeArrayUnaccessData(SAFEARRAY* psa);
HRESULT SafeArrayGetLBound(SAFEARRAY* psa, uint32_t nDim, int32_t* plLbound);
HRESULT SafeArrayGetUBound(SAFEARRAY* psa, uint32_t nDim, int32_t* plUbound);
uint32_t SafeArrayGetElemsize(SAFEARRAY* psa);
HRESULT SafeArrayGetVartype(SAFEARRAY* psa, VARTYPE* pvt);

namespace velmora::com {
// Number of elements of all dimensions of an array (0 for null).
size_t SafeArrayElementCount(const SAFEARRAY* psa);
}  // namespace velmora::com
