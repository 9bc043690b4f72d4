// The device behaviour with the real codec: chunks of its subscription become verified ensembles
// in its publication, however the chunks cut the frames.
#include "link/devices/generic_device.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/include/errors.h"
#include "framework/include/event_codes.h"
#include "link/codec/ensemble_buffer.h"
#include "link/codec/ensemble_builder.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/link/support/link_fakes.h"
#include "tests/support/test_support.h"

using namespace velmora::test;
using velmora::com::ComPtr;
using velmora::com::MakeObject;
using velmora::link::CGenericDevice;
namespace fw = velmora::framework;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Ensemble(uint32_t number) {
    velmora::EnsembleSpec spec;
    spec.number = number;
    return velmora::BuildEnsemble(spec);
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        app = MakeObject<FakeAppManager>();
        device = MakeObject<CGenericDevice>();
        ASSERT_EQ(Event(eCREATE_DRIVER, u"Dodar.ADCP_V1.2"), S_OK);
        std::u16string name = u"ADCP Device", type = u"DEVICE";
        device->Initialize(app->AsUnknown(), name.data(), type.data(), 0, nullptr);
        app->memory.CreateMessageArray(u"List", u"RawData", 100);
        app->memory.CreateMessageArray(u"List", u"Ensembles", 1000);
        Event(eSET_SUBSCRIPTION, u"RawData");
        Event(eSET_PUBLICATION, u"Ensembles");
        errors.Clear();
    }
    void TearDown() override { app->memory.Clear(); }
    HRESULT Event(ULONG code, std::u16string text) {
        int length = static_cast<int>(text.size());
        return device->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(text.data()), nullptr, code);
    }
    // One chunk as the port publishes it, then the device's run of the chain.
    void Feed(const Bytes& chunk) {
        app->memory.AddMessage(u"RawData", velmora::store::MakeMessage(chunk.data(), static_cast<ULONG>(chunk.size()))
                                               .release());
        std::u16string method = u"ProcessRxData";
        LONG zero = 0;
        EXPECT_EQ(device->Execute(method.data(), nullptr, &zero, nullptr, nullptr, nullptr, 0, 0), S_OK);
    }
    std::vector<Bytes> Published() {
        std::vector<Bytes> out;
        for (ULONG i = 0, n = app->memory.GetSize(u"Ensembles"); i < n; ++i) {
            auto message = app->memory.CopyMessage(u"Ensembles", i);
            out.emplace_back(message->m_pData, message->m_pData + message->m_ulSize);
        }
        return out;
    }

    TestRoot root;
    FakeErrorManager errors;
    ComPtr<FakeAppManager> app;
    ComPtr<CGenericDevice> device;
};

TEST_F(DeviceTest, EnsemblesArePublishedWhereverTheChunksCutThem) {
    const Bytes first = Ensemble(1), second = Ensemble(2), third = Ensemble(3);
    Bytes stream;
    for (const Bytes* e : {&first, &second, &third}) stream.insert(stream.end(), e->begin(), e->end());
    const size_t cut = first.size() / 2;
    // Half of the first; the rest of it with the whole second; the third a byte at a time at its end.
    Feed(Bytes(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut)));
    EXPECT_TRUE(Published().empty());
    Feed(Bytes(stream.begin() + static_cast<std::ptrdiff_t>(cut),
               stream.begin() + static_cast<std::ptrdiff_t>(first.size() + second.size())));
    EXPECT_EQ(Published(), (std::vector<Bytes>{first, second}));
    Feed(Bytes(third.begin(), third.end() - 1));
    Feed(Bytes(third.end() - 1, third.end()));
    EXPECT_EQ(Published(), (std::vector<Bytes>{first, second, third}));

    auto message = app->memory.CopyMessage(u"Ensembles", 0);
    EXPECT_EQ(message->m_ulTime, 0u);
    EXPECT_EQ(message->m_pSender, static_cast<IBehavior*>(device.Get()));
    EXPECT_TRUE(errors.Reports().empty());
}

