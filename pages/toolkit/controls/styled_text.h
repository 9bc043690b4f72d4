// A text with its own look: colour, bold, italic, underline and a back colour. Pages build one
// for each value or caption they show and hand it to a label (CLabelCtrl).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The style word: bits 0-23 the text colour (0x00BBGGRR), then the style bits.
inline constexpr uint32_t kTextColorMask = 0x00FFFFFFu;
inline constexpr uint32_t kTextBold = 1u << 24;
inline constexpr uint32_t kTextItalic = 1u << 25;
inline constexpr uint32_t kTextUnderline = 1u << 26;

// Colours given as -1 are the button face colour, taken when the value is stored: reading the
// system colour needs the GUI thread.
class CStyledText {
public:
    // Empty, black, plain, on the button face colour.
    CStyledText();
    // A null text is an empty one.
    CStyledText(const char16_t* text, uint32_t style, uint32_t backColor);
    CStyledText(std::u16string_view text, uint32_t style, uint32_t backColor);

    void SetTextColor(uint32_t color);
    uint32_t GetTextColor() const { return m_dwStyle & kTextColorMask; }
    void SetBold(int bold);
    int IsBold() const { return (m_dwStyle & kTextBold) ? 1 : 0; }
    int IsItalic() const { return (m_dwStyle & kTextItalic) ? 1 : 0; }
    int IsUnderline() const { return (m_dwStyle & kTextUnderline) ? 1 : 0; }
    void SetBackColor(uint32_t color);
    uint32_t GetBackColor() const { return m_crBack; }

    std::u16string m_strText;
    uint32_t m_dwStyle = 0;
    uint32_t m_crBack = 0;  // never -1

    // The same text in the same look.
    friend bool operator==(const CStyledText&, const CStyledText&) = default;
};
