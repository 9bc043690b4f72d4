// A whole moving-boat transect through the real program: the instrument simulator streams the
// recorded river transect on a pseudo-terminal, the operator starts at the left bank with 10 m and
// stops at the right bank with 10 m. What the program leaves behind is then checked: the raw data
// file against what the instrument sent, the transect's configuration copy, the history row, and
// the number the next transect takes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/xml/config_xml.h"
#include "pages/toolkit/datacollection/datacollection_ids.h"
#include "platform/text/text.h"
#include "platform/ui/windows.h"
#include "platform/xml/document_object.h"
#include "tests/pages/transect/datacollection/program_rig.h"

namespace velmora::pages::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::optional<std::u16string> KeyOf(std::u16string_view devicePath,
                                    std::u16string_view section, std::u16string_view key) {
    ConfigXml copy(xml::Document::Create());
    if (!copy.LoadFile(devicePath)) return std::nullopt;
    return copy.Text(section, key);
}

std::u16string LabelText(QWidget* page, uint32_t id) {
    QWidget* control = ui::FindControl(page, static_cast<int>(id));
    if (!control || std::string_view(control->metaObject()->className()) != "CLabelCtrl") return {};
    return static_cast<CLabelCtrl*>(control)->m_item.m_strText;
}

void SaveShot(const QImage& image, const char* name) {
    if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR")) image.save(QString::fromUtf8(dir) + "/" + name);
}

// What lies between the instrument's ensembles in the raw data file: the pieces the program wrote
// there itself, each its offset and bytes.
struct Gap {
    size_t offset;
    Bytes bytes;
};

// Finds the ensembles in order in the file; the gaps between them (and after the last). False when
// an ensemble is not found whole after the one before (*missing: its index).
bool SplitAtEnsembles(const Bytes& file, const std::vector<Bytes>& ensembles, std::vector<Gap>& gaps,
                      size_t* missing) {
    size_t at = 0;
    for (size_t i = 0; i < ensembles.size(); ++i) {
        const Bytes& e = ensembles[i];
        const auto found = std::search(file.begin() + static_cast<std::ptrdiff_t>(at), file.end(), e.begin(), e.end());
        if (found == file.end()) {
            *missing = i;
            return false;
        }
        const size_t offset = static_cast<size_t>(found - file.begin());
        if (offset > at) gaps.push_back({at, Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), found)});
        at = offset + e.size();
    }
    if (at < file.size()) gaps.push_back({at, Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.end())});
    return true;
}

// How many ensembles the instrument may be ahead of the program's discharge.
constexpr uint32_t kLead = 5;

