// What an operator does once a transect has ended, through the real program with the instrument
// simulator: a PS0 capture, a stretch of test pinging, a look at the Expert page, a reconnect, a
// replay of the transect, a note and the summary file. The transect's raw data file keeps every
// byte it had when the transect ended and its replay gives the live discharge; the note goes into
// the transect's own configuration copy and the summary names the transect's own files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "pages/toolkit/xml/config_xml.h"
#include "pages/toolkit/tab_control/tab_status.h"
#include "platform/text/text.h"
#include "platform/xml/xml.h"
#include "tests/pages/transect/datacollection/program_rig.h"

namespace velmora::pages::test {
namespace {

using Bytes = std::vector<uint8_t>;

constexpr int kTestTab = 1;

Bytes ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(TransectAfterItsStop, TheFinishedRawFileStaysAsItWasAndTheReloadedCopyNamesItsTransect) {
    const auto ensembles = ProgramRig::RiverEnsembles();
    if (!ensembles) GTEST_SKIP() << "the shared recordings are absent";
    ProgramRig rig;
    // A prefix without "_": the copy's own name (River001w.xml) is all that tells its transect.
    rig.SetFilePrefix(u"River");
    ASSERT_TRUE(rig.StartRiver(*ensembles, 20, true)) << rig.Failure();
    ASSERT_TRUE(rig.MeasureTransect(120)) << rig.Describe();
    ASSERT_TRUE(ProgramRig::PumpUntil([&] { return !rig.Simulator().Pinging(); }));
    const std::filesystem::path raw = rig.DataFolder() / "River001r.000";
    const Bytes finished = ReadAll(raw);
    const S_HISTORY_RECORD live = rig.HistoryRows().front();
    ASSERT_EQ(simulator::IntactEnsembles(finished).size(), live.TotalEnsembles);

    // The PS0 capture: the instrument stopped pinging with the transect. (Its file goes where the
    // installation puts the program.)
    std::filesystem::create_directories(rig.Root() / "Program Files" / "Quellin Instruments");
    size_t boxes = rig.Boxes().size();
    rig.CapturePS0();
    ASSERT_TRUE(ProgramRig::PumpUntil([&] { return rig.Boxes().size() > boxes; }, std::chrono::seconds(60)));
    EXPECT_TRUE(rig.Boxes()[boxes].text.starts_with(u"The PS0 message has been sucessfully written to"))
        << text::ToUtf8(rig.Boxes()[boxes].text);

    // Test pinging: more ensembles than the transect had go through the program.
    rig.SelectTab(kTestTab);
    const uint64_t before = rig.Simulator().EnsemblesSent();
    rig.TestPing(true);
    ASSERT_TRUE(ProgramRig::PumpUntil([&] { return rig.Simulator().EnsemblesSent() >= before + 150; }))
        << rig.Describe();
    rig.TestPing(false);
    ASSERT_FALSE(rig.Simulator().Pinging());
    EXPECT_EQ(ReadAll(raw), finished) << "test pinging reached the finished raw data file";

    // The Expert page, and a reconnect of the instrument's line.
    rig.SelectTab(kExpertTab);
    ProgramRig::PumpUntil([] { return false; }, std::chrono::milliseconds(500));
    rig.Window().Recovery().askPortNumber = {};  // the line reopens; nothing is asked
    rig.Answer(ui::IDYES);
    rig.MenuCommand(app::kCmdReconnect);
    ProgramRig::PumpUntil([] { return false; }, std::chrono::milliseconds(500));
    EXPECT_EQ(ReadAll(raw), finished) << "the Expert page or the reconnect reached the raw data file";

    // The replay gives the live transect's discharge from the very same bytes.
    ASSERT_TRUE(rig.Replay(u"River001r.000")) << rig.Describe();
    const std::vector<S_DISCHARGE_RESULT> replayed = rig.PublishedResults();
    ASSERT_EQ(replayed.size(), live.TotalEnsembles);
    EXPECT_EQ(+replayed.back().m_dTotalQ, +live.TotalQ);
    EXPECT_EQ(ReadAll(raw), finished) << "the replay reached the raw data file";

    // The replay loaded the transect's configuration copy: a note goes into that copy.
    rig.Window().SetNoteAsker(
        [](std::u16string_view, std::u16string_view) { return std::u16string(u"Checked on the replay"); });
    boxes = rig.Boxes().size();
    rig.MenuCommand(app::kCmdEditNotes);
    EXPECT_EQ(rig.Boxes().size(), boxes) << text::ToUtf8(rig.Boxes().back().text);
    ConfigXml copy(xml::Document::Create());
    ASSERT_TRUE(copy.LoadFile(u"\\My Documents\\Quellin Instruments\\Project Files\\River001w.xml"));
    bool noted = false;
    for (const auto& key : copy.KeyNames(u"Notes"))
        noted = noted || copy.Text(u"Notes", key).value_or(u"").ends_with(u"Checked on the replay");
    EXPECT_TRUE(noted);
    EXPECT_EQ(copy.Text(u"Recording", u"Filename_Prefix"), u"River");
    EXPECT_FALSE(std::filesystem::exists(rig.DataFolder() / "River001w001w.xml"));

    // The summary names the transect's own files.
    rig.SaveSummary(u"Summary.xml");
    ConfigXml summary(xml::Document::Create());
    // A summary is no configuration: it is read as the plain document it is.
    ASSERT_TRUE(config::LoadXMLFileSafely(summary.Document(),
                                          u"\\My Documents\\Quellin Instruments\\Project Files\\Summary.xml"));
    EXPECT_EQ(summary.Text(u"Transect_001", u"Name"), u"River001r.000");
    EXPECT_EQ(summary.Text(u"Transect_001", u"ConfigFileName"), u"River001w.xml");
}

}  // namespace
}  // namespace velmora::pages::test
