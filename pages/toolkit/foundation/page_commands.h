// A page's command handler as a table from command names to handlers, with the thread rule of the
// pages built in.
//
// Page commands come on the caller's thread: the GUI thread (the operator's taps, the pages'
// broadcasts), the user-interface manager's task thread ("UpdatePage" while ensembles arrive), a
// control's worker ("SetStatus"). A worker may hold the engine lock while it calls, and the GUI
// thread may be waiting for that lock, so a page called on a worker never waits for the GUI thread:
//   - a command registered with OnGui runs at once on the GUI thread; from any other thread its
//     arguments are copied (as PageArgs says) and the call is posted, and Dispatch answers 0 at once;
//   - a command registered with OnGuiLatest does the same, except that a posted call that has not
//     run yet is replaced by the next one: at most one call of it waits for the GUI thread, and
//     it runs with the newest arguments (a display of the newest values, "UpdatePage");
//   - a command registered with OnCaller runs on the caller's thread whatever it is; its handler
//     touches no widget and waits for nobody (it reads or writes the page's own guarded state).
// A posted call that has not run when the table goes is dropped. A handler that throws is
// reported (ReportError, "Failed in method Execute()") and its call answers E_FAIL.
//
// A name the table does not hold is reported (once for each name) and answered E_NOTIMPL, except
// for the notices every page hears (IsPageNotice: the owner's broadcasts, the page on show's
// "UpdatePage" and "SetStatus"), which a page that has nothing to do with them lets pass, and
// the names the table was told to let pass (Ignore: a command of the other control's pages).
//
// Pages register their commands typed (typed_commands.h) by their declarations
// (page_command_list.h); a command handed on whole to a page goes through OnForward, one handed on
// whole to a port or a behaviour keeps the raw call:
//     m_commands.OnCaller(kReCalcDischgWithNewWidth, [this](const PageCall& c) { return HandOn(c); });
//     HRESULT CMyPage::Execute(name, size1, data1, size2, data2, sender) {
//         return m_commands.Dispatch({name, size1, data1, size2, data2, sender});
//     }
#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "pages/toolkit/records/page_command.h"
#include "platform/ui/application.h"

namespace velmora::pages {

// One call of a page command. Data arguments that point somewhere are valid for the handler's
// run only (for a posted call they point into the call's own copies).
struct PageCall {
    std::u16string_view name;
    uint32_t size1 = 0;
    PageValue data1 = 0;
    uint32_t size2 = 0;
    PageValue data2 = 0;
    const void* sender = nullptr;
};

// What a data argument carries, for the copy a posted call takes.
enum class PageArg {
    kValue,    // a number (or a pointer that is only compared): passed as it is
    kBytes,    // a record: the size argument's count of bytes at the pointer
    kText,     // UTF-16 text up to its terminator, within the size argument's bytes when it is not 0
    kMessage,  // a CMessage of the store, lent for the call: its data bytes, time and sender
};

// What the two data arguments of a command carry.
struct PageArgs {
    PageArg data1 = PageArg::kValue;
    PageArg data2 = PageArg::kValue;
};

// The notices the owners send to every page (their broadcasts) or to the page on show, which a
// page that has nothing to do with one lets pass quietly.
bool IsPageNotice(std::u16string_view name);

// The page command names nobody holds that were reported already: each is reported once
// ("Failed in method Execute()", E_NOTIMPL, with the name) and answered E_NOTIMPL every time.
class UnknownPageCommands {
public:
    HRESULT Report(std::u16string_view name);

private:
    std::mutex lock_;
    std::set<std::u16string, std::less<>> reported_;
};

namespace detail {
struct PageTableByName;
}  // namespace detail

class PageCommandTable {
public:
    using Handler = std::function<HRESULT(const PageCall& call)>;

    PageCommandTable() = default;
    ~PageCommandTable();
    PageCommandTable(const PageCommandTable&) = delete;
    PageCommandTable& operator=(const PageCommandTable&) = delete;

    // A declared command whose handler takes the call whole (one it hands on whole to a port or a
    // behaviour), run on any thread: it touches no widget and waits for nobody. The typed forms of
    // typed_commands.h decode the call first.
    template <typename Payload>
    void OnCaller(const PageCommand<Payload>& command, Handler handler) {
        OnCaller(std::u16string(command.name), std::move(handler));
    }
    template <typename Code>
    void OnCaller(const CodeCommand<Code>& command, Handler handler) {
        OnCaller(std::u16string(command.name), std::move(handler));
    }
    // A declared command the table lets pass without doing anything, answered 0.
    template <typename Payload>
    void Ignore(const PageCommand<Payload>& command) {
        Ignore(std::u16string(command.name));
    }

    // Runs or posts the command's handler; 0 for a notice or a name let pass. A name the table
    // does not hold otherwise is reported the first time and answered E_NOTIMPL.
    HRESULT Dispatch(const PageCall& call) const;

private:
    friend struct detail::PageTableByName;

    // By name (detail::PageTableByName): a command whose handler touches widgets (most of them).
    void OnGui(std::u16string name, Handler handler, PageArgs args = {});
    // A command whose handler shows the newest values: calls from other threads are posted one at
    // a time, the waiting one replaced by the newest.
    void OnGuiLatest(std::u16string name, Handler handler, PageArgs args = {});
    // A command whose handler runs on any thread, touching no widget and waiting for nobody.
    void OnCaller(std::u16string name, Handler handler);
    // A name the table lets pass without doing anything, answered 0.
    void Ignore(std::u16string name);

    struct Entry {
        Handler handler;
        PageArgs args;
        bool gui = true;
        std::shared_ptr<ui::LatestPost> latest{};  // OnGuiLatest
    };
    std::map<std::u16string, Entry, std::less<>> entries_;
    std::set<std::u16string, std::less<>> ignored_;
    mutable UnknownPageCommands unknown_;
    std::shared_ptr<std::atomic<bool>> alive_ = std::make_shared<std::atomic<bool>>(true);
};

namespace detail {

// The table's registrations by name, for the typed registrations of typed_commands.h that decode a
// declared command's call. Pages and controls register by declarations; tools/check-vocabulary.py
// refuses this under pages/ and app/ outside pages/toolkit/foundation.
struct PageTableByName {
    static void OnGui(PageCommandTable& table, std::u16string name, PageCommandTable::Handler handler,
                      PageArgs args = {}) {
        table.OnGui(std::move(name), std::move(handler), args);
    }
    static void OnGuiLatest(PageCommandTable& table, std::u16string name, PageCommandTable::Handler handler,
                            PageArgs args = {}) {
        table.OnGuiLatest(std::move(name), std::move(handler), args);
    }
    static void OnCaller(PageCommandTable& table, std::u16string name, PageCommandTable::Handler handler) {
        table.OnCaller(std::move(name), std::move(handler));
    }
    static void Ignore(PageCommandTable& table, std::u16string name) { table.Ignore(std::move(name)); }
};

}  // namespace detail

}  // namespace velmora::pages
