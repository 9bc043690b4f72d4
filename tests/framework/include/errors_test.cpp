#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>

#include "framework/include/errors.h"
#include "platform/text/text.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/support/test_support.h"

using namespace velmora::framework;
using velmora::test::FakeErrorManager;

TEST(ErrorTexts, TheSharedTableHoldsEveryIdWithItsTextAsTheLogsShowIt) {
    for (uint32_t id = 1000; id <= 1052; ++id) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(HasErrorText(id));
        EXPECT_NE(ErrorText(id), kUnknownErrorText);
    }
    struct Case {
        uint32_t id;
        std::u16string_view text;
    };
    const Case cases[] = {
        {1000, u"Failed to add a message to the Memory Manager"},
        {1005, u"Failed in method RestoreArray()"},
        {1010, u"Failed in method BuildArray()"},
        {1027, u"Failed in method GetSytemDefaults()"},  // spellings are kept: log readers match them
        {1037, u"Fialed in method CreateSchema()"},
        {1044, u"Faled in method Read()"},
        {1052, u"Failed in method RemoveManagerInstance()"},
        {101, u"Failed in method WriteData()"},
        {999, u"Unknown Error"},
        {1053, u"Unknown Error"},
        {0, u"Unknown Error"},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorText(c.id), c.text) << c.id;
}

TEST(ErrorModuleText, IsBuiltWholeWithEightUpperCaseDigits) {
    EXPECT_EQ(ModuleText(0x1AB, u"/opt/velmora/TAVO_Hub.so"), u"ERROR: 0x000001AB in /opt/velmora/TAVO_Hub.so");
    EXPECT_EQ(ModuleText(0xDEADBEEF, u""), u"ERROR: 0xDEADBEEF");
    // A module file name far beyond 260 characters is not cut.
    const std::u16string longName = u"/" + std::u16string(1000, u'm') + u".so";
    const std::u16string line = ModuleText(5, longName);
    EXPECT_EQ(line.size(), std::u16string_view(u"ERROR: 0x00000005 in ").size() + longName.size());
    EXPECT_TRUE(line.ends_with(u"m.so"));
}

TEST(ReportError, DeliversTheDocumentedRecordToTheErrorManager) {
    velmora::test::TestRoot root(false);
    FakeErrorManager errors;
    SetLastError(0x57);
    ReportError(kErrBuildArray, E_OUTOFMEMORY);
    ReportError(kErrLoadTasks, 0);
    ReportError(4711, E_FAIL);

    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 3u);
    for (const auto& r : reports) {
        EXPECT_EQ(r.priority, 0u);
        EXPECT_EQ(r.type, 4u);
        EXPECT_EQ(r.errorClass, 0u);
        EXPECT_EQ(r.address, 0u);
        // The module text names this test program, which linked the reporting library.
        const std::string module = velmora::text::ToUtf8(r.module);
        EXPECT_TRUE(std::regex_match(module, std::regex("ERROR: 0x[0-9A-F]{8} in /.*framework_errors_test")))
            << module;
    }
    EXPECT_EQ(velmora::text::ToUtf8(reports[0].module).substr(0, 17), "ERROR: 0x00000057");
    EXPECT_EQ(reports[0].hr, E_OUTOFMEMORY);
    EXPECT_EQ(reports[0].message, u"Failed in method BuildArray()");
    EXPECT_EQ(reports[1].hr, 0);
    EXPECT_EQ(reports[1].message, u"Failed in method LoadTasks()");
    EXPECT_EQ(reports[2].message, u"Unknown Error");
}

TEST(ReportError, IsDroppedQuietlyWhenNoErrorManagerExists) {
    velmora::test::TestRoot root(false);  // nothing registered
    ReportError(kErrExecute, E_FAIL);     // must neither throw nor crash
    FakeErrorManager errors;
    EXPECT_TRUE(errors.Reports().empty());
}

TEST(GuardedMethod, ReportsExceptionsWithTheMethodsIdAndAnswersFailure) {
    velmora::test::TestRoot root(false);
    FakeErrorManager errors;
    EXPECT_EQ(GuardedMethod(kErrGetTasks, [] { return S_FALSE; }), S_FALSE);
    EXPECT_TRUE(errors.Reports().empty());

    EXPECT_EQ(GuardedMethod(kErrGetTasks, []() -> HRESULT { throw velmora::com::ComError(E_POINTER); }), E_FAIL);
    EXPECT_EQ(GuardedMethod(kErrLoadTasks, []() -> HRESULT { throw std::runtime_error("broken"); }), E_FAIL);
    EXPECT_EQ(GuardedMethod(kErrLoadTasks, []() -> HRESULT { return velmora::com::ThrowIfFailed(E_ACCESSDENIED); }),
              E_FAIL);

    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].hr, E_POINTER);
    EXPECT_EQ(reports[0].message, u"Failed in method GetTasks()");
    EXPECT_EQ(reports[1].hr, 0);
    EXPECT_EQ(reports[1].message, u"Failed in method LoadTasks()");
    EXPECT_EQ(reports[2].hr, E_ACCESSDENIED);
}
