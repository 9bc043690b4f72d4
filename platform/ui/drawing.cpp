#include "platform/ui/drawing.h"

#include "platform/ui/application.h"
#include "platform/ui/drawn_texts.h"
#include "platform/ui/metrics.h"
#include "platform/ui/touch_style.h"

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPalette>

namespace velmora::ui {

QColor ColorFromRef(uint32_t colorRef) {
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

uint32_t ColorRefFrom(const QColor& color) {
    const QColor rgb = color.toRgb();
    return MakeColorRef(static_cast<uint8_t>(rgb.red()), static_cast<uint8_t>(rgb.green()),
                        static_cast<uint8_t>(rgb.blue()));
}

uint32_t SysColor(int index) {
    RequireGuiThread("SysColor");
    const QPalette palette = QApplication::palette();
    switch (index) {
        case COLOR_WINDOW: return ColorRefFrom(palette.color(QPalette::Base));
        case COLOR_WINDOWTEXT: return ColorRefFrom(palette.color(QPalette::Text));
        case COLOR_HIGHLIGHT: return ColorRefFrom(palette.color(QPalette::Highlight));
        case COLOR_HIGHLIGHTTEXT: return ColorRefFrom(palette.color(QPalette::HighlightedText));
        case COLOR_BTNFACE: return ColorRefFrom(palette.color(QPalette::Button));
        case COLOR_BTNSHADOW: return ColorRefFrom(palette.color(QPalette::Dark));
        case COLOR_GRAYTEXT: return ColorRefFrom(palette.color(QPalette::Disabled, QPalette::Text));
        case COLOR_BTNTEXT: return ColorRefFrom(palette.color(QPalette::ButtonText));
        case COLOR_BTNHIGHLIGHT: return ColorRefFrom(palette.color(QPalette::Light));
        default: return 0;
    }
}

uint32_t ColorOrSystem(uint32_t colorRef, int index) {
    return colorRef == kSystemColorMarker ? SysColor(index) : colorRef;
}

int TextFlags(uint32_t format) {
    int flags = 0;
    if (format & DT_CENTER) {
        flags |= Qt::AlignHCenter;
    } else if (format & DT_RIGHT) {
        flags |= Qt::AlignRight;
    } else {
        flags |= Qt::AlignLeft;
    }
    if (format & DT_SINGLELINE) {
        flags |= Qt::TextSingleLine;
        if (format & DT_VCENTER) {
            flags |= Qt::AlignVCenter;
        } else if (format & DT_BOTTOM) {
            flags |= Qt::AlignBottom;
        } else {
            flags |= Qt::AlignTop;
        }
    } else {
        flags |= Qt::AlignTop;
        if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    }
    if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    if (format & DT_NOCLIP) flags |= Qt::TextDontClip;  // Qt clips to the rectangle otherwise
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;  // else '&' is drawn as it is
    return flags;
}

namespace {

// Whether a text drawn in rect by flags with the painter's font stays within it.
bool TextFits(QPainter& painter, const QRect& rect, int flags, const QString& text) {
    return rect.contains(GlyphReach(painter.fontMetrics(), painter.boundingRect(rect, flags, text), text));
}

// The smallest pixel size a text is shrunk to.
int SmallestTextPixels() { return IsGuiThread() ? MinimumTextFor(nullptr) : PageMetrics::kMinimumTextPixels; }

void ShrinkFontToFit(QPainter& painter, const QRect& rect, int flags, const QString& text) {
    const int smallest = SmallestTextPixels();
    QFont font = painter.font();
    for (int pixels = QFontInfo(font).pixelSize(); pixels > smallest && !TextFits(painter, rect, flags, text);) {
        font.setPixelSize(--pixels);
        painter.setFont(font);
    }
}

}  // namespace

int DrawText(QPainter& painter, std::u16string_view text, QRect& rect, uint32_t format) {
    const QString string = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    const int flags = TextFlags(format);
    if (format & DT_CALCRECT) {
        // Measured from the top left; a word-broken text keeps the width it was given.
        const QRect measured = painter.boundingRect(QRect(rect.topLeft(), QSize(rect.width(), 1 << 20)),
                                                    (flags & ~(Qt::AlignVCenter | Qt::AlignBottom | Qt::AlignHCenter |
                                                               Qt::AlignRight)) | Qt::AlignLeft | Qt::AlignTop,
                                                    string);
        rect.setSize((format & DT_WORDBREAK) && !(format & DT_SINGLELINE)
                         ? QSize(rect.width(), measured.height())
                         : measured.size());
        return measured.height();
    }
    const bool shrink = (format & DT_SHRINKTOFIT) && !string.isEmpty();
    if (shrink) {
        painter.save();
        ShrinkFontToFit(painter, rect, flags, string);
    }
    QRect drawn;
    painter.drawText(rect, flags, string, &drawn);
    NoteDrawnText(painter, rect, !(format & DT_NOCLIP), drawn, string);
    if (shrink) painter.restore();
    return drawn.height();
}

int DrawTextToFit(QPainter& painter, std::u16string_view text, QRect& rect, uint32_t format,
                  const std::function<void(QPainter&)>& clear) {
    format |= DT_SHRINKTOFIT;
    if (text.empty() || (format & DT_CALCRECT)) return DrawText(painter, text, rect, format);
    const QString string = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    // Drawn in the painter's font and measured by the same layout; the font's size is looked up
    // only for a text that does not fit.
    QRect drawn;
    painter.drawText(rect, TextFlags(format), string, &drawn);
    if (rect.contains(GlyphReach(painter.fontMetrics(), drawn, string)) ||
        QFontInfo(painter.font()).pixelSize() <= SmallestTextPixels()) {
        NoteDrawnText(painter, rect, !(format & DT_NOCLIP), drawn, string);
        return drawn.height();
    }
    clear(painter);
    return DrawText(painter, text, rect, format);
}

}  // namespace velmora::ui
