// Typed page commands over PageCommandTable: a command's arguments are decoded once, on the
// caller's thread, into the type the command carries, and its handler gets that type and nothing
// else to decode.
//
//   - OnCode: a code (an enum class of page_vocabulary.h) in the size argument the command names;
//     the handler takes the code, or the code and the other size argument (a count that goes with
//     it: the stations a playback expects with "SetTabStatus").
//   - OnRecord<T>: a record behind the first data argument. sizeof(T) is copied, whatever the size
//     argument says (senders pass 4 for a record they lend for the call); a record with owned
//     members is copied by value. A null pointer answers E_POINTER and calls nothing.
//   - OnText: a UTF-16 text behind the first data argument, up to its terminator and within the
//     size argument's bytes (or characters, TextCount) when that is not 0; nothing (std::nullopt)
//     for a null pointer. A
//     handler that needs the rest of the call takes a TextCall (the text, the size its sender
//     gave, the number in the second data argument).
//   - OnSignal: nothing; the command is its own message ("Clear Screen").
//   - OnValue<T>: a number in the first data argument ("SetAveraging", "Change Ruler"), or in the
//     first size argument (ValueIn::kSize1: "InitPlaybackControls", "MeasurementUnderWay").
//   - OnBytes: the bytes a sender lends behind the first data argument, as many as the size
//     argument counts (none for a null pointer), for a record whose size the handler checks
//     (RecordOf, ExactRecordOf); the handler may take the second size argument too, or the
//     second data argument's bytes as well.
//   - OnMessage: the data of the store's message lent behind the first data argument, and the
//     second's for a handler that takes two ("UpdatePage").
//
// The copy is made before Dispatch returns, so a caller may lend what lives only for its call.
// With PageThread::kGui the handler runs at once on the GUI thread and is posted from any other
// (the caller goes on at once, a call posted for a table that has gone is dropped and a handler
// that throws is reported), as PageCommandTable::OnGui; with kGuiLatest a posted call that has
// not run yet is replaced by the next, as OnGuiLatest (OnSignal, OnValue, OnBytes, OnMessage);
// with kCaller it runs on the caller's thread, as OnCaller. A handler answers an HRESULT, or
// nothing (0).
//
// Every other command is registered by its declaration (page_command_list.h), and the
// declaration says which form fits: OnSignal takes a PageCommand<payload::Nothing>, OnText a
// PageCommand<payload::Text>, OnValue a PageCommand<payload::Number<T>> (its handler gets the T),
// OnMessage a PageCommand<payload::Message>, OnRecord and OnBytes a command that lends a record.
//
//     OnCode(m_commands, kShowStatus, [this](WatchdogStatus status) { m_flow->OnSetStatus(status); });
//     OnRecord(m_commands, kWizardData, [this](const S_WIZARD_DATA& site) { ... });
//     SendCode(m_pOwner, kSetTabStatus, TabStatus::kTransectStarting, Sender());
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "pages/toolkit/foundation/page_command_list.h"
#include "pages/toolkit/foundation/page_commands.h"

namespace velmora::pages {

// Where a typed handler runs (see above).
enum class PageThread { kGui, kCaller, kGuiLatest };

namespace typed {

// Runs `run` at once (kCaller, or on the GUI thread) or posts it to the GUI thread; a posted run
// is dropped once `owner` has gone. A run that throws is reported and answers E_FAIL.
HRESULT RunOrPost(PageThread thread, std::function<HRESULT()> run, const std::shared_ptr<const void>& owner);

template <typename F, typename... Args>
HRESULT Answer(F& handler, Args&&... args) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, Args...>>) {
        handler(std::forward<Args>(args)...);
        return S_OK;
    } else {
        return static_cast<HRESULT>(handler(std::forward<Args>(args)...));
    }
}

// Registers `take`, which turns a call into a run with its own copies, on the caller's thread.
template <typename Take>
void Register(PageCommandTable& table, std::u16string name, PageThread thread, Take take) {
    // The token lives as long as the table's entry: a run posted for a table that has gone (or an
    // entry replaced) finds it expired and is dropped.
    auto owner = std::make_shared<const int>(0);
    detail::PageTableByName::OnCaller(table, std::move(name),
                                      [thread, take = std::move(take), owner](const PageCall& call) {
                                          return RunOrPost(thread, take(call), owner);
                                      });
}

}  // namespace typed

// The code a call carries for a command.
template <typename Code>
Code CodeOf(const CodeCommand<Code>& command, const PageCall& call) {
    return static_cast<Code>(command.slot == CodeSlot::kSize1 ? call.size1 : call.size2);
}

template <typename Code, typename F>
void OnCode(PageCommandTable& table, const CodeCommand<Code>& command, F handler,
            PageThread thread = PageThread::kGui) {
    static_assert(std::is_invocable_v<F&, Code> || std::is_invocable_v<F&, Code, uint32_t>);
    typed::Register(table, std::u16string(command.name), thread,
                    [command, handler = std::make_shared<F>(std::move(handler))](const PageCall& call) {
                        const Code code = CodeOf(command, call);
                        if constexpr (std::is_invocable_v<F&, Code>) {
                            return std::function<HRESULT()>([handler, code] { return typed::Answer(*handler, code); });
                        } else {
                            const uint32_t other = command.slot == CodeSlot::kSize1 ? call.size2 : call.size1;
                            return std::function<HRESULT()>(
                                [handler, code, other] { return typed::Answer(*handler, code, other); });
                        }
                    });
}

