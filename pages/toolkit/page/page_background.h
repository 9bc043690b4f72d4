// What a page embeds to paint its background in a solid colour.
#pragma once

#include <QBrush>
#include <QImage>
#include <QPainter>
#include <QRect>

#include <cstdint>
#include <optional>

class CPageBackground {
public:
    CPageBackground() = default;

    // Keeps the colour (0x00BBGGRR) and a solid brush of it in place of the previous brush;
    // from now on Paint fills. Returns 1.
    int SetColor(uint32_t color);
    // Fills rect with the brush and returns 1; before any SetColor paints nothing and returns 0,
    // so that the page's default background shows.
    int Paint(QPainter& painter, const QRect& rect) const;

    QImage m_hBitmap;                // none: the pages paint no background picture
    int m_nBitmapMode = 0;
    uint32_t m_crColor = 0;          // the background colour
    std::optional<QBrush> m_hBrush;  // the solid brush of m_crColor, once there is one
    int m_nKind = 0;                 // 0 nothing to paint, 1 solid colour
};