TEST(TransectEndToEnd, ARiverTransectFromBankToBankThroughTheRealProgram) {
    const auto ensembles = ProgramRig::RiverEnsembles();
    if (!ensembles) GTEST_SKIP() << "the shared recordings are absent";
    ASSERT_EQ(ensembles->size(), 273u);

    ProgramRig rig;
    simulator::StreamOptions stream;
    stream.pingIntervalMs = 40;
    ASSERT_TRUE(rig.Start(std::make_unique<simulator::RecordedEnsembles>(*ensembles, false), stream))
        << rig.Failure();
    // The recording is short: the taps below must come where the program stands in it, not where
    // the instrument's clock has got to, or a slow machine runs out of ensembles before the end
    // edge is complete.
    rig.PaceByResults(kLead);
    CDataCollectionPage& page = rig.Page();
    const TransectFlow& flow = page.Flow();

    // The left bank, 10 m: the instrument is programmed and pings; the start edge fills.
    rig.TapTransect(EdgeEntry{0, 10.0f, 0.0f});
    ASSERT_TRUE(ProgramRig::PumpUntil([&] { return rig.Simulator().Pinging(); }, std::chrono::seconds(30)))
        << "the instrument was not set pinging\n" << rig.Describe();
    EXPECT_TRUE(flow.Programmed());
    EXPECT_EQ(flow.TransectNumber(), 1);
    ASSERT_TRUE(ProgramRig::PumpUntil([&] { return flow.State() == kInTransect; }))
        << "the start edge did not complete\n" << rig.Describe();

    // Across the river the page shows the growing discharge.
    const std::u16string early = LabelText(&page, datacollection::kValueBoxes[1]);
    ASSERT_TRUE(ProgramRig::PumpUntil([&] { return rig.Simulator().EnsemblesSent() >= 190; }));
    QCoreApplication::processEvents();
    const std::u16string later = LabelText(&page, datacollection::kValueBoxes[1]);
    EXPECT_FALSE(later.empty());
    EXPECT_NE(later, early);
    EXPECT_GT(std::atof(text::ToUtf8(later).c_str()), 0.0) << text::ToUtf8(later);
    SaveShot(rig.Window().grab().toImage(), "transect-run-digits.png");
    page.OnMenuCommand(datacollection::kCmdVelMagnitude);
    ASSERT_TRUE(ProgramRig::PumpUntil([&] { return rig.Simulator().EnsemblesSent() >= 215; }));
    SaveShot(rig.Window().grab().toImage(), "transect-run-velocity.png");
    // The depth axes follow the maximum depth of the configuration the Setup page loaded, not the
    // depth the page started with, and grow to hold a river deeper than that.
    IUnknown* document = nullptr;
    page.m_pOwner->GetSetupXMLDoc(&document);
    const auto maxDepth = ConfigXml::FromObject(document).Number(u"Offsets", u"Max_Stream_Depth_Q4HmH4Q");
    ASSERT_TRUE(maxDepth);
    for (const uint32_t kind : {kVelocityGraph, kDischargeGraph}) {
        const double end = page.Values().Axes(kind).m_dMax[eAXIS_LEFT_Y];
        EXPECT_GE(end, *maxDepth * 1.2 - 1e-6) << "graph " << kind;
        EXPECT_GE(end, page.Values().MaxDepth()) << "graph " << kind;
        if (page.Values().MaxDepth() <= *maxDepth * 1.2) {
            EXPECT_NEAR(end, *maxDepth * 1.2, 1e-6) << "graph " << kind;
        }
    }
    page.OnMenuCommand(datacollection::kCmdFullScreen);
    ASSERT_TRUE(ProgramRig::PumpUntil([&] { return rig.Simulator().EnsemblesSent() >= 225; }));
    SaveShot(rig.Window().grab().toImage(), "transect-run-full-screen.png");
    page.OnMenuCommand(datacollection::kCmdFullScreen);

    // The right bank, 10 m: the end edge fills and the transect ends.
    rig.TapTransect(EdgeEntry{1, 10.0f, 10.0f});
    ASSERT_TRUE(ProgramRig::PumpUntil([&] { return rig.HistoryRows().size() == 1; }))
        << "no history row\n" << rig.Describe();
    ASSERT_TRUE(ProgramRig::PumpUntil([&] { return !rig.Simulator().Pinging(); }));
    const uint64_t sent = rig.Simulator().EnsemblesSent();
    ASSERT_LT(sent, ensembles->size()) << "the end edge took the whole recording";
    EXPECT_EQ(flow.State(), kIdle);

    // The raw data file holds, byte for byte and in order, every ensemble that reached the program
    // until the stop closed it (each one went into the discharge, the end edge's last among them)
    // and nothing between them. The few the instrument sent after that, until the break stopped
    // it, are not part of the transect: reception is paused and the file closed before the break,
    // and what comes after the close reaches no file (their results may follow the transect's).
    const auto results = rig.PublishedResults();
    const S_HISTORY_RECORD row = rig.HistoryRows().front();
    const size_t received = row.TotalEnsembles;
    ASSERT_GT(received, 200u);
    ASSERT_LE(received, results.size());
    ASSERT_LE(received, sent);
    const Bytes file = ReadAll(rig.DataFolder() / "River_001r.000");
    const std::vector<Bytes> recorded(ensembles->begin(), ensembles->begin() + static_cast<std::ptrdiff_t>(received));
    std::vector<Gap> gaps;
    size_t missing = 0;
    ASSERT_TRUE(SplitAtEnsembles(file, recorded, gaps, &missing)) << "ensemble " << missing << " of " << received
                                                                  << " is not in the raw data file";
    for (const Gap& gap : gaps)
        ADD_FAILURE() << gap.bytes.size() << " bytes at " << gap.offset << " are no ensemble of the instrument";
    EXPECT_EQ(simulator::IntactEnsembles(file).size(), received);
    EXPECT_LT(sent - received, 40u) << "ensembles sent after the end edge";

    // The configuration copy holds the edge estimates: begun at the left bank, 10 m at either end.
    const std::u16string copy = u"\\My Documents\\Quellin Instruments\\Project Files\\River_001w.xml";
    EXPECT_EQ(KeyOf(copy, u"Edge_Estimates", u"Begin_Left_Bank"), u"YES");
    EXPECT_EQ(KeyOf(copy, u"Edge_Estimates", u"Begin_Shore_Distance"), u"10.000000");
    EXPECT_EQ(KeyOf(copy, u"Edge_Estimates", u"End_Shore_Distance"), u"10.000000");

    // The history row's total is the discharge result of the file's last ensemble.
    EXPECT_EQ(RecordText(row.Name), u"001");
    EXPECT_EQ(size_t{results[received - 1].m_ulEnsembles}, received);
    EXPECT_EQ(double(row.TotalQ), double(results[received - 1].m_dTotalQ));
    EXPECT_GT(double(row.TotalQ), 0.0);
    EXPECT_EQ(double(row.LeftDistance), 10.0);
    EXPECT_EQ(double(row.RightDistance), 10.0);
    EXPECT_EQ(uint32_t(row.BeginLeft), 1u);

    // The next transect takes the next number.
    rig.TapTransect(EdgeEntry{1, 10.0f, 10.0f});
    ASSERT_TRUE(ProgramRig::PumpUntil([&] { return rig.Simulator().Pinging(); }, std::chrono::seconds(30)));
    EXPECT_EQ(flow.TransectNumber(), 2);
    EXPECT_TRUE(std::filesystem::exists(rig.DataFolder() / "River_002w.xml"));
    page.JoinStart();
}

}  // namespace
}  // namespace velmora::pages::test