// Whether a command's declaration says it lends a record.
template <typename Payload>
inline constexpr bool kLendsRecord = true;
template <>
inline constexpr bool kLendsRecord<payload::Nothing> = false;
template <>
inline constexpr bool kLendsRecord<payload::Flags> = false;
template <>
inline constexpr bool kLendsRecord<payload::Text> = false;
template <>
inline constexpr bool kLendsRecord<payload::Message> = false;
template <typename T>
inline constexpr bool kLendsRecord<payload::Number<T>> = false;

template <typename T, typename F>
void OnRecord(PageCommandTable& table, const PageCommand<T>& command, F handler, PageThread thread = PageThread::kGui) {
    static_assert(kLendsRecord<T>, "the page command lends no record");
    static_assert(std::is_invocable_v<F&, const T&>);
    typed::Register(table, std::u16string(command.name), thread,
                    [handler = std::make_shared<F>(std::move(handler))](const PageCall& call) {
                        const void* from = PagePointer<const void>(call.data1);
                        if (!from) return std::function<HRESULT()>([] { return HRESULT(E_POINTER); });
                        std::shared_ptr<const T> record;
                        if constexpr (std::is_trivially_copyable_v<T>) {
                            auto copy = std::make_shared<T>();
                            std::memcpy(static_cast<void*>(copy.get()), from, sizeof(T));
                            record = std::move(copy);
                        } else {
                            record = std::make_shared<const T>(*static_cast<const T*>(from));
                        }
                        return std::function<HRESULT()>([handler, record] { return typed::Answer(*handler, *record); });
                    });
}

// What a text command's size argument counts: bytes, or characters (the playback's "Coordinate
// System" and the Setup page's "SetFileNamePrefix" give the text's length).
enum class TextCount { kBytes, kCharacters };

// The text a call's first data argument carries (see OnText).
std::optional<std::u16string> CallText(const PageCall& call, TextCount size = TextCount::kBytes);

// A text command's call whole: its text, the size its sender gave (0: none) and the number in
// its second data argument.
struct TextCall {
    std::optional<std::u16string> text;
    uint32_t size = 0;
    PageValue data2 = 0;
};

template <typename F>
void OnText(PageCommandTable& table, const PageCommand<payload::Text>& command, F handler,
            PageThread thread = PageThread::kGui, TextCount size = TextCount::kBytes) {
    constexpr bool kWhole = std::is_invocable_v<F&, const TextCall&>;
    static_assert(kWhole || std::is_invocable_v<F&, const std::optional<std::u16string>&>);
    typed::Register(table, std::u16string(command.name), thread,
                    [size, handler = std::make_shared<F>(std::move(handler))](const PageCall& call) {
                        return std::function<HRESULT()>(
                            [handler, whole = TextCall{CallText(call, size), call.size1, call.data2}]() -> HRESULT {
                                if constexpr (kWhole)
                                    return typed::Answer(*handler, whole);
                                else
                                    return typed::Answer(*handler, whole.text);
                            });
                    });
}

namespace typed {

// Registers a handler of a whole call on the table, as `thread` says; the table copies the data
// arguments as `args` says.
void OnTable(PageCommandTable& table, std::u16string name, PageThread thread, PageArgs args,
             PageCommandTable::Handler handler);

// The bytes a data argument lends (a copy's, for a posted call).
inline std::span<const uint8_t> Bytes(uint32_t size, PageValue data) {
    const auto* from = PagePointer<const uint8_t>(data);
    return from ? std::span<const uint8_t>(from, size) : std::span<const uint8_t>();
}

}  // namespace typed

template <typename F>
void OnSignal(PageCommandTable& table, const PageCommand<payload::Nothing>& command, F handler,
              PageThread thread = PageThread::kGui) {
    static_assert(std::is_invocable_v<F&>);
    typed::OnTable(table, std::u16string(command.name), thread, {},
                   [handler = std::move(handler)](const PageCall&) mutable { return typed::Answer(handler); });
}

// Where a number command carries its number.
enum class ValueIn { kData1, kSize1 };

template <typename T, typename F>
void OnValue(PageCommandTable& table, const PageCommand<payload::Number<T>>& command, F handler,
             PageThread thread = PageThread::kGui, ValueIn in = ValueIn::kData1) {
    static_assert(std::is_arithmetic_v<T> && std::is_invocable_v<F&, T>);
    typed::OnTable(table, std::u16string(command.name), thread, {},
                   [in, handler = std::move(handler)](const PageCall& call) mutable {
                       return typed::Answer(handler, static_cast<T>(in == ValueIn::kData1 ? call.data1 : call.size1));
                   });
}

