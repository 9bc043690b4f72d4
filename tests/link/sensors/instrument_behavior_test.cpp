// The instrument behaviour: commands queued by "SendCmd" leave one per "ProcessTxData", in order.
#include "link/sensors/generic_instrument.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/link/support/link_fakes.h"
#include "tests/support/test_support.h"

using namespace velmora::test;
using velmora::com::ComPtr;
using velmora::com::MakeObject;
using velmora::link::CGenericInstrument;
namespace fw = velmora::framework;

namespace {

// Sets up an instrument with a driver and a "Commands" array in the fake application's store.
// Tests queue commands with Run, let ProcessTxData publish them, and collect them with Take.
class InstrumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = MakeObject<FakeAppManager>();
        instrument = MakeObject<CGenericInstrument>();
        ASSERT_EQ(Event(eCREATE_DRIVER, u"CoreSensor.Instrument.1"), S_OK);
        instrument->Initialize(app->AsUnknown(), nullptr, nullptr, 0, nullptr);
        app->memory.CreateMessageArray(u"Queue", u"Commands", 100);
        Event(eSET_PUBLICATION, u"Commands");
        // Drops whatever setup reported, so each test counts only its own reports.
        errors.Clear();
    }
    void TearDown() override { app->memory.Clear(); }
    // The length passed is in UTF-16 units, not bytes. The text is taken by value because
    // SendEvent wants a writable buffer.
    HRESULT Event(ULONG code, std::u16string text) {
        int length = static_cast<int>(text.size());
        return instrument->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(text.data()), nullptr, code);
    }
    // Expects S_OK from every call, so a method name that should fail has to go through Execute
    // directly.
    void Run(std::u16string method, std::string bytes = {}) {
        LONG size = static_cast<LONG>(bytes.size());
        EXPECT_EQ(instrument->Execute(method.data(), nullptr, &size, reinterpret_cast<BYTE*>(bytes.data()), nullptr,
                                      nullptr, 0, 0),
                  S_OK);
    }
    std::string Take() {
        velmora::store::MessagePtr message(app->memory.GetLastMessage(u"Commands", true));
        return message ? std::string(reinterpret_cast<char*>(message->m_pData), message->m_ulSize) : "<none>";
    }

    // Members are destroyed in reverse order, so the fixture lets go of the instrument before the
    // application, the error manager and the root.
    TestRoot root;
    FakeErrorManager errors;
    ComPtr<FakeAppManager> app;
    ComPtr<CGenericInstrument> instrument;
};

TEST_F(InstrumentTest, CommandsLeaveOnePerRunInTheOrderTheyCame) {
    for (const char* command : {"A", "", "C"}) Run(u"SendCmd", command);
    // One run more than there are commands: the fourth finds the queue empty, must still return
    // S_OK, and must publish nothing, so the array holds 3 messages.
    for (int i = 0; i < 4; ++i) Run(u"ProcessTxData");
    ASSERT_EQ(app->memory.GetSize(u"Commands"), 3u);
    EXPECT_EQ(Take(), "A");
    EXPECT_EQ(Take(), "");  // an empty command travels like any other
    EXPECT_EQ(Take(), "C");
    EXPECT_EQ(instrument->QueuedCommands(), 0u);
}

TEST_F(InstrumentTest, ACommandTheStoreRefusesIsFreedAndReported) {
    Event(eSET_PUBLICATION, u"NoSuchArray");
    Run(u"SendCmd", "CS\r");
    Run(u"ProcessTxData");
    // The refused command has left the queue, so a later run does not try it again.
    EXPECT_EQ(instrument->QueuedCommands(), 0u);
    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message,
              u"\"NoSuchArray\" took no message (no such array) (Failed to add a message to the Memory Manager)");
}

// Other names do nothing, fail and are each reported once, the instrument's name with them.
TEST_F(InstrumentTest, NameEventGivesTheTypeAndOtherMethodsDoNothing) {
    Event(eSET_NAME, u"ADCP Instrument");
    LPWSTR type = nullptr;
    instrument->GetMember(&type, eTYPE);
    EXPECT_EQ(std::u16string(type), u"INSTRUMENT");
    // The type string is allocated for the caller, who frees it.
    CoTaskMemFree(type);
    // Names must match exactly: "sendcmd" is not "SendCmd", and must not queue the byte sent with
    // it.
    const std::u16string names[] = {u"Initialize Control", u"InitializeControl", u"sendcmd", u"ConfigureDialog"};
    for (int pass = 0; pass < 2; ++pass) {
        // A copy for each call, as Execute takes a non-const name.
        for (std::u16string method : names) {
            LONG size = 1;
            char x[] = "x";
            EXPECT_EQ(
                instrument->Execute(method.data(), nullptr, &size, reinterpret_cast<BYTE*>(x), nullptr, nullptr, 0, 0),
                E_NOTIMPL);
        }
    }
    EXPECT_EQ(instrument->QueuedCommands(), 0u);
    EXPECT_EQ(Event(eCREATE_DRIVER, u"No.Such.Instrument.1"), E_FAIL);
    const auto reports = errors.Reports();
    // Two passes over 4 names make 8 failed calls but only 4 reports, in the order the names first
    // came. The failed driver creation above adds none.
    ASSERT_EQ(reports.size(), std::size(names));
    for (size_t i = 0; i < std::size(names); ++i)
        EXPECT_EQ(reports[i].message,
                  u"unknown method name \"" + names[i] + u"\" sent to \"ADCP Instrument\" (Failed in method Execute())");
}

}  // namespace
