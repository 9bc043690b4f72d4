// Drawing helpers for owner-drawn controls: colours as the system gives them (0x00BBGGRR values,
// -1 for "the matching system colour") and text drawn by the system's text format flags.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>

#include <cstdint>
#include <functional>
#include <string_view>

namespace velmora::ui {

// --- Colours ------------------------------------------------------------------------------------
// A colour value: red in bits 0-7, green in 8-15, blue in 16-23.
constexpr uint32_t MakeColorRef(uint8_t red, uint8_t green, uint8_t blue) {
    return uint32_t{red} | (uint32_t{green} << 8) | (uint32_t{blue} << 16);
}
// The colour of a colour value; bits above 23 are ignored.
QColor ColorFromRef(uint32_t colorRef);
uint32_t ColorRefFrom(const QColor& color);
inline constexpr uint32_t kSystemColorMarker = 0xFFFFFFFFu;  // -1: use the system colour

// System colours by index, from the application's palette.
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_BTNHILIGHT = COLOR_BTNHIGHLIGHT;
// The colour value of a system colour (black for an index not listed above). GUI thread.
uint32_t SysColor(int index);
// colorRef, or the system colour of index when colorRef is -1.
uint32_t ColorOrSystem(uint32_t colorRef, int index);

// --- Text -----------------------------------------------------------------------------------------
inline constexpr uint32_t DT_TOP = 0x0;
inline constexpr uint32_t DT_LEFT = 0x0;
inline constexpr uint32_t DT_CENTER = 0x1;
inline constexpr uint32_t DT_RIGHT = 0x2;
inline constexpr uint32_t DT_VCENTER = 0x4;   // single line only
inline constexpr uint32_t DT_BOTTOM = 0x8;    // single line only
inline constexpr uint32_t DT_WORDBREAK = 0x10;
inline constexpr uint32_t DT_SINGLELINE = 0x20;
inline constexpr uint32_t DT_EXPANDTABS = 0x40;
inline constexpr uint32_t DT_NOCLIP = 0x100;
inline constexpr uint32_t DT_CALCRECT = 0x400;
inline constexpr uint32_t DT_NOPREFIX = 0x800;
// Ours: a text that does not fit rect is drawn in a smaller font, a pixel at a time, down to the
// smallest readable size (a number is never cut off: "-13660.087" must not read "13660.08").
inline constexpr uint32_t DT_SHRINKTOFIT = 0x10000000;

// Draws text in rect with the painter's font and pen by the format flags: horizontal alignment,
// vertical alignment of a single line, word breaks, clipping to rect unless DT_NOCLIP, '&' marking
// a mnemonic unless DT_NOPREFIX. With DT_CALCRECT nothing is drawn: rect becomes the text's
// bounding rectangle (its width kept when words break). Returns the height of the text.
int DrawText(QPainter& painter, std::u16string_view text, QRect& rect, uint32_t format);
// DrawText with DT_SHRINKTOFIT for a caller that can paint the text's background again: the text
// is laid out once, drawn in the painter's font and measured as it is drawn. Only a text that does
// not fit is drawn anew in a smaller font, after clear(painter) has covered the first drawing with
// the background it was drawn on. The picture is DrawText's.
int DrawTextToFit(QPainter& painter, std::u16string_view text, QRect& rect, uint32_t format,
                  const std::function<void(QPainter&)>& clear);
// The Qt alignment and text flags of a format.
int TextFlags(uint32_t format);

}  // namespace velmora::ui
