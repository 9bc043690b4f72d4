#include "framework/include/ui_failures.h"

#include "framework/include/errors.h"

namespace velmora::framework {
namespace {

uint32_t ErrorIdOf(ui::FailureKind kind) {
    switch (kind) {
        case ui::FailureKind::kPostedWork: return kErrExecute;
        case ui::FailureKind::kSoundUnavailable: break;
    }
    return 0;  // no text of its own: "Unknown Error" and the detail
}

}  // namespace

ui::FailureReporter ReportUiFailuresToErrorManager() {
    return ui::SetFailureReporter([](const ui::FailureReport& report) {
        ReportErrorFrom(report.origin, ErrorIdOf(report.kind), report.hr, report.detail);
    });
}

}  // namespace velmora::framework
