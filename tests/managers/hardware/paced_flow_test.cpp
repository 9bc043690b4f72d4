// The data's pace through the program's managers, set by what takes them: the real application
// manager, device manager and runtime manager with a file port replaying a recording several times
// over, and on the runtime manager's thread a reader that takes every ensemble in turn and is much
// slower than the file (a pause after each). Nothing the file holds is lost however slow the
// reader, the ensemble list never has to hold more than its size, and the end of the file reaches
// the user-interface manager only after the reader has taken the last ensemble.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/store/memory_manager.h"
#include "platform/text/text.h"
#include "tests/managers/core/eventually.h"
#include "tests/managers/hardware/link_fixture.h"
#include "tests/managers/hardware/probe_manager.h"
#include "tests/support/test_support.h"

using namespace velmora::test;
using velmora::com::ComPtr;

namespace {

// The playback task hands each chunk's ensembles to the runtime manager's task "Take", whose
// one step is the slow reader of the ensemble list.
std::u16string PacedProject(ULONG ensembleListSize) {
    const std::u16string size = velmora::text::Format(u"%d", static_cast<int>(ensembleListSize));
    return Project(u"        <Task Name=\"PlaybackData\" Manager=\"DeviceManager\" Type=\"Receive\">\n"
                   u"          <Method Id=\"FilePort\" Execute=\"ProcessRxData\" Name=\"Playback Port\">\n"
                   u"            <Publication Id=\"PlaybackData\" Type=\"List\" Size=\"100\"/>\n"
                   u"            <Configuration Path=\"\\My Documents\\long.000\" CreationDisposition=\"3\" "
                   u"Value1=\"0\" Value2=\"0\"/>\n"
                   u"          </Method>\n"
                   u"          <Method Id=\"ADCP\" Execute=\"ProcessRxData\" Name=\"Playback Device\">\n"
                   u"            <Publication Id=\"Ensembles\" Type=\"List\" Size=\"" + size + u"\"/>\n"
                   u"            <Subscription Id=\"PlaybackData\"/>\n"
                   u"          </Method>\n"
                   u"          <Method Id=\"RuntimeManager\" Execute=\"SetTask\" Name=\"RuntimeManager\" Param1=\"Take\"/>\n"
                   u"        </Task>\n"
                   u"        <Task Name=\"Take\" Manager=\"RuntimeManager\">\n"
                   u"          <Method Id=\"SlowReader\" Execute=\"Take\" Name=\"Slow Reader\">\n"
                   u"            <Subscription Id=\"Ensembles\"/>\n"
                   u"          </Method>\n"
                   u"        </Task>\n");
}

class PacedFlowTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        AddRuntimeComponent("SlowReader", kSlowReaderProgId);
    }

    ComPtr<ISlowReaderProbe> Reader() { return RuntimeBehavior<ISlowReaderProbe>(u"Slow Reader"); }
};

TEST_F(PacedFlowTest, ASlowReaderTakesEveryEnsembleAndTheEndComesAfterTheLast) {
    auto recording = Recording("river-1200k-5beam-variable-cells.pd0");
    if (!recording) GTEST_SKIP() << "recordings absent";
    // The recording many times over: many chunks of the port, far more ensembles than the list
    // holds (the shipped size), more than it would ever keep for a reader that falls behind.
    const Bytes once = ReadBytes(*recording);
    Bytes bytes;
    for (int i = 0; i < 16; ++i) bytes.insert(bytes.end(), once.begin(), once.end());
    const auto expected = CodecOutput(bytes);
    constexpr ULONG kListSize = 1000;
    ASSERT_GT(expected.size(), CMemoryManager::kUnreadLimit * kListSize);
    std::filesystem::create_directories(root.path() / "My Documents");
    std::ofstream(root.path() / "My Documents" / "long.000", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    // Each case: how long the reader pauses after each ensemble.
    for (const auto pause : {std::chrono::microseconds(0), std::chrono::microseconds(300)}) {
        SCOPED_TRACE(pause.count());
        WriteUserConfiguration(PacedProject(kListSize));
        StartProgram();
        auto reader = Reader();
        ASSERT_NE(reader, nullptr);
        reader->SetPause(pause);
        StartReception(u"Playback Port");

        ASSERT_TRUE(Eventually([&] { return ProbeCount() == 1; }));
        // The end came after the last ensemble had been taken.
        EXPECT_EQ(probe->TakenAtEnd(), expected.size());
        const SlowReaderReport report = reader->Report();
        EXPECT_EQ(report.taken, expected);
        EXPECT_EQ(report.missed, 0u);
        // The file was read no faster than the reader took its ensembles: the list never needed
        // more room than its size, although the device hands on every chunk that waited in one
        // run.
        EXPECT_LE(report.mostHeld, kListSize);
        EXPECT_EQ(ProbeCount(), 1);

        StopProgram();
        store.Clear();
        ResetProbe();
    }
}

}  // namespace
