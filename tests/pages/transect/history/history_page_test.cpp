// The History page on the screen: transects arriving (one from a worker), a repeated name dropped,
// the check box of a row taken out of the means with a tap, the red shade of a transect far from
// the mean, one transect's summary from the menu, "Clear Screen", the summary file saved through
// the dialog, and screenshots with four transects.
#include "pages/transect/history/history_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMenu>

#include <algorithm>
#include <memory>
#include <thread>

#include "pages/toolkit/controls/controls_resources.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/dialogs/dialog_resources.h"
#include "pages/toolkit/dialogs/file_dialogs.h"
#include "pages/toolkit/lists/grid_list.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/commands.h"
#include "platform/ui/drawn_texts.h"
#include "platform/ui/message_box.h"
#include "platform/ui/windows.h"
#include "tests/pages/toolkit/screen_views.h"
#include "tests/pages/toolkit/fake_owner.h"
#include "tests/pages/toolkit/history/history_fixtures.h"
#include "tests/platform/ui/ui_test_env.h"
#include "tests/support/test_support.h"

namespace velmora::pages {
namespace {

using fixture::Transect;

std::shared_ptr<ui::ResourceModule> Module() {
    auto module = ui::ResourceModule::Register(u"HistoryPageTest");
    AddControlsResources(*module);
    AddDialogResources(*module);
    return module;
}

// Four transects, the second without a valid mean velocity, the third 10 percent below the mean.
std::vector<S_HISTORY_RECORD> FourWithOneBad() {
    return {Transect({u"001", 100.0, 0.5, 50.0, 100.0}), Transect({u"002", 104.0, kNoValue, 52.0, 102.0}),
            Transect({u"003", 90.0, 0.6, 48.0, 98.0}), Transect({u"004", 106.0, 0.4, 50.0, 100.0})};
}

std::u16string Cell(CGridListCtrl* grid, int row, int column) { return grid->GetItemText(row, column); }

// Whether a grid cell shows pure red.
bool ShowsRed(CGridListCtrl* grid, int row, int column) {
    QRect rect;
    if (!grid->GetCellRect(row, column, LVIR_BOUNDS, rect)) return false;
    const QImage image = grid->viewport()->grab().toImage();
    const double ratio = image.devicePixelRatio();
    const QColor c = image.pixelColor(static_cast<int>(rect.center().x() * ratio), static_cast<int>(rect.top() * ratio + 2));
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

class HistoryPage : public ::testing::Test {
protected:
    void SetUp() override {
        page_.m_pOwner = &owner_;
        ASSERT_TRUE(page_.Create(nullptr));
        page_.resize(480, 640);
        page_.show();
        const S_UNITS units = fixture::MetricUnits();
        Send(u"Change Units", sizeof units, PageData(&units));
        QCoreApplication::processEvents();
    }
    void TearDown() override { ui::ResourceModule::Unregister(module_->Handle()); }

    HRESULT Send(std::u16string_view name, uint32_t size = 0, PageValue data = 0) {
        return detail::PageCommandByName::Execute(page_, name, size, data, 0, 0, &owner_);
    }
    void AddFour() {
        for (const S_HISTORY_RECORD& r : FourWithOneBad()) Send(u"UpdateHistory", sizeof r, PageData(&r));
    }
    // The row a transect shows in: the newest at the top.
    int RowOf(int index) const { return static_cast<int>(page_.History().GetCount()) - 1 - index; }

    test::TestRoot root_;
    std::shared_ptr<ui::ResourceModule> module_ = Module();
    fixture::FakeOwner owner_;
    CHistoryPage page_{PageResources(module_)};
};

TEST_F(HistoryPage, TransectsJoinNewestFirstAndARepeatedNameIsDropped) {
    AddFour();
    S_HISTORY_RECORD again = Transect({u"003", 500.0, 1.0, 1.0, 1.0});
    Send(u"UpdateHistory", sizeof again, PageData(&again));

    ASSERT_EQ(page_.History().GetCount(), 4u);
    EXPECT_DOUBLE_EQ(page_.History().GetAt(2)->TotalQ, 90.0);  // the first "003" stays
    CGridListCtrl* grid = page_.ComparisonGrid();
    ASSERT_EQ(grid->GetItemCount(), 4);
    const char16_t* names[] = {u"004", u"003", u"002", u"001"};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(Cell(grid, row, 0), names[row]);
        EXPECT_EQ(grid->GetCellValue(row, 0), 1) << "used";
    }
    // The menu: its two commands, a separator and one item per transect.
    QMenu* menu = page_.TransectButton()->m_hMenu.get();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().size(), 3 + 4);
    EXPECT_NE(ui::FindCommand(menu, TransectCommandId(3)), nullptr);
}

// A transect measured live, then a replay whose row bears the same number: the History page shows
// what the Playback page shows of that number. A replay of another recording (another file, or the
// same name in another folder) takes the live row's place, in use, whatever its check box said; the
// same file again changes nothing.
TEST_F(HistoryPage, ARowOfTheSameNumberFromAnotherRawFileTakesThePlaceOfTheOldOne) {
    const auto row = [](const char16_t* name, const char16_t* raw, double totalQ) {
        S_HISTORY_RECORD r = Transect({name, totalQ, 0.5, 50.0, 100.0});
        SetRecordText(r.RawDataFile, raw);
        return r;
    };
    struct Case {
        const char* name;
        S_HISTORY_RECORD arriving;
        const char16_t* total;  // the row 000 shows
    };
    const Case cases[] = {
        {"another recording numbered 000", row(u"000", u"\\My Documents\\Creek000r.000", 129.297), u"129.297"},
        {"the same name from another folder", row(u"000", u"\\Storage Card\\River000r.000", 131.5), u"131.500"},
        {"the live transect's own file replayed", row(u"000", u"\\My Documents\\River000r.000", 169.7), u"169.618"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Send(u"Clear Screen");
        const S_HISTORY_RECORD live = row(u"000", u"\\My Documents\\River000r.000", 169.618);
        const S_HISTORY_RECORD later = row(u"001", u"\\My Documents\\River001r.000", 150.0);
        Send(u"UpdateHistory", sizeof live, PageData(&live));
        Send(u"UpdateHistory", sizeof later, PageData(&later));
        // The live 000 taken out of the means by its check box (the grid toggles it, then tells).
        page_.ComparisonGrid()->SetCellValue(RowOf(0), 0, 0);
        page_.OnCheckToggled(RowOf(0), 0);
        ASSERT_EQ(page_.History().GetAt(0)->Use, 0u);
        Send(u"UpdateHistory", sizeof c.arriving, PageData(&c.arriving));

        ASSERT_EQ(page_.History().GetCount(), 2u);
        CGridListCtrl* grid = page_.ComparisonGrid();
        ASSERT_EQ(grid->GetItemCount(), 2);
        EXPECT_EQ(Cell(grid, RowOf(0), 0), u"000");
        EXPECT_EQ(Cell(grid, RowOf(0), 2), c.total);
        EXPECT_EQ(Cell(grid, RowOf(1), 2), u"150.000");
        const bool replaced = std::u16string_view(c.total) != u"169.618";
        EXPECT_EQ(grid->GetCellValue(RowOf(0), 0), replaced ? 1 : 0);
        // The means take the row as it shows.
        EXPECT_EQ(Cell(page_.MeanGrid(), 0, 0),
                  replaced ? text::Format(u"%4.03lf", (c.arriving.TotalQ + 150.0) / 2) : u"150.000");
        EXPECT_EQ(page_.TransectButton()->m_hMenu->actions().size(), 3 + 2);
        page_.OnShowTransect(0);
        EXPECT_EQ(Cell(page_.SummaryGrid(), 0, 1), std::u16string(c.total) + u" ");
        page_.OnCompareTransects();
    }
}

TEST_F(HistoryPage, ATransectFromAWorkerArrivesOnTheGuiThread) {
    const S_HISTORY_RECORD record = Transect({u"007", 12.0, 0.3, 20.0, 40.0});
    std::thread worker([&] { Send(u"UpdateHistory", sizeof record, PageData(&record)); });
    ASSERT_TRUE(ui::test::JoinPumping(worker));
    QCoreApplication::processEvents();
    ASSERT_EQ(page_.History().GetCount(), 1u);
    EXPECT_EQ(Cell(page_.ComparisonGrid(), 0, 0), u"007");
    EXPECT_EQ(Cell(page_.MeanGrid(), 0, 0), u"12.000");
}

TEST_F(HistoryPage, MeansLeaveOutTheBadVelocityAndTheFarTransectIsRed) {
    AddFour();
    CGridListCtrl* mean = page_.MeanGrid();
    EXPECT_EQ(Cell(mean, 0, 0), u"100.000");
    EXPECT_EQ(Cell(mean, 0, 1), u"0.500");
    CGridListCtrl* grid = page_.ComparisonGrid();
    struct Row {
        int index;
        const char16_t* delta;
        const char16_t* velocity;
        bool red;
    };
    const Row rows[] = {{0, u"0.00%", u"0.500", false},
                        {1, u"4.00%", u"BAD", false},
                        {2, u"-10.00%", u"0.600", true},
                        {3, u"6.00%", u"0.400", true}};
    page_.repaint();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(Cell(grid, RowOf(r.index), 1), r.delta);
        EXPECT_EQ(Cell(grid, RowOf(r.index), 4), r.velocity);
        EXPECT_EQ(ShowsRed(grid, RowOf(r.index), 1), r.red);
    }
}

TEST_F(HistoryPage, ATapOnTheCheckBoxTakesTheTransectOutOfTheComparison) {
    AddFour();
    CGridListCtrl* grid = page_.ComparisonGrid();
    const int row = RowOf(2);  // 003, 90
    QRect box;
    ASSERT_TRUE(grid->GetCellRect(row, 0, LVIR_BOUNDS, box));
    const QPoint at = grid->viewport()->mapTo(&page_, QPoint(box.left() + box.height() / 2, box.center().y()));
    ui::test::TapAt(&page_, at);  // the grid sends message 2024 to the page
    QCoreApplication::processEvents();

    EXPECT_EQ(grid->GetCellValue(row, 0), 0);
    EXPECT_EQ(page_.History().GetAt(2)->Use, 0u);
    // Mean of 100, 104 and 106.
    EXPECT_EQ(Cell(page_.MeanGrid(), 0, 0), u"103.333");
    EXPECT_EQ(Cell(grid, RowOf(0), 1), u"-3.23%");
    EXPECT_FALSE(ShowsRed(grid, row, 1)) << "a transect not in use is grey whatever its delta";
    EXPECT_FALSE(ShowsRed(grid, RowOf(3), 1));

    ui::test::TapAt(&page_, at);
    QCoreApplication::processEvents();
    EXPECT_EQ(page_.History().GetAt(2)->Use, 1u);
    EXPECT_EQ(Cell(page_.MeanGrid(), 0, 0), u"100.000");
}

TEST_F(HistoryPage, EveryMenuItemOpensItsTransectAndClearScreenLeavesZeros) {
    AddFour();
    for (uint32_t index = 0; index < 4; ++index) {
        page_.OnShowTransect(index);
        EXPECT_EQ(page_.ViewMode(), CHistoryPage::View::kSummary);
        EXPECT_TRUE(page_.SummaryGrid()->isVisible());
        EXPECT_FALSE(page_.ComparisonGrid()->isVisible());
        const std::u16string name(RecordText(page_.History().GetAt(index)->Name));
        EXPECT_EQ(page_.Caption()->m_item.m_strText, u"Transect " + name + u" Summary");
    }
    EXPECT_EQ(Cell(page_.SummaryGrid(), 0, 1), u"106.000 ");
    EXPECT_EQ(Cell(page_.SummaryGrid(), 8, 2), u"m\u00B2");

    Send(u"Clear Screen");
    EXPECT_EQ(page_.History().GetCount(), 0u);
    EXPECT_EQ(page_.ViewMode(), CHistoryPage::View::kSummary);
    for (int row = 0; row < 9; ++row) EXPECT_EQ(Cell(page_.SummaryGrid(), row, 1), u"0.00");
    page_.repaint();  // painting without the record does not fail
    EXPECT_EQ(page_.TransectButton()->m_hMenu->actions().size(), 3);

    page_.OnCompareTransects();
    EXPECT_EQ(page_.Caption()->m_item.m_strText, u"Transect Comparison Data");
    EXPECT_TRUE(page_.ComparisonGrid()->isVisible());
    EXPECT_EQ(page_.ComparisonGrid()->GetItemCount(), 0);
}

TEST_F(HistoryPage, SaveSummaryWritesTheFileTheOperatorNames) {
    AddFour();
    std::filesystem::create_directories(root_.path() / "Data");
    const auto previous = ui::SetDialogResponder([](QDialog& dialog) {
        auto& save = dynamic_cast<CFileSaveDialog&>(dialog);
        EXPECT_EQ(save.m_strFile, u"Summary File.xml");
        save.m_strFolder = u"\\Data\\";
        save.m_strFile = u"Bridge";
        return static_cast<int>(QDialog::Accepted);
    });
    ui::ScriptedMessageBoxes boxes;
    page_.WriteSummaryFile();
    ui::SetDialogResponder(previous);
    EXPECT_TRUE(boxes.Seen().empty());
    const auto saved = fs::ReadFile(fs::MapDevicePath(u"\\Data\\Bridge.xml").path);
    ASSERT_TRUE(saved);
    EXPECT_NE(saved->find("<Transect_004>"), std::string::npos);
    EXPECT_NE(saved->find("<Units_of_Measure>SI</Units_of_Measure>"), std::string::npos);
}

class HistoryOnAScreen : public ::testing::TestWithParam<QSize> {
protected:
    void TearDown() override { ui::ResourceModule::Unregister(module_->Handle()); }
    // The page filling the test's screen, with metric units and these transects.
    std::unique_ptr<CHistoryPage> Shown(const std::vector<S_HISTORY_RECORD>& transects) {
        auto page = std::make_unique<CHistoryPage>(PageResources(module_));
        page->m_pOwner = &owner_;
        if (!page->Create(nullptr)) return nullptr;
        page->resize(views::Fill(*page, GetParam()));
        page->show();
        const S_UNITS units = fixture::MetricUnits();
        detail::PageCommandByName::Execute(*page, u"Change Units", sizeof units, PageData(&units), 0, 0, &owner_);
        for (const S_HISTORY_RECORD& r : transects)
            detail::PageCommandByName::Execute(*page, u"UpdateHistory", sizeof r, PageData(&r), 0, 0, &owner_);
        QCoreApplication::processEvents();
        return page;
    }
    test::TestRoot root_;
    std::shared_ptr<ui::ResourceModule> module_ = Module();
    fixture::FakeOwner owner_;
};

TEST_P(HistoryOnAScreen, FourTransectsFitAndTheirTextsAreReadable) {
    const std::unique_ptr<CHistoryPage> shown = Shown(FourWithOneBad());
    ASSERT_TRUE(shown);
    CHistoryPage& page = *shown;

    for (QWidget* child : page.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible()) {
            EXPECT_TRUE(page.rect().contains(child->geometry())) << ui::ControlId(child);
        }
    }
    CGridListCtrl* grid = page.ComparisonGrid();
    QRect last;
    ASSERT_TRUE(grid->GetCellRect(3, 4, LVIR_BOUNDS, last));
    EXPECT_TRUE(grid->viewport()->rect().contains(last)) << "four rows and five columns show whole";
    const int touch = ui::PageMetrics(1.0, ui::ScreenFacts::Of(&page)).MinimumTouchTarget();
    EXPECT_GE(page.TransectButton()->height(), touch);
    EXPECT_GE(last.height(), touch * 2 / 3) << "a row is tall enough to tick";
    views::Save(page, "history-comparison", GetParam());
    page.OnShowTransect(1);
    QCoreApplication::processEvents();
    views::Save(page, "history-summary", GetParam());
}

