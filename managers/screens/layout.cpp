#include "managers/screens/layout.h"

#include "platform/text/text.h"

namespace velmora::screens {

S_UILAYOUT LayoutFromFiveValues(std::span<const std::u16string> values) {
    auto value = [&](size_t i) { return i < values.size() ? text::ToInt32(values[i]) : 0; };
    S_UILAYOUT layout{};
    layout.Top = static_cast<uint16_t>(value(0));
    layout.Left = static_cast<uint16_t>(value(1));
    layout.Width = static_cast<uint16_t>(value(2));
    layout.Height = static_cast<uint16_t>(value(3));
    layout.Style = static_cast<uint32_t>(value(4));
    layout.Absolute = 0;
    layout.Menu = kDefaultControlMenu;
    layout.Toolbar = kDefaultControlToolbar;
    return layout;
}

SRect HostRect(const S_UILAYOUT& layout, int32_t w, int32_t h) {
    if (layout.Absolute != 0) {
        return {layout.Left, layout.Top, layout.Left + layout.Width, layout.Top + layout.Height};
    }
    // In double throughout: a percentage up to 65535 of a wide area overflows an int product.
    auto part = [](uint16_t percent, int32_t size) {
        return static_cast<int32_t>(static_cast<double>(percent) * static_cast<double>(size) * 0.01);
    };
    SRect rect;
    rect.left = part(layout.Left, w);
    rect.right = rect.left + part(layout.Width, w);
    rect.top = part(layout.Top, h);
    rect.bottom = rect.top + part(layout.Height, h);
    return rect;
}

SRect LayoutEdges(const SRect& window, int32_t originX, int32_t originY, int32_t w, int32_t h, uint32_t style,
                  bool absolute) {
    const int32_t border = (style & WS_DLGFRAME) ? 2 : 0;
    SRect edges{window.left - originX - border, window.top - originY - border, window.right - originX - border,
                window.bottom - originY - border};
    if (absolute) return edges;
    auto percent = [](int32_t edge, int32_t size) {
        if (size <= 0) return 0;
        const float fraction = static_cast<float>(edge) / static_cast<float>(size);
        return static_cast<int32_t>(fraction * 100.0 + 0.5);
    };
    return {percent(edges.left, w), percent(edges.top, h), percent(edges.right, w), percent(edges.bottom, h)};
}

void StoreEdges(S_UILAYOUT& layout, const SRect& edges) {
    layout.Top = static_cast<uint16_t>(edges.top);
    layout.Left = static_cast<uint16_t>(edges.left);
    layout.Width = static_cast<uint16_t>(edges.Width());
    layout.Height = static_cast<uint16_t>(edges.Height());
}

int32_t HeightChange(const SRect& before, const SRect& after) {
    if (after.top != before.top) return after.top - before.top;
    if (after.bottom != before.bottom) return before.bottom - after.bottom;
    return 0;
}

}  // namespace velmora::screens
