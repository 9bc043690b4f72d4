#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "managers/core/behavior_base.h"
#include "platform/com/com_error.h"
#include "platform/com/module.h"
#include "tests/framework/include/behavior_checks.h"
#include "tests/framework/include/fake_error_manager.h"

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

namespace {

// A behaviour with a table: two methods that record what they were given, and a name it takes
// with nothing to do.
class Tabled final : public velmora::com::Object<CBehaviorBase> {
public:
    std::u16string log;

protected:
    std::optional<CMethodTable> Methods() const override {
        static constexpr SMethod kMethods[] = {
            {u"First", MethodHandler<&Tabled::OnFirst>},
            {u"Second", MethodHandler<&Tabled::OnSecond>},
            {u"Broadcast", NothingToDo},
            {u"Throws", MethodHandler<&Tabled::OnThrows>},
        };
        return kMethods;
    }

private:
    // A method that fails the way a component's does: a COM error with its code (the size says
    // which), anything else without one.
    HRESULT OnThrows(const SMethodCall& call) {
        log += u"Throws;";
        if (call.lSize1 && *call.lSize1 == 1) throw velmora::com::ComError(E_ACCESSDENIED);
        throw std::runtime_error("out of range");
    }
    HRESULT OnFirst(const SMethodCall& call) {
        log += u"First;";
        return call.lSize1 ? *call.lSize1 : 0;
    }
    HRESULT OnSecond(const SMethodCall& call) {
        log += u"Second;";
        return static_cast<HRESULT>(call.ulFlags + call.hMainWindow);
    }
};

HRESULT Call(IBehavior* b, std::u16string method, LONG size1 = 0, ULONG window = 0, ULONG flags = 0) {
    return b->Execute(method.data(), nullptr, &size1, nullptr, nullptr, nullptr, window, flags);
}

}  // namespace

// Each name reaches its own handler with the call's arguments and answers what the handler does;
// a name with nothing to do answers S_OK. A name the table does not hold (case counts) fails every
// time and is reported the first time, with the behaviour's name (or, without one, its component).
TEST(BehaviorBase, ATableChoosesTheHandlerAndAnUnknownNameIsReportedOnceAndFails) {
    velmora::test::FakeErrorManager errors;
    auto object = velmora::com::MakeObject<Tabled>();
    ComPtr<IBehavior> b = object.As<IBehavior>();
    EXPECT_EQ(Call(b.Get(), u"First", 7), 7);
    EXPECT_EQ(Call(b.Get(), u"Second", 0, 2, 3), 5);
    EXPECT_EQ(Call(b.Get(), u"Broadcast"), S_OK);
    EXPECT_EQ(object->log, u"First;Second;");
    EXPECT_TRUE(errors.Reports().empty());

    char16_t progId[] = u"Tabled", name[] = u"Step One";
    b->SetMember(progId, ePROGID);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Call(b.Get(), u"first"), E_NOTIMPL);
    b->SetMember(name, eNAME);
    EXPECT_EQ(Call(b.Get(), u"Third"), E_NOTIMPL);
    EXPECT_EQ(b->Execute(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), E_NOTIMPL);
    EXPECT_EQ(Call(b.Get(), u"Third"), E_NOTIMPL);
    EXPECT_EQ(object->log, u"First;Second;");

    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 3u);
    const std::u16string prefix = u"unknown method name ", suffix = u" (Failed in method Execute())";
    EXPECT_EQ(reports[0].message, prefix + u"\"first\" sent to \"Tabled\"" + suffix);
    EXPECT_EQ(reports[1].message, prefix + u"\"Third\" sent to \"Step One\"" + suffix);
    EXPECT_EQ(reports[2].message, prefix + u"\"\" sent to \"Step One\"" + suffix);
    for (const auto& report : reports) EXPECT_EQ(report.hr, E_NOTIMPL);
}

// A method that throws is reported with what the exception carries and answers a failure: its
// caller never carries on as if the step had worked.
TEST(BehaviorBase, AMethodThatThrowsIsReportedAndAnswersAFailure) {
    velmora::test::FakeErrorManager errors;
    auto object = velmora::com::MakeObject<Tabled>();
    ComPtr<IBehavior> b = object.As<IBehavior>();
    EXPECT_EQ(Call(b.Get(), u"Throws", 1), E_FAIL);
    EXPECT_EQ(Call(b.Get(), u"Throws", 2), E_FAIL);
    EXPECT_EQ(object->log, u"Throws;Throws;");
    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].hr, E_ACCESSDENIED);
    EXPECT_EQ(reports[0].message, u"Failed in method Execute()");
    EXPECT_EQ(reports[1].hr, 0);
    EXPECT_EQ(reports[1].message, u"out of range (Failed in method Execute())");
}

// A behaviour with a table tells whether it holds a name without running it, and reports a name
// it does not hold only when asked to, once, as Execute would; a behaviour without a table
// answers no such question.
TEST(BehaviorBase, ABehaviourWithATableTellsWhichNamesItHolds) {
    velmora::test::FakeErrorManager errors;
    auto object = velmora::com::MakeObject<Tabled>();
    ComPtr<IBehaviorMethods> methods = object.As<IBehaviorMethods>();
    ASSERT_TRUE(methods);
    EXPECT_EQ(methods.As<IBehavior>().Get(), static_cast<IBehavior*>(object.Get()));  // one object
    std::u16string first = u"First", broadcast = u"Broadcast", other = u"Other";
    EXPECT_EQ(methods->HasMethod(first.data(), 0), S_OK);
    EXPECT_EQ(methods->HasMethod(broadcast.data(), kReportUnknownMethod), S_OK);
    EXPECT_EQ(methods->HasMethod(other.data(), 0), S_FALSE);
    EXPECT_TRUE(errors.Reports().empty());
    EXPECT_EQ(methods->HasMethod(other.data(), kReportUnknownMethod), S_FALSE);
    EXPECT_EQ(Call(object.Get(), u"Other"), E_NOTIMPL);
    ASSERT_EQ(errors.Reports().size(), 1u);
    EXPECT_EQ(object->log, u"");

    EXPECT_FALSE(makeBehavior().As<IBehaviorMethods>());
}
