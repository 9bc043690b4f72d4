// The user-interface layer's failures in the error log: each kind reaches the error manager as the
// record a component's own failure would be, named after the user-interface library; the error
// manager of a test takes the reporter's place for its lifetime only.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "framework/include/ui_failures.h"
#include "platform/text/text.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/support/test_support.h"

namespace velmora::framework {
namespace {

TEST(UiFailuresInTheErrorLog, EachKindArrivesAsTheRecordOfAFailingComponent) {
    test::TestRoot root(false);
    test::FakeErrorManager errors;
    struct Case {
        ui::FailureReport report;
        HRESULT hr;
        std::u16string message;
    };
    const Case cases[] = {
        {{ui::FailureKind::kPostedWork, E_ACCESSDENIED, {}}, E_ACCESSDENIED, u"Failed in method Execute()"},
        {{ui::FailureKind::kPostedWork, E_FAIL, {}}, E_FAIL, u"Failed in method Execute()"},
        {{ui::FailureKind::kSoundUnavailable, 0, u"the alarms cannot be played (no device:\n/s/a.wav)"},
         0,
         u"Unknown Error: the alarms cannot be played (no device: /s/a.wav)"},
    };
    for (const Case& c : cases) ui::ReportFailure(c.report);

    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), std::size(cases));
    for (size_t i = 0; i < reports.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& r = reports[i];
        EXPECT_EQ(r.hr, cases[i].hr);
        EXPECT_EQ(r.message, cases[i].message);
        EXPECT_EQ(r.priority, ULONG(kPriorityLow));
        EXPECT_EQ(r.type, ULONG(kTypeWin32));
        EXPECT_EQ(r.errorClass, ULONG(kClassRuntime));
        EXPECT_EQ(r.address, 0u);
        // Named after the library the failure came from, not this program that hands it on.
        const std::string module = text::ToUtf8(r.module);
        EXPECT_TRUE(std::regex_match(module, std::regex("ERROR: 0x[0-9A-F]{8} in /.*libVelmoraUi\\.so"))) << module;
    }
}

TEST(UiFailuresInTheErrorLog, ATestsErrorManagerPutsBackTheReporterItFound) {
    test::TestRoot root(false);
    std::vector<ui::FailureKind> before;
    const auto found = ui::SetFailureReporter([&](const ui::FailureReport& r) { before.push_back(r.kind); });
    {
        test::FakeErrorManager errors;
        ui::ReportFailure({ui::FailureKind::kPostedWork, E_FAIL, {}});
        EXPECT_EQ(errors.Reports().size(), 1u);
    }
    ui::ReportFailure({ui::FailureKind::kSoundUnavailable, 0, u"no device"});
    ui::SetFailureReporter(found);
    EXPECT_EQ(before, std::vector<ui::FailureKind>{ui::FailureKind::kSoundUnavailable});
}

}  // namespace
}  // namespace velmora::framework
