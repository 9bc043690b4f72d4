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

TEST_F(LinkEndToEndTest, FilePortTaskPublishesExactlyWhatTheCodecFindsInTheRecording) {
    for (const char* name : {"beam-600k-cut.000", "beam-600k-foreign-frames.000", "river-1200k-5beam-variable-cells.pd0"}) {
        SCOPED_TRACE(name);
        auto recording = Recording(name);
        if (!recording) GTEST_SKIP() << "recordings absent";
        const auto bytes = ReadBytes(*recording);
        const auto expected = CodecOutput(bytes);
        ASSERT_FALSE(expected.empty());

        PlaceRecording(*recording, "replay.000");
        WriteUserConfiguration(PlaybackProject(u"\\My Documents\\replay.000"));
        const int threadsBefore = ThreadCount();
        StartProgram();
        EXPECT_EQ(ProbeCount(), 0);
        StartReception(u"Playback Port");

        ASSERT_TRUE(Eventually([&] { return ProbeCount() == 1; }));
        ASSERT_TRUE(Eventually([&] { return store.GetSize(u"Ensembles") >= expected.size(); }));
        EXPECT_EQ(Published(u"Ensembles"), expected);
        EXPECT_EQ(ProbeCount(), 1);

        StopProgram();
        EXPECT_EQ(ThreadCount(), threadsBefore);
        store.Clear();
        ResetProbe();
    }
}

}  // namespace
