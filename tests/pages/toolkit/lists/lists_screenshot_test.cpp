// The grid list and the header list on a page at handheld and laptop sizes (CTest runs this
// program again at device pixel ratios 1.5 and 2): readable push-button headers over the rows.
// With VELMORA_SCREENSHOT_DIR set, each view is saved.
#include "pages/toolkit/lists/grid_list.h"
#include "pages/toolkit/lists/header_list.h"

#include "platform/ui/dialog_layout.h"
#include "platform/ui/windows.h"
#include "tests/pages/toolkit/screen_views.h"
#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

using namespace velmora;
using namespace velmora::pages;

namespace {
// Given as both colours of an inserted row; the grid stores it for the first cell as it is.
constexpr uint32_t kNone = 0xFFFFFFFFu;
}  // namespace

class ListsOnAPage : public ::testing::TestWithParam<QSize> {};

TEST_P(ListsOnAPage, HeadersAreReadablePushButtonsAndTheRowsShow) {
    QWidget page;
    // The rectangles given to Place are in units of this 155 by 171 page, not pixels, which is why
    // the controls start with empty ones.
    ui::DialogLayout layout(&page, QSize(155, 171));
    auto* grid = ui::AddControl<CGridListCtrl>(&page, 6222, QRect());
    auto* list = ui::AddControl<CHeaderListCtrl>(&page, 6275, QRect());
    layout.Place(grid, {4, 4, 147, 70});
    layout.Place(list, {4, 80, 147, 85});
    // Column widths are pixels worked out from the layout's current scale, so they must be set
    // again each time the layout is applied.
    auto columns = [&] {
        const ui::PageMetrics& m = layout.Metrics();  // the lists' fonts follow it by themselves
        for (int c : {0, 1, 2}) grid->SetColumnWidth(c, m.Px(c == 2 ? 100 : 60));
        list->SetColumnWidth(0, m.Px(82));
        list->SetColumnWidth(1, m.Px(60));
        list->SetColumnWidth(2, LVSCW_AUTOSIZE_USEHEADER);
    };
    // Columns come before rows, because a row inserted while there are no columns gets no cells to
    // hold a value or flags.
    grid->InsertColumn(0, u"Transect", LVCFMT_CENTER);
    grid->InsertColumn(1, u"Use", LVCFMT_CENTER);
    grid->InsertColumn(2, u"Discharge [m\u00B3/s]", LVCFMT_CENTER);
    grid->SetHeaderFont(13);
    const char16_t* values[] = {u"12.84", u"12.91", u"13.40", u"12.77"};
    for (int row = 0; row < 4; ++row) {
        grid->InsertRow(row, u"00" + std::u16string(1, u'1' + row), kNone, kNone);
        // Rows 0 and 2 get an unticked box, rows 1 and 3 a ticked one.
        grid->SetCellValue(row, 1, row % 2);
        grid->SetCellText(row, 2, values[row]);
    }
    // Flags of 0 turn the third row grey, so the picture shows both kinds of row.
    grid->SetRowFlags(2, 0);
    list->InsertColumn(0, u"Item", LVCFMT_CENTER);
    list->InsertColumn(1, u"Value", LVCFMT_CENTER);
    list->InsertColumn(2, u"Units", LVCFMT_CENTER);
    const char16_t* items[] = {u"Ensemble", u"Depth", u"Velocity", u"Heading"};
    for (int row = 0; row < 4; ++row) {
        list->InsertItem(row, items[row]);
        list->SetItemText(row, 1, u"1.25");
        list->SetItemText(row, 2, u"m");
    }
    // Connected before the page is shown and resized, so that the layouts these bring about also
    // size the columns.
    QObject::connect(&layout, &ui::DialogLayout::Applied, columns);
    page.show();
    page.resize(views::Fill(page, GetParam()));
    QCoreApplication::processEvents();

    const QImage shot = page.grab().toImage();
    const qreal r = shot.devicePixelRatio();
    for (QTreeView* view : {static_cast<QTreeView*>(grid), static_cast<QTreeView*>(list)}) {
        const QHeaderView* header = view->header();
        EXPECT_GE(QFontMetrics(header->font()).height(), layout.Metrics().MinimumTextPixels());
        // The widgets measure in logical pixels and the grabbed image in device pixels: at a ratio
        // of 2, a header at (10, 20) starts at (20, 40) in the image.
        const QRect area(header->mapTo(&page, QPoint(0, 0)) * r, header->size() * r);
        EXPECT_TRUE(views::Inked(shot, area)) << "caption ink on the header";
    }
    // The expectations above do not end the test when they fail, so the view is still saved for a
    // look.
    views::Save(page, "lists", GetParam());
}

INSTANTIATE_TEST_SUITE_P(HandheldAndLaptop, ListsOnAPage, views::kScreens, views::ScreenName);
