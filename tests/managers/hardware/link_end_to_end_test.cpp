// The instrument link end to end, as the program runs it: the real application manager, the
// shipped setup file (its user-interface manager replaced by a probe that counts end-of-data
// events) and a user configuration, with a real recording played through the file port.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/include/app_manager.h"
#include "framework/store/memory_manager.h"
#include "link/codec/codec_interfaces.h"
#include "link/codec/codec_types.h"
#include "platform/serial/ports.h"
#include "tools/simulator/ensemble_source.h"
#include "tools/simulator/pty_simulator.h"
#include "platform/text/text.h"
#include "managers/hardware/device_manager_interfaces.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/managers/core/eventually.h"
#include "tests/managers/hardware/link_fixture.h"
#include "tests/managers/hardware/probe_manager.h"
#include "tests/support/test_support.h"

using namespace velmora::test;
using velmora::com::ComPtr;

namespace {

class LinkEndToEndTest : public LinkFixture {};

// The codec, run directly over the file's bytes, sets the expected messages, and the program has
// to publish the same ones in the same order. The three recordings share one fixture, so each
// round has to end by undoing what it left behind.
TEST_F(LinkEndToEndTest, FilePortTaskPublishesExactlyWhatTheCodecFindsInTheRecording) {
    for (const char* name : {"beam-600k-cut.000", "beam-600k-foreign-frames.000", "river-1200k-5beam-variable-cells.pd0"}) {
        SCOPED_TRACE(name);
        auto recording = Recording(name);
        // The skip returns from the whole test, so one absent recording also ends the rounds for
        // the names after it.
        if (!recording) GTEST_SKIP() << "recordings absent";
        const auto bytes = ReadBytes(*recording);
        const auto expected = CodecOutput(bytes);
        ASSERT_FALSE(expected.empty());

        PlaceRecording(*recording, "replay.000");
        WriteUserConfiguration(PlaybackProject(u"\\My Documents\\replay.000"));
        // Counted before the program exists and compared after StopProgram, so a manager or port
        // thread that outlives the stop shows as a difference.
        const int threadsBefore = ThreadCount();
        StartProgram();
        EXPECT_EQ(ProbeCount(), 0);
        StartReception(u"Playback Port");

        // The end of data is awaited first and the list second. The size wait uses >= so that
        // surplus messages show up in the comparison below and not as a timeout.
        ASSERT_TRUE(Eventually([&] { return ProbeCount() == 1; }));
        ASSERT_TRUE(Eventually([&] { return store.GetSize(u"Ensembles") >= expected.size(); }));
        EXPECT_EQ(Published(u"Ensembles"), expected);
        // Looked at again once the list is complete, to catch a second end-of-data event that came
        // in the meantime.
        EXPECT_EQ(ProbeCount(), 1);

        StopProgram();
        EXPECT_EQ(ThreadCount(), threadsBefore);
        // Left-over messages could satisfy the next round's size wait too early, and without the
        // reset its first ProbeCount would be 1 instead of 0.
        store.Clear();
        ResetProbe();
    }
}

// The two tasks meet in the port: it publishes RawData for the device and subscribes to the
// Commands that the transmit task publishes. Param1 and Param2 repeat the Name of the port and the
// device, so these must change together. For port 5 the name is "Serial Port COM 5", which is also
// what the test passes to StartReception.
std::u16string SerialProject(int port) {
    const std::u16string n = velmora::text::Format(u"%d", port);
    return Project(u"        <Task Name=\"ReceiveData\" Manager=\"DeviceManager\" Type=\"Receive\">\n"
                   u"          <Method Id=\"SerialPort\" Execute=\"ProcessRxData\" Name=\"Serial Port COM " + n + u"\">\n"
                   u"            <Publication Id=\"RawData\" Type=\"List\" Size=\"100\"/>\n"
                   u"            <Subscription Id=\"Commands\"/>\n"
                   u"            <Configuration Port=\"" + n + u"\" BaudRate=\"115200\" Parity=\"0\" DataBits=\"8\" "
                   u"StopBits=\"0\" FlowControl=\"0\" Overlapped=\"0\"/>\n"
                   u"          </Method>\n"
                   u"          <Method Id=\"ADCP\" Execute=\"ProcessRxData\" Name=\"ADCP Device\">\n"
                   u"            <Publication Id=\"Ensembles\" Type=\"List\" Size=\"5000\"/>\n"
                   u"            <Subscription Id=\"RawData\"/>\n"
                   u"          </Method>\n"
                   u"        </Task>\n"
                   u"        <Task Name=\"TransmitCommands\" Manager=\"DeviceManager\" Type=\"Transmit\">\n"
                   u"          <Method Id=\"Instrument\" Execute=\"ProcessTxData\" Name=\"ADCP Instrument\" "
                   u"Param1=\"Serial Port COM " + n + u"\" Param2=\"ADCP Device\">\n"
                   u"            <Publication Id=\"Commands\" Type=\"Queue\" Size=\"100\"/>\n"
                   u"          </Method>\n"
                   u"        </Task>\n");
}

// The size is tested first, so an empty or one-byte message is answered with false and never
// indexed past its end.
bool IsEnsemble(const Bytes& message) {
    return message.size() >= 2 && message[0] == 0x7F && message[1] == 0x7F;
}

// Unlike the playback test, the expected list comes from the simulator's own search for intact
// ensembles and not from the codec, so the codec is checked against a second reading of the
// recording.
TEST_F(LinkEndToEndTest, SerialTaskTurnsTheSimulatorsStreamWithNoiseIntoTheSameEnsembles) {
    auto recording = Recording("beam-600k-foreign-frames.000");
    if (!recording) GTEST_SKIP() << "recordings absent";
    const std::vector<Bytes> intact = velmora::simulator::IntactEnsembles(ReadBytes(*recording));
    ASSERT_FALSE(intact.empty());

    // Taken before the simulator starts, so its thread is part of what must be gone at the end.
    const int threadsBefore = ThreadCount();
    velmora::simulator::StreamOptions stream;
    stream.pingIntervalMs = 2;
    stream.noiseBytes = 41;
    auto simulator = velmora::simulator::PtySimulator::Start({}, stream,
                                                             velmora::simulator::RecordedEnsembles::Load(*recording, false));
    ASSERT_TRUE(simulator);
    // The mapping must stand before the program opens port 5, and the number must match the one
    // given to SerialProject.
    ASSERT_TRUE(velmora::serial::MapPort(5, simulator->DevicePath()));
    WriteUserConfiguration(SerialProject(5));
    StartProgram();
    StartReception(u"Serial Port COM 5");

    // Pinging starts with "CS" sent the way the instrument's commands go: queued at the instrument
    // behaviour, published by its task and written by its port.
    S_INSTRUMENT instrument{};
    ComPtr<IDeviceManager> devices;
    ASSERT_EQ(DeviceManager()->QueryInterface(IDeviceManager::kIID, devices.PutVoid()), S_OK);
    // The call's result is not looked at: the zeroed structure keeps a null driver if nothing is
    // filled in, and the assertion then stops before the driver is used.
    devices->GetInstrument(0, &instrument);
    ASSERT_NE(instrument.pInstrumentDriver, nullptr);
    std::u16string sendCmd = u"SendCmd", task = u"TransmitCommands";
    std::string command = "CS\r";
    // The length is passed by pointer and counts bytes without the terminator: 3 for "CS\r".
    LONG size = static_cast<LONG>(command.size());
    instrument.pInstrumentDriver->pBehavior->Execute(sendCmd.data(), nullptr, &size,
                                                     reinterpret_cast<BYTE*>(command.data()), nullptr, nullptr, 0, 0);
    ComPtr<IManagerBehavior> tasks;
    ASSERT_EQ(DeviceManager()->QueryInterface(IID_IManagerBehavior, tasks.PutVoid()), S_OK);
    // Comes after Execute, so that the command is already queued when the task runs.
    tasks->SetTask(task.data());
    ASSERT_TRUE(Eventually([&] { return simulator->Pinging(); }));

    std::vector<Bytes> ensembles;
    // Each poll rebuilds the vector from a fresh copy of the list, which is why the messages may
    // be moved out. The last poll's contents are what the comparison below sees.
    ASSERT_TRUE(Eventually([&] {
        ensembles.clear();
        for (Bytes& message : Published(u"Ensembles"))
            if (IsEnsemble(message)) ensembles.push_back(std::move(message));
        return ensembles.size() >= intact.size();
    }));
    EXPECT_EQ(ensembles, intact);
    // Whatever else came out is a status record, never a frame.
    for (const Bytes& message : Published(u"Ensembles"))
        if (!IsEnsemble(message)) { EXPECT_EQ(message.at(0), velmora::ENSEMBLE_STATUS_ID); }

    // The instrument's side hangs up: the device manager hears of it once.
    EXPECT_EQ(ProbeCount(), 0);
    simulator->HangUp();
    // The wait accepts one or more events, and the exact count is checked only after StopProgram,
    // so that a repeated event before the stop is counted too.
    ASSERT_TRUE(Eventually([&] { return ProbeCount() >= 1; }));
    StopProgram();
    EXPECT_EQ(ProbeCount(), 1);
    // The simulator's thread ends with the line it hung up.
    EXPECT_TRUE(Eventually([&] { return ThreadCount() == threadsBefore; }));
}

}  // namespace