// An intact ensemble whose number jumps far ahead is published at once behind one status record,
// in the chunk's own run of the chain; the list holds the real ensembles, not a flood of records.
TEST_F(DeviceTest, ANumberJumpPublishesOneRecordAndTheEnsembleInTheSameRun) {
    const Bytes first = Ensemble(1), second = Ensemble(2), jumped = Ensemble(0xFFFFFF), after = Ensemble(1);
    Bytes chunk;
    for (const Bytes* e : {&first, &second, &jumped, &after}) chunk.insert(chunk.end(), e->begin(), e->end());
    Feed(chunk);
    const auto published = Published();
    ASSERT_EQ(published.size(), 5u);
    EXPECT_EQ(published[0], first);
    EXPECT_EQ(published[1], second);
    ASSERT_EQ(published[2].size(), sizeof(velmora::sENSEMBLESTATUS));
    EXPECT_EQ(published[2][0], velmora::ENSEMBLE_STATUS_ID);
    EXPECT_EQ(velmora::ReadU32(published[2], 4), velmora::eMissingEnsemble);
    EXPECT_EQ(velmora::ReadU32(published[2], 8), 3u);
    EXPECT_EQ(published[3], jumped);
    EXPECT_EQ(published[4], after);
}

TEST_F(DeviceTest, NoiseAloneIsKeptQuietAndAnEmptySubscriptionIsReported) {
    Feed(Bytes(300, 0x55));
    EXPECT_TRUE(Published().empty());
    EXPECT_TRUE(errors.Reports().empty());

    app->memory.EmptyMessageArray(u"RawData");
    std::u16string method = u"ProcessRxData";
    device->Execute(method.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, u"\"RawData\" holds nothing new (Failed to read a message from the Memory Manager)");
}

// The chunk before a run is taken once: a run whose port published nothing (its step failed)
// finds nothing new, never the chunk before again, which would publish its ensembles twice. A list
// emptied meanwhile numbers from 1 again: its first chunk is a new one.
TEST_F(DeviceTest, AChunkIsTakenOnceEvenWhenTheStepBeforePublishedNothing) {
    const Bytes first = Ensemble(1), second = Ensemble(2);
    Feed(first);
    std::u16string method = u"ProcessRxData";
    LONG zero = 0;
    EXPECT_EQ(device->Execute(method.data(), nullptr, &zero, nullptr, nullptr, nullptr, 0, 0), S_OK);
    EXPECT_EQ(Published(), (std::vector<Bytes>{first}));
    ASSERT_EQ(errors.Reports().size(), 1u);

    app->memory.EmptyMessageArray(u"RawData");
    Feed(second);
    EXPECT_EQ(Published(), (std::vector<Bytes>{first, second}));
}

// A chain that fell behind its port gets the chunks that waited in one run: every one of them is
// framed, in order, wherever they cut the frames, and none is taken again by the next run.
TEST_F(DeviceTest, EveryChunkOfARunIsFramedInOrderAndOnce) {
    const Bytes first = Ensemble(1), second = Ensemble(2), third = Ensemble(3);
    Bytes stream;
    for (const Bytes* e : {&first, &second, &third}) stream.insert(stream.end(), e->begin(), e->end());
    const auto at = [&](size_t offset) { return stream.begin() + static_cast<std::ptrdiff_t>(offset); };
    const size_t a = first.size() / 2, b = first.size() + second.size() / 3;
    std::vector<velmora::store::MessagePtr> run;
    for (const auto& [from, to] : {std::pair{size_t{0}, a}, std::pair{a, b}, std::pair{b, stream.size()}})
        run.push_back(velmora::store::MakeMessage(&*at(from), static_cast<ULONG>(to - from)));
    ASSERT_TRUE(app->memory.AddMessages(u"RawData", run));
    std::u16string method = u"ProcessRxData";
    LONG zero = 0;
    EXPECT_EQ(device->Execute(method.data(), nullptr, &zero, nullptr, nullptr, nullptr, 0, 0), S_OK);
    EXPECT_EQ(Published(), (std::vector<Bytes>{first, second, third}));
    EXPECT_TRUE(errors.Reports().empty());
    device->Execute(method.data(), nullptr, &zero, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(Published(), (std::vector<Bytes>{first, second, third}));
}

TEST_F(DeviceTest, AnEnsembleTheStoreRefusesIsFreedAndReported) {
    Event(eSET_PUBLICATION, u"NoSuchArray");
    Feed(Ensemble(7));
    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message,
              u"\"NoSuchArray\" took no message (no such array) (Failed to add a message to the Memory Manager)");
}

