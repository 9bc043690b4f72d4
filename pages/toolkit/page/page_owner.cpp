/*
 * Answers the pages on the owner's behalf: a broadcast goes to each other page through its Execute
 * by name, and the reads look a subscribed array up in the message store. The owner hands in its
 * pages, store and array names with each call, so the only state kept here is the record of
 * unknown names. Results are written after the checks have passed.
 */
#include "pages/toolkit/page/page_owner.h"

#include <cstring>
#include <string>

#include "framework/store/memory_manager.h"
#include "pages/toolkit/foundation/page_commands.h"
#include "platform/com/automation.h"

namespace velmora::pages {

HRESULT BroadcastToPages(std::span<IPageCommand* const> pagesInTabOrder, std::u16string_view name, uint32_t size,
                         PageValue data, const void* sender) {
    // Static because it must outlive the call: a new object would not know which names were
    // reported before.
    static UnknownPageCommands unknown;
    if (!IsPageNotice(name)) return unknown.Report(name);
    for (IPageCommand* page : pagesInTabOrder) {
        if (!page || page == sender) continue;
        detail::PageCommandByName::Execute(*page, name, size, data, 0, 0, sender);
    }
    return S_OK;
}

HRESULT OwnerMessageCount(CMemoryManager* store, std::u16string_view firstArray, uint32_t* count) {
    if (!store || firstArray.empty() || !count) return E_FAIL;
    *count = store->GetSize(std::u16string(firstArray).c_str());
    return S_OK;
}

HRESULT OwnerLastMessage(CMemoryManager* store, std::u16string_view firstArray, uint32_t* timeStamp) {
    if (!store || firstArray.empty() || !timeStamp) return E_FAIL;
    // A view need not end in a zero, so the name is copied into a string that does.
    const auto newest = store->CopyLastMessage(std::u16string(firstArray).c_str());
    if (!newest) return E_FAIL;
    *timeStamp = newest->m_ulTime;
    return S_OK;
}

HRESULT OwnerMessage(CMemoryManager* store, std::u16string_view firstArray, std::u16string_view secondArray,
                     uint32_t array, uint32_t index, uint32_t* size, BYTE** data) {
    if (array > 1 || !store || !size || !data) return E_FAIL;
    const std::u16string_view name = array == 0 ? firstArray : secondArray;
    if (name.empty()) return E_FAIL;
    const auto message = store->CopyMessage(std::u16string(name).c_str(), index);
    if (!message) return E_FAIL;
    // An empty message still gets a one-byte block, so that success comes with a buffer to free
    // while size says 0.
    auto* copy = static_cast<BYTE*>(CoTaskMemAlloc(message->m_ulSize ? message->m_ulSize : 1));
    if (!copy) return E_OUTOFMEMORY;
    if (message->m_ulSize) std::memcpy(copy, message->m_pData, message->m_ulSize);
    *size = message->m_ulSize;
    *data = copy;
    return S_OK;
}

}  // namespace velmora::pages
