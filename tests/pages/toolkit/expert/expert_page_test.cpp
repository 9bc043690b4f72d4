// The Expert page as the operator sees it: a recorded stream arriving on the ensemble thread fills
// the table and the profiles, a stream without bottom track shows that in the plot and raises no
// box, the ruler of playback moves and tells the other pages, the full-screen graph, screenshots.
#include "pages/toolkit/expert/expert_page.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include <cstdlib>
#include <memory>
#include <thread>

#include "framework/store/message.h"
#include "pages/toolkit/controls/controls_resources.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/controls/scroll_bar_wnd.h"
#include "pages/toolkit/lists/header_list.h"
#include "pages/toolkit/expert/expert_resources.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "tests/pages/toolkit/expert/expert_fixture.h"
#include "tests/pages/toolkit/recording_owner.h"
#include "tests/pages/toolkit/test_page/test_page_fixture.h"
#include "tests/platform/ui/ui_test_env.h"

namespace velmora::pages {
namespace {

using namespace expert_page;
using test::DischargeResult;

// The colour the page writes the bottom-track state in.
const QColor kStateColour(160, 0, 0);

// Asks the predicate about each pixel once. An empty image has no rows to walk, so it counts 0 and
// would meet a "no such colour" check without proving anything.
int Count(const QImage& image, const std::function<bool(QColor)>& wanted) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (wanted(image.pixelColor(x, y))) ++n;
    return n;
}
// The match is exact: a pixel blended from two colours at a smoothed edge is not counted. Presence
// is therefore tested with a lower limit and absence with 0.
int CountColour(const QImage& image, QColor colour) {
    return Count(image, [&](QColor c) { return c == colour; });
}

// Members are destroyed in reverse order, so the page, declared last, would go before the tab
// view, the owner and the module it was given. TearDown keeps the same order by hand.
struct ExpertPageWidget : ::testing::Test {
    velmora::test::TestRoot root;  // the codec is created by its ProgID
    std::shared_ptr<ui::ResourceModule> module = ui::ResourceModule::Register(u"ExpertPageTexts");
    test::RecordingOwner owner;
    QWidget tabView;
    std::unique_ptr<CExpertPage> page;

