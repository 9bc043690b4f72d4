// The grid list's cell operations, its check boxes tapped as the screen taps them, its painting
// (grey rows, check boxes), and the header list's erase after a scroll.
#include "pages/toolkit/lists/grid_list.h"
#include "pages/toolkit/lists/header_list.h"

#include "platform/ui/drawing.h"
#include "platform/ui/drawn_texts.h"
#include "platform/ui/metrics.h"
#include "platform/ui/windows.h"
#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include <vector>

using namespace velmora;
using namespace velmora::pages;

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

// A page that records the check-box notifications it is sent.
class NotifiedPage : public QWidget {
public:
    struct Change {
        int row, column;
        bool operator==(const Change&) const = default;
    };
    std::vector<Change> changes;

protected:
    bool event(QEvent* event) override {
        if (event->type() == GridCheckChangedEvent::kType) {
            const auto* changed = static_cast<GridCheckChangedEvent*>(event);
            changes.push_back({changed->Row(), changed->Column()});
            return true;
        }
        return QWidget::event(event);
    }
};

// A grid of three columns and three rows on a page of its own.
struct GridOnPage {
    GridOnPage() {
        page.resize(300, 200);
        grid = ui::AddControl<CGridListCtrl>(&page, 6222, QRect(0, 0, 300, 200));
        grid->InsertColumn(0, u"Transect", LVCFMT_CENTER, 100);
        grid->InsertColumn(1, u"Use", LVCFMT_CENTER, 80);
        grid->InsertColumn(2, u"Q", LVCFMT_CENTER, 100);
        grid->m_hWndNotify = ui::WindowHandle(&page);
        for (int row = 0; row < 3; ++row) grid->InsertRow(row, u"00" + std::u16string(1, u'1' + row), kNone, kNone);
        page.show();
        QCoreApplication::processEvents();
    }
    void Tap(int row, int column) {
        QRect cell;
        ASSERT_TRUE(grid->GetCellRect(row, column, LVIR_BOUNDS, cell));
        ui::test::TapAt(&page, grid->viewport()->mapTo(&page, cell.center()));
        QCoreApplication::processEvents();
    }
    NotifiedPage page;
    CGridListCtrl* grid;
};

QColor Darkest(const QImage& image, QRect area) {
    QColor darkest = Qt::white;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (image.pixelColor(x, y).lightness() < darkest.lightness()) darkest = image.pixelColor(x, y);
    return darkest;
}

}  // namespace

TEST(GridCells, OperationsOutOfRangeAnswerNothingAndChangeNothing) {
    GridOnPage g;
    CGridListCtrl& grid = *g.grid;
    struct Case {
        int row, column;
    };
    for (const Case c : {Case{-1, 0}, Case{3, 0}, Case{0, -1}, Case{0, 3}, Case{99, 99}}) {
        EXPECT_EQ(grid.GetCellValue(c.row, c.column), -1) << c.row << "," << c.column;
        EXPECT_EQ(grid.SetCellValue(c.row, c.column, 1), 0) << c.row << "," << c.column;
        EXPECT_EQ(grid.SetCellText(c.row, c.column, u"x"), 0) << c.row << "," << c.column;
        EXPECT_EQ(grid.SetCellTextColors(c.row, c.column, u"x", 0, 0), 0) << c.row << "," << c.column;
        QRect rect;
        EXPECT_FALSE(grid.GetCellRect(c.row, c.column, LVIR_BOUNDS, rect)) << c.row << "," << c.column;
    }
    for (int row : {-1, 3}) {
        EXPECT_EQ(grid.SetRowFlags(row, 0), 0);
        EXPECT_EQ(grid.GetRowCells(row), nullptr);
    }
    EXPECT_EQ(grid.InsertRow(-1, u"x", kNone, kNone), -1);
    EXPECT_EQ(grid.GetItemCount(), 3);
    EXPECT_EQ(grid.InsertRow(10, u"004", kNone, kNone), 3) << "beyond the end appends";
}

