#include "framework/include/ui_failures.h"

#include "framework/include/errors.h"

namespace velmora::framework {
namespace {

// The error id and the kind of failure the log names: the sound device's failure has no text of
// its own (the detail says it all) and is the device's (IO).
ErrorReport ReportOf(const ui::FailureReport& report) {
    if (report.kind == ui::FailureKind::kSoundUnavailable) return ErrorReport(0, report.hr, report.detail).Type(kTypeIO);
    return ErrorReport(kErrExecute, report.hr, report.detail);
}

}  // namespace

ui::FailureReporter ReportUiFailuresToErrorManager() {
    return ui::SetFailureReporter(
        [](const ui::FailureReport& report) { ReportErrorFrom(report.origin, ReportOf(report)); });
}

}  // namespace velmora::framework
