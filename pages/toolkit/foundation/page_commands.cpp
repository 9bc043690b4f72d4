/*
 * Routes page commands by name to registered handlers and decides on which thread each runs.
 * Registration fills a table; dispatch looks the name up and runs the handler at once when it may
 * run on the caller's thread or the caller is already on the GUI thread. Otherwise it copies the
 * lent arguments, posts the call and returns without waiting. Exceptions from handlers are
 * reported and end as a failure code, and a name nobody handles is reported once per reporter.
 */
#include "pages/toolkit/foundation/page_commands.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/include/errors.h"
#include "framework/store/message.h"
#include "pages/toolkit/foundation/page_vocabulary.h"
#include "platform/com/com_error.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"

namespace velmora::pages {
namespace {

// A data argument's own copy, made on the caller's thread before the call is posted.
struct Copy {
    std::vector<uint8_t> bytes;
    CMessage message;
    // What the handler receives: the plain number, or a pointer into this same object, so a filled
    // Copy must stay where it is.
    PageValue value = 0;

    void Take(PageArg kind, uint32_t size, PageValue data) {
        value = data;
        const auto* from = PagePointer<const uint8_t>(data);
        switch (kind) {
            case PageArg::kValue:
                // The number is passed on as it came, never read as a pointer.
                return;
            case PageArg::kBytes:
                if (from) bytes.assign(from, from + size);
                break;
            case PageArg::kText: {
                if (!from) break;
                const auto* text = reinterpret_cast<const char16_t*>(from);
                size_t n = 0;
                // A size of 0 sets no limit, so the text must then end in a null.
                const size_t limit = size ? size / sizeof(char16_t) : SIZE_MAX;
                while (n < limit && text[n] != u'\0') ++n;
                // With size 6 and no null in the first 3 characters, n is 3 and 8 bytes are kept,
                // the last 2 zero.
                bytes.resize((n + 1) * sizeof(char16_t), 0);  // terminated
                std::memcpy(bytes.data(), text, n * sizeof(char16_t));
                break;
            }
            case PageArg::kMessage: {
                const auto* lent = PagePointer<const CMessage>(data);
                if (!lent) break;
                if (lent->m_pData && lent->m_ulSize) bytes.assign(lent->m_pData, lent->m_pData + lent->m_ulSize);
                message.m_ulTime = lent->m_ulTime;
                message.m_pSender = lent->m_pSender;
                message.SetData(bytes.empty() ? nullptr : bytes.data(), static_cast<ULONG>(bytes.size()));
                value = PageData(&message);
                // Leaves early because value must point to the message, not to its bytes as set
                // below.
                return;
            }
        }
        // A null pointer or an empty block reaches the handler as 0.
        value = bytes.empty() ? PageValue{0} : PageValue{PageData(bytes.data())};
    }
};

// A failure code the handler returns passes through unreported; only exceptions are reported here.
HRESULT Run(const PageCommandTable::Handler& handler, const PageCall& call) {
    try {
        return handler(call);
    } catch (const com::ComError& error) {
        ReportError(framework::kErrExecute, error.Result());
    } catch (...) {
        ReportError(framework::kErrExecute, E_FAIL);
    }
    return E_FAIL;
}

}  // namespace

bool IsPageNotice(std::u16string_view name) {
    return std::find(std::begin(kPageNotices), std::end(kPageNotices), name) != std::end(kPageNotices);
}

HRESULT UnknownPageCommands::Report(std::u16string_view name) {
    bool first;
    {
        std::lock_guard guard(lock_);
        first = reported_.emplace(name).second;
    }
    // Reported after the lock is released; repeats of the name still get E_NOTIMPL.
    if (first) ReportError(framework::kErrExecute, E_NOTIMPL, text::Format(u"unknown page command \"%s\"", name));
    return E_NOTIMPL;
}

// Calls still queued share this flag and skip their handler once it is false.
PageCommandTable::~PageCommandTable() { alive_->store(false); }

void PageCommandTable::OnGui(std::u16string name, Handler handler, PageArgs args) {
    entries_[std::move(name)] = Entry{std::move(handler), args, true};
}

void PageCommandTable::OnGuiLatest(std::u16string name, Handler handler, PageArgs args) {
    // The entry keeps one LatestPost, shared by all posts of this name.
    entries_[std::move(name)] = Entry{std::move(handler), args, true, std::make_shared<ui::LatestPost>()};
}

void PageCommandTable::OnCaller(std::u16string name, Handler handler) {
    entries_[std::move(name)] = Entry{std::move(handler), {}, false};
}

void PageCommandTable::Ignore(std::u16string name) { ignored_.insert(std::move(name)); }

HRESULT PageCommandTable::Dispatch(const PageCall& call) const {
    const auto it = entries_.find(call.name);
    if (it == entries_.end()) {
        // Reached only without an entry, so a registered handler wins over Ignore.
        if (IsPageNotice(call.name) || ignored_.contains(call.name)) return S_OK;
        return unknown_.Report(call.name);
    }
    const Entry& entry = it->second;
    if (!entry.gui || ui::IsGuiThread()) return Run(entry.handler, call);

    // Off the GUI thread: copy what the call lends and post it; never wait for the GUI thread.
    struct Posted {
        std::u16string name;
        Copy data1, data2;
        PageCall call;
    };
    // Allocated before Take, since the copied values point into this block, which the posted work
    // keeps alive.
    auto posted = std::make_shared<Posted>();
    posted->name = std::u16string(call.name);
    posted->data1.Take(entry.args.data1, call.size1, call.data1);
    posted->data2.Take(entry.args.data2, call.size2, call.data2);
    posted->call = PageCall{posted->name, call.size1, posted->data1.value, call.size2, posted->data2.value, call.sender};
    auto work = [posted, handler = entry.handler, alive = alive_] {
        if (alive->load()) Run(handler, posted->call);
    };
    if (entry.latest) entry.latest->Post(std::move(work));
    else ui::Post(std::move(work));
    // Says only that the call was posted; the handler's own result is dropped.
    return S_OK;
}

}  // namespace velmora::pages
