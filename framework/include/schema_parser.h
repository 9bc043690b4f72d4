// The schema parser's interface: converts a component's configuration between the text parameters
// of the user configuration and the packed record that the component takes.
#pragma once

#include "platform/com/com.h"

struct ISchemaParser : IUnknown {
    static constexpr IID kIID = velmora::com::Guid("237A7277-6B68-4A25-A9AB-A036EDC5990A");

    virtual HRESULT SetSchema(LPWSTR pFilePathName) = 0;
    virtual HRESULT FillSchemaFromId(LPWSTR pID, LPWSTR pKey) = 0;
    virtual HRESULT FillSchemaFromIndex(ULONG dwIndex, LPWSTR pKey) = 0;
    virtual HRESULT FillSchemaWithIndex(ULONG dwIndex, LPWSTR pData) = 0;
    // The record as a byte array; the parser gives its buffer away.
    virtual HRESULT GetData(ULONG* ulSize, VARIANT* pVariantArray) = 0;
    virtual HRESULT SetData(ULONG ulSize, BYTE* pData) = 0;
    // *piIndex receives the member's byte offset, *piSize its size.
    virtual HRESULT GetIndex(LPWSTR pMember, ULONG* piIndex, ULONG* piSize) = 0;
    virtual HRESULT GetNameFromIndex(ULONG iIndex, LPWSTR* szMember) = 0;
    virtual HRESULT GetDataFromIndex(ULONG iIndex, LPWSTR* pData) = 0;
    virtual HRESULT SetConfigurationFile(LPWSTR szUserConfigFile) = 0;
    virtual HRESULT GetNumElements(ULONG* ulSize) = 0;

protected:
    ~ISchemaParser() = default;
};

inline constexpr const IID& IID_ISchemaParser = ISchemaParser::kIID;
inline constexpr CLSID CLSID_SchemaParser = velmora::com::Guid("85BBC6F7-AAFC-4E46-A2B3-052AC19983A3");
inline constexpr char16_t kSchemaParserProgId[] = u"TAVO_Fields.SchemaParser.1";