template <typename T, typename F>
void OnBytes(PageCommandTable& table, const PageCommand<T>& command, F handler, PageThread thread = PageThread::kGui) {
    static_assert(kLendsRecord<T>, "the page command lends no record");
    using Bytes = std::span<const uint8_t>;
    constexpr bool kTwo = std::is_invocable_v<F&, Bytes, Bytes>;
    constexpr bool kWithSize2 = !kTwo && std::is_invocable_v<F&, Bytes, uint32_t>;
    static_assert(kTwo || kWithSize2 || std::is_invocable_v<F&, Bytes>);
    const PageArgs args{PageArg::kBytes, kTwo ? PageArg::kBytes : PageArg::kValue};
    typed::OnTable(table, std::u16string(command.name), thread, args,
                   [handler = std::move(handler)](const PageCall& call) mutable {
                       const Bytes first = typed::Bytes(call.size1, call.data1);
                       if constexpr (kTwo)
                           return typed::Answer(handler, first, typed::Bytes(call.size2, call.data2));
                       else if constexpr (kWithSize2)
                           return typed::Answer(handler, first, call.size2);
                       else
                           return typed::Answer(handler, first);
                   });
}

// The data of the store's message a data argument lends (none without one).
std::span<const uint8_t> MessageData(PageValue data);

template <typename F>
void OnMessage(PageCommandTable& table, const PageCommand<payload::Message>& command, F handler,
               PageThread thread = PageThread::kGui) {
    using Bytes = std::span<const uint8_t>;
    constexpr bool kTwo = std::is_invocable_v<F&, Bytes, Bytes>;
    static_assert(kTwo || std::is_invocable_v<F&, Bytes>);
    typed::OnTable(table, std::u16string(command.name), thread, {PageArg::kMessage, PageArg::kMessage},
                   [handler = std::move(handler)](const PageCall& call) mutable {
                       if constexpr (kTwo)
                           return typed::Answer(handler, MessageData(call.data1), MessageData(call.data2));
                       else
                           return typed::Answer(handler, MessageData(call.data1));
                   });
}

// A record at the start of the bytes a call lent: a copy when there are at least its size's bytes.
template <typename T>
std::optional<T> RecordOf(std::span<const uint8_t> bytes) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (bytes.size() < sizeof(T)) return std::nullopt;
    T record;
    std::memcpy(static_cast<void*>(&record), bytes.data(), sizeof record);
    return record;
}

// The same for a sender that lends exactly the record.
template <typename T>
std::optional<T> ExactRecordOf(std::span<const uint8_t> bytes) {
    return bytes.size() == sizeof(T) ? RecordOf<T>(bytes) : std::nullopt;
}

// The size arguments of a code command.
struct CodeArgs {
    uint32_t size1 = 0;
    uint32_t size2 = 0;
};

// A code and, in the other size argument, what goes with it (0 when nothing does).
template <typename Code>
constexpr CodeArgs Encode(const CodeCommand<Code>& command, Code code, uint32_t other = 0) {
    const auto value = static_cast<uint32_t>(code);
    return command.slot == CodeSlot::kSize1 ? CodeArgs{value, other} : CodeArgs{other, value};
}

// Executes a code command on `to` (a control or a page); E_FAIL without one. `other` goes in the
// other size argument, and `data1` (a record lent for the call, with `other` its size) in the
// first data argument.
template <typename Code>
HRESULT SendCode(IPageCommand* to, const CodeCommand<Code>& command, Code code, const void* sender,
                 uint32_t other = 0, PageValue data1 = 0) {
    if (!to) return E_FAIL;
    const CodeArgs args = Encode(command, code, other);
    return detail::PageCommandByName::Execute(*to, command.name, args.size1, data1, args.size2, 0, sender);
}

// A call of a declared command that a control hands on whole to a page: its arguments as they came,
// typed by what the command carries. OnForward's handler gets one, and a control passes it on
// (CTabCtrlCore::ForwardToPage) only under a declaration that carries the same, so that a call is
// never handed on as a command of another payload.
template <typename Payload>
class ForwardedCall {
public:
    explicit ForwardedCall(const PageCall& call) : m_call(call) {}
    uint32_t Size1() const { return m_call.size1; }
    PageValue Data1() const { return m_call.data1; }
    uint32_t Size2() const { return m_call.size2; }
    PageValue Data2() const { return m_call.data2; }

private:
    PageCall m_call;
};

// Registers a command that is handed on whole: its handler runs on the caller's thread (it touches
// no widget: it calls the page, which copies what it keeps) and answers what the page answers.
template <typename Payload, typename F>
void OnForward(PageCommandTable& table, const PageCommand<Payload>& command, F handler) {
    static_assert(std::is_invocable_r_v<HRESULT, F&, const ForwardedCall<Payload>&>,
                  "the handler takes a call of another payload than the page command carries");
    table.OnCaller(command, [handler = std::move(handler)](const PageCall& call) mutable {
        return handler(ForwardedCall<Payload>(call));
    });
}

}  // namespace velmora::pages
