// What the pages read of the store once a replay has ended, through the program's managers: the
// real application, device and runtime managers replay a recording through the discharge behaviour
// of each application, and when the end reaches the user-interface manager the ensemble list and
// the result list stand in step, as the pages pair them: the summary takes the ensemble beside the
// newest result, the Expert page's ruler and the profile bar ensemble i beside result i.
//
// The processing is held back until the device has handed on the whole replay, two runs of the
// port, with the end behind them: the discharge then takes more ensembles at once than its list
// holds, which the list keeps for it beyond its size, as the shipped list does for a discharge that
// a loaded machine holds back while the device frames the next runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "discharge/behaviours/discharge_result.h"
#include "framework/store/memory_manager.h"
#include "link/codec/ensemble_framer.h"
#include "link/ports/generic_port.h"
#include "platform/text/text.h"
#include "tests/managers/core/eventually.h"
#include "tests/managers/hardware/link_fixture.h"
#include "tests/support/test_support.h"

using namespace velmora::test;

namespace {

constexpr char kEarth[] = "earth-600k-bt.000";
// The ensemble and result lists: fewer than the replay's ensembles, and more than a quarter of them
// (what a list keeps for its reader at most).
constexpr ULONG kListSize = 100;

// One application's replay: the processing task the playback task hands its ensembles to, its
// discharge step (publications and configuration as shipped, the result list kListSize long) and
// the result list that step fills. The held step goes first.
struct Application {
    const char* what;
    const char16_t* task;
    const char16_t* step;
    const char16_t* results;
};

const Application kApplications[] = {
    {"moving boat", u"ProcessEnsembles",
     u"          <Method Id=\"Discharge\" Execute=\"ProcessEnsemble\" Name=\"Discharge Component\">\n"
     u"            <Publication Id=\"DischargeResults\" Type=\"List\" Size=\"100\"/>\n"
     u"            <Subscription Id=\"Ensembles\"/>\n"
     u"            <Configuration m_bBegLeft=\"1\" m_sSkipTopBins=\"0\" m_sSkipBinsAboveSidelobe=\"0\" "
     u"m_sShorePingsAvg=\"10\" m_dBegDistance=\"0.000000\" m_dEndDistance=\"0.000000\" m_dBegSlopeCoeff=\"0.353500\" "
     u"m_dEndSlopeCoeff=\"0.353500\" m_sBegShape=\"0\" m_sEndShape=\"0\" m_sCrossAreaType=\"0\" "
     u"m_dProjAngle=\"0.000000\" m_dPowerCurveCoeff=\"0.166700\" m_sTopQMethod=\"0\" m_sBotQMethod=\"0\"/>\n"
     u"          </Method>\n",
     u"DischargeResults"},
    {"section by section", u"ProcessStations",
     u"          <Method Id=\"SectionDischarge\" Execute=\"ProcessEnsemble\" Name=\"SectionDischarge Component\">\n"
     u"            <Publication Id=\"StationResults\" Type=\"List\" Size=\"100\"/>\n"
     u"            <Publication Id=\"RecordEnsembles\" Type=\"Queue\" Size=\"1000\"/>\n"
     u"            <Subscription Id=\"Ensembles\"/>\n"
     u"          </Method>\n"
     u"          <Method Id=\"DeviceManager\" Execute=\"SetTask\" Name=\"DeviceManager\" Param1=\"RecordData\"/>\n",
     u"StationResults"},
};

// The shipped playback and recording tasks, the port reading the recording, and the application's
// processing task.
std::u16string ReplayProject(const Application& application) {
    const std::u16string size = velmora::text::Format(u"%d", static_cast<int>(kListSize));
    return Project(
        u"        <Task Name=\"PlaybackData\" Manager=\"DeviceManager\" Type=\"Receive\">\n"
        u"          <Method Id=\"FilePort\" Execute=\"ProcessRxData\" Name=\"Playback Port\">\n"
        u"            <Publication Id=\"PlaybackData\" Type=\"List\" Size=\"100\"/>\n"
        u"            <Configuration Path=\"\\My Documents\\replayed.000\" CreationDisposition=\"3\" Value1=\"0\" "
        u"Value2=\"0\"/>\n"
        u"          </Method>\n"
        u"          <Method Id=\"ADCP\" Execute=\"ProcessRxData\" Name=\"Playback Device\">\n"
        u"            <Publication Id=\"Ensembles\" Type=\"List\" Size=\"" + size + u"\"/>\n"
        u"            <Subscription Id=\"PlaybackData\"/>\n"
        u"          </Method>\n"
        u"          <Method Id=\"RuntimeManager\" Execute=\"SetTask\" Name=\"RuntimeManager\" Param1=\"" +
        application.task + u"\"/>\n"
        u"        </Task>\n"
        u"        <Task Name=\"RecordData\" Manager=\"DeviceManager\" Type=\"Transmit\">\n"
        u"          <Method Id=\"FilePort\" Execute=\"ProcessTxData\" Name=\"Record Port\">\n"
        u"            <Subscription Id=\"RecordEnsembles\"/>\n"
        u"          </Method>\n"
        u"        </Task>\n"
        u"        <Task Name=\"" + application.task + u"\" Manager=\"RuntimeManager\">\n"
        u"          <Method Id=\"HeldStep\" Execute=\"Hold\" Name=\"Held Step\"/>\n" +
        application.step + u"        </Task>\n");
}

uint32_t NumberOfResult(const Bytes& result) {
    S_DISCHARGE_RESULT record{};
    if (result.size() >= sizeof record) std::memcpy(&record, result.data(), sizeof record);
    return record.m_ulEnsembleNumber;
}

}  // namespace

