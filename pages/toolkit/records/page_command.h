// The page command interface: how a page and its owner control talk. A page sends named commands
// to its owner, the owner sends named page commands to its pages and broadcasts to all of them,
// and a page reads the owner's set-up document and the messages its owner subscribed to.
//
// It is a plain C++ interface inside one user-interface deliverable (no IUnknown, no reference
// counting, never across modules). Command names are compared exactly. A command passes either
// small values directly or a record or text through a data argument with its size; both data
// arguments are pointer-sized (PageValue) so that a value travels in them as a value and a
// pointer as a pointer, with no cast through a narrower type.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/com/com.h"

// A data argument of a page command: a pointer or a number, as the command says.
using PageValue = std::uintptr_t;

// A pointer as a data argument, and a data argument as the pointer it carries.
inline PageValue PageData(const void* pointer) { return reinterpret_cast<PageValue>(pointer); }
template <typename T>
T* PagePointer(PageValue value) {
    return reinterpret_cast<T*>(value);
}

struct IPageCommand {
    // Calls Execute(name, size, data, 0, 0, sender) on every page of the owner's tab view in tab
    // order, except an empty slot and the page whose IPageCommand pointer is sender. A page that
    // passes its own object rather than its IPageCommand part hears its own broadcast. 0.
    virtual HRESULT Broadcast(std::u16string_view name, uint32_t size, PageValue data, const void* sender) = 0;
    // The command dispatcher: the owner's ("SetTabStatus", "UpdateHistory", ...) or a page's own;
    // a name that is not known is ignored and answers 0. Pages pass themselves as the sender.
    virtual HRESULT Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2,
                            PageValue data2, const void* sender) = 0;
    // The owner's set-up XML document (the application manager's), not counted for the caller.
    // A page: null and E_FAIL.
    virtual HRESULT GetSetupXMLDoc(IUnknown** document) = 0;
    // The number of messages in the owner's first subscribed array. A page: 0 and E_FAIL.
    virtual HRESULT GetMessageCount(uint32_t* count) = 0;
    // The time stamp of the newest message of the owner's first subscribed array. A page (and the
    // moving-boat owner): 0 and E_FAIL.
    virtual HRESULT GetLastMessage(uint32_t* timeStamp) = 0;
    // A copy of the message at index of the owner's first (array 0) or second (array 1) subscribed
    // array, from the task allocator: the caller frees it with CoTaskMemFree. E_FAIL, writing
    // null and 0, for another array, an array without a name or a missing message.
    virtual HRESULT GetMessage(uint32_t array, uint32_t index, uint32_t* size, BYTE** data) = 0;

protected:
    ~IPageCommand() = default;
};