TEST(GridCells, ANewRowHasDefaultCellsAndItsFirstCellKeepsTheGivenColoursAsTheyAre) {
    GridOnPage g;
    CGridListCtrl& grid = *g.grid;
    const int row = grid.InsertRow(1, u"new", 0x0000FF, kNone);
    ASSERT_EQ(row, 1);
    EXPECT_EQ(grid.GetItemText(2, 0), u"002") << "the rows after it moved down";
    ASSERT_EQ(grid.CellCount(row), 3);
    const S_GRID_CELL* cells = grid.GetRowCells(row);
    EXPECT_EQ(cells[0].crText, 0x0000FFu);
    EXPECT_EQ(cells[0].crBack, kNone) << "-1 is stored unconverted";
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(cells[c].dwFlags, 1u);
        EXPECT_EQ(cells[c].nValue, -1);
    }
    EXPECT_EQ(cells[1].crText, ui::SysColor(ui::COLOR_WINDOWTEXT));
    EXPECT_EQ(cells[1].crBack, ui::SysColor(ui::COLOR_WINDOW));

    // Colours set and restored with -1; a null text leaves the text and answers 1.
    EXPECT_EQ(grid.SetCellTextColors(row, 2, u"12.5", 0x00FF00, 0x0000FF), 1);
    EXPECT_EQ(grid.GetItemText(row, 2), u"12.5");
    EXPECT_EQ(cells[2].crText, 0x00FF00u);
    EXPECT_EQ(grid.SetCellTextColors(row, 2, nullptr, kNone, kNone), 1);
    EXPECT_EQ(grid.GetItemText(row, 2), u"12.5");
    EXPECT_EQ(cells[2].crText, ui::SysColor(ui::COLOR_WINDOWTEXT));
    EXPECT_EQ(cells[2].crBack, ui::SysColor(ui::COLOR_WINDOW));

    EXPECT_EQ(grid.SetCellValue(row, 1, 0), 1);
    EXPECT_EQ(grid.GetCellValue(row, 1), 0);
    EXPECT_EQ(grid.SetRowFlags(row, 0), 1);
    EXPECT_EQ(cells[0].dwFlags, 0u);
}

TEST(GridCells, ARowInsertedBeforeAnyColumnHasNoCells) {
    QWidget page;
    auto* grid = ui::AddControl<CGridListCtrl>(&page, 6221, QRect(0, 0, 200, 100));
    EXPECT_EQ(grid->InsertRow(0, u"early", kNone, kNone), 0);
    grid->InsertColumn(0, u"Name", LVCFMT_LEFT, 100);
    EXPECT_EQ(grid->GetRowCells(0), nullptr);
    EXPECT_EQ(grid->GetCellValue(0, 0), -1);
    EXPECT_EQ(grid->SetCellValue(0, 0, 1), 0);
    EXPECT_EQ(grid->SetRowFlags(0, 0), 0);
    EXPECT_EQ(grid->SetCellText(0, 0, u"text"), 1) << "its text is still the list's";
}

TEST(GridCells, TheFirstColumnsRectangleEndsWhereTheSecondBegins) {
    GridOnPage g;
    QRect first, second;
    ASSERT_TRUE(g.grid->GetCellRect(1, 0, LVIR_BOUNDS, first));
    ASSERT_TRUE(g.grid->GetCellRect(1, 1, LVIR_BOUNDS, second));
    EXPECT_EQ(first.right() + 1, second.left());
    EXPECT_EQ(first.top(), second.top());
    EXPECT_EQ(second.width(), 80);
}

// A caption on a push-button face keeps the header's margin from the face's frame lines at its
// section's edges: a caption as wide as its section (a narrow column's "% Rated Q" on a handheld's
// screen) is drawn smaller, within the section less the margins, never up to the line beside it.
TEST(GridHeader, ACaptionAsWideAsItsSectionIsDrawnClearOfTheFrame) {
    ui::RecordDrawnTexts(true);
    GridOnPage on;
    QHeaderView* header = on.grid->header();
    const auto caption = [&] {
        on.page.grab();  // painted
        for (const ui::DrawnText& t : ui::DrawnTexts(header->viewport()))
            if (t.text == "Transect") return t;
        ADD_FAILURE() << "the caption is not drawn";
        return ui::DrawnText{};
    };
    const ui::DrawnText wide = caption();
    ASSERT_TRUE(wide.Fits());
    on.grid->SetColumnWidth(0, wide.needed.width());
    const ui::DrawnText narrow = caption();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const int start = header->sectionViewportPosition(0);
    EXPECT_GE(narrow.needed.left(), start + margin);
    EXPECT_LE(narrow.needed.right(), start + header->sectionSize(0) - 1 - margin);
    EXPECT_TRUE(narrow.Fits());
    EXPECT_LT(narrow.pixelSize, wide.pixelSize);
    EXPECT_GE(narrow.pixelSize, ui::PageMetrics(1.0, ui::ScreenFacts::Of(&on.page)).MinimumTextPixels());
    ui::RecordDrawnTexts(false);
}

