// The user-interface layer's failure reporter: without one the details go to the standard error;
// a reporter set gets every report with the place it came from, and gives its place back.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/com/runtime.h"
#include "platform/ui/failures.h"

namespace velmora::ui {
namespace {

// A function of this test program: its module is the program's.
void InThisProgram() {}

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
    // The origin is where the failure was reported: here this test program (the library's own
    // failures report from inside it); one given by the caller is kept.
    for (const auto& r : heard) EXPECT_EQ(com::ModulePathOf(r.origin), com::ModulePathOf(reinterpret_cast<const void*>(&InThisProgram)));
    std::vector<FailureReport> placed;
    static const int marker = 0;
    {
        ReporterScope kept{[&](const FailureReport& r) { placed.push_back(r); }};
        ReportFailure({FailureKind::kPostedWork, E_FAIL, {}, &marker});
    }
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].origin, &marker);
}

}  // namespace
}  // namespace velmora::ui
