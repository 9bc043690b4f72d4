/*
 * Paints the graph window's picture and works out where the window goes. DrawGraph takes points
 * already in display units, scales only the axes, and draws the background and the series before
 * the captions, ticks and grid. The profile bar takes two steps: NewestProfileStripes reads the
 * newest result and ensemble, decodes the ensemble through ProfileOfEnsemble and works out the
 * stripes, which DrawProfileBar then fills. The functions change the kind and layout of the
 * control they are given, so each sets them before it reads the plot.
 */
#include "pages/toolkit/datacollection/datacollection_painter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "link/codec/ensemble_codec.h"
#include "platform/com/com.h"

namespace velmora::pages {

namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr double kBadCell = -32.768;

// A COLORREF holds red in its lowest byte: 0x0000FFFF becomes QColor(255, 255, 0), yellow. The top
// byte is ignored.
QColor ColourOf(uint32_t colorRef) { return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF); }

// The window's background: button face, framed in black and filled with the control's fill colour.
void DrawBackground(CGraphCtrl& graph, QPainter& dc) {
    graph.SetBackColor(kNoColor);
    // The layout is taken as it stands, so a caller has to set the graph's kind and run
    // RecalcLayout before it comes here.
    const GraphLayout layout = graph.Layout();
    graph.DrawBox(dc, layout.client, kBlack, graph.GetBackColor());
}

}  // namespace

void DrawGraph(CGraphCtrl& graph, QPainter& dc, uint32_t kind, const S_GRAPH_AXES& axes, const S_UNITS& units,
               const GraphCaptions& captions, std::span<const SeriesPoint> points) {
    const bool twoAxes = kind != kShipTrackGraph;
    graph.m_nKind = twoAxes ? kGraphTwoAxes : kGraphDefault;
    graph.m_bColorBand = kind == kVelocityGraph;
    graph.SetLabel(0, captions.title);
    graph.SetLabel(1, captions.x);
    graph.SetLabel(2, captions.left);
    if (twoAxes) graph.SetLabel(3, captions.right);
    const double length = units.Units[eUNIT_LENGTH].Factor;
    // For the ship track this picks the velocity factor, which then goes unused because no right
    // axis is set.
    const double right = units.Units[kind == kDischargeGraph ? eUNIT_DISCHARGE : eUNIT_VELOCITY].Factor;
    // Scales one axis from the settings' units to display units, and swaps its ends for an axis
    // that grows downwards: limits 0 and 5 with factor 2 become 10 and 0.
    const auto axis = [&](uint32_t a, double factor, bool downwards = false) {
        const double low = axes.m_dMin[a] * factor, high = axes.m_dMax[a] * factor;
        graph.SetAxis(static_cast<int>(a), downwards ? high : low, downwards ? low : high,
                      static_cast<int>(axes.m_lTicks[a]), static_cast<int>(axes.m_lDecimals[a]));
    };
    axis(eAXIS_X, length);
    // Depth grows downwards from the water surface at the top, as the Playback page draws it, so
    // that the river bed lies under the water; the ship track's north points up.
    axis(eAXIS_LEFT_Y, length, twoAxes);
    if (twoAxes) axis(eAXIS_RIGHT_Y, right);
    // Comes after the kind, band, labels and axes are set and before anything is drawn, since the
    // boxes below are read from the layout.
    graph.RecalcLayout();

    DrawBackground(graph, dc);
    const GraphLayout layout = graph.Layout();
    graph.DrawBox(dc, layout.plot, kBlack, kWhite);
    if (graph.m_bColorBand) graph.ClearBelowPlot(dc);
    graph.BeginSeries(dc);  // saves the painter, restored after the last point
    for (const SeriesPoint& p : points) graph.PlotPoint(dc, p.x, p.left, twoAxes ? p.right : kNoValue, p.colour);
    // Undoes the painter state saved by BeginSeries; without it the captions and ticks would be
    // drawn with the series' settings.
    dc.restore();

    const GraphRect client = layout.client;
    graph.DrawTitle(dc, client.left, client.top, client.right, client.bottom);
    graph.DrawLegend(dc, client.left, client.top, client.right, client.bottom, captions.legend);
    graph.DrawLeftAxisLabel(dc, client.left, client.top, client.right, client.bottom);
    graph.DrawLeftTicks(dc, kTickNumbers);
    if (twoAxes) {
        graph.DrawRightAxisLabel(dc, client.left, client.top, client.right, client.bottom);
        graph.DrawRightTicks(dc);
    }
    graph.DrawXAxisLabel(dc, client.left, client.top, client.right, client.bottom);
    // The x labels stand below the band while it is on.
    graph.DrawXTicks(dc, kTickNumbers);
    // Switched off only now, because the x ticks above still need it; the grid is drawn without
    // the band, and the control is left with the flag cleared.
    graph.m_bColorBand = false;
    graph.DrawGrid(dc, PS_DASH);
}

void DrawProfileBar(CGraphCtrl& graph, QPainter& dc, std::span<const ProfileStripe> stripes) {
    graph.m_nKind = kGraphDefault;
    graph.RecalcLayout();
    DrawBackground(graph, dc);
    const GraphRect plot = graph.Layout().plot;
    for (const ProfileStripe& s : stripes)
        dc.fillRect(QRect(plot.left, s.top, plot.Width(), s.bottom - s.top), ColourOf(s.colour));
}

