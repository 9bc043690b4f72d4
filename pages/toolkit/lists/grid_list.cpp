/*
 * Paints a report list cell by cell into an off-screen image and turns taps on check-box cells
 * into value changes. The base list keeps the texts, rows and geometry, while the cells kept in
 * each row hold colours, the grey flag and the box value; the setters change these and painting
 * reads them back. Cells come into being when a row is inserted, so the columns must be in place
 * first. A tap toggles the value, repaints the cell and then notifies, in that order.
 */
#include "pages/toolkit/lists/grid_list.h"

#include "platform/ui/drawing.h"
#include "platform/ui/drawn_texts.h"
#include "platform/ui/windows.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

#include <algorithm>

namespace velmora::pages {
namespace {

constexpr uint32_t kNone = ui::kSystemColorMarker;

// The handheld's check box is about this many pixels on a side; the check mark is drawn for it.
constexpr double kHandheldBoxSide = 14.0;

}  // namespace

CGridListCtrl::CGridListCtrl(QWidget* parent) : CReportList(parent) {
    // The grid paints all of its cells itself and shows no selection.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
}

CGridListCtrl::~CGridListCtrl() = default;

void CGridListCtrl::OnRowInserted(RowData& row) {
    // As many cells as the header has columns now, with the defaults.
    S_GRID_CELL cell;
    cell.crText = ui::SysColor(ui::COLOR_WINDOWTEXT);
    cell.crBack = ui::SysColor(ui::COLOR_WINDOW);
    row.cells.assign(static_cast<size_t>(GetColumnCount()), cell);
}

int CGridListCtrl::InsertRow(int index, std::u16string_view text, uint32_t textColor, uint32_t backColor) {
    if (index < 0) return -1;
    const int row = InsertItem(index, text);
    if (row < 0) return row;
    // Null when the row was inserted before the list had columns; the given colours are then
    // dropped.
    if (S_GRID_CELL* cells = GetRowCells(row)) {
        cells[0].crText = textColor;  // -1 is kept as it is
        cells[0].crBack = backColor;
    }
    return row;
}

// Checks the column against both the header and the row's own cells, because a column added after
// the row has no cell there. Callers take null as a plain text cell in window colours, or change
// nothing.
const S_GRID_CELL* CGridListCtrl::Cell(int row, int column) const {
    const RowData* data = Row(row);
    if (!data || column < 0 || column >= GetColumnCount() || static_cast<size_t>(column) >= data->cells.size())
        return nullptr;
    return &data->cells[static_cast<size_t>(column)];
}

int CGridListCtrl::SetCellText(int row, int column, std::u16string_view text) {
    if (!Row(row) || column < 0 || column >= GetColumnCount()) return 0;
    return SetItemText(row, column, text) ? 1 : 0;
}

int CGridListCtrl::SetCellTextColors(int row, int column, const char16_t* text, uint32_t textColor,
                                     uint32_t backColor) {
    if (!Row(row) || column < 0 || column >= GetColumnCount()) return 0;
    // The result speaks of the text alone: without one it is 1, and the colours below are set even
    // when setting the text failed.
    const int result = text ? (SetItemText(row, column, text) ? 1 : 0) : 1;
    if (auto* cell = const_cast<S_GRID_CELL*>(Cell(row, column))) {
        cell->crText = ui::ColorOrSystem(textColor, ui::COLOR_WINDOWTEXT);
        cell->crBack = ui::ColorOrSystem(backColor, ui::COLOR_WINDOW);
    }
    return result;
}

int CGridListCtrl::GetCellValue(int row, int column) const {
    const S_GRID_CELL* cell = Cell(row, column);
    return cell ? cell->nValue : -1;
}

int CGridListCtrl::SetCellValue(int row, int column, int value) {
    auto* cell = const_cast<S_GRID_CELL*>(Cell(row, column));
    if (!cell) return 0;
    // Values are stored unchecked: 2 would show an empty box, which the next tap turns to 0.
    cell->nValue = value;
    // A list with check boxes is tapped: its rows grow to the touch target (the style reads this).
    if (value >= 0 && !property("touchRows").toBool()) {
        // Set once and not taken back when cells return to text, so the test above spares further
        // layouts.
        setProperty("touchRows", true);
        scheduleDelayedItemsLayout();
    }
    return 1;
}

int CGridListCtrl::SetRowFlags(int row, uint32_t flags) {
    S_GRID_CELL* cells = GetRowCells(row);
    if (!cells) return 0;
    cells[0].dwFlags = flags;
    // Repaints the first cell at once; the rest of the row takes the grey or normal text when it
    // is next painted.
    RedrawCell(row, 0);
    return 1;
}

S_GRID_CELL* CGridListCtrl::GetRowCells(int row) {
    RowData* data = Row(row);
    return data && !data->cells.empty() ? data->cells.data() : nullptr;
}

int CGridListCtrl::CellCount(int row) const {
    const RowData* data = Row(row);
    return data ? static_cast<int>(data->cells.size()) : 0;
}

bool CGridListCtrl::GetCellRect(int row, int column, int code, QRect& rect) const {
    if (!Row(row) || column < 0 || column >= GetColumnCount()) return false;
    rect = GetSubItemRect(row, column);
    return true;
}

void CGridListCtrl::RedrawCell(int row, int column) {
    QRect rect;
    if (GetCellRect(row, column, LVIR_BOUNDS, rect)) viewport()->repaint(rect);
}

void CGridListCtrl::DeleteAllRows() { DeleteAllItems(); }

void CGridListCtrl::SetHeaderFont(int height) {
    m_headerFontHeight = height;
    header()->setFont(Metrics().Font(u"Arial", height));
}

void CGridListCtrl::SetMetrics(const ui::PageMetrics& metrics) {
    CReportList::SetMetrics(metrics);
    // The font was made with the former metrics, so it is built again from the remembered height.
    if (m_headerFontHeight > 0) SetHeaderFont(m_headerFontHeight);
}

// --- Painting ---------------------------------------------------------------------------------------

QImage CGridListCtrl::PaintCells() const {
    // The image has device pixels but is drawn in logical ones: a 200 x 100 viewport at ratio 1.5
    // gives 300 x 150, and cell rectangles need no scaling.
    const qreal ratio = viewport()->devicePixelRatioF();
    QImage image(viewport()->size() * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    // The viewport is marked opaque, so nothing is erased beforehand: this fill covers the parts
    // below the last row and beside the last column.
    image.fill(ui::ColorFromRef(ui::SysColor(ui::COLOR_WINDOW)));
    QPainter dc(&image);
    dc.setFont(font());
    const uint32_t gray = ui::SysColor(ui::COLOR_GRAYTEXT);
    const QRect visible = viewport()->rect();
    for (int row = 0; row < GetItemCount(); ++row) {
        if (!GetItemRect(row).intersects(visible)) continue;
        const RowData* data = Row(row);
        // Greying changes the text colour alone; back colours stay. A row without cells is never
        // grey.
        const bool grey = !data->cells.empty() && data->cells[0].dwFlags == 0;
        for (int column = 0; column < GetColumnCount(); ++column) {
            QRect rect;
            GetCellRect(row, column, LVIR_BOUNDS, rect);
            const S_GRID_CELL* cell = Cell(row, column);
            // A -1 colour (as InsertRow keeps it) paints in the window's colours.
            const uint32_t text = grey ? gray : ui::ColorOrSystem(cell ? cell->crText : kNone, ui::COLOR_WINDOWTEXT);
            const uint32_t back = ui::ColorOrSystem(cell ? cell->crBack : kNone, ui::COLOR_WINDOW);
            const std::u16string label = GetItemText(row, column);
            if (!cell || cell->nValue < 0) {
                dc.fillRect(rect, ui::ColorFromRef(back));
                dc.setPen(ui::ColorFromRef(text));
                ui::DrawText(dc, label, rect, ui::DT_CENTER | ui::DT_SINGLELINE | ui::DT_SHRINKTOFIT);
            } else {
                DrawCheckCell(dc, *cell, label, text, back, rect);
            }
        }
    }
    return image;
}

QRect CGridListCtrl::CheckBoxSquare(const QRect& cell, bool withText) const {
    const ui::PageMetrics& metrics = Metrics();
    // A square from the cell's top to one pixel above its bottom: at the left, or centred without text.
    const int top = cell.top();
    // bottom() is the last pixel inside the cell, hence the + 1. With one-pixel units, a cell 60
    // wide and 20 high gives side 19 and, without text, left 0 + 30 - 9 - 1 = 20; after the
    // callers move the left edge to 21, the box spans 21 to 38, centred in 0 to 59.
    const int side = cell.bottom() + 1 - metrics.Px(1) - top;
    const int left = withText ? cell.left() + metrics.Px(2) : cell.left() + cell.width() / 2 - side / 2 - metrics.Px(1);
    return {left, top, side, side};
}

QVariantList CGridListCtrl::CheckBoxRects() const {
    QVariantList boxes;
    const QRect visible = viewport()->rect();
    const QPoint offset = viewport()->geometry().topLeft();
    for (int row = 0; row < GetItemCount(); ++row) {
        if (!GetItemRect(row).intersects(visible)) continue;
        for (int column = 0; column < GetColumnCount(); ++column) {
            const S_GRID_CELL* cell = Cell(row, column);
            QRect rect;
            if (!cell || cell->nValue < 0 || !GetCellRect(row, column, LVIR_BOUNDS, rect)) continue;
            QRect box = CheckBoxSquare(rect, !GetItemText(row, column).empty());
            box.setLeft(box.left() + Metrics().Px(1));  // the white square the operator sees
            boxes.append((box & visible).translated(offset));
        }
    }
    return boxes;
}

int CGridListCtrl::TouchRowHeight() const {
    // The square stands one pixel above the row's bottom and shows one pixel narrower than it is
    // high: the row is two pixels taller than the touch target, so that the square is as large.
    return CReportList::TouchRowHeight() + 2 * Metrics().Px(1);
}

void CGridListCtrl::DrawCheckCell(QPainter& dc, const S_GRID_CELL& cell, std::u16string_view text,
                                  uint32_t textColor, uint32_t backColor, const QRect& rect) const {
    const ui::PageMetrics& metrics = Metrics();
    dc.fillRect(rect, ui::ColorFromRef(backColor));
    QRect box = CheckBoxSquare(rect, !text.empty());
    const int side = box.height();
    dc.fillRect(box, Qt::white);
    box.setLeft(box.left() + metrics.Px(1));
    qDrawWinPanel(&dc, box, palette(), true);

    if (cell.nValue == 1) {
        // Seven strokes of three pixels: four stepping down to the left, three stepping up.
        dc.save();
        dc.translate(box.left(), box.top());
        // The mark is laid out on a 14-unit square; a side of 28 doubles it.
        const double scale = side / kHandheldBoxSide;
        dc.scale(scale, scale);
        for (int k = 0; k < 7; ++k) {
            // down runs 0, 1, 2, 3, 2, 1, 0 while x falls from 9 to 3, so the mark's lowest point
            // lies at x 6, with the longer arm to its right.
            const int down = k < 4 ? k : 6 - k;
            dc.fillRect(QRectF(9 - k, 3 + down, 1, 3), Qt::black);
        }
        dc.restore();
    }
    if (!text.empty()) {
        QRect rest(QPoint(box.right() + 1 + metrics.Px(4), rect.top()), rect.bottomRight());
        dc.setPen(ui::ColorFromRef(textColor));
        ui::DrawText(dc, text, rest, ui::DT_CENTER | ui::DT_SINGLELINE | ui::DT_SHRINKTOFIT);
    }
}

void CGridListCtrl::paintEvent(QPaintEvent* event) {
    const ui::DrawnTextOwner owner(viewport());  // the cells' texts show in the viewport
    QPainter painter(viewport());
    // Qt clips the drawing to the region being repainted, so a single-cell repaint still builds
    // the whole image but changes just that cell on screen.
    painter.drawImage(0, 0, PaintCells());
}

// --- Taps -------------------------------------------------------------------------------------------

void CGridListCtrl::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const int row = RowAt(at);
    int column = -1;
    for (int c = 0; row >= 0 && c < GetColumnCount() && column < 0; ++c) {
        QRect rect;
        if (GetCellRect(row, c, LVIR_BOUNDS, rect) && rect.contains(at)) column = c;
    }
    if (row < 0 || column < 0) {
        CReportList::mousePressEvent(event);
        return;
    }
    if (!GetRowCells(row)) {  // a row without cells takes the tap and does nothing
        event->accept();
        return;
    }
    if (auto* cell = const_cast<S_GRID_CELL*>(Cell(row, column)); cell && cell->nValue >= 0) {
        // Changed and repainted before anyone is told, so a receiver that calls GetCellValue reads
        // the new state.
        cell->nValue = cell->nValue == 0 ? 1 : 0;
        RedrawCell(row, column);
        if (QWidget* target = ui::WindowFromHandle(m_hWndNotify)) {
            GridCheckChangedEvent changed(row, column);
            // sendEvent returns after the receiver has handled the event, so the event may live on
            // the stack and CheckChanged follows it. The cell pointer is not used after this
            // point, since a receiver may delete rows.
            QCoreApplication::sendEvent(target, &changed);
        }
        emit CheckChanged(row, column);
    }
    CReportList::mousePressEvent(event);
}

}  // namespace velmora::pages
