// The report lists of the pages: rows of texts under a header of columns, the header's items drawn
// as push buttons. CReportList holds what the grid list (CGridListCtrl) and the header list
// (CHeaderListCtrl) share: the columns, the rows and their texts, and the list operations the
// pages call by row and column index (counted from 0). GUI thread only.
//
//     list->InsertColumn(0, u"Item", LVCFMT_CENTER, metrics.Px(82));
//     list->InsertColumn(1, u"Value", LVCFMT_CENTER, LVSCW_AUTOSIZE_USEHEADER);
//     const int row = list->InsertItem(list->GetItemCount(), u"Depth");
//     list->SetItemText(row, 1, u"3.42");
#pragma once

#include "pages/toolkit/lists/grid_cell.h"
#include "platform/ui/metrics.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QTreeView>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::pages {

// Column formats.
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVCFMT_RIGHT = 1;
inline constexpr int LVCFMT_CENTER = 2;
// Column widths that measure: the widest text of the column, or (for the last column) the rest of
// the list's width and otherwise the caption's width.
inline constexpr int LVSCW_AUTOSIZE = -1;
inline constexpr int LVSCW_AUTOSIZE_USEHEADER = -2;
// The rectangle a cell rectangle request asks for.
inline constexpr int LVIR_BOUNDS = 0;

// A header whose items are drawn as push buttons, the caption black and centred, broken into lines
// where it does not fit, in "Arial" 13 (smaller, down to the smallest readable size, where it does
// not fit even so), clear of the face's frame by the header's margin on either side.
class PushButtonHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit PushButtonHeader(QWidget* parent = nullptr);
    void SetMetrics(const ui::PageMetrics& metrics);

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    QSize sectionSizeFromContents(int logicalIndex) const override;

private:
    QFont m_font;
};

class CReportList : public QTreeView {
    Q_OBJECT

public:
    explicit CReportList(QWidget* parent = nullptr);
    ~CReportList() override;

    // The metrics the header's fonts follow: those of the page the list is on, taken at every
    // resize (ControlMetrics), or others given here.
    virtual void SetMetrics(const ui::PageMetrics& metrics);
    const ui::PageMetrics& Metrics() const { return m_metrics; }

    // --- Columns ---
    // Inserts a column at index (at the end when index is beyond it); its index, or -1.
    int InsertColumn(int index, std::u16string_view caption, int format = LVCFMT_LEFT, int width = -1);
    bool DeleteColumn(int index);
    // Width in the window's pixels, or LVSCW_AUTOSIZE / LVSCW_AUTOSIZE_USEHEADER.
    bool SetColumnWidth(int column, int width);
    int GetColumnCount() const;

    // --- Rows ---
    // Inserts a row with its first text at index (at the end when index is beyond it); its index,
    // or -1 for a negative index.
    int InsertItem(int index, std::u16string_view text);
    bool SetItemText(int row, int column, std::u16string_view text);
    std::u16string GetItemText(int row, int column) const;
    int GetItemCount() const;
    void DeleteAllItems();
    // The whole row's rectangle, and one cell's, in the viewport's coordinates; empty when out of
    // range.
    QRect GetItemRect(int row) const;
    QRect GetSubItemRect(int row, int column) const;
    // The row under a point of the viewport, or -1.
    int RowAt(QPoint point) const;

    // The height of a row the operator taps (in a list whose "touchRows" is true): the touch target.
    virtual int TouchRowHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

    // A row: its texts and (in a grid list) its cells, which go with it.
    struct RowData {
        std::vector<std::u16string> texts;
        std::vector<S_GRID_CELL> cells;
    };
    RowData* Row(int row);
    const RowData* Row(int row) const;
    // A row was inserted (before the view hears of it): the derived list gives it its data.
    virtual void OnRowInserted(RowData& row) {}

private:
    class Model;
    Model* m_model;  // owned by the view
    PushButtonHeader* m_header;
    ui::PageMetrics m_metrics;
};

}  // namespace velmora::pages
