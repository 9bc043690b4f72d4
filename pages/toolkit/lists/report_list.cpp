/*
 * Holds a table of texts in memory and shows it as a flat report through Qt's tree view. The
 * list's operations check their row and column indices, change the model's vectors of columns and
 * rows between Qt's begin and end notifications, and the view then reads the texts back through
 * the model. A row may hold fewer texts than there are columns, as a text is added only when it is
 * set, so reading code has to check the length. The header paints and measures its captions with
 * one font, which follows the page's metrics whenever a resize finds them changed.
 */
#include "pages/toolkit/lists/report_list.h"

#include "pages/toolkit/controls/control_metrics.h"
#include "platform/ui/application.h"
#include "platform/ui/drawing.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyledItemDelegate>

#include <algorithm>

namespace velmora::pages {
namespace {

// The length is passed along, so the text needs no terminating zero; the QString holds its own
// copy.
QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Only the two lowest bits choose the alignment, so other bits in a format do no harm: 2 and 6
// both give centred. The value 3 matches no case and reads as left, like 0.
Qt::Alignment AlignmentOf(int format) {
    switch (format & 3) {
        case LVCFMT_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
        case LVCFMT_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
        default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

// The header items' font: "Arial", 13 pixels high on the handheld.
constexpr std::u16string_view kHeaderFace = u"Arial";
constexpr int kHeaderHeight = 13;

}  // namespace

// --- The rows and columns --------------------------------------------------------------------------

class CReportList::Model : public QAbstractTableModel {
public:
    struct Column {
        std::u16string caption;
        int format;
    };

    using QAbstractTableModel::QAbstractTableModel;

    // A valid parent has no rows of its own, which keeps the tree view flat: only the invisible
    // root has children.
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns.size());
    }
    // The row and column are used without a range check beyond isValid(), so an index must come
    // from this model as it stands now, not from before a removal. A text the row does not hold
    // yet shows as an empty string.
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        const auto& texts = rows[static_cast<size_t>(index.row())].texts;
        if (role == Qt::DisplayRole) {
            const auto column = static_cast<size_t>(index.column());
            return column < texts.size() ? ToQString(texts[column]) : QString();
        }
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(AlignmentOf(columns[static_cast<size_t>(index.column())].format));
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        // The header can ask for a section or an orientation the list does not have; the check
        // keeps such a request from indexing the vector.
        if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
        if (role == Qt::DisplayRole) return ToQString(columns[static_cast<size_t>(section)].caption);
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(AlignmentOf(columns[static_cast<size_t>(section)].format));
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // Both corners of the reported range are the same cell, so a changed value does not report the
    // rest of its row as changed.
    void ChangedRow(int row, int column) { emit dataChanged(index(row, column), index(row, column)); }
    using QAbstractTableModel::beginInsertColumns;
    using QAbstractTableModel::beginInsertRows;
    using QAbstractTableModel::beginRemoveColumns;
    using QAbstractTableModel::beginRemoveRows;
    using QAbstractTableModel::beginResetModel;
    using QAbstractTableModel::endInsertColumns;
    using QAbstractTableModel::endInsertRows;
    using QAbstractTableModel::endRemoveColumns;
    using QAbstractTableModel::endRemoveRows;
    using QAbstractTableModel::endResetModel;

    // Columns and rows are added and removed only between a begin call and its end call. Otherwise
    // the counts the view has taken would no longer match what rowCount and columnCount answer.
    std::vector<Column> columns;
    std::vector<RowData> rows;
};

// --- Rows -------------------------------------------------------------------------------------------

// A list whose rows the operator taps (its "touchRows" is true) has rows at least the touch target
// high; the others keep the height of their text.
class RowHeights : public QStyledItemDelegate {
public:
    // The list is also the QObject parent: a view does not take ownership of its delegate, so this
    // is what deletes it, and m_list cannot outlive the list.
    explicit RowHeights(CReportList* list) : QStyledItemDelegate(list), m_list(list) {}
    // The property is read at each call, so a list can turn it on after construction. The touch
    // target only raises the height: with a target of 44, a text height of 20 becomes 44 and one
    // of 50 stays 50.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (m_list->property("touchRows").toBool()) size.setHeight(std::max(size.height(), m_list->TouchRowHeight()));
        return size;
    }

private:
    CReportList* m_list;
};

// --- Push-button header ----------------------------------------------------------------------------

PushButtonHeader::PushButtonHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // Gives m_font a usable size at scale 1.0, so captions can be measured before the list passes
    // on its page's metrics.
    SetMetrics(ui::PageMetrics(1.0, ui::ScreenFacts::Of(parent)));
    setSectionsClickable(false);
    setHighlightSections(false);
}

// The font is set first because both the painting and the size hints use it. Widths that were
// measured from a caption earlier are not measured again here.
void PushButtonHeader::SetMetrics(const ui::PageMetrics& metrics) {
    m_font = metrics.Font(kHeaderFace, kHeaderHeight);
    updateGeometries();
    viewport()->update();
}

void PushButtonHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    // The painter is used for the other sections as well; the restore at the end takes back the
    // font and pen set here.
    painter->save();
    QStyleOptionButton face;
    face.initFrom(this);
    face.rect = rect;
    // Assigned after initFrom, not added to its result, so the header widget's own focus or hover
    // state does not show on the buttons.
    face.state = QStyle::State_Enabled | QStyle::State_Raised;
    style()->drawControl(QStyle::CE_PushButtonBevel, &face, painter, this);
    painter->setFont(m_font);
    painter->setPen(Qt::black);
    // Kept in a local because the view passed to DrawText points into this string's buffer. A
    // header without a model paints an empty caption.
    const QString caption = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    // The face's frame lines stand at the section's edges: the caption keeps the header's margin
    // from them (a caption fitted to the whole section ran under the line beside it).
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    // With a margin of 4, a section of 82 by 19 pixels leaves the caption a box of 74 by 17.
    QRect box = rect.adjusted(margin, 1, -margin, -1);
    ui::DrawText(*painter, std::u16string_view(reinterpret_cast<const char16_t*>(caption.utf16()), caption.size()), box,
                 ui::DT_CENTER | ui::DT_WORDBREAK | ui::DT_NOPREFIX | ui::DT_SHRINKTOFIT);
    painter->restore();
}

// The base class does not know m_font, so its size serves as the lower bound and the caption is
// measured again with the font that paints it. The width is that of the caption on one line plus
// one average character: 40 pixels of text with an average of 6 ask for at least 46.
QSize PushButtonHeader::sectionSizeFromContents(int logicalIndex) const {
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    const QFontMetrics metrics(m_font);
    const QString caption = model() ? model()->headerData(logicalIndex, orientation()).toString() : QString();
    size.setWidth(std::max(size.width(), metrics.horizontalAdvance(caption) + metrics.averageCharWidth()));
    size.setHeight(std::max(size.height(), metrics.height() + 6));
    return size;
}

// --- The list ----------------------------------------------------------------------------------------

CReportList::CReportList(QWidget* parent)
    : QTreeView(parent), m_model(new Model(this)), m_header(new PushButtonHeader(this)),
      m_metrics(1.0, ui::ScreenFacts::Of(parent)) {
    ui::RequireGuiThread("CReportList");
    setHeader(m_header);
    setModel(m_model);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    // Lets the view take one row's height for all of them instead of measuring each. The delegate
    // must therefore not give rows different heights.
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Off at first; SetColumnWidth turns it on when the last column is to take the remaining
    // width.
    m_header->setStretchLastSection(false);
    m_header->setSectionsMovable(false);
    // The rows show values; a list whose rows the operator taps says so (and they grow to the
    // touch target).
    setProperty("touchRows", false);
    setItemDelegate(new RowHeights(this));
}

CReportList::~CReportList() = default;

void CReportList::resizeEvent(QResizeEvent* event) {
    // The page's layout has just placed the list: its fonts follow the page's metrics.
    const ui::PageMetrics metrics = ControlMetrics(this);
    // Fonts are rebuilt only when the scale or the smallest text size differs, so an ordinary
    // resize stays cheap. SetMetrics is virtual, so a derived list that overrides it is told here
    // too. Metrics set by hand last until a resize finds the page's to differ.
    if (metrics.Scale() != m_metrics.Scale() || metrics.MinimumTextPixels() != m_metrics.MinimumTextPixels())
        SetMetrics(metrics);
    QTreeView::resizeEvent(event);
}

void CReportList::SetMetrics(const ui::PageMetrics& metrics) {
    m_metrics = metrics;
    m_header->SetMetrics(metrics);
}

// An index beyond the end is cut to the column count: 7 in a list of two columns inserts at 2, and
// 2 is returned. The caller should use the returned index for later calls.
int CReportList::InsertColumn(int index, std::u16string_view caption, int format, int width) {
    if (index < 0) return -1;
    index = std::min(index, GetColumnCount());
    m_model->beginInsertColumns({}, index, index);
    m_model->columns.insert(m_model->columns.begin() + index, Model::Column{std::u16string(caption), format});
    // Texts from the inserted column on move right with their columns: inserting at 1 turns "a",
    // "b" into "a", "", "b". A row holding only "a" is left alone, as a missing text already reads
    // as empty.
    for (auto& row : m_model->rows)
        if (static_cast<size_t>(index) < row.texts.size()) row.texts.insert(row.texts.begin() + index, std::u16string());
    m_model->endInsertColumns();
    // Comes after the end call, since the header has no section to resize before it. The default
    // of -1 measures what the list holds now, so rows inserted later do not widen the column;
    // other negative values below -2 leave the header's own width.
    if (width >= 0 || width == LVSCW_AUTOSIZE || width == LVSCW_AUTOSIZE_USEHEADER) SetColumnWidth(index, width);
    return index;
}

bool CReportList::DeleteColumn(int index) {
    if (index < 0 || index >= GetColumnCount()) return false;
    m_model->beginRemoveColumns({}, index, index);
    m_model->columns.erase(m_model->columns.begin() + index);
    // The mirror of InsertColumn: rows too short to have a text in this column need no change, in
    // the others the later texts move left.
    for (auto& row : m_model->rows)
        if (static_cast<size_t>(index) < row.texts.size()) row.texts.erase(row.texts.begin() + index);
    m_model->endRemoveColumns();
    return true;
}

