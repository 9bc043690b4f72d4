// The user-interface layer's failure reporter: without one the details go to the standard error;
// a reporter set gets every report with the module it came from, and gives its place back.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/com/runtime.h"
#include "platform/ui/failures.h"

namespace velmora::ui {
namespace {

// Puts back whatever reporter the test found.
struct ReporterScope {
    explicit ReporterScope(FailureReporter reporter) : previous(SetFailureReporter(std::move(reporter))) {}
    ~ReporterScope() { SetFailureReporter(std::move(previous)); }
    FailureReporter previous;
};

TEST(UiFailures, WithoutAReporterTheDetailGoesToTheStandardError) {
    ReporterScope none{FailureReporter{}};
    testing::internal::CaptureStderr();
    ReportFailure({FailureKind::kSoundUnavailable, 0, u"the alarms cannot be played (no device: /s/a.wav)"});
    ReportFailure({FailureKind::kPostedWork, E_FAIL, {}});  // its own line stands there already
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "velmora ui: the alarms cannot be played (no device: /s/a.wav)\n");
}

TEST(UiFailures, AReporterGetsEachReportFromThisLibraryAndGivesItsPlaceBack) {
    std::vector<FailureReport> heard;
    {
        ReporterScope first{[&](const FailureReport& r) { heard.push_back(r); }};
        ReportFailure({FailureKind::kPostedWork, E_ACCESSDENIED, {}});
        {
            ReporterScope throwing{[](const FailureReport&) { throw std::runtime_error("log gone"); }};
            ReportFailure({FailureKind::kSoundUnavailable, 0, u"lost"});  // neither thrown nor kept
        }
        ReportFailure({FailureKind::kSoundUnavailable, 0, u"no device"});  // back to the first
    }
    ASSERT_EQ(heard.size(), 2u);
    EXPECT_EQ(heard[0].kind, FailureKind::kPostedWork);
    EXPECT_EQ(heard[0].hr, E_ACCESSDENIED);
    EXPECT_EQ(heard[1].kind, FailureKind::kSoundUnavailable);
    EXPECT_EQ(heard[1].detail, u"no device");
    // The origin lies in the user-interface library, not in the caller.
    for (const auto& r : heard) {
        const std::string module = com::ModulePathOf(r.origin).filename().string();
        EXPECT_NE(module.find("VelmoraUi"), std::string::npos) << module;
    }
}

}  // namespace
}  // namespace velmora::ui
