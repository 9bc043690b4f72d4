/*
 * Hands a message to a named array of the store, after first checking whether that array is a
 * queue already at its maximum. A full queue refuses the message, and the first refusal of a run
 * is both reported and sent as an event to the device manager. Otherwise the store is offered the
 * message, and ownership passes to it only if it accepts.
 */
#include "managers/core/publication.h"

#include <string>

#include "framework/include/app_manager.h"
#include "framework/include/behavior.h"
#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "platform/text/text.h"

namespace fw = velmora::framework;

namespace {

// Whether a queue holds as many messages as its step allows (a maximum of 0 sets none).
bool QueueIsFull(CMemoryManager& store, const std::u16string& array) {
    // An unknown name answers false here as well, so Add goes on to AddMessage, whose failure
    // reports it.
    char16_t type[CMemoryManager::kArrayTypeBuffer] = {};
    ULONG maximum = 0;
    if (!store.GetMaxSizeAndType(array.c_str(), maximum, type) || type[0] != u'Q' || maximum == 0) return false;
    return store.GetSize(array.c_str()) >= maximum;
}

// The name is taken by value because SendEvent wants a mutable BYTE pointer. The length sent with
// it counts UTF-16 code units, not bytes: "ABC" gives 3 for 6 bytes of text. Without an
// application manager or a device manager nothing is sent.
void TellDeviceManager(IUnknown* appManager, std::u16string array) {
    velmora::com::ComPtr<IAppManager> app;
    if (!appManager || FAILED(appManager->QueryInterface(IID_IAppManager, app.PutVoid())) || !app) return;
    IUnknown* manager = nullptr;  // lent by the application manager
    app->GetManager(eDeviceManager, &manager);
    if (!manager) return;
    int length = static_cast<int>(array.size());
    static_cast<IBehavior*>(manager)->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(array.data()), nullptr,
                                                eQUEUE_FULL);
}

}  // namespace

bool CPublication::Add(CMemoryManager* store, IUnknown* appManager, std::u16string_view array,
                       velmora::store::MessagePtr message) {
    if (!message || !store) return false;
    const std::u16string name(array);
    if (QueueIsFull(*store, name)) {
        // exchange returns the earlier value, so of five refusals in a row only the first enters
        // this block. The flag belongs to the CPublication object, not to one array, and the next
        // accepted message clears it.
        if (!m_bRefusing.exchange(true)) {
            char16_t type[CMemoryManager::kArrayTypeBuffer] = {};
            ULONG maximum = 0;
            store->GetMaxSizeAndType(name.c_str(), maximum, type);
            ReportError(fw::kErrAddMessage, 0,
                        velmora::text::Format(u"the queue \"%s\" holds its %u messages and nothing takes them (the task "
                                              u"that reads it does not run): what comes is dropped until it is taken",
                                              name, static_cast<unsigned>(maximum)));
            TellDeviceManager(appManager, name);
        }
        return false;
    }
    // The store gets the raw pointer while the smart pointer still owns the message. Releasing
    // before success is known would leak a message that the store turns down.
    if (store->AddMessage(name.c_str(), message.get())) {
        message.release();  // the store owns it now
        m_bRefusing = false;
        return true;
    }
    ReportError(fw::kErrAddMessage, 0, velmora::text::Format(u"\"%s\" took no message (no such array)", name));
    return false;
}
