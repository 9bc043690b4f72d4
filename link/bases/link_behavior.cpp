#include "link/bases/link_behavior.h"

#include <utility>

#include "framework/include/app_manager.h"
#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "platform/text/text.h"

namespace velmora::link {

using velmora::store::MessagePtr;
using velmora::sync::CriticalSection;
namespace fw = velmora::framework;

std::u16string BoundedText(const BYTE* data, int length) {
    if (!data) return {};
    const auto* text = reinterpret_cast<const char16_t*>(data);
    std::u16string out;
    for (int i = 0; length < 0 || i < length; ++i) {
        if (text[i] == 0) break;
        out.push_back(text[i]);
    }
    return out;
}

HRESULT CLinkBehavior::Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG llParamSz,
                                  LONG* plParams) {
    CBehaviorBase::Initialize(piAppManager, pszName, pszType, llParamSz, plParams);
    if (m_piAppManager) {
        com::ComPtr<IAppManager> app;
        if (SUCCEEDED(m_piAppManager->QueryInterface(IID_IAppManager, app.PutVoid())) && app) {
            ULONG* store = nullptr;
            if (SUCCEEDED(app->GetMemoryManager(&store)) && store) m_pStore = reinterpret_cast<CMemoryManager*>(store);
        }
    }
    return S_OK;
}

namespace {

HRESULT CopyListName(const std::u16string& name, int* piCount, LPWSTR* ppBuff) {
    if (name.empty()) return S_OK;
    if (!piCount || !ppBuff) return S_OK;
    LPWSTR copy = com::TaskAllocString(name);
    if (!copy) return S_OK;
    *ppBuff = copy;
    *piCount = 1;
    return S_OK;
}

}  // namespace

HRESULT CLinkBehavior::GetPublicationList(int* piCount, LPWSTR* ppBuff) {
    return CopyListName(Publication(), piCount, ppBuff);
}

HRESULT CLinkBehavior::GetSubscriptionList(int* piCount, LPWSTR* ppBuff) {
    return CopyListName(Subscription(), piCount, ppBuff);
}

std::u16string CLinkBehavior::Subscription() const {
    CriticalSection::Guard guard(m_nameLock);
    return m_subscription;
}

std::u16string CLinkBehavior::Publication() const {
    CriticalSection::Guard guard(m_nameLock);
    return m_publication;
}

HRESULT CLinkBehavior::GetModule(ULONG* phModule) {
    if (phModule) *phModule = com::ThisModuleHandle();
    return S_OK;
}

HRESULT CLinkBehavior::SendEvent(int, IUnknown**, int* iIntData, BYTE* pData, SData*, ULONG ulFlags) {
    return fw::GuardedMethod(fw::kErrSendEvent, [&] { return OnEvent(iIntData, pData, ulFlags); });
}

HRESULT CLinkBehavior::OnEvent(const int* iIntData, const BYTE* pData, ULONG ulFlags) {
    const int length = iIntData ? *iIntData : -1;
    switch (ulFlags) {
        case eSET_NAME: {
            std::u16string name = BoundedText(pData, length), type(Kind());
            SetMember(name.data(), eNAME);
            SetMember(type.data(), eTYPE);
            return S_OK;
        }
        case eSET_SUBSCRIPTION: {
            CriticalSection::Guard guard(m_nameLock);
            m_subscription = BoundedText(pData, length);
            m_ulListSeen = 0;
            m_ulNewestGeneration = 0;
            return S_OK;
        }
        case eSET_PUBLICATION: {
            CriticalSection::Guard guard(m_nameLock);
            m_publication = BoundedText(pData, length);
            return S_OK;
        }
        case eCREATE_DRIVER:
            return CreateDriver(BoundedText(pData, length));
        default:
            return S_OK;
    }
}

bool CLinkBehavior::Publish(MessagePtr message) {
    return m_publisher.Add(m_pStore, m_piAppManager, Publication(), std::move(message));
}

bool CLinkBehavior::Publish(std::vector<MessagePtr> messages) {
    if (messages.empty()) return true;
    // A list takes the run under one lock of the store. A queue takes no more than its maximum, and
    // a refusal is told with its reason: both go through the one-message path, which keeps to that.
    if (m_pStore && !IsQueue(Publication()) && m_pStore->AddMessages(Publication().c_str(), messages)) return true;
    bool all = true;
    for (MessagePtr& message : messages)
        if (message) all = Publish(std::move(message)) && all;  // what the store took is null here
    return all;
}

bool CLinkBehavior::IsQueue(const std::u16string& name) const {
    char16_t type[CMemoryManager::kArrayTypeBuffer] = {};
    ULONG size = 0;
    return m_pStore && m_pStore->GetMaxSizeAndType(name.c_str(), size, type) && type[0] == u'Q';
}

bool CLinkBehavior::SubscriptionIsQueue() const { return IsQueue(Subscription()); }

std::vector<MessagePtr> CLinkBehavior::TakeNew() {
    if (!m_pStore) return {};
    if (SubscriptionIsQueue()) return TakeAll();
    // A chain whose step before this one published nothing (it failed) leaves nothing new, and what
    // was taken before is never taken again (a list emptied meanwhile is a new list: its numbers
    // start again).
    const std::u16string name = Subscription();
    uint64_t generation = 0;
    ULONG newest = 0;
    {
        CriticalSection::Guard guard(m_nameLock);
        generation = m_ulNewestGeneration;
        newest = m_ulNewestTaken;
    }
    // The store's lock is never taken inside this one.
    std::vector<MessagePtr> taken = m_pStore->CopyMessagesSince(name.c_str(), generation, newest);
    CriticalSection::Guard guard(m_nameLock);
    m_ulNewestGeneration = generation;
    m_ulNewestTaken = newest;
    return taken;
}

std::vector<MessagePtr> CLinkBehavior::TakeAll() {
    std::vector<MessagePtr> taken;
    if (!m_pStore) return taken;
    const std::u16string name = Subscription();
    if (SubscriptionIsQueue()) {
        for (ULONG n = m_pStore->GetSize(name.c_str()); n > 0; --n) {
            MessagePtr message(m_pStore->GetLastMessage(name.c_str(), true));
            if (message) taken.push_back(std::move(message));
        }
        return taken;
    }
    // A list keeps its messages: only those added since the last call are taken, as copies.
    const ULONG added = m_pStore->GetLastMsgIdentifier(name.c_str());
    const ULONG size = m_pStore->GetSize(name.c_str());
    ULONG fresh = added >= m_ulListSeen ? added - m_ulListSeen : added;
    if (fresh > size) fresh = size;
    m_ulListSeen = added;
    for (ULONG i = size - fresh; i < size; ++i)
        if (MessagePtr copy = m_pStore->CopyMessage(name.c_str(), i)) taken.push_back(std::move(copy));
    return taken;
}

}  // namespace velmora::link
