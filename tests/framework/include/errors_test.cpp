#include <gtest/gtest.h>

#include <iterator>
#include <new>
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

TEST(ErrorModuleText, NamesTheModuleAndOnlyASystemErrorTheFailureGave) {
    EXPECT_EQ(ModuleText(std::nullopt, u"/opt/velmora/TAVO_Hub.so"), u"ERROR in /opt/velmora/TAVO_Hub.so");
    EXPECT_EQ(ModuleText(0x1C, u"/opt/velmora/TAVO_Links.so"), u"ERROR: 0x0000001C in /opt/velmora/TAVO_Links.so");
    EXPECT_EQ(ModuleText(0xDEADBEEF, u""), u"ERROR: 0xDEADBEEF");
    EXPECT_EQ(ModuleText(std::nullopt, u""), u"ERROR");
    // A module file name far beyond 260 characters is not cut.
    const std::u16string longName = u"/" + std::u16string(1000, u'm') + u".so";
    const std::u16string line = ModuleText(5, longName);
    EXPECT_EQ(line.size(), std::u16string_view(u"ERROR: 0x00000005 in ").size() + longName.size());
    EXPECT_TRUE(line.ends_with(u"m.so"));
}

TEST(ReportError, DeliversTheFailuresOwnCodesTypeAndPlaceAndLeadsWithItsDetail) {
    velmora::test::TestRoot root(false);
    FakeErrorManager errors;
    // A last error left from something before the failure is no part of its report.
    SetLastError(0x57);
    ReportError(kErrBuildArray, E_OUTOFMEMORY);
    ReportError(kErrLoadTasks, 0);
    ReportError(4711, E_FAIL);
    ReportError(kErrFileOpen, 0, u"\\Windows\\x.xml:\nno such file");
    ReportError(0, 0, u"the alarms cannot be played");
    ReportError(ErrorReport(kErrWriteData, E_FAIL, u"the block did not reach the file").SystemError(28));
    ReportError(ErrorReport(kErrAddMessage).Type(kTypeIO));

    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 7u);
    for (const auto& r : reports) {
        EXPECT_EQ(r.priority, 0u);
        EXPECT_EQ(r.errorClass, 0u);
        // Where in this test program (which linked the reporting library) each report was made.
        EXPECT_NE(r.address, 0u);
        const std::string module = velmora::text::ToUtf8(r.module);
        EXPECT_TRUE(std::regex_match(module, std::regex("ERROR(: 0x[0-9A-F]{8})? in /.*framework_errors_test")))
            << module;
        EXPECT_EQ(module.find("00000057"), std::string::npos) << module;
    }
    EXPECT_NE(reports[0].address, reports[1].address) << "two places of report, one address";
    EXPECT_EQ(velmora::text::ToUtf8(reports[0].module).substr(0, 9), "ERROR in ");
    EXPECT_EQ(velmora::text::ToUtf8(reports[5].module).substr(0, 21), "ERROR: 0x0000001C in ");

    struct Expected {
        HRESULT hr;
        ULONG type;
        std::u16string_view message;
    };
    const Expected expected[] = {
        {E_OUTOFMEMORY, kTypeCOM, u"Failed in method BuildArray()"},
        {0, kTypeCOM, u"Failed in method LoadTasks()"},
        {E_FAIL, kTypeCOM, u"Unknown Error"},
        {0, kTypeFile, u"\\Windows\\x.xml: no such file (Failed on file open attempt)"},
        {0, kTypeCOM, u"the alarms cannot be played"},
        {E_FAIL, kTypeFile, u"the block did not reach the file (Failed in method WriteData())"},
        {0, kTypeIO, u"Failed to add a message to the Memory Manager"},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(reports[i].hr, expected[i].hr);
        EXPECT_EQ(reports[i].type, expected[i].type);
        EXPECT_EQ(reports[i].message, expected[i].message);
    }
}

TEST(ErrorTypes, EachIdNamesTheKindOfItsFailure) {
    EXPECT_EQ(TypeOf(kErrAddMessage), kTypeMemory);
    EXPECT_EQ(TypeOf(kErrMemoryAllocation), kTypeMemory);
    EXPECT_EQ(TypeOf(kErrWriteData), kTypeFile);
    EXPECT_EQ(TypeOf(kErrXmlNotWellFormed), kTypeFile);
    EXPECT_EQ(TypeOf(kErrGetRegistryValue), kTypeFile);
    EXPECT_EQ(TypeOf(kErrProcessRxData), kTypeIO);
    EXPECT_EQ(TypeOf(kErrValidateMessage), kTypeIO);
    EXPECT_EQ(TypeOf(kErrExecute), kTypeCOM);
    EXPECT_EQ(TypeOf(kErrCreateObject), kTypeCOM);
    // No report is ever an audit event, nor a system error of a platform this is not.
    for (uint32_t id : {0u, 101u, 999u, 1053u})
        EXPECT_TRUE(TypeOf(id) != kTypeAudit && TypeOf(id) != kTypeWin32) << id;
    for (uint32_t id = 1000; id <= 1052; ++id) EXPECT_TRUE(TypeOf(id) != kTypeAudit && TypeOf(id) != kTypeWin32) << id;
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
    EXPECT_EQ(GuardedMethod(kErrGetTasks, []() -> HRESULT { throw std::bad_alloc(); }), E_FAIL);
    EXPECT_EQ(GuardedMethod(kErrGetTasks, []() -> HRESULT { throw 7; }), E_FAIL);

    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 5u);
    EXPECT_EQ(reports[0].hr, E_POINTER);
    EXPECT_EQ(reports[0].message, u"Failed in method GetTasks()");
    // An exception without a result code has none; what it says is the detail.
    EXPECT_EQ(reports[1].hr, 0);
    EXPECT_EQ(reports[1].message, u"broken (Failed in method LoadTasks())");
    EXPECT_EQ(reports[2].hr, E_ACCESSDENIED);
    EXPECT_EQ(reports[3].hr, E_OUTOFMEMORY);
    EXPECT_EQ(reports[3].type, kTypeMemory);
    EXPECT_EQ(reports[4].hr, 0);
    EXPECT_EQ(reports[4].message, u"Failed in method GetTasks()");
}
