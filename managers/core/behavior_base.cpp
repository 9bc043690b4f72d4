/*
 * Gives behaviours their common base: dispatch of methods by name, fixed-size text members, and
 * default answers for other interface calls. Execute packs its arguments into an SMethodCall,
 * CallMethod looks the name up in the table from the derived class's Methods, and a name not found
 * goes to UnknownMethod, which HasMethod can also reach. Several calls at the end just answer S_OK
 * and leave their outputs untouched unless a derived class overrides them.
 */
#include "managers/core/behavior_base.h"

#include <algorithm>

#include "framework/include/errors.h"
#include "platform/text/text.h"

HRESULT CBehaviorBase::Execute(LPWSTR pMethod, IUnknown* piCaller, LONG* lSize1, BYTE* pData1, LONG* lSize2,
                               BYTE* pData2, ULONG hMainWindow, ULONG ulFlags) {
    return velmora::framework::GuardedMethod(velmora::framework::kErrExecute, [&] {
        return CallMethod(pMethod, {piCaller, lSize1, pData1, lSize2, pData2, hMainWindow, ulFlags});
    });
}

HRESULT CBehaviorBase::CallMethod(LPWSTR pMethod, const SMethodCall& call) {
    const std::u16string_view name = velmora::text::View(pMethod);
    const std::optional<CMethodTable> table = Methods();
    // With no table at all, every name counts as unknown.
    if (const SMethod* method = table ? FindMethod(*table, name) : nullptr) return method->handler(*this, call);
    return UnknownMethod(name);
}

HRESULT CBehaviorBase::UnknownMethod(std::u16string_view method) {
    bool first;
    {
        std::lock_guard lock(m_unknownLock);
        // emplace tells whether the name is new, so a name sent three times gives one report but
        // three E_NOTIMPL answers. The lock ends before ReportError runs, so reporting does not
        // hold up other threads here.
        first = m_unknownMethods.emplace(method).second;
    }
    if (first) {
        // Named as the log's reader finds it in the configuration: the step's name, else the
        // component it was made from.
        std::u16string_view who = Member(eNAME);
        if (who.empty()) who = Member(ePROGID);
        const std::u16string detail =
            who.empty() ? velmora::text::Format(u"unknown method name \"%s\"", method)
                        : velmora::text::Format(u"unknown method name \"%s\" sent to \"%s\"", method, who);
        ReportError(velmora::framework::kErrExecute, E_NOTIMPL, detail);
    }
    return E_NOTIMPL;
}

void* CBehaviorBase::QueryFirstOther(REFIID riid) {
    // A behaviour without a method table does not offer this interface, so the query itself tells
    // callers whether names can be checked.
    if (riid != IBehaviorMethods::kIID || !Methods()) return nullptr;
    return static_cast<IBehaviorMethods*>(&m_methodsPart);
}

HRESULT CBehaviorBase::CMethodsPart::HasMethod(LPWSTR pMethod, ULONG ulFlags) {
    const std::u16string_view name = velmora::text::View(pMethod);
    const std::optional<CMethodTable> table = owner_.Methods();
    if (table && FindMethod(*table, name)) return S_OK;
    // This shares its record of names with Execute: one reported here is not reported again when
    // it is called.
    if (ulFlags & kReportUnknownMethod) owner_.UnknownMethod(name);
    return S_FALSE;
}

HRESULT CBehaviorBase::Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG, LONG*) {
    // A null argument leaves the value already stored.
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
    // The cast only reuses the switch above, which modifies nothing.
    return const_cast<CBehaviorBase*>(this)->MemberText(eMember);
}

std::u16string_view CBehaviorBase::Member(eBEHAVIOR_MEMBER eMember) const {
    const char16_t* text = MemberText(eMember);
    // The length is bounded by the buffer size, so a member filled to its end is not read past it.
    return text ? std::u16string_view(text, velmora::text::LengthWithin(text, kBehaviorTextSize))
                : std::u16string_view();
}

HRESULT CBehaviorBase::GetMember(LPWSTR* pBuff, eBEHAVIOR_MEMBER eMember) {
    const std::u16string_view text = Member(eMember);
    // Empty text also answers S_OK and leaves *pBuff untouched, so a caller must set it to null
    // beforehand to tell the cases apart.
    if (text.empty() || !pBuff) return S_OK;
    auto* block = static_cast<char16_t*>(CoTaskMemAlloc(kBehaviorTextSize * sizeof(char16_t)));
    if (!block) return S_OK;  // nothing to hand out; the caller's pointer stays as it was
    // The block has the full member size whatever the text's length, and the zeros terminate a
    // shorter text. The caller frees it with CoTaskMemFree.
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