// The recording queue when the task that empties it never runs (its name misspelt): it takes no
// more than its size, the first refusal of a run is told once and the device manager hears of it;
// once emptied the queue takes again, and a new run of refusals is told again.
TEST_F(DeviceTest, AQueueNothingEmptiesStopsAtItsSizeAndIsToldOncePerRun) {
    auto deviceManager = MakeObject<EventRecorder>();
    app->slots[eDeviceManager] = deviceManager->AsUnknown();
    app->memory.CreateMessageArray(u"Queue", u"RecordEnsembles", 3);
    Event(eSET_PUBLICATION, u"RecordEnsembles");
    for (uint32_t n = 1; n <= 5; ++n) Feed(Ensemble(n));
    EXPECT_EQ(app->memory.GetSize(u"RecordEnsembles"), 3u);
    auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, u"the queue \"RecordEnsembles\" holds its 3 messages and nothing takes them (the task "
                                  u"that reads it does not run): what comes is dropped until it is taken (Failed to "
                                  u"add a message to the Memory Manager)");
    EXPECT_EQ(reports[0].hr, 0);
    auto events = deviceManager->Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, eQUEUE_FULL);
    EXPECT_EQ(events[0].path, u"RecordEnsembles");

    while (CMessage* taken = app->memory.GetMessageW(u"RecordEnsembles", 0, true)) velmora::store::DeleteMessage(taken);
    for (uint32_t n = 6; n <= 10; ++n) Feed(Ensemble(n));
    EXPECT_EQ(app->memory.GetSize(u"RecordEnsembles"), 3u);
    EXPECT_EQ(errors.Reports().size(), 2u);
    EXPECT_EQ(deviceManager->Events().size(), 2u);
    app->slots[eDeviceManager] = nullptr;
}

TEST_F(DeviceTest, ProcessTxDataTurnsEachQueuedRecordIntoItsRawEnsembleKeepingTimeAndSender) {
    app->memory.CreateMessageArray(u"Queue", u"ToRecord", 10);
    Event(eSET_SUBSCRIPTION, u"ToRecord");
    const Bytes ensemble = Ensemble(5);
    auto input = velmora::store::MakeMessage(ensemble.data(), static_cast<ULONG>(ensemble.size()), 1234,
                                             reinterpret_cast<IUnknown*>(app.Get()));
    app->memory.AddMessage(u"ToRecord", input.release());
    std::u16string method = u"ProcessTxData";
    device->Execute(method.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
    EXPECT_EQ(app->memory.GetSize(u"ToRecord"), 0u);
    ASSERT_EQ(app->memory.GetSize(u"Ensembles"), 1u);
    auto output = app->memory.CopyMessage(u"Ensembles", 0);
    EXPECT_EQ(Bytes(output->m_pData, output->m_pData + output->m_ulSize), ensemble);
    EXPECT_EQ(output->m_ulTime, 1234u);
    EXPECT_EQ(output->m_pSender, reinterpret_cast<IUnknown*>(app.Get()));
}

TEST_F(DeviceTest, AnUnregisteredCodecIsReportedAndConfigureWithoutOneDoesNothing) {
    auto bare = MakeObject<CGenericDevice>();
    std::u16string progId = u"No.Such.Codec.1", configure = u"Configure";
    int length = static_cast<int>(progId.size());
    EXPECT_EQ(bare->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(progId.data()), nullptr, eCREATE_DRIVER),
              E_FAIL);
    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].message, fw::ErrorText(fw::kErrClsidNotFound));
    LONG size = 4;
    BYTE record[4] = {};
    EXPECT_EQ(bare->Execute(configure.data(), nullptr, &size, record, nullptr, nullptr, 0, 0), S_OK);
}

// The device manager sends "Close" and "Initialize Control" to its ports and devices alike: the
// device takes both quietly. A name it does not hold fails and is reported once.
TEST_F(DeviceTest, CloseAndInitializeControlAreTakenAndOtherNamesAreReportedOnce) {
    for (std::u16string method : {u"Close", u"Initialize Control", u"ConfigureDialog", u"ConfigureDialog"}) {
        const HRESULT expected = method == u"ConfigureDialog" ? E_NOTIMPL : S_OK;
        EXPECT_EQ(device->Execute(method.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0), expected);
    }
    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].message.find(u"unknown method name \"ConfigureDialog\""), std::u16string::npos);
}

}  // namespace