    // The texts and the owner's configuration must be in place before Build, which creates and
    // paints the page. A fatal failure in here keeps the test body from running.
    void SetUp() override {
        AddExpertPageResources(*module);
        AddControlsResources(*module);
        owner.LoadDocument(u"<Configuration><Offsets><ADCP_Transducer_Depth_Q4HmH4Q>0.2"
                           u"</ADCP_Transducer_Depth_Q4HmH4Q></Offsets></Configuration>");
        Build(0);
    }
    void TearDown() override {
        // The page was built on the module's resources, so it has to be gone before the module is
        // unregistered.
        page.reset();
        ui::ResourceModule::Unregister(module->Handle());
    }
    // Also replaces an existing page: the new object is constructed first, then the assignment
    // destroys the old one, and only after that does Create put the new one in the tab view.
    // Pointers to the old page or its controls are dead after this call.
    void Build(uint32_t edition, QSize size = QSize(480, 640)) {
        page = std::make_unique<CExpertPage>(PageResources(module), edition);
        // Set before Create, so that whatever the page asks of its owner while it is being created
        // finds one.
        page->m_pOwner = &owner;
        ASSERT_TRUE(page->Create(&tabView));
        tabView.show();
        page->show();
        tabView.resize(size);
        page->resize(size);
        // Delivers the pending show, resize and paint events, so a test starts from a page that
        // already has its final size.
        QCoreApplication::processEvents();
    }
    // "UpdatePage" as the control sends it from the ensemble thread, for each raw ensemble with its result.
    void Stream(const std::vector<std::vector<uint8_t>>& raws, uint32_t firstNumber = 1) {
        std::thread ensembles([&] {
            for (size_t i = 0; i < raws.size(); ++i) {
                // The fifth discharge, -32.768, is the value the discharge profile turns into a
                // gap, so the drawn series has a break with one more cell after it.
                const auto result = DischargeResult(firstNumber + static_cast<uint32_t>(i),
                                                    {0.012, 0.018, 0.021, 0.017, -32.768, 0.009});
                CMessage resultMessage, rawMessage;
                // The messages only borrow their bytes. The result lives for one pass of the loop
                // and the raw ensemble belongs to the caller, so the pointers hold during Execute
                // and must not be relied on later.
                resultMessage.m_pData = const_cast<uint8_t*>(result.data());
                resultMessage.m_ulSize = static_cast<uint32_t>(result.size());
                rawMessage.m_pData = const_cast<uint8_t*>(raws[i].data());
                rawMessage.m_ulSize = static_cast<uint32_t>(raws[i].size());
                detail::PageCommandByName::Execute(*page, u"UpdatePage", 20, PageData(&resultMessage), 20,
                                                   PageData(&rawMessage), nullptr);
            }
        });
        // A plain join would block the GUI thread, and anything the page posts to it would wait
        // until the stream had ended. Pumping events while joining lets both threads go on.
        ASSERT_TRUE(ui::test::JoinPumping(ensembles));
        // Takes what the ensemble thread posted just before it ended.
        QCoreApplication::processEvents();
    }
    // Looks the table up at each call, so it reads the current page even after Build has replaced
    // it.
    std::u16string Cell(int row, int column) {
        return ui::FindControl<CHeaderListCtrl>(page.get(), kTable)->GetItemText(row, column);
    }
    // The repaint comes first because the image is read from the page after painting; without it a
    // test could count the pixels of the previous state.
    QImage Graph() {
        page->repaint();
        QCoreApplication::processEvents();
        return page->GraphImage();
    }
    // Writes a picture only when the environment names a folder; an ordinary run leaves no files
    // behind.
    void SaveShot(const char* name) {
        if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR"))
            page->grab().toImage().save(QDir(QString::fromUtf8(folder)).filePath(QString::fromUtf8(name)));
    }
};

TEST_F(ExpertPageWidget, ARecordedStreamFillsTheTableAndTheProfiles) {
    const auto ensembles = test::RecordedEnsembles("ship-1200k-bt-gps.pd0");
    if (!ensembles) GTEST_SKIP() << "the recordings are not there";
    ui::ScriptedMessageBoxes boxes;
    // The stream ends on the recording's first ensemble, whose values two peers agree on.
    std::vector<std::vector<uint8_t>> stream(ensembles->begin() + 1, ensembles->begin() + 6);
    // Together with the five ensembles at index 1 to 5 this makes six updates, so the recording
    // must hold at least six ensembles. The table shows the last one sent.
    stream.push_back(ensembles->front());
    Stream(stream);
    EXPECT_EQ(Cell(0, 1), u"13:09:30");
    EXPECT_EQ(Cell(1, 1), u"09/23/10");
    EXPECT_EQ(Cell(2, 1), u"5.1");
    EXPECT_EQ(Cell(3, 1), u"0.180");
    EXPECT_EQ(Cell(7, 0), u"Velocity Magn.");
    // Agrees with the first two velocity components, 0.180 and -0.443: the root of 0.0324 + 0.1962
    // is 0.478.
    EXPECT_EQ(Cell(7, 1), u"0.478");
    // The columns grow with the page: nothing of an item or a value is cut.
    auto* table = ui::FindControl<CHeaderListCtrl>(page.get(), kTable);
    const QFontMetrics font(table->font());
    EXPECT_GT(table->columnWidth(0), font.horizontalAdvance(QStringLiteral("Velocity Magn.")));
    EXPECT_GT(table->columnWidth(1), font.horizontalAdvance(QStringLiteral("13:09:30")));
    SaveShot("expert-page-table.png");

    // English units change the values and the "Units" column at the next paint.
    const S_UNITS english = test::EnglishUnits();
    detail::PageCommandByName::Execute(*page, u"Change Units", sizeof english, PageData(&english), 0, 0, nullptr);
    page->repaint();
    // 5.1 x 1.8 + 32 = 41.18, shown with one decimal. The English units stay in force for the
    // profiles below.
    EXPECT_EQ(Cell(2, 1), u"41.2");
    EXPECT_EQ(Cell(2, 2), u"\u00B0F");
    EXPECT_EQ(Cell(3, 2), u"ft/s");

    // Each profile draws its series in the graph's pens; the recording has its bottom track, so the
    // state is not shown.
    struct Case {
        uint32_t command;
        const char* shot;
        int series;
    };
    const Case cases[] = {{kShowCorrelation, "expert-page-correlation.png", 4},
                          {kShowEchoIntensity, "expert-page-intensity.png", 4},
                          {kShowVelocity, "expert-page-velocity.png", 4},
                          {kShowDischarge, "expert-page-discharge.png", 1}};
    const QColor pens[] = {QColor(0, 0, 255), QColor(255, 0, 0), QColor(0, 255, 0), QColor(255, 255, 0)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        page->OnCommand(c.command);
        Stream({ensembles->front()});
        const QImage graph = Graph();
        for (int s = 0; s < 4; ++s) {
            // Only the pens a profile uses are checked; for the discharge profile nothing is
            // asserted about the other three.
            if (s < c.series) {
                EXPECT_GT(CountColour(graph, pens[s]), 20) << "series " << s;
            }
        }
        EXPECT_EQ(CountColour(graph, kStateColour), 0);
        SaveShot(c.shot);
    }
    EXPECT_TRUE(boxes.Seen().empty());
}

TEST_F(ExpertPageWidget, AStreamWithoutBottomTrackShowsTheStateInThePlotAndRaisesNoBox) {
    ui::ScriptedMessageBoxes boxes;
    page->OnCommand(kShowCorrelation);
    EnsembleSpec spec;
    spec.withBottomTrack = false;
    spec.cells = 12;
    std::vector<std::vector<uint8_t>> stream;
    for (uint32_t n = 1; n <= 30; ++n) {
        spec.number = n;
        stream.push_back(BuildEnsemble(spec));
    }
    Stream(stream);
    for (int i = 0; i < 3; ++i) Graph();  // repaints change nothing
    EXPECT_TRUE(boxes.Seen().empty());
    EXPECT_EQ(page->Model().BottomTrack(), BottomTrackState::kMissing);
    // The counter counts changes, not ensembles: the first ensemble changes the state, and the 29
    // after it and the repaints add nothing.
    EXPECT_EQ(page->Model().BottomTrackChanges(), 1u);
    EXPECT_GT(CountColour(Graph(), kStateColour), 50);
    SaveShot("expert-page-no-bottom-track.png");

    // The bottom track comes back: the state goes.
    spec.withBottomTrack = true;
    Stream({BuildEnsemble(spec)});
    EXPECT_EQ(page->Model().BottomTrackChanges(), 2u);
    EXPECT_EQ(CountColour(Graph(), kStateColour), 0);
    EXPECT_TRUE(boxes.Seen().empty());
}

TEST_F(ExpertPageWidget, TheRulerShowsThePlayedBackEnsembleAndTellsTheOtherPages) {
    EnsembleSpec spec;
    std::vector<std::vector<uint8_t>> results, raws;
    for (uint32_t n = 0; n < 10; ++n) {
        spec.number = 101 + n;
        spec.temperature = static_cast<int16_t>(1000 + 100 * n);  // 10.0, 11.0, ... degrees
        raws.push_back(BuildEnsemble(spec));
        results.push_back(DischargeResult(101 + n, {}));
    }
    // Array 0 holds the results and array 1 the raw ensembles. The same index must mean the same
    // ensemble in both: position p is number 101 + p at 10 + p degrees.
    owner.SetMessages(0, results);
    owner.SetMessages(1, raws);

    detail::PageCommandByName::Execute(*page, u"EnablePlaybackCtrls", 0, 1, 0, 0, nullptr);
    auto* bar = ui::FindControl<CScrollBarWnd>(page.get(), kScrollBar);
    auto* label = ui::FindControl<CLabelCtrl>(page.get(), kEnsembleLabel);
    EXPECT_TRUE(page->PlaybackControlsShown());
    EXPECT_TRUE(bar->isVisible());
    // Range 0 to 9 with a page of 3. By the Windows rule the last position is 9 - 3 + 1 = 7, so
    // the drag to 6 below is within reach.
    const SCROLLINFO info{28, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 9, 3, 0, 0};
    detail::PageCommandByName::Execute(*page, u"SetScrollInfo", sizeof info, PageData(&info), 0, 0, nullptr);
    const uint32_t first = 101, last = 110;
    detail::PageCommandByName::Execute(*page, u"SetStartEnsembleNmb", 4, PageData(&first), 0, 0, nullptr);
    detail::PageCommandByName::Execute(*page, u"SetEndEnsembleNmb", 4, PageData(&last), 0, 0, nullptr);

    // The operator moves the ruler: one step, one page, a drag.
    struct Step {
        // The thumb matters only for the drag. The steps build on each other: 0 + 1 = 1, then a
        // page of 3 gives 4, then the drag sets 6.
        int code, thumb;
        int position;
    };
    for (const Step& step : {Step{SB_LINERIGHT, 0, 1}, Step{SB_PAGERIGHT, 0, 4}, Step{SB_THUMBTRACK, 6, 6}}) {
        // Clears the record, so that the single broadcast expected below belongs to this step
        // alone.
        owner.Forget();
        emit bar->Scroll(step.code, step.thumb);
        EXPECT_EQ(bar->GetScrollPos(), step.position);
        const auto broadcasts = owner.Broadcasts();
        ASSERT_EQ(broadcasts.size(), 1u);
        EXPECT_EQ(broadcasts[0].name, u"Change Ruler");
        // The other pages are told the position, counted from 0, not the ensemble's number.
        EXPECT_EQ(broadcasts[0].data1, static_cast<PageValue>(step.position));
    }
    // Position 6 is ensemble 101 + 6 = 107, at 10.0 + 6 = 16.0 degrees.
    EXPECT_EQ(label->m_item.m_strText, u"Ensemble Nmb.107 (101-110)");
    EXPECT_EQ(Cell(2, 1), u"16.0");

    // Another page moves it: shown, not told again.
    owner.Forget();
    detail::PageCommandByName::Execute(*page, u"Change Ruler", 0, 2, 0, 0, nullptr);
    EXPECT_EQ(bar->GetScrollPos(), 2);
    EXPECT_EQ(label->m_item.m_strText, u"Ensemble Nmb.103 (101-110)");
    EXPECT_EQ(Cell(2, 1), u"12.0");
    // If a received move were broadcast again, pages could keep answering each other.
    EXPECT_TRUE(owner.Broadcasts().empty());
    SaveShot("expert-page-playback.png");

    // "Clear Screen" empties the values and hides the playback controls.
    detail::PageCommandByName::Execute(*page, u"Clear Screen", 0, 0, 0, 0, nullptr);
    EXPECT_FALSE(bar->isVisible());
    for (int row = 0; row < 16; ++row) EXPECT_EQ(Cell(row, 1), u"") << row;
}

TEST_F(ExpertPageWidget, TheFullScreenGraphCoversThePageAndIsShorterForChineseOnlyInTheMovingBoatBuild) {
    // The full-screen graph's height for an edition and a language; the small graph comes back after.
    auto fullHeight = [&](uint32_t edition, int language) {
        // A new page for each case, so no language, display mode or full-screen state carries over
        // from the one before.
        Build(edition);
        page->SetLanguageId(language);
        page->OnCommand(kShowVelocity);
        QWidget* graph = ui::FindControl<QWidget>(page.get(), kGraph);
        const QRect small = graph->geometry();
        page->OnCommand(kFullScreen);
        EXPECT_TRUE(page->FullScreen());
        const QRect full = graph->geometry();
        EXPECT_EQ(full.topLeft(), QPoint(0, 1));
        EXPECT_EQ(full.width(), page->width());
        // The same command switches back, and the graph must return to exactly the geometry it
        // had.
        page->OnCommand(kFullScreen);
        EXPECT_EQ(graph->geometry(), small);
        return full.height();
    };
    // Read from the page SetUp made, before the first case replaces it. The cases use the same
    // default size, so 640 gives a full height of 639 and, for Chinese in edition 0, at most 610.
    const int height = page->height();
    EXPECT_EQ(fullHeight(0, 9), height - 1);
    EXPECT_LE(fullHeight(0, CExpertPage::kChineseLanguage), height - 1 - 29);
    EXPECT_EQ(fullHeight(1, CExpertPage::kChineseLanguage), height - 1);
}

}  // namespace
}  // namespace velmora::pages