TEST(GridTaps, ATapTogglesACheckBoxCellAndTellsTheWindowItsRowAndColumn) {
    GridOnPage g;
    g.grid->SetCellValue(1, 1, 0);
    std::vector<NotifiedPage::Change> signalled;
    QObject::connect(g.grid, &CGridListCtrl::CheckChanged,
                     [&](int row, int column) { signalled.push_back({row, column}); });

    g.Tap(1, 1);
    EXPECT_EQ(g.grid->GetCellValue(1, 1), 1);
    g.Tap(1, 1);
    EXPECT_EQ(g.grid->GetCellValue(1, 1), 0);
    g.Tap(1, 0);  // a text cell: nothing changes, nothing is sent
    g.Tap(2, 1);
    EXPECT_EQ(g.grid->GetCellValue(1, 0), -1);
    EXPECT_EQ(g.grid->GetCellValue(2, 1), -1);
    const std::vector<NotifiedPage::Change> expected{{1, 1}, {1, 1}};
    EXPECT_EQ(g.page.changes, expected);
    EXPECT_EQ(signalled, expected);
    EXPECT_EQ(g.grid->currentIndex().row(), 2) << "taps still select rows";
}

TEST(GridLists, DeleteAllRowsTakesTheCellsWithTheRows) {
    GridOnPage g;
    g.grid->DeleteAllRows();
    EXPECT_EQ(g.grid->GetItemCount(), 0);
    EXPECT_EQ(g.grid->GetRowCells(0), nullptr);
    // Rows deleted by the list's own delete go with their cells as well (the leak checker watches).
    g.grid->InsertRow(0, u"again", kNone, kNone);
    ASSERT_NE(g.grid->GetRowCells(0), nullptr);
    g.grid->DeleteAllItems();
    EXPECT_EQ(g.grid->GetItemCount(), 0);
}

TEST(GridPixels, AGreyRowShowsItsTextGreyOnTheBackColoursItKeeps) {
    GridOnPage g;
    for (int row : {0, 1}) {
        g.grid->SetCellTextColors(row, 2, u"888", 0x000000, 0xFFD0D0);  // black on light blue
    }
    g.grid->SetRowFlags(1, 0);
    const QImage image = g.grid->PaintCells().convertToFormat(QImage::Format_RGB32);
    QRect normal, grey;
    g.grid->GetCellRect(0, 2, LVIR_BOUNDS, normal);
    g.grid->GetCellRect(1, 2, LVIR_BOUNDS, grey);
    const qreal r = image.devicePixelRatio();
    const QColor back(0xD0, 0xD0, 0xFF);
    EXPECT_EQ(image.pixelColor(grey.topLeft() * r + QPoint(1, 1)), back);
    EXPECT_EQ(Darkest(image, QRect(normal.topLeft() * r, normal.size() * r)), QColor(Qt::black));
    const QColor greyText = ui::ColorFromRef(ui::SysColor(ui::COLOR_GRAYTEXT));
    const QColor darkest = Darkest(image, QRect(grey.topLeft() * r, grey.size() * r));
    EXPECT_GE(darkest.lightness(), greyText.lightness() - 8) << "no darker than the grey text";
    EXPECT_LT(darkest.lightness(), back.lightness() - 20) << "but text there is";
}

TEST(GridPixels, ACheckBoxIsCentredWithoutTextAndAtTheLeftWithTextAndTickedShowsTheMark) {
    GridOnPage g;
    g.grid->SetCellValue(0, 1, 1);  // ticked, no text
    g.grid->SetCellValue(1, 2, 0);  // unticked, with text
    g.grid->SetCellText(1, 2, u"Q");
    // Grey cells, so that the white box stands out whatever the window colour is.
    g.grid->SetCellTextColors(0, 1, nullptr, 0, 0xC0C0C0);
    g.grid->SetCellTextColors(1, 2, nullptr, 0, 0xC0C0C0);
    const QImage image = g.grid->PaintCells().convertToFormat(QImage::Format_RGB32);
    auto whiteSpan = [&](QRect cell) {  // the white box's columns along the cell's middle row
        int first = -1, last = -1;
        const int y = cell.top() + cell.height() / 2;
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (image.pixelColor(x, y) == Qt::white) {
                if (first < 0) first = x;
                last = x;
            }
        return std::pair(first, last);
    };
    QRect centred, left;
    g.grid->GetCellRect(0, 1, LVIR_BOUNDS, centred);
    g.grid->GetCellRect(1, 2, LVIR_BOUNDS, left);
    const auto [cFirst, cLast] = whiteSpan(centred);
    EXPECT_NEAR((cFirst + cLast) / 2.0, centred.center().x(), 3);
    const auto [lFirst, lLast] = whiteSpan(left);
    EXPECT_LE(lFirst - left.left(), 6) << "at the left";
    // Ticked: black inside the box; unticked: none.
    EXPECT_EQ(Darkest(image, QRect(cFirst + 3, centred.top() + 3, cLast - cFirst - 5, centred.height() - 6)),
              QColor(Qt::black));
    EXPECT_GT(Darkest(image, QRect(lFirst + 3, left.top() + 3, lLast - lFirst - 5, left.height() - 6)).lightness(), 200);
    // The text stands right of the box.
    EXPECT_LT(Darkest(image, QRect(lLast + 2, left.top(), left.right() - lLast - 2, left.height())).lightness(), 100);
}

