/*
 * Keeps colour and style bits in one word, and resolves the back colour through ColorOrSystem
 * whenever a constructor or SetBackColor stores it, not when it is read.
 */
#include "pages/toolkit/controls/styled_text.h"

#include "platform/ui/drawing.h"

using velmora::ui::COLOR_BTNFACE;
using velmora::ui::ColorOrSystem;

CStyledText::CStyledText() : m_crBack(ColorOrSystem(velmora::ui::kSystemColorMarker, COLOR_BTNFACE)) {}

CStyledText::CStyledText(const char16_t* text, uint32_t style, uint32_t backColor)
    : CStyledText(text ? std::u16string_view(text) : std::u16string_view(), style, backColor) {}

CStyledText::CStyledText(std::u16string_view text, uint32_t style, uint32_t backColor)
    : m_strText(text), m_dwStyle(style), m_crBack(ColorOrSystem(backColor, COLOR_BTNFACE)) {}

void CStyledText::SetTextColor(uint32_t color) {
    // Bits above 23 of the argument are dropped: on style 0x010000FF, colour 0xFF00FF00 gives
    // 0x0100FF00, still bold.
    m_dwStyle = (m_dwStyle & ~kTextColorMask) | (color & kTextColorMask);
}

void CStyledText::SetBold(int bold) {
    if (bold) {
        m_dwStyle |= kTextBold;
    } else {
        m_dwStyle &= ~kTextBold;
    }
}

void CStyledText::SetBackColor(uint32_t color) { m_crBack = ColorOrSystem(color, COLOR_BTNFACE); }
