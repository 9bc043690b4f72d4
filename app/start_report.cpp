#include "app/start_report.h"

#include "framework/include/errors.h"
#include "managers/faultlog/standard_error_handlers.h"
#include "platform/clock/clock.h"
#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"

namespace velmora::app {

namespace {

constexpr std::u16string_view kCaption = u"Velmora";

bool Log(std::u16string_view message) {
    return faultlog::AppendLine(faultlog::kErrorLogPath, StartProblemLine(message));
}

}  // namespace

std::string StartProblemLine(std::u16string_view message) {
    ERROR_INFO record{};
    record.bstrModuleName = SysAllocString(u"Velmora");
    record.dwPriority = framework::kPriorityHigh;
    record.dwType = framework::kTypeFile;
    record.dwClass = framework::kClassRuntime;
    record.hrWin = 0;  // no result code of its own: what one gave is in the message
    record.bstrMsg = SysAllocStringLen(message.data(), static_cast<uint32_t>(message.size()));
    record.dtTimeOfError = clock::Default().LocalTime();
    std::string line = faultlog::ErrorLine(record);
    SysFreeString(record.bstrModuleName);
    SysFreeString(record.bstrMsg);
    return line;
}

void TellRegistryProblems(uint32_t owner) {
    const std::vector<std::string> problems = registry::Problems();
    if (problems.empty()) return;
    std::u16string shown = u"The registry holds what the program does not understand; it is kept as it stands:";
    for (const std::string& problem : problems) {
        const std::u16string text = text::FromUtf8(problem);
        Log(u"Registry: " + text);
        shown += u"\n" + text;
    }
    ui::MessageBox(owner, shown, kCaption, ui::MB_OK | ui::MB_ICONEXCLAMATION);
}

bool TellStartProblem(uint32_t owner, std::u16string_view reason) {
    const bool logged = Log(reason);
    ui::MessageBox(owner, reason, kCaption, ui::MB_OK | ui::MB_ICONSTOP);
    return logged;
}

}  // namespace velmora::app