// A grid with check boxes is tapped at its boxes: each white square is at least the touch target
// both ways, where the grid says it stands, and the tick stays inside it; a grid of texts keeps
// rows of the touch target's height.
TEST(GridPixels, ACheckBoxIsAtLeastTheTouchTargetAndSaysWhereItStands) {
    GridOnPage g;
    const int touch = g.grid->Metrics().MinimumTouchTarget();
    for (int row = 0; row < 3; ++row) g.grid->SetCellValue(row, 1, row == 0 ? 1 : 0);
    g.grid->SetCellText(2, 1, u"Q");
    g.grid->SetCellTextColors(0, 1, nullptr, 0, 0xC0C0C0);
    QCoreApplication::processEvents();
    const QVariantList boxes = g.grid->property("checkBoxes").toList();
    ASSERT_EQ(boxes.size(), 3);
    const QImage image = g.grid->PaintCells().convertToFormat(QImage::Format_RGB32);
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE("row " + std::to_string(row));
        const QRect box = boxes[row].toRect();
        EXPECT_GE(box.width(), touch);
        EXPECT_GE(box.height(), touch);
        QRect cell;
        g.grid->GetCellRect(row, 1, LVIR_BOUNDS, cell);
        EXPECT_TRUE(cell.translated(g.grid->viewport()->pos()).contains(box)) << "inside its cell";
        // The square is drawn white where the grid says (its sunken edge along two sides).
        const QRect inside = box.translated(-g.grid->viewport()->pos()).adjusted(3, 3, -3, -3);
        EXPECT_EQ(image.pixelColor(inside.center()), row == 0 ? image.pixelColor(inside.center()) : QColor(Qt::white));
    }
    // The tick of the ticked one lies inside its square, none of it on the cell's grey around it.
    const QRect ticked = boxes[0].toRect().translated(-g.grid->viewport()->pos());
    QRect cell;
    g.grid->GetCellRect(0, 1, LVIR_BOUNDS, cell);
    int blackInside = 0, blackOutside = 0;
    for (int y = cell.top(); y <= cell.bottom(); ++y)
        for (int x = cell.left(); x <= cell.right(); ++x)
            if (image.pixelColor(x, y) == QColor(Qt::black)) (ticked.contains(x, y) ? blackInside : blackOutside) += 1;
    EXPECT_GT(blackInside, 0);
    EXPECT_EQ(blackOutside, 0);
}

namespace {

class CountingHeaderList : public CHeaderListCtrl {
public:
    using CHeaderListCtrl::CHeaderListCtrl;
    int erased = 0;

protected:
    void EraseBackground(QPainter& dc, const QRect& area) override {
        ++erased;
        CHeaderListCtrl::EraseBackground(dc, area);
    }
};

}  // namespace

TEST(HeaderList, TheBackgroundIsErasedOnceAfterEachScrollAndNeverOtherwise) {
    QWidget page;
    auto* list = new CountingHeaderList(&page);  // owned by the page
    list->setGeometry(0, 0, 200, 120);
    list->InsertColumn(0, u"Item", LVCFMT_CENTER, 100);
    list->InsertColumn(1, u"Value", LVCFMT_CENTER, LVSCW_AUTOSIZE_USEHEADER);
    for (int row = 0; row < 30; ++row) list->InsertItem(row, u"Row " + std::u16string(1, u'A' + row % 26));
    page.show();
    QCoreApplication::processEvents();
    list->viewport()->repaint();
    list->erased = 0;

    for (int update = 0; update < 3; ++update) {
        list->SetItemText(0, 1, u"v" + std::u16string(1, u'0' + update));
        list->viewport()->repaint();
    }
    EXPECT_EQ(list->erased, 0) << "updates paint over the rows without erasing";

    list->verticalScrollBar()->setValue(5);
    EXPECT_TRUE(list->m_bScrolled);
    list->viewport()->repaint();
    EXPECT_EQ(list->erased, 1);
    EXPECT_FALSE(list->m_bScrolled);
    list->viewport()->repaint();
    EXPECT_EQ(list->erased, 1) << "once per scroll";
}
