/*
 * Creates the error analyzer through its program ID and drives it in two ways: directly through
 * Analyze, which names the task for an error, and through the generic IBehavior interface, which
 * gets the error as raw bytes.
 */
#include <gtest/gtest.h>

#include "framework/include/behavior.h"
#include "framework/include/errors.h"
#include "platform/com/com.h"
#include "tests/support/test_support.h"

using velmora::com::ComPtr;
using velmora::com::TaskMem;

TEST(ErrorAnalyzer, AuditRecordsGoToLogAuditEverythingElseToLogError) {
    velmora::test::TestRoot root;
    ComPtr<IErrorAnalyzer> analyzer;
    ASSERT_EQ(velmora::com::CreateInstance(kErrorAnalyzerProgId, &analyzer), S_OK);
    struct Case {
        DWORD type, priority;
        std::u16string_view task;
    };
    // Priority 2 alone does not make an audit record: with type 0 it goes to LogAudit, with type 5
    // to LogError.
    for (const Case c : {Case{4, 0, u"LogError"}, Case{0, 2, u"LogAudit"}, Case{7, 0, u"LogError"}, Case{5, 2, u"LogError"}}) {
        ERROR_INFO e{};
        e.dwType = c.type;
        e.dwPriority = c.priority;
        TaskMem<char16_t> task;
        ASSERT_EQ(analyzer->Analyze(e, task.Put()), S_OK);
        EXPECT_EQ(std::u16string_view(task.Get()), c.task) << c.type;
    }

    // As a behaviour: "Analyze" leaves the answer's size in bytes, other methods leave it alone.
    auto behavior = analyzer.As<IBehavior>();
    ASSERT_TRUE(behavior);
    ERROR_INFO e{};
    e.dwType = 0;
    LONG size = -1;
    char16_t analyze[] = u"Analyze", other[] = u"Other";
    EXPECT_EQ(behavior->Execute(analyze, nullptr, &size, reinterpret_cast<BYTE*>(&e), nullptr, nullptr, 0, 0), S_OK);
    // Either task name has 8 characters, so with its terminator it takes 9 char16_t, or 18 bytes.
    EXPECT_EQ(size, 18);
    size = -1;
    EXPECT_EQ(behavior->Execute(other, nullptr, &size, reinterpret_cast<BYTE*>(&e), nullptr, nullptr, 0, 0), S_OK);
    EXPECT_EQ(size, -1);
    int id = 0;
    behavior->GetID(&id);
    EXPECT_EQ(id, -1);
}
