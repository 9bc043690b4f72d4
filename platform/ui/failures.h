// Failures of the user-interface layer that have no caller to hand them to: posted work that threw,
// alarms that cannot sound. They go to one reporter, which the program sets at start-up to hand
// them to its error log; without one they go to the standard error.
#pragma once

#include <functional>
#include <string>

#include "platform/com/com.h"

namespace velmora::ui {

enum class FailureKind {
    kPostedWork,        // work posted to the GUI thread threw (already told on the standard error)
    kSoundUnavailable,  // the alarms cannot be played; the detail says why and which file
};

struct FailureReport {
    FailureKind kind = FailureKind::kPostedWork;
    HRESULT hr = 0;                // the result code of the failure; 0 when none is known
    std::u16string detail;         // what the kind cannot say; empty when nothing
    const void* origin = nullptr;  // where the failure was found (by default the caller of ReportFailure)
};

using FailureReporter = std::function<void(const FailureReport&)>;

// Sets the reporter; an empty one puts back the standard error. Returns the reporter it replaces
// (empty for the standard error). Any thread; the reporter is called on the failing thread.
FailureReporter SetFailureReporter(FailureReporter reporter);

// Hands a report to the reporter of the moment (filling in its origin). Never throws; a reporter
// that throws loses the report.
void ReportFailure(FailureReport report) noexcept;

}  // namespace velmora::ui
