// CBehaviorBase: the IBehavior part of every behaviour. It keeps the four texts that identify a
// behaviour instance (name, type, ProgID, schema file) and the application manager that created
// it, and gives every IBehavior operation a default body, so that a behaviour overrides only what
// it uses.
//
// A behaviour class puts the base first in its object's interface list:
//     class CPort : public velmora::com::Object<CBehaviorBase, IOther> { ... };
// so that QueryInterface for IBehavior answers with the base (it is IBehavior at offset 0).
#pragma once

#include <cstddef>
#include <string_view>

#include "framework/include/behavior.h"

// Capacity of each behaviour text: at most 259 characters and a terminator.
inline constexpr size_t kBehaviorTextSize = 260;

class CBehaviorBase : public IBehavior {
public:
    // Does nothing.
    HRESULT Execute(LPWSTR pMethod, IUnknown* piCaller, LONG* lSize1, BYTE* pData1, LONG* lSize2, BYTE* pData2,
                    ULONG hMainWindow, ULONG ulFlags) override;
    // Keeps a non-null application manager (no reference of its own); copies a non-null name and
    // type (cut cleanly to 259 characters).
    HRESULT Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG llParamSz,
                       LONG* plParams) override;
    HRESULT UnInitialize() override;
    // A 520-byte task-allocated copy of a non-empty text; otherwise *pBuff stays as it was.
    HRESULT GetMember(LPWSTR* pBuff, eBEHAVIOR_MEMBER eMember) override;
    // Copies a non-null text into the selected member (cut cleanly to 259 characters).
    HRESULT SetMember(LPWSTR pBuff, eBEHAVIOR_MEMBER eMember) override;
    HRESULT SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData, SData* pDataMsg,
                      ULONG ulFlags) override;
    // -1 (eComponentUnknown).
    HRESULT GetID(int* iIdentifier) override;
    HRESULT GetPublicationList(int* piCount, LPWSTR* ppBuff) override;
    HRESULT GetSubscriptionList(int* piCount, LPWSTR* ppBuff) override;
    // Writes nothing: every concrete behaviour answers with its own module's handle.
    HRESULT GetModule(ULONG* phModule) override;
    HRESULT GetConfiguration(LONG* lSize, BYTE** pData, LPWSTR* ppSchema) override;

    // The selected text (empty for a value outside the four).
    std::u16string_view Member(eBEHAVIOR_MEMBER eMember) const;

protected:
    CBehaviorBase() = default;
    virtual ~CBehaviorBase() = default;

    // The text array selected by eMember, or null for a value outside the four.
    char16_t* MemberText(eBEHAVIOR_MEMBER eMember);
    const char16_t* MemberText(eBEHAVIOR_MEMBER eMember) const;

    IUnknown* m_piAppManager = nullptr;
    char16_t m_szName[kBehaviorTextSize] = {};
    char16_t m_szType[kBehaviorTextSize] = {};
    char16_t m_szProgID[kBehaviorTextSize] = {};
    char16_t m_szSchema[kBehaviorTextSize] = {};
};
