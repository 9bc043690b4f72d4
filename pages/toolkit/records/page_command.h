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
#include <type_traits>

#include "platform/com/com.h"

// A data argument of a page command: a pointer or a number, as the command says.
using PageValue = std::uintptr_t;

// A pointer as a data argument: it remembers what it points at, so that a command's declaration
// can check what is sent with it; anywhere else it is the plain PageValue.
template <typename T>
struct PageDataOf {
    PageValue value = 0;
    constexpr operator PageValue() const noexcept { return value; }
};
template <typename T>
PageDataOf<std::remove_cv_t<T>> PageData(T* pointer) {
    return {reinterpret_cast<PageValue>(pointer)};
}
// A data argument as the pointer it carries.
template <typename T>
T* PagePointer(PageValue value) {
    return reinterpret_cast<T*>(value);
}

namespace velmora::pages {

// What a page command carries, for its declaration (PageCommand). Any other type is a record
// lent behind the first data argument (PageData(&record)).
namespace payload {
struct Nothing {};  // nothing: the command is its own message ("Clear Screen")
struct Flags {};    // switches in its size arguments only ("SendBreak")
struct Text {};     // a UTF-16 text behind the first data argument (PageData(text.c_str()))
struct Message {};  // the store's messages lent behind the data arguments ("UpdatePage")
template <typename T>
struct Number {  // a number in the argument itself ("SetAveraging")
    static_assert(std::is_arithmetic_v<T>);
    using Type = T;
};
}  // namespace payload

// A page command, declared once with what it carries:
//     inline constexpr PageCommand<S_HISTORY_RECORD> kUpdateHistory{u"UpdateHistory"};
// Its senders and its receivers name it by that declaration, so that a misspelt name or a data
// argument of another type does not compile.
template <typename Payload>
struct PageCommand {
    std::u16string_view name;
};

// Which size argument carries a code command's code.
enum class CodeSlot { kSize1, kSize2 };

// A page command whose one meaningful argument is a code of type Code (page_vocabulary.h declares
// them and typed_commands.h sends and registers them).
template <typename Code>
struct CodeCommand {
    static_assert(std::is_enum_v<Code>);
    std::u16string_view name;
    CodeSlot slot = CodeSlot::kSize1;
};

template <typename Payload, typename Data>
struct CarriesPayload : std::bool_constant<std::is_same_v<Data, PageDataOf<Payload>>> {};
template <typename Data>
struct CarriesPayload<payload::Nothing, Data> : std::is_integral<Data> {};
template <typename Data>
struct CarriesPayload<payload::Flags, Data> : std::is_integral<Data> {};
template <typename Data>
struct CarriesPayload<payload::Text, Data> : std::is_same<Data, PageDataOf<char16_t>> {};
template <typename T, typename Data>
struct CarriesPayload<payload::Number<T>, Data> : std::is_arithmetic<Data> {};
template <typename Data>
struct CarriesPayload<payload::Message, Data> : std::false_type {};
template <typename M>
struct CarriesPayload<payload::Message, PageDataOf<M>> : std::true_type {};

// The first data argument of a command's call, once it is what the command carries.
template <typename Payload, typename Data>
constexpr PageValue PageArgument(const PageCommand<Payload>&, Data data) {
    static_assert(CarriesPayload<Payload, Data>::value, "the page command carries another payload");
    return static_cast<PageValue>(data);
}

namespace detail {
struct PageCommandByName;
}  // namespace detail

}  // namespace velmora::pages

// Senders name a command by its declaration (the typed Execute and Broadcast below); the forms by
// name are the implementations' and the dispatchers' (detail::PageCommandByName), never a page's.
struct IPageCommand {
    // Broadcast(name, size, data, sender) for a declared command, its data argument checked against
    // what the command carries.
    template <typename Payload, typename Data>
    HRESULT Broadcast(const velmora::pages::PageCommand<Payload>& command, uint32_t size, Data data,
                      const void* sender) {
        return Broadcast(command.name, size, PageArgument(command, data), sender);
    }
    // Execute(name, ...) for a declared command, its first data argument checked against what it
    // carries.
    template <typename Payload, typename Data1, typename Data2>
    HRESULT Execute(const velmora::pages::PageCommand<Payload>& command, uint32_t size1, Data1 data1, uint32_t size2,
                    Data2 data2, const void* sender) {
        return Execute(command.name, size1, PageArgument(command, data1), size2, static_cast<PageValue>(data2), sender);
    }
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
    // Calls Execute(name, size, data, 0, 0, sender) on every page of the owner's tab view in tab
    // order, except an empty slot and the page whose IPageCommand pointer is sender. A page that
    // passes its own object rather than its IPageCommand part hears its own broadcast. 0.
    virtual HRESULT Broadcast(std::u16string_view name, uint32_t size, PageValue data, const void* sender) = 0;
    // The command dispatcher: the owner's ("SetTabStatus", "UpdateHistory", ...) or a page's own;
    // a name that is not known is ignored and answers 0. Pages pass themselves as the sender.
    virtual HRESULT Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2,
                            PageValue data2, const void* sender) = 0;

    ~IPageCommand() = default;

private:
    friend struct velmora::pages::detail::PageCommandByName;
};

namespace velmora::pages::detail {

// The forms by name, for what hands a call on by the name it came with: an owner's broadcast to its
// pages, a control's call of a page, a code command's send (typed_commands.h). Pages and
// controls name their commands by their declarations; tools/check-vocabulary.py refuses this
// under pages/ and app/ outside those dispatchers.
struct PageCommandByName {
    static HRESULT Execute(IPageCommand& to, std::u16string_view name, uint32_t size1, PageValue data1,
                           uint32_t size2, PageValue data2, const void* sender) {
        return to.Execute(name, size1, data1, size2, data2, sender);
    }
    static HRESULT Broadcast(IPageCommand& to, std::u16string_view name, uint32_t size, PageValue data,
                             const void* sender) {
        return to.Broadcast(name, size, data, sender);
    }
};

}  // namespace velmora::pages::detail
