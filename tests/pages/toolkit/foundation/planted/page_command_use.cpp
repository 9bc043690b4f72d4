// A sender and a receiver of "UpdateHistory", built once as written and once with each planted
// fault (PLANT_MISSPELT, PLANT_WRONG_RECORD, PLANT_WRONG_FORM, PLANT_SEND_BY_NAME,
// PLANT_REGISTER_BY_NAME, PLANT_FORWARD_OTHER_PAYLOAD): each fault must stop the build with its
// own error, and the source as written must build.
#include <span>

#include "pages/toolkit/foundation/page_command_list.h"
#include "pages/toolkit/foundation/typed_commands.h"

namespace velmora::pages {

HRESULT SendRow(IPageCommand& owner, const S_HISTORY_RECORD& row, const S_UNITS& units) {
    (void)units;
#if defined(PLANT_WRONG_RECORD)
    return owner.Execute(kUpdateHistory, sizeof units, PageData(&units), 0, 0, nullptr);
#elif defined(PLANT_SEND_BY_NAME)
    return owner.Execute(kUpdateHistory.name, sizeof units, PageData(&units), 0, 0, nullptr);
#else
    return owner.Execute(kUpdateHistory, sizeof row, PageData(&row), 0, 0, nullptr);
#endif
}

void Register(PageCommandTable& table) {
#if defined(PLANT_MISSPELT)
    OnRecord(table, kUpdateHistroy, [](const S_HISTORY_RECORD&) {});
#elif defined(PLANT_WRONG_FORM)
    OnText(table, kUpdateHistory, [](const std::optional<std::u16string>&) {});
#elif defined(PLANT_REGISTER_BY_NAME)
    table.OnCaller(std::u16string(kUpdateHistory.name), [](const PageCall&) { return S_OK; });
#else
    OnRecord(table, kUpdateHistory, [](const S_HISTORY_RECORD&) {});
#endif
}

// A command handed on whole: its handler takes the call as what its declaration carries.
void RegisterHandOn(PageCommandTable& table) {
#if defined(PLANT_FORWARD_OTHER_PAYLOAD)
    OnForward(table, kUpdateHistory, [](const ForwardedCall<S_UNITS>&) { return S_OK; });
#else
    OnForward(table, kUpdateHistory, [](const ForwardedCall<S_HISTORY_RECORD>&) { return S_OK; });
#endif
}

}  // namespace velmora::pages