class ReplayEndTest : public LinkFixture {
protected:
    void SetUp() override {
        LinkFixture::SetUp();
        AddRuntimeComponent("HeldStep", kHeldStepProgId);
    }
};

TEST_F(ReplayEndTest, TheEnsembleListStandsInStepWithTheResultsOnceTheEndHasCome) {
    const auto recording = Recording(kEarth);
    if (!recording) GTEST_SKIP() << "recordings absent";
    // The recording's first two reads of the port: at most two runs, whatever the timing.
    Bytes bytes = ReadBytes(*recording);
    bytes.resize(2 * velmora::link::kPortReadSize);
    const auto expected = CodecOutput(bytes);
    ASSERT_GT(expected.size(), kListSize);
    ASSERT_LE(expected.size(), CMemoryManager::kUnreadLimit * kListSize);
    std::filesystem::create_directories(root.path() / "My Documents");
    std::ofstream(root.path() / "My Documents" / "replayed.000", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    for (const Application& application : kApplications) {
        SCOPED_TRACE(application.what);
        WriteUserConfiguration(ReplayProject(application));
        StartProgram();
        auto held = RuntimeBehavior<IHeldStepProbe>(u"Held Step");
        ASSERT_NE(held, nullptr);
        // The replay starts as the control starts it: the behaviours take their settings (and the
        // discharge becomes the ensemble list's reader), then the port reads.
        IUnknown* runtime = nullptr;
        hub->GetManager(eRuntimeManager, &runtime);
        ASSERT_NE(runtime, nullptr);
        std::u16string initialize = u"Initialize Controls";
        static_cast<IBehavior*>(runtime)->Execute(initialize.data(), nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0);
        StartReception(u"Playback Port");
        // The whole replay handed on while the processing is held; then the processing goes on.
        ASSERT_TRUE(Eventually([&] { return store.GetLastMsgIdentifier(u"Ensembles") == expected.size(); }));
        held->LetGo();
        ASSERT_TRUE(Eventually([&] { return ProbeCount() == 1; }));

        // Every ensemble gave its result before the end came.
        ASSERT_EQ(store.GetLastMsgIdentifier(application.results), expected.size());
        const std::vector<Bytes> results = Published(application.results);
        const std::vector<Bytes> ensembles = Published(u"Ensembles");
        ASSERT_EQ(results.size(), kListSize);
        // The list holds as many as the results: the newest, in order.
        EXPECT_EQ(ensembles.size(), results.size());
        EXPECT_TRUE(std::equal(ensembles.begin(), ensembles.end(), expected.end() - static_cast<ptrdiff_t>(kListSize),
                               expected.end()));
        // Result i and ensemble i are of one ensemble (the ruler's and the profile's pairs); the
        // summary's ensemble, beside the newest result, is the recording's last.
        ASSERT_GE(ensembles.size(), results.size());
        for (size_t i = 0; i < results.size(); ++i)
            EXPECT_EQ(NumberOfResult(results[i]), velmora::EnsembleNumberOf(ensembles[i]).value_or(0)) << i;
        EXPECT_EQ(ensembles[results.size() - 1], expected.back());

        StopProgram();
        store.Clear();
        ResetProbe();
    }
}