bool CReportList::SetColumnWidth(int column, int width) {
    if (column < 0 || column >= GetColumnCount()) return false;
    const bool last = column == GetColumnCount() - 1;
    if (width == LVSCW_AUTOSIZE) {
        resizeColumnToContents(column);
    } else if (width == LVSCW_AUTOSIZE_USEHEADER) {
        // The last column takes the rest of the list's width (and keeps it as the list resizes).
        const int caption = m_header->sectionSizeHint(column);
        if (last) {
            int others = 0;
            for (int c = 0; c < column; ++c) others += m_header->sectionSize(c);
            // In a viewport 300 wide with other columns of 82 and 60, the last one gets 158. Where
            // the others leave less than the caption needs, the caption's width wins and the list
            // becomes wider than its viewport.
            m_header->resizeSection(column, std::max(caption, viewport()->width() - others));
            // From here on the header stretches whichever section is last, also one that is
            // appended later.
            m_header->setStretchLastSection(true);
        } else {
            m_header->resizeSection(column, caption);
        }
    } else if (width >= 0) {
        m_header->resizeSection(column, width);
    } else {
        return false;
    }
    return true;
}

int CReportList::GetColumnCount() const { return static_cast<int>(m_model->columns.size()); }

int CReportList::InsertItem(int index, std::u16string_view text) {
    if (index < 0) return -1;
    index = std::min(index, GetItemCount());
    RowData row;
    row.texts.emplace_back(text);
    // The row is completed before it enters the model, because the view may ask for its data as
    // soon as endInsertRows is called.
    OnRowInserted(row);
    m_model->beginInsertRows({}, index, index);
    m_model->rows.insert(m_model->rows.begin() + index, std::move(row));
    m_model->endInsertRows();
    return index;
}

bool CReportList::SetItemText(int row, int column, std::u16string_view text) {
    RowData* data = Row(row);
    if (!data || column < 0 || column >= GetColumnCount()) return false;
    // Grows the row just far enough: setting column 3 in a row with one text gives it four, those
    // of columns 1 and 2 empty.
    if (data->texts.size() <= static_cast<size_t>(column)) data->texts.resize(static_cast<size_t>(column) + 1);
    data->texts[static_cast<size_t>(column)] = std::u16string(text);
    // Sent without comparing the old text, so setting the same value again also causes a repaint.
    m_model->ChangedRow(row, column);
    return true;
}

// An index out of range and a cell that was never set both give an empty string; the caller cannot
// tell them apart.
std::u16string CReportList::GetItemText(int row, int column) const {
    const RowData* data = Row(row);
    if (!data || column < 0 || static_cast<size_t>(column) >= data->texts.size()) return {};
    return data->texts[static_cast<size_t>(column)];
}

int CReportList::GetItemCount() const { return static_cast<int>(m_model->rows.size()); }

void CReportList::DeleteAllItems() {
    // A reset, not a row removal: the view's reset() runs, where CHeaderListCtrl asks for its
    // background to be erased. The columns stay.
    m_model->beginResetModel();
    m_model->rows.clear();  // every row's cells go with it
    m_model->endResetModel();
}

QRect CReportList::GetItemRect(int row) const {
    if (!Row(row) || GetColumnCount() == 0) return {};
    QRect rect = visualRect(m_model->index(row, 0));
    // Only the top and height come from the first cell; the sides come from the header. With 240
    // pixels of columns scrolled by 30, the row runs from -30 to 209. The left edge is set before
    // the width, since moving it changes the width.
    rect.setLeft(-m_header->offset());
    rect.setWidth(m_header->length());
    return rect;
}

QRect CReportList::GetSubItemRect(int row, int column) const {
    if (!Row(row) || column < 0 || column >= GetColumnCount()) return {};
    return visualRect(m_model->index(row, column));
}

int CReportList::TouchRowHeight() const { return Metrics().MinimumTouchTarget(); }

int CReportList::RowAt(QPoint point) const {
    if (GetColumnCount() == 0) return -1;
    // The row is looked up at the first column's position and the point's height, so the point's
    // own x does not matter yet. The rectangle test then rejects a point beside the columns: with
    // 240 pixels of them unscrolled, x = 239 hits and x = 240 gives -1.
    const QModelIndex index = indexAt(QPoint(m_header->sectionViewportPosition(0), point.y()));
    if (!index.isValid()) return -1;
    return GetItemRect(index.row()).contains(point) ? index.row() : -1;
}

// Null for a row out of range, which the callers use as their range check. The pointer leads into
// the vector, so it must not be kept across InsertItem or DeleteAllItems.
CReportList::RowData* CReportList::Row(int row) {
    return row >= 0 && row < GetItemCount() ? &m_model->rows[static_cast<size_t>(row)] : nullptr;
}

const CReportList::RowData* CReportList::Row(int row) const {
    return row >= 0 && row < GetItemCount() ? &m_model->rows[static_cast<size_t>(row)] : nullptr;
}

}  // namespace velmora::pages
