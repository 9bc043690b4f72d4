// CHeaderListCtrl: a plain report list with the push-button header, whose background is erased
// only once after each scroll: otherwise each row paints over its own background, so a list that
// updates its values many times a second never flickers. (Where nothing was painted yet, after a
// resize, or where removed rows stood, the background is erased too: nothing else would paint
// there.) The
// Expert page shows its ensemble table in it. GUI thread only.
#pragma once

#include "pages/toolkit/lists/report_list.h"

namespace velmora::pages {

class CHeaderListCtrl : public CReportList {
    Q_OBJECT

public:
    explicit CHeaderListCtrl(QWidget* parent = nullptr);

    // Set by a scroll, cleared by the next erase of the background.
    bool m_bScrolled = false;

protected:
    // Fills the viewport's background (the list's window colour).
    virtual void EraseBackground(QPainter& dc, const QRect& area);
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int first, int last) override;
    void reset() override;
    void resizeEvent(QResizeEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool m_bErasePending = true;  // nothing painted there yet, or removed rows left it
};

}  // namespace velmora::pages