// Hands the raw bytes to the codec, asks for the velocity record and copies its arrays out, so
// that the result holds no pointer into the codec's memory.
std::optional<CellVelocities> ProfileOfEnsemble(IADCP_V1* codec, std::span<const uint8_t> raw) {
    if (!codec || raw.empty()) return std::nullopt;
    // The codec gets a buffer of its own, so the caller's bytes cannot be changed through it.
    std::vector<uint8_t> copy(raw.begin(), raw.end());
    // Status records answer success codes of their own: no ensemble either.
    if (codec->SetData(static_cast<uint32_t>(copy.size()), copy.data()) != S_OK) return std::nullopt;
    uint32_t size = 0;
    uint8_t* data = nullptr;
    const HRESULT hr = codec->GetData(&size, &data, eEnsVelV2DownLook);
    const RecordAllocator allocator{[](size_t n) { return CoTaskMemAlloc(n); }, [](void* p) { CoTaskMemFree(p); }};
    // Frees the record on every way out. It stands before the check of hr and data, so an early
    // return passes through it too, and it refers to the allocator, which is declared first and
    // therefore outlives it.
    struct Free {
        uint8_t* data;
        const RecordAllocator& allocator;
        ~Free() { FreeRecord(eEnsVelV2DownLook, data, allocator); }
    } free{data, allocator};
    if (FAILED(hr) || !data || size < sizeof(sENSVELV2)) return std::nullopt;
    sENSVELV2 record;
    std::memcpy(&record, data, sizeof record);
    CellVelocities cells;
    const uint16_t cellCount = record.m_usNumCells;
    const auto values = [&](size_t offset) {
        SCountedValues array;  // copied out of the packed record
        std::memcpy(&array, data + offset, sizeof array);
        std::vector<double> out(cellCount, kBadCell);
        // Copies no more than both sides hold. With 20 cells and 18 values the last two stay at
        // kBadCell; with 25 values the surplus is ignored; a null array leaves all cells bad.
        const size_t n = std::min<size_t>(out.size(), array.m_pdValues ? array.m_ulCount : 0);
        std::copy_n(array.m_pdValues, n, out.begin());
        return out;
    };
    cells.east = values(offsetof(sENSVELV2, m_Velocity1));
    cells.north = values(offsetof(sENSVELV2, m_Velocity2));
    return cells;
}

// Converts the frame and page to handheld pixels, lets PlaceGraph apply its fixed offsets there,
// and scales the answer back. At scale 2 a frame at x 20 is 10 handheld pixels, PlaceGraph makes
// it 7, and the window starts at 14.
QRect GraphWindowRect(GraphMode mode, const ui::DialogLayout& layout, const QRect& frame, const QSize& page,
                      int menuBarHeight) {
    const QRect pageRect(QPoint(0, 0), page);
    if (mode == GraphMode::kDigits) return layout.Map(kProfileBarPlace).intersected(pageRect);
    // The lower bound keeps the division in handheld() away from zero.
    const double scale = std::max(0.01, layout.Metrics().Px(1000) / 1000.0);
    const auto handheld = [scale](int pixels) { return static_cast<int>(std::lround(pixels / scale)); };
    const auto actual = [scale](int pixels) { return static_cast<int>(std::lround(pixels * scale)); };
    // The 35 cancels the 35 that PlaceGraph takes off the frame's top in graph mode, which leaves
    // the height of 14 dialog units as the shift.
    const int screenTop = 35 + handheld(layout.Map(QRect(0, 0, 0, 14)).height());
    const GraphPlace place = PlaceGraph(mode, handheld(frame.left()), handheld(frame.top()) + screenTop,
                                        handheld(frame.width()), handheld(frame.height()), handheld(page.width()),
                                        handheld(page.height()), menuBarHeight);
    QRect target(actual(place.left), actual(place.top), actual(place.width), actual(place.height));
    // Rounding there and back can miss the page's edge: at scale 4 a page 641 wide becomes 160 and
    // then 640. The true width is therefore set directly.
    if (mode == GraphMode::kFullScreenResized || mode == GraphMode::kFullScreenFromMenu) target.setWidth(page.width());
    return target.intersected(pageRect);
}

std::optional<std::vector<ProfileStripe>> NewestProfileStripes(IPageCommand* owner, IADCP_V1* codec, CGraphCtrl& graph,
                                                               bool profile) {
    std::vector<ProfileStripe> stripes;
    uint32_t count = 0;
    // The check for a count above 0 also protects count - 1 below, which would wrap around for an
    // unsigned 0.
    if (profile && owner && SUCCEEDED(owner->GetMessageCount(&count)) && count > 0) {
        // Both copies use the index from one count, so result and ensemble come from the same
        // position even if a message is added in between.
        const OwnerCopy result(owner, 0, count - 1);
        const OwnerCopy raw(owner, 1, count - 1);
        const auto record = ResultOfMessage(result.Bytes());
        const auto cells = record ? ProfileOfEnsemble(codec, raw.Bytes()) : std::nullopt;
        if (!cells) return std::nullopt;
        // The same kind and layout call as in DrawProfileBar, so that the stripes' rows fit the
        // plot it paints.
        graph.m_nKind = kGraphDefault;
        graph.RecalcLayout();
        const GraphRect plot = graph.Layout().plot;
        stripes = ProfileBarStripes(plot.top, plot.bottom, record->m_sLastValidBin, record->m_sGoodBins, cells->east,
                                    cells->north);
    }
    return stripes;
}

}  // namespace velmora::pages
