// CGridListCtrl: a report list whose rows carry one S_GRID_CELL per column: each cell has its own
// text and back colour, a row can be greyed out, and a cell can be a check box the operator ticks
// with the stylus. The History page shows its transect list and comparison in grid lists.
//
// The list paints every cell itself into one image and copies it to the screen (no selection is
// shown). A tap on a check-box cell toggles it and sends WM_GRID_CHECKCHANGED (row, column) to the
// window m_hWndNotify, as a GridCheckChangedEvent, and emits CheckChanged. GUI thread only.
//
//     grid->InsertColumn(0, u"Transect", LVCFMT_CENTER, metrics.Px(60));
//     grid->SetHeaderFont(13);
//     grid->m_hWndNotify = ui::WindowHandle(page);
//     const int row = grid->InsertRow(0, u"004", kNoColor, kNoColor);
//     grid->SetCellValue(row, 1, 0);  // an empty check box
#pragma once

#include "pages/toolkit/lists/report_list.h"
#include "platform/handles/handle_table.h"

#include <QEvent>

namespace velmora::pages {

// The notification of a changed check box: WM_USER + 1000, as the window event QEvent::User + 1000.
inline constexpr uint32_t WM_GRID_CHECKCHANGED = 0x0400 + 1000;

class GridCheckChangedEvent : public QEvent {
public:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 1000);
    GridCheckChangedEvent(int row, int column) : QEvent(kType), m_row(row), m_column(column) {}
    int Row() const { return m_row; }        // wParam
    int Column() const { return m_column; }  // lParam

private:
    int m_row, m_column;
};

class CGridListCtrl : public CReportList {
    Q_OBJECT
    // Where the check boxes of the rows on show stand (in the grid's coordinates), for whoever looks
    // at the screen from outside (tests, the program's screen listing).
    Q_PROPERTY(QVariantList checkBoxes READ CheckBoxRects)

public:
    explicit CGridListCtrl(QWidget* parent = nullptr);
    ~CGridListCtrl() override;

    // The window that is told of changed check boxes (0: none).
    Handle32 m_hWndNotify = 0;

    // Inserts a row with its first text; its cells (one per column there is now) take the defaults,
    // the first cell the given colours (-1 kept as it is: it paints in the window's colours). The
    // new row's index; -1 for a negative index.
    int InsertRow(int index, std::u16string_view text, uint32_t textColor, uint32_t backColor);
    // Rows and columns out of range answer 0 (GetCellValue -1) and change nothing.
    int SetCellText(int row, int column, std::u16string_view text);
    // Sets the text when one is given (and answers whether it was set, else 1), then the cell's
    // colours: -1 is the system's window text and window colour. No redraw.
    int SetCellTextColors(int row, int column, const char16_t* text, uint32_t textColor, uint32_t backColor);
    int GetCellValue(int row, int column) const;
    int SetCellValue(int row, int column, int value);
    // The first cell's flags (0: the row is grey); redraws the row's first cell.
    int SetRowFlags(int row, uint32_t flags);
    // The row's cells (as many as it has: CellCount), or null for a row without cells.
    S_GRID_CELL* GetRowCells(int row);
    int CellCount(int row) const;
    // A cell's rectangle in the viewport (code LVIR_BOUNDS); false out of range.
    bool GetCellRect(int row, int column, int code, QRect& rect) const;
    // Repaints a cell at once.
    void RedrawCell(int row, int column);
    // Deletes every row with its cells.
    void DeleteAllRows();
    // The header's font: "Arial" of the given height (the handheld's pixels).
    void SetHeaderFont(int height);
    void SetMetrics(const ui::PageMetrics& metrics) override;

    // The grid painted as it shows (the whole viewport), for the screen and for tests.
    QImage PaintCells() const;
    // The white square of each check-box cell on show, in the grid's coordinates.
    QVariantList CheckBoxRects() const;
    // A grid with check boxes has rows tall enough for a box the touch target wide and high.
    int TouchRowHeight() const override;

signals:
    void CheckChanged(int row, int column);

protected:
    void OnRowInserted(RowData& row) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    const S_GRID_CELL* Cell(int row, int column) const;
    void DrawCheckCell(QPainter& dc, const S_GRID_CELL& cell, std::u16string_view text, uint32_t textColor,
                       uint32_t backColor, const QRect& rect) const;
    // A check-box cell's square (left edge before its move in by a pixel) in its cell.
    QRect CheckBoxSquare(const QRect& cell, bool withText) const;

    int m_headerFontHeight = 0;  // 0: the list's own font
};

}  // namespace velmora::pages
