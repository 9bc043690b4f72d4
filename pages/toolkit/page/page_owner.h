// The owner's side of the page command interface, as both owner controls (the moving-boat and the
// section-by-section control) answer their pages: a broadcast to the other pages, and the pages'
// reads of the messages the owner subscribed to.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pages/toolkit/records/page_command.h"

class CMemoryManager;

namespace velmora::pages {

// Calls Execute(name, size, data, 0, 0, sender) on every page in tab order, skipping an empty slot
// and the page whose IPageCommand pointer is sender (a page that names its own object instead
// hears its broadcast too). 0. A name that is no notice of the pages (IsPageNotice) reaches no
// page: it is reported, once for each name, and answered E_NOTIMPL.
HRESULT BroadcastToPages(std::span<IPageCommand* const> pagesInTabOrder, std::u16string_view name, uint32_t size,
                         PageValue data, const void* sender);

// The number of messages of the owner's first subscribed array. E_FAIL, writing nothing, when the
// owner has no store or no name for that array.
HRESULT OwnerMessageCount(CMemoryManager* store, std::u16string_view firstArray, uint32_t* count);

// The time stamp of the newest message of the owner's first subscribed array. E_FAIL, writing
// nothing, without a store, an array name or a message.
HRESULT OwnerLastMessage(CMemoryManager* store, std::u16string_view firstArray, uint32_t* timeStamp);

// A copy of the message at index of the first (array 0) or second (array 1) subscribed array, in
// a buffer from the task allocator that the caller frees with CoTaskMemFree; S_OK. E_FAIL, writing
// nothing and asking the store nothing, for an array number of 2 or more or an array without a
// name; E_FAIL, writing nothing, for a missing message.
HRESULT OwnerMessage(CMemoryManager* store, std::u16string_view firstArray, std::u16string_view secondArray,
                     uint32_t array, uint32_t index, uint32_t* size, BYTE** data);

}  // namespace velmora::pages
