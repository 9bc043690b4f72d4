#include <gtest/gtest.h>

#include <string>

#include "managers/core/behavior_base.h"
#include "platform/com/module.h"
#include "tests/framework/include/behavior_checks.h"

using velmora::com::ComPtr;
using velmora::com::TaskMem;

namespace {

// The smallest behaviour: the base alone, as a COM object.
class Plain final : public velmora::com::Object<CBehaviorBase> {};

ComPtr<IBehavior> makeBehavior() {
    auto object = velmora::com::MakeObject<Plain>();
    return object.As<IBehavior>();
}

std::u16string member(IBehavior* b, eBEHAVIOR_MEMBER m) {
    TaskMem<char16_t> text;
    EXPECT_EQ(b->GetMember(text.Put(), m), S_OK);
    return text ? std::u16string(text.Get()) : std::u16string(u"<null>");
}

}  // namespace

TEST(BehaviorBase, AnswersQueryInterfaceForIBehaviorWithTheBaseItself) {
    auto object = velmora::com::MakeObject<Plain>();
    ComPtr<IBehavior> behavior = object.As<IBehavior>();
    ASSERT_TRUE(behavior);
    EXPECT_EQ(static_cast<IBehavior*>(static_cast<CBehaviorBase*>(object.Get())), behavior.Get());
    ComPtr<ISupportErrorInfo> info = object.As<ISupportErrorInfo>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IBehavior), S_OK);
    EXPECT_EQ(info->InterfaceSupportsErrorInfo(IID_IManagerBehavior), S_FALSE);
}

TEST(BehaviorBase, MembersAreSetAndReadBySelector) {
    auto b = makeBehavior();
    struct Case {
        eBEHAVIOR_MEMBER member;
        std::u16string text;
    };
    Case cases[] = {{eNAME, u"Port_1"}, {eTYPE, u"PORT"}, {ePROGID, u"PORT1"}, {eSCHEMA, u"Serial.xml"}};
    for (auto& c : cases) {
        EXPECT_EQ(member(b.Get(), c.member), u"<null>");  // empty: the caller's pointer stays null
        EXPECT_EQ(b->SetMember(c.text.data(), c.member), S_OK);
    }
    for (const auto& c : cases) EXPECT_EQ(member(b.Get(), c.member), c.text);

    // Outside the four selectors nothing happens, and a null text changes nothing.
    char16_t x[] = u"x";
    EXPECT_EQ(b->SetMember(x, static_cast<eBEHAVIOR_MEMBER>(7)), S_OK);
    EXPECT_EQ(b->SetMember(nullptr, eNAME), S_OK);
    EXPECT_EQ(member(b.Get(), static_cast<eBEHAVIOR_MEMBER>(7)), u"<null>");
    EXPECT_EQ(member(b.Get(), eNAME), u"Port_1");
    EXPECT_EQ(b->GetMember(nullptr, eNAME), S_OK);
}

TEST(BehaviorBase, TextsHold259CharactersAndLongerOnesAreCutCleanly) {
    auto b = makeBehavior();
    std::u16string exact(259, u'e');
    ASSERT_EQ(b->SetMember(exact.data(), eSCHEMA), S_OK);
    TaskMem<char16_t> text;
    ASSERT_EQ(b->GetMember(text.Put(), eSCHEMA), S_OK);
    ASSERT_TRUE(text);
    EXPECT_EQ(std::u16string(text.Get()), exact);
    text.Get()[259] = u'\0';  // the block holds 260 characters (520 bytes): the leak/overflow checker watches

    std::u16string longer(400, u'l');
    ASSERT_EQ(b->Initialize(nullptr, longer.data(), longer.data(), 0, nullptr), S_OK);
    EXPECT_EQ(member(b.Get(), eNAME), std::u16string(259, u'l'));
    EXPECT_EQ(member(b.Get(), eTYPE), std::u16string(259, u'l'));
}

TEST(BehaviorBase, InitializeWithNullsKeepsWhatWasStored) {
    class Probe final : public velmora::com::Object<CBehaviorBase> {
    public:
        IUnknown* AppManager() const { return m_piAppManager; }
    };
    auto probe = velmora::com::MakeObject<Probe>();
    auto app = velmora::com::MakeObject<Plain>();
    char16_t name[] = u"n", type[] = u"t";
    ASSERT_EQ(probe->Initialize(app->Unknown(), name, type, 0, nullptr), S_OK);
    ASSERT_EQ(probe->Initialize(nullptr, nullptr, nullptr, 0, nullptr), S_OK);
    EXPECT_EQ(probe->AppManager(), app->Unknown());
    EXPECT_EQ(probe->Member(eNAME), u"n");
    EXPECT_EQ(probe->Member(eTYPE), u"t");
}

TEST(BehaviorBase, DefaultBodiesSucceedAndLeaveOutputsUntouched) {
    auto b = makeBehavior();
    int id = 99;
    EXPECT_EQ(b->GetID(&id), S_OK);
    EXPECT_EQ(id, -1);

    velmora::test::ExpectOutputsUntouched(b.Get());
}
