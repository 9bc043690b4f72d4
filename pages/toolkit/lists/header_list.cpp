#include "pages/toolkit/lists/header_list.h"

#include <QPaintEvent>
#include <QPainter>

namespace velmora::pages {

CHeaderListCtrl::CHeaderListCtrl(QWidget* parent) : CReportList(parent) {
    // The background is this list's to erase: Qt does not fill it before each paint.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
}

void CHeaderListCtrl::EraseBackground(QPainter& dc, const QRect& area) {
    dc.fillRect(area, viewport()->palette().color(viewport()->backgroundRole()));
}

void CHeaderListCtrl::paintEvent(QPaintEvent* event) {
    {
        QPainter dc(viewport());
        if (m_bScrolled || m_bErasePending) {
            m_bScrolled = false;
            m_bErasePending = false;
            EraseBackground(dc, viewport()->rect());
        } else {
            // Without an erase the rows paint their own background; what lies beyond the last row
            // and the last column is filled, as no row paints there.
            const QColor back = viewport()->palette().color(viewport()->backgroundRole());
            const int below = GetItemCount() > 0 ? GetItemRect(GetItemCount() - 1).bottom() + 1 : 0;
            const int beside = header()->length() - header()->offset();
            dc.fillRect(QRect(0, below, viewport()->width(), viewport()->height() - below), back);
            dc.fillRect(QRect(beside, 0, viewport()->width() - beside, below), back);
        }
    }
    CReportList::paintEvent(event);
}

void CHeaderListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // Each row paints its own background before its texts.
    painter->fillRect(option.rect, viewport()->palette().color(viewport()->backgroundRole()));
    CReportList::drawRow(painter, option, index);
}

void CHeaderListCtrl::scrollContentsBy(int dx, int dy) {
    m_bScrolled = true;
    CReportList::scrollContentsBy(dx, dy);
    // A scroll moves the rows; the whole viewport is painted again with the background erased.
    viewport()->update();
}

void CHeaderListCtrl::rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) {
    // Where the removed rows stood nothing paints any more: the next paint erases.
    m_bErasePending = true;
    CReportList::rowsAboutToBeRemoved(parent, first, last);
}

void CHeaderListCtrl::resizeEvent(QResizeEvent* event) {
    m_bErasePending = true;
    CReportList::resizeEvent(event);
}

void CHeaderListCtrl::reset() {
    m_bErasePending = true;
    CReportList::reset();
}

}  // namespace velmora::pages
