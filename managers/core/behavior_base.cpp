#include "managers/core/behavior_base.h"

#include <algorithm>

#include "platform/text/text.h"

HRESULT CBehaviorBase::Execute(LPWSTR, IUnknown*, LONG*, BYTE*, LONG*, BYTE*, ULONG, ULONG) { return S_OK; }

HRESULT CBehaviorBase::Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG, LONG*) {
    if (piAppManager) m_piAppManager = piAppManager;
    if (pszName) velmora::text::CopyTo(m_szName, velmora::text::View(pszName));
    if (pszType) velmora::text::CopyTo(m_szType, velmora::text::View(pszType));
    return S_OK;
}

HRESULT CBehaviorBase::UnInitialize() { return S_OK; }

char16_t* CBehaviorBase::MemberText(eBEHAVIOR_MEMBER eMember) {
    switch (eMember) {
        case eNAME: return m_szName;
        case eTYPE: return m_szType;
        case ePROGID: return m_szProgID;
        case eSCHEMA: return m_szSchema;
    }
    return nullptr;
}

const char16_t* CBehaviorBase::MemberText(eBEHAVIOR_MEMBER eMember) const {
    return const_cast<CBehaviorBase*>(this)->MemberText(eMember);
}

std::u16string_view CBehaviorBase::Member(eBEHAVIOR_MEMBER eMember) const {
    const char16_t* text = MemberText(eMember);
    return text ? std::u16string_view(text, velmora::text::LengthWithin(text, kBehaviorTextSize))
                : std::u16string_view();
}

HRESULT CBehaviorBase::GetMember(LPWSTR* pBuff, eBEHAVIOR_MEMBER eMember) {
    const std::u16string_view text = Member(eMember);
    if (text.empty() || !pBuff) return S_OK;
    auto* block = static_cast<char16_t*>(CoTaskMemAlloc(kBehaviorTextSize * sizeof(char16_t)));
    if (!block) return S_OK;  // nothing to hand out; the caller's pointer stays as it was
    std::fill_n(block, kBehaviorTextSize, u'\0');
    std::copy(text.begin(), text.end(), block);
    *pBuff = block;
    return S_OK;
}

HRESULT CBehaviorBase::SetMember(LPWSTR pBuff, eBEHAVIOR_MEMBER eMember) {
    char16_t* member = MemberText(eMember);
    if (!pBuff || !member) return S_OK;
    velmora::text::CopyTo(std::span<char16_t>(member, kBehaviorTextSize), velmora::text::View(pBuff));
    return S_OK;
}

HRESULT CBehaviorBase::SendEvent(int, IUnknown**, int*, BYTE*, SData*, ULONG) { return S_OK; }

HRESULT CBehaviorBase::GetID(int* iIdentifier) {
    if (iIdentifier) *iIdentifier = eComponentUnknown;
    return S_OK;
}

HRESULT CBehaviorBase::GetPublicationList(int*, LPWSTR*) { return S_OK; }

HRESULT CBehaviorBase::GetSubscriptionList(int*, LPWSTR*) { return S_OK; }

HRESULT CBehaviorBase::GetModule(ULONG*) { return S_OK; }

HRESULT CBehaviorBase::GetConfiguration(LONG*, BYTE**, LPWSTR*) { return S_OK; }
