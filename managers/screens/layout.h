// Where a hosted control sits: the 18-byte layout record of a hosted step, the host rectangle it
// gives in the layout area, and the layout values that a host window's rectangle gives back.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/com/com.h"

static_assert(std::endian::native == std::endian::little, "layout records are little-endian images");

// Window styles that a layout record's Style carries.
inline constexpr uint32_t WS_CHILD = 0x40000000;
inline constexpr uint32_t WS_VISIBLE = 0x10000000;
inline constexpr uint32_t WS_BORDER = 0x00800000;
inline constexpr uint32_t WS_DLGFRAME = 0x00400000;

// Menu and toolbar resources of a step that gives only the five placement values.
inline constexpr uint16_t kDefaultControlMenu = 202;
inline constexpr uint16_t kDefaultControlToolbar = 205;

#pragma pack(push, 1)
struct S_UILAYOUT {
    uint16_t Top;       // percent of the layout area's height, or pixels when Absolute is set
    uint16_t Left;      // percent of the width, or pixels
    uint16_t Width;     // percent of the width, or pixels
    uint16_t Height;    // percent of the height, or pixels
    uint16_t Absolute;  // 0: percentages; any other value: pixels
    uint32_t Style;     // host window style; WS_CHILD is always added
    uint16_t Menu;      // menu resource id in the control's module
    uint16_t Toolbar;   // toolbar resource id (and its bitmap's) in the control's module
};
#pragma pack(pop)
static_assert(sizeof(S_UILAYOUT) == 18);
static_assert(offsetof(S_UILAYOUT, Absolute) == 8);
static_assert(offsetof(S_UILAYOUT, Style) == 10);
static_assert(offsetof(S_UILAYOUT, Menu) == 14);
static_assert(offsetof(S_UILAYOUT, Toolbar) == 16);

namespace velmora::screens {

// Left, top, right, bottom; right and bottom are one past the last pixel.
struct SRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    int32_t Width() const { return right - left; }
    int32_t Height() const { return bottom - top; }
    friend bool operator==(const SRect&, const SRect&) = default;
};

// The record a step gives with five values by position: Top, Left, Width, Height, Style (decimal
// text; a missing value is 0), percentages, the default menu and toolbar.
S_UILAYOUT LayoutFromFiveValues(std::span<const std::u16string> values);
inline constexpr uint32_t kFiveValueCount = 5;

// The host rectangle in a layout area of width w and height h: pixels as given when Absolute is
// set, else percentages of the area truncated toward zero.
SRect HostRect(const S_UILAYOUT& layout, int32_t w, int32_t h);

// The layout edges of a host window: `window` its screen rectangle, `origin` the screen position
// of the layout area, w and h the area's size, `style` the host's style (a dialog frame takes 2
// pixels off each edge). With `absolute` the edges stay pixels, else each becomes a rounded
// percentage of the area (0 for an empty area).
SRect LayoutEdges(const SRect& window, int32_t originX, int32_t originY, int32_t w, int32_t h, uint32_t style,
                  bool absolute);

// The record's placement updated from layout edges: Top, Left, Width, Height.
void StoreEdges(S_UILAYOUT& layout, const SRect& edges);

// The change of height of the main window between two of its screen rectangles: the move of its
// top when the top moved, else how far its bottom came up, else 0.
int32_t HeightChange(const SRect& before, const SRect& after);

}  // namespace velmora::screens