// A big river's discharge is a wide number: every cell and caption shows it whole (a cut sign or
// last digit makes another number of it), at a readable size, and the rows are tall enough to tap.
TEST_P(HistoryOnAScreen, WideNumbersShowWholeInEveryCell) {
    ui::RecordDrawnTexts(true);
    const std::unique_ptr<CHistoryPage> shown = Shown({Transect({u"000", -13660.087, 1.497, 74.98, 12345.6}),
                                                       Transect({u"001", -15220.314, 1.107, 81.2, 13210.4})});
    ASSERT_TRUE(shown);
    CHistoryPage& page = *shown;
    page.grab();  // painted as the screen shows it

    const int smallest = ui::PageMetrics(1.0, ui::ScreenFacts::Of(&page)).MinimumTextPixels();
    std::vector<std::u16string> texts;
    for (CGridListCtrl* grid : {page.MeanGrid(), page.ComparisonGrid()}) {
        for (QWidget* area : {grid->viewport(), grid->header()->viewport()}) {
            for (const ui::DrawnText& t : ui::DrawnTexts(area)) {
                EXPECT_GE(t.pixelSize, smallest) << t.text.toStdString();
                // Where even the smallest readable size is too wide (the handheld's own 240 x 320
                // at a device pixel ratio of 2) the text is drawn at that size.
                QFont font = page.ComparisonGrid()->font();
                font.setPixelSize(smallest);
                const QSize least = QFontMetrics(font)
                                        .boundingRect(QRect(0, 0, t.room.width(), 1 << 20), Qt::TextWordWrap, t.text)
                                        .size();
                if (least.width() > t.room.width() || least.height() > t.room.height()) {
                    EXPECT_EQ(t.pixelSize, smallest) << t.text.toStdString();
                    continue;
                }
                EXPECT_TRUE(t.Fits()) << t.text.toStdString() << " needs " << t.needed.width() << "x"
                                      << t.needed.height() << ", has " << t.room.width() << "x" << t.room.height();
                texts.push_back(t.text.toStdU16String());
            }
        }
    }
    QRect top;
    ASSERT_TRUE(page.ComparisonGrid()->GetCellRect(0, 2, LVIR_BOUNDS, top));
    // The newest transect's total is among the drawn texts (looked for at a ratio of 1; at other
    // ratios the loop above checks whatever the grid drew).
    if (page.devicePixelRatioF() == 1.0 && page.ComparisonGrid()->viewport()->rect().contains(top)) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), u"-15220.314"), texts.end());
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), u"Avg. Vel."), texts.end());
    QRect row;
    ASSERT_TRUE(page.ComparisonGrid()->GetCellRect(0, 0, LVIR_BOUNDS, row));
    EXPECT_GE(row.height(), ui::PageMetrics(1.0, ui::ScreenFacts::Of(&page)).MinimumTouchTarget());
    views::Save(page, "history-wide-numbers", GetParam());
    ui::RecordDrawnTexts(false);
}

INSTANTIATE_TEST_SUITE_P(Screens, HistoryOnAScreen, views::kScreens, views::ScreenName);

}  // namespace
}  // namespace velmora::pages
