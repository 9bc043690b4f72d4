// Interfaces and class identifiers of the codec deliverable Dodar: the ensemble codec ADCP_V1
// (ICodec and IADCP_V1, one implementation), the averaged-data writer ADCP_AvgFile, and the
// registered but not creatable ADCP_Waves. ICodec is also what a default codec component offers.
#pragma once

#include <cstdint>

#include "platform/com/unknown.h"

struct ICodec : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("B7135B42-9688-4D6A-A32C-46AF921EDD19");

    virtual HRESULT Initialize() = 0;
    // *ulSize bytes of pMsg go in; at most one ensemble or status record comes out in a task-allocated
    // block (*pOutMsg, size in *ulSize); nothing: *ulSize 0 and *pOutMsg null. The caller calls again
    // with no bytes until nothing comes out (or a call fails), keeping pMsg valid and unchanged until
    // then: the rest of it is read where it lies.
    virtual HRESULT VerifyData(uint32_t* ulSize, uint8_t* pMsg, uint8_t** pOutMsg) = 0;
    virtual HRESULT GetData(uint32_t* ulSize, uint8_t** pMsg, uint32_t dwFlags) = 0;
    virtual HRESULT SetData(uint32_t ulSize, uint8_t* pMsg) = 0;
    virtual HRESULT GetConfiguration(int32_t* lSize1, uint8_t** pData1) = 0;
    virtual HRESULT SetConfiguration(int32_t lSize1, uint8_t* pData1, uint32_t ulFlags) = 0;
    virtual HRESULT ShowDialog(uint32_t ulFlags) = 0;
    virtual HRESULT GetName(char16_t** pBuff) = 0;

protected:
    ~ICodec() = default;
};

struct IADCP_V1 : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("C1EDC64F-FFF9-4456-B439-0F337CDF02AE");

    virtual HRESULT Initialize() = 0;
    virtual HRESULT VerifyData(uint32_t* ulSize, uint8_t* pMsg, uint8_t** pOutMsg) = 0;
    virtual HRESULT GetData(uint32_t* ulSize, uint8_t** pMsg, uint32_t dwFlags) = 0;
    virtual HRESULT SetData(uint32_t ulSize, uint8_t* pMsg) = 0;
    virtual HRESULT GetDataPerIndex(uint32_t dwIndex, uint32_t* ulSize, uint8_t** pMsg, uint32_t dwFlags) = 0;
    virtual HRESULT SetDataPerIndex(uint32_t dwIndex, uint32_t ulSize, uint8_t* pMsg, uint32_t dwFlags) = 0;
    virtual HRESULT GetSize(uint32_t* ulSize) = 0;
    virtual HRESULT GetExpectedSigma(uint32_t ulNPings, double* dSigma) = 0;

protected:
    ~IADCP_V1() = default;
};

struct IADCP_AvgFile : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("73C44D06-6ED2-46F9-9A47-BC4FD503EAD4");

    virtual HRESULT Initialize() = 0;
    virtual HRESULT VerifyData(uint32_t* ulSize, uint8_t* pMsg, uint8_t** pOutMsg) = 0;
    virtual HRESULT GetData(uint32_t* ulSize, uint8_t** pMsg, uint32_t dwFlags) = 0;
    virtual HRESULT SetData(uint32_t ulSize, uint8_t* pMsg) = 0;

protected:
    ~IADCP_AvgFile() = default;
};

struct IADCP_Waves : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("98BD82BE-E88A-4775-94E1-62C64D9EE3B6");

    virtual HRESULT Initialize() = 0;
    virtual HRESULT VerifyData(uint32_t* ulSize, uint8_t* pMsg, uint8_t** pOutMsg) = 0;
    virtual HRESULT GetData(uint32_t* ulSize, uint8_t** pMsg, uint32_t dwFlags) = 0;
    virtual HRESULT SetData(uint32_t ulSize, uint8_t* pMsg) = 0;

protected:
    ~IADCP_Waves() = default;
};

inline constexpr CLSID CLSID_ADCP_V1 = velmora::com::Guid("7EDD1351-3FCF-43A3-BAAB-A6E2E1E479CC");
inline constexpr CLSID CLSID_ADCP_AvgFile = velmora::com::Guid("BFAF7E72-1E01-4FE1-9F68-5BBAFA01BE8A");
inline constexpr CLSID CLSID_ADCP_Waves = velmora::com::Guid("B4082AD5-A9DC-4E72-8538-46D369F55DDA");
inline constexpr GUID LIBID_Dodar = velmora::com::Guid("822485DE-4150-453F-AF85-376BF9BD031C");
