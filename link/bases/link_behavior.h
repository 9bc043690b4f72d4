// What the port, device and instrument behaviours share: the message store, their one
// subscription and one publication array, the name events, the list queries, the creation of
// their driver by ProgID, and the hand-over rules of the store (a message taken from a queue is
// the taker's; a list only lends, so a list is read through copies).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "framework/include/errors.h"
#include "framework/store/memory_manager.h"
#include "managers/core/behavior_base.h"
#include "managers/core/publication.h"
#include "platform/com/module.h"
#include "platform/sync/sync.h"

namespace velmora::link {

class CLinkBehavior : public CBehaviorBase {
public:
    // Keeps the application manager, the name and the type, and takes the message store.
    HRESULT Initialize(IUnknown* piAppManager, LPWSTR pszName, LPWSTR pszType, LONG llParamSz,
                       LONG* plParams) override;
    // One name, task-allocated, count 1; nothing written when no name is set.
    HRESULT GetPublicationList(int* piCount, LPWSTR* ppBuff) override;
    HRESULT GetSubscriptionList(int* piCount, LPWSTR* ppBuff) override;
    // 6 names the behaviour, 21 and 22 name its arrays, 20 creates its driver (CreateDriver);
    // every other code does nothing. An exception is reported (1014) and answered E_FAIL: the
    // caller learns that the name or the driver was not taken.
    HRESULT SendEvent(int iIntCount, IUnknown** ppiCaller, int* iIntData, BYTE* pData, SData* pDataMsg,
                      ULONG ulFlags) override;
    HRESULT GetModule(ULONG* phModule) override;

    std::u16string Subscription() const;
    std::u16string Publication() const;
    CMemoryManager* Store() const { return m_pStore; }

protected:
    CLinkBehavior() = default;
    // The type that event 6 gives: "PORT", "DEVICE" or "INSTRUMENT".
    virtual std::u16string_view Kind() const = 0;

    // Event 20: creates the driver object of the ProgID.
    virtual HRESULT CreateDriver(std::u16string_view progId) = 0;
    // Adds the message to the publication array (CPublication: a queue takes no more than its
    // maximum); a message the store refuses is freed and reported. Returns whether it was stored.
    bool Publish(velmora::store::MessagePtr message);
    // Publish for several messages at once, in order, under one lock of the store.
    bool Publish(std::vector<velmora::store::MessagePtr> messages);
    // Whether the array of that name is a queue (false for a list or no array).
    bool IsQueue(const std::u16string& name) const;
    // What the subscription array gained since the last call, oldest first: a queue hands every
    // message it holds over, a list gives copies of those added since (all it holds once it has
    // been emptied or made again). A message is taken once; nothing when nothing is new.
    std::vector<velmora::store::MessagePtr> TakeNew();
    // Every waiting message of the subscription array, oldest first: a queue hands all of them
    // over; a list gives copies of those added since the last call.
    std::vector<velmora::store::MessagePtr> TakeAll();
    // This behaviour's own IBehavior, the sender of what it publishes.
    IUnknown* Self() { return static_cast<IBehavior*>(this); }

private:
    // SendEvent's codes, inside its handler.
    HRESULT OnEvent(const int* iIntData, const BYTE* pData, ULONG ulFlags);
    bool SubscriptionIsQueue() const;

    CMemoryManager* m_pStore = nullptr;
    mutable velmora::sync::CriticalSection m_nameLock;
    std::u16string m_subscription;
    std::u16string m_publication;
    CPublication m_publisher;  // the hand-over to the publication array
    ULONG m_ulListSeen = 0;  // messages of a list subscription already taken (its identifier)
    uint64_t m_ulNewestGeneration = 0;  // the list and the identifier of what TakeNew took last
    ULONG m_ulNewestTaken = 0;
};

// A text of at most `length` characters, stopped early at a terminator (`length` < 0: up to the
// terminator).
std::u16string BoundedText(const BYTE* data, int length);

// The driver object a behaviour creates by ProgID (event 20) and keeps for its lifetime, behind a
// lock of its own.
template <typename T>
class CDriverSlot {
public:
    velmora::com::ComPtr<T> Get() const {
        velmora::sync::CriticalSection::Guard guard(m_lock);
        return m_driver;
    }
    // Creates the class of the ProgID in process. A failure of CLSIDFromProgID (error 1008) or of
    // the creation (1004) is reported when `report` is set; the slot keeps what it had then.
    HRESULT Create(std::u16string_view progId, bool report) {
        CLSID clsid;
        const std::u16string text(progId);
        if (HRESULT hr = CLSIDFromProgID(text.c_str(), &clsid); FAILED(hr)) {
            if (report) ReportError(1008, hr);
            return E_FAIL;
        }
        velmora::com::ComPtr<T> made;
        if (HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, T::kIID, made.PutVoid());
            FAILED(hr) || !made) {
            if (report) ReportError(1004, FAILED(hr) ? hr : E_NOINTERFACE);
            return E_FAIL;
        }
        velmora::sync::CriticalSection::Guard guard(m_lock);
        m_driver = std::move(made);
        return S_OK;
    }

private:
    mutable velmora::sync::CriticalSection m_lock;
    velmora::com::ComPtr<T> m_driver;
};

}  // namespace velmora::link
