#include "platform/ui/failures.h"

#include <cstdio>
#include <mutex>
#include <utility>

#include "platform/text/text.h"

namespace velmora::ui {
namespace {

std::mutex g_reporterMutex;
FailureReporter g_reporter;  // guarded by g_reporterMutex; empty: the standard error

// Without a reporter: the detail on the standard error (posted work has told its failure there
// already).
void ReportToStandardError(const FailureReport& report) {
    if (report.detail.empty()) return;
    std::fprintf(stderr, "velmora ui: %s\n", text::ToUtf8(report.detail).c_str());
}

}  // namespace

FailureReporter SetFailureReporter(FailureReporter reporter) {
    std::lock_guard lock(g_reporterMutex);
    return std::exchange(g_reporter, std::move(reporter));
}

void ReportFailure(FailureReport report) noexcept {
    try {
        // Where in this library the failure was found: the error log's module and source address.
        if (!report.origin) report.origin = __builtin_return_address(0);
        FailureReporter reporter;
        {
            std::lock_guard lock(g_reporterMutex);
            reporter = g_reporter;
        }
        // Called without the lock: a reporter may take its own.
        if (reporter)
            reporter(report);
        else
            ReportToStandardError(report);
    } catch (...) {
        // A failure report never throws into the failing code's own handling.
    }
}

}  // namespace velmora::ui
