// Drawing the DataCollection page's graph window: the three graphs and the profile bar, painted off
// screen through the graph control (any thread), and the profile of one raw ensemble read through
// the codec.
#pragma once

#include <QPainter>
#include <QWidget>

#include <optional>
#include <span>
#include <vector>

#include "link/codec/codec_interfaces.h"
#include "pages/toolkit/datacollection/datacollection_values.h"
#include "pages/toolkit/graph/graph_ctrl.h"
#include "pages/toolkit/records/page_command.h"
#include "platform/com/automation.h"
#include "platform/ui/dialog_layout.h"

namespace velmora::pages {

// A graph: axes from the settings in display units, background, the points, captions, legend,
// ticks and grid.
void DrawGraph(CGraphCtrl& graph, QPainter& dc, uint32_t kind, const S_GRAPH_AXES& axes, const S_UNITS& units,
               const GraphCaptions& captions, std::span<const SeriesPoint> points);

// The profile bar: the frame and fill always, the stripes over the plot when there are any.
void DrawProfileBar(CGraphCtrl& graph, QPainter& dc, std::span<const ProfileStripe> stripes);

// In Digits the graph window is the profile bar, standing in the gap between the two columns of
// value boxes of the page's template (the same on the DataCollection and Measurement pages), in
// dialog units.
inline constexpr QRect kProfileBarPlace{69, 80, 13, 62};

// The graph window's rectangle on a page for a placement mode. Digits maps kProfileBarPlace through
// the layout, so the bar stretches with the value boxes and stays between them on any screen. The
// other modes take PlaceGraph's offsets, the handheld's pixels between the frame's place on the
// screen and the page (which sits below the screen's top bar, level with the frame's left edge),
// scaled to the page; full screen spans the page's width.
QRect GraphWindowRect(GraphMode mode, const ui::DialogLayout& layout, const QRect& frame, const QSize& page,
                      int menuBarHeight);

// A copy of a message of the owner (array 0 the results, 1 the raw ensembles), freed when it goes;
// no bytes when the owner has none at that index.
struct OwnerCopy {
    uint32_t size = 0;
    BYTE* data = nullptr;
    OwnerCopy(IPageCommand* owner, uint32_t array, uint32_t index) {
        if (owner && FAILED(owner->GetMessage(array, index, &size, &data))) size = 0, data = nullptr;
    }
    ~OwnerCopy() { CoTaskMemFree(data); }
    OwnerCopy(const OwnerCopy&) = delete;
    OwnerCopy& operator=(const OwnerCopy&) = delete;
    std::span<const uint8_t> Bytes() const { return data ? std::span<const uint8_t>(data, size) : std::span<const uint8_t>(); }
};

// East and north velocity per cell of a raw ensemble (kind 44), one entry per cell the ensemble
// names (-32.768 where it gives none); nothing for a status record, a refused ensemble or one
// without the record.
struct CellVelocities {
    std::vector<double> east, north;
};
std::optional<CellVelocities> ProfileOfEnsemble(IADCP_V1* codec, std::span<const uint8_t> raw);

// The profile bar's stripes of the owner's newest result and its ensemble (arrays 0 and 1) over the
// graph's plot; none (the empty bar) when `profile` is false or the owner has no result yet. Nothing
// when the newest result or its ensemble cannot be read: the window then keeps its picture.
std::optional<std::vector<ProfileStripe>> NewestProfileStripes(IPageCommand* owner, IADCP_V1* codec, CGraphCtrl& graph,
                                                               bool profile);

}  // namespace velmora::pages
