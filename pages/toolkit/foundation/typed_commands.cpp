/*
 * Runs typed handlers on the thread they ask for and decodes lent arguments. RunOrPost takes a run
 * that is already bound to its arguments, while OnTable leaves copying and posting to the table.
 */
#include "pages/toolkit/foundation/typed_commands.h"

#include "framework/include/errors.h"
#include "framework/store/message.h"
#include "platform/com/com_error.h"
#include "platform/ui/application.h"

namespace velmora::pages {
namespace {

HRESULT Reported(const std::function<HRESULT()>& run) {
    HRESULT failure = E_FAIL;
    try {
        return run();
    } catch (const com::ComError& error) {
        // The error's own code goes into the report only; the caller gets E_FAIL whatever was
        // thrown.
        failure = error.Result();
    } catch (...) {}
    ReportError(framework::kErrExecute, failure);
    return E_FAIL;
}

}  // namespace

HRESULT typed::RunOrPost(PageThread thread, std::function<HRESULT()> run, const std::shared_ptr<const void>& owner) {
    if (thread == PageThread::kCaller || ui::IsGuiThread()) return Reported(run);
    // Holds the owner weakly: a strong reference would keep it alive, and the expiry test could
    // never drop the run.
    ui::Post([run = std::move(run), owner = std::weak_ptr<const void>(owner)] {
        if (!owner.expired()) Reported(run);
    });
    return S_OK;
}

void typed::OnTable(PageCommandTable& table, std::u16string name, PageThread thread, PageArgs args,
                    PageCommandTable::Handler handler) {
    switch (thread) {
        case PageThread::kGui: return detail::PageTableByName::OnGui(table, std::move(name), std::move(handler), args);
        case PageThread::kGuiLatest:
            return detail::PageTableByName::OnGuiLatest(table, std::move(name), std::move(handler), args);
        // The args are not passed on, as the handler runs within the call, while the lent data is
        // still there.
        case PageThread::kCaller: return detail::PageTableByName::OnCaller(table, std::move(name), std::move(handler));
    }
}

std::span<const uint8_t> MessageData(PageValue data) {
    const auto* message = PagePointer<const CMessage>(data);
    if (!message || !message->m_pData) return {};
    return {message->m_pData, message->m_ulSize};
}

std::optional<std::u16string> CallText(const PageCall& call, TextCount size) {
    const auto* text = PagePointer<const char16_t>(call.data1);
    if (!text) return std::nullopt;
    const size_t count = size == TextCount::kBytes ? call.size1 / sizeof(char16_t) : call.size1;
    // Size 0 leaves only the terminator as the limit; counted in bytes, 10 allows 5 characters and
    // 1 allows none, which gives an empty text.
    const size_t limit = call.size1 ? count : SIZE_MAX;
    size_t n = 0;
    while (n < limit && text[n] != u'\0') ++n;
    return std::u16string(text, n);
}

}  // namespace velmora::pages
