#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/text/text.h"
#include "tests/support/test_support.h"

using namespace velmora::registry;

TEST(Registry, ValuesSurviveAReloadAndNamesIgnoreCase) {
    velmora::test::TestRoot root(false);
    ASSERT_TRUE(SetString(Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Settings", u"Schema", u"\\Windows\\"));
    ASSERT_TRUE(SetDword(Hive::LocalMachine, u"SOFTWARE\\QLN\\PALMPROF\\Settings", u"StreamDebug", 1));
    ASSERT_TRUE(SetString(Hive::ClassesRoot, u"Odd\\Key", u"", u"quote \" backslash \\ newline \n end"));

    // Another process sees the file as written: read it back through a fresh child.
    const pid_t child = fork();
    if (child == 0) {
        const bool ok = GetString(Hive::LocalMachine, u"software\\qln\\tavo\\SETTINGS", u"schema") ==
                            std::u16string(u"\\Windows\\") &&
                        GetDword(Hive::LocalMachine, u"SOFTWARE\\QLN\\PALMPROF\\Settings", u"StreamDebug") == 1u &&
                        GetString(Hive::ClassesRoot, u"Odd\\Key") ==
                            std::u16string(u"quote \" backslash \\ newline \n end");
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_FALSE(GetDword(Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Settings", u"Schema"));  // wrong type
    EXPECT_FALSE(GetString(Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Settings", u"Missing"));
}

TEST(Registry, KeysEnumerateAndDeleteWithTheirSubtree) {
    velmora::test::TestRoot root(false);
    SetString(Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Settings", u"Schema", u"x");
    SetString(Hive::LocalMachine, u"SOFTWARE\\QLN\\Other", u"A", u"y");
    SetString(Hive::LocalMachine, u"SOFTWARE\\QLN2", u"A", u"z");
    auto keys = SubKeys(Hive::LocalMachine, u"SOFTWARE\\QLN");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], u"Other");
    EXPECT_EQ(keys[1], u"TAVO");

    ASSERT_TRUE(DeleteKey(Hive::LocalMachine, u"SOFTWARE\\QLN"));
    EXPECT_FALSE(KeyExists(Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Settings"));
    EXPECT_FALSE(KeyExists(Hive::LocalMachine, u"SOFTWARE\\QLN"));
    EXPECT_TRUE(KeyExists(Hive::LocalMachine, u"SOFTWARE\\QLN2"));  // a sibling with the same prefix stays
    EXPECT_TRUE(DeleteValue(Hive::LocalMachine, u"SOFTWARE\\QLN2", u"a"));
    EXPECT_TRUE(Values(Hive::LocalMachine, u"SOFTWARE\\QLN2").empty());
}

TEST(Registry, ConcurrentWriterInASecondProcessLosesNothing) {
    velmora::test::TestRoot root(false);
    constexpr int kEach = 150;
    const pid_t child = fork();
    if (child == 0) {
        bool ok = true;
        for (int i = 0; i < kEach; ++i)
            ok &= SetDword(Hive::LocalMachine, u"Test\\Child", velmora::text::Format(u"v%d", i), static_cast<uint32_t>(i));
        _exit(ok ? 0 : 1);
    }
    for (int i = 0; i < kEach; ++i)
        ASSERT_TRUE(SetDword(Hive::LocalMachine, u"Test\\Parent", velmora::text::Format(u"v%d", i), static_cast<uint32_t>(i)));
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Values(Hive::LocalMachine, u"Test\\Parent").size(), static_cast<size_t>(kEach));
    EXPECT_EQ(Values(Hive::LocalMachine, u"Test\\Child").size(), static_cast<size_t>(kEach));
    EXPECT_EQ(GetDword(Hive::LocalMachine, u"Test\\Child", u"v149"), 149u);
}

TEST(Registry, EditAppliesSeveralChangesAtOnce) {
    velmora::test::TestRoot root(false);
    ASSERT_TRUE(Edit([](Editor& e) {
        e.SetString(Hive::ClassesRoot, u"A.B.1\\CLSID", u"", u"{x}");
        e.SetString(Hive::ClassesRoot, u"A.B\\CurVer", u"", u"A.B.1");
        EXPECT_EQ(e.Get(Hive::ClassesRoot, u"A.B\\CurVer", u"")->text, u"A.B.1");
    }));
    EXPECT_EQ(GetString(Hive::ClassesRoot, u"A.B.1\\CLSID"), std::u16string(u"{x}"));
}
