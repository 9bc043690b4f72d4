// The columns of a page's grid as a table: caption, format and width in the handheld's pixels. The
// widths keep their proportions when the grid is wider or narrower than the handheld's, the last
// column taking the rest, so that every column shows whole.
#pragma once

#include <QScrollBar>

#include <algorithm>
#include <span>
#include <string_view>

#include "pages/toolkit/lists/grid_list.h"

namespace velmora::pages {

struct GridColumn {
    std::u16string_view caption;
    int format;
    int width;
};

inline void AddGridColumns(CGridListCtrl& grid, std::span<const GridColumn> columns) {
    for (size_t i = 0; i < columns.size(); ++i)
        grid.InsertColumn(static_cast<int>(i), columns[i].caption, columns[i].format, LVSCW_AUTOSIZE_USEHEADER);
}

// The widths follow the grid's width (at least minimumWidth: the grid scrolls sideways below it);
// set them again after every layout.
inline void SizeGridColumns(CGridListCtrl& grid, std::span<const GridColumn> columns, int minimumWidth = 0) {
    if (columns.empty()) return;
    int total = 0;
    for (const GridColumn& c : columns) total += c.width;
    // From the grid's own rectangle: its viewport follows only when the grid next handles its resize.
    int width = grid.contentsRect().width();
    if (grid.verticalScrollBar()->isVisible()) width -= grid.verticalScrollBar()->width();
    width = std::max(width, minimumWidth);
    int used = 0;
    for (size_t i = 0; i + 1 < columns.size(); ++i) {
        const int w = width * columns[i].width / total;
        grid.SetColumnWidth(static_cast<int>(i), w);
        used += w;
    }
    grid.SetColumnWidth(static_cast<int>(columns.size() - 1), std::max(width - used, 0));
}

}  // namespace velmora::pages
