#include <gtest/gtest.h>

#include <string>

#include "framework/include/behavior.h"
#include "platform/com/com.h"
#include "tests/framework/include/behavior_checks.h"
#include "tests/support/test_support.h"

using velmora::com::ComPtr;
using velmora::com::CreateInstance;
using velmora::com::TaskMem;
using velmora::com::Variant;

class CorePluginTest : public ::testing::Test {
protected:
    velmora::test::TestRoot root;
};

TEST_F(CorePluginTest, BothComponentsAreCreatedByEitherProgId) {
    for (const char16_t* progId : {u"CorePlugin.Behavior.1", u"CorePlugin.Behavior"}) {
        ComPtr<IBehavior> b;
        EXPECT_EQ(CreateInstance(progId, &b), S_OK);
        EXPECT_TRUE(b);
    }
    for (const char16_t* progId : {u"CorePlugin.ManagerBehavior.1", u"CorePlugin.ManagerBehavior"}) {
        ComPtr<IManagerBehavior> m;
        EXPECT_EQ(CreateInstance(progId, &m), S_OK);
        EXPECT_TRUE(m);
    }
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"CorePlugin.Behavior.1", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_Behavior);
    ASSERT_EQ(CLSIDFromProgID(u"CorePlugin.ManagerBehavior", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_ManagerBehavior);

    ComPtr<IBehavior> b;
    ASSERT_EQ(CreateInstance(u"CorePlugin.Behavior", &b), S_OK);
    auto info = b.As<ISupportErrorInfo>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IBehavior), S_OK);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IManagerBehavior), S_FALSE);
}

TEST_F(CorePluginTest, DefaultBehaviourAnswersTheContract) {
    ComPtr<IBehavior> b;
    ASSERT_EQ(CreateInstance(u"CorePlugin.Behavior.1", &b), S_OK);

    int id = 0;
    EXPECT_EQ(b->GetID(&id), S_OK);
    EXPECT_EQ(id, -1);

    char16_t abc[] = u"abc";
    EXPECT_EQ(b->SetMember(abc, eNAME), S_OK);
    TaskMem<char16_t> name;
    EXPECT_EQ(b->GetMember(name.Put(), eNAME), S_OK);
    ASSERT_TRUE(name);
    EXPECT_EQ(std::u16string(name.Get()), u"abc");
    TaskMem<char16_t> type;
    EXPECT_EQ(b->GetMember(type.Put(), eTYPE), S_OK);
    EXPECT_FALSE(type);  // empty text: the pointer stays null

    // An unknown member does nothing.
    char16_t x[] = u"x";
    EXPECT_EQ(b->SetMember(x, static_cast<eBEHAVIOR_MEMBER>(4)), S_OK);
    TaskMem<char16_t> other;
    EXPECT_EQ(b->GetMember(other.Put(), static_cast<eBEHAVIOR_MEMBER>(4)), S_OK);
    EXPECT_FALSE(other);

    // Outputs stay as they are where nothing is returned.
    velmora::test::ExpectOutputsUntouched(b.Get());
}

TEST_F(CorePluginTest, DefaultBehaviourInitializeKeepsNoName) {
    ComPtr<IBehavior> b;
    ASSERT_EQ(CreateInstance(u"CorePlugin.Behavior.1", &b), S_OK);
    char16_t n[] = u"n", t[] = u"t";
    EXPECT_EQ(b->Initialize(nullptr, n, t, 0, nullptr), S_OK);
    TaskMem<char16_t> name, type;
    EXPECT_EQ(b->GetMember(name.Put(), eNAME), S_OK);
    EXPECT_EQ(b->GetMember(type.Put(), eTYPE), S_OK);
    EXPECT_FALSE(name);
    EXPECT_FALSE(type);
}

TEST_F(CorePluginTest, DefaultManagerBehaviourLeavesEveryOutputAsItWas) {
    ComPtr<IManagerBehavior> m;
    ASSERT_EQ(CreateInstance(u"CorePlugin.ManagerBehavior.1", &m), S_OK);

    int count = 3, size = 17;
    Variant tasks;
    tasks.Get()->vt = VT_I4;
    tasks.Get()->lVal = 1234;
    EXPECT_EQ(m->GetTasks(&count, &size, tasks.Get()), S_OK);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(size, 17);
    EXPECT_EQ(tasks.Type(), VT_I4);
    EXPECT_EQ(tasks.Get()->lVal, 1234);

    SBehavior* list = nullptr;
    int found = -7;
    EXPECT_EQ(m->GetBehaviors(nullptr, nullptr, nullptr, &found, &list), S_OK);
    EXPECT_EQ(found, -7);
    EXPECT_EQ(list, nullptr);

    EXPECT_EQ(m->LoadTasks(0, 0, nullptr), S_OK);
    EXPECT_EQ(m->SetTask(nullptr), S_OK);
}
