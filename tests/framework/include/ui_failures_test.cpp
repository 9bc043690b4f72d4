// The user-interface layer's failures in the error log: each kind reaches the error manager as the
// record a component's own failure would be, named after the user-interface library; the error
// manager of a test takes the reporter's place for its lifetime only.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "framework/include/ui_failures.h"
#include "platform/com/runtime.h"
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
        ErrorType type;
        std::u16string message;
    };
    // Where in the user-interface library each failure was found (the library's own reports come
    // from there; a test gives the place itself).
    const void* origin = reinterpret_cast<const void*>(&ui::SetFailureReporter);
    ASSERT_NE(com::ModulePathOf(origin).filename().string().find("VelmoraUi"), std::string::npos);
    const Case cases[] = {
        {{ui::FailureKind::kPostedWork, E_ACCESSDENIED, {}, origin}, E_ACCESSDENIED, kTypeCOM,
         u"Failed in method Execute()"},
        {{ui::FailureKind::kPostedWork, 0, u"broken", origin}, 0, kTypeCOM, u"broken (Failed in method Execute())"},
        {{ui::FailureKind::kSoundUnavailable, 0, u"the alarms cannot be played: no sound device\n(libcanberra error -12)",
          origin},
         0, kTypeIO, u"the alarms cannot be played: no sound device (libcanberra error -12)"},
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
        EXPECT_EQ(r.type, ULONG(cases[i].type));
        EXPECT_EQ(r.errorClass, ULONG(kClassRuntime));
        EXPECT_EQ(r.address, com::ModuleOffsetOf(origin));
        // Named after the library the failure came from, not this program that hands it on, and
        // with no system error the failure did not give.
        const std::string module = text::ToUtf8(r.module);
        EXPECT_TRUE(std::regex_match(module, std::regex("ERROR in /.*libVelmoraUi\\.so"))) << module;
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
