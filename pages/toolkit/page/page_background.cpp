/*
 * Holds one solid brush and fills a rectangle with it, but only once SetColor has both made the
 * brush and set the kind.
 */
#include "pages/toolkit/page/page_background.h"

#include "platform/ui/drawing.h"

int CPageBackground::SetColor(uint32_t color) {
    m_crColor = color;
    m_hBrush.emplace(velmora::ui::ColorFromRef(color), Qt::SolidPattern);  // the old brush goes
    m_nKind = 1;
    return 1;
}

int CPageBackground::Paint(QPainter& painter, const QRect& rect) const {
    if (m_nKind != 1 || !m_hBrush) return 0;
    painter.fillRect(rect, *m_hBrush);
    return 1;
}
