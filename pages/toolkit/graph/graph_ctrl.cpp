/*
 * Turns axis settings, window size, page scale and label font into a cached layout, then paints
 * boxes, captions, ticks, legend, grid and series from that cache into a caller's painter. Changes
 * of window or metrics pass through RecalcLayoutLocked, which calls ComputeGraphLayout when its
 * inputs differ from the recorded ones. The mutex is not recursive, so public entry points take it
 * and work through the helpers ending in Locked. A series is drawn incrementally: BeginSeries
 * clips the painter and forgets the last points, then PlotPoint joins a new point to the
 * remembered one.
 */
#include "pages/toolkit/graph/graph_ctrl.h"

#include "pages/toolkit/controls/control_metrics.h"
#include "platform/ui/application.h"
#include "platform/ui/drawing.h"
#include "platform/ui/metrics.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace velmora::pages {
namespace {

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kWhite = 0xFFFFFF;

// The label font: "MS Sans Serif", 12 pixels high on the handheld.
constexpr std::u16string_view kLabelFace = u"MS Sans Serif";
constexpr int kLabelHeight = 12;

Qt::PenStyle PenStyleOf(int style) {
    switch (style) {
        case PS_DASH: return Qt::DashLine;
        case PS_DOT: return Qt::DotLine;
        case PS_DASHDOT: return Qt::DashDotLine;
        case PS_DASHDOTDOT: return Qt::DashDotDotLine;
        case PS_NULL: return Qt::NoPen;
        // PS_SOLID and unknown style numbers both end here, so a bad value still gives a visible
        // line.
        default: return Qt::SolidLine;
    }
}

// A straight line from `from` toward `to`, `to` itself left out (as the system draws lines). A
// one-pixel pen draws exactly those pixels; a wider one covers the same length.
void LineToward(QPainter& dc, QPoint from, QPoint to) {
    // The step is the sign of the movement on both axes. From (10,5) to (14,5) it is (1,0), so the
    // thin branch draws x 10 to 13, four pixels. The callers pass horizontal or vertical lines
    // only, where stepping back by one pixel leaves the direction unchanged.
    const QPoint step((to.x() > from.x()) - (to.x() < from.x()), (to.y() > from.y()) - (to.y() < from.y()));
    if (step.isNull()) return;
    // The pen comes from the painter and is put back modified, so callers set their pen first and
    // wrap the drawing in save and restore.
    QPen pen = dc.pen();
    if (pen.widthF() <= 1.0) {
        pen.setWidth(0);  // cosmetic, square ends: both ends drawn, so the end is the last pixel before `to`
        pen.setCapStyle(Qt::SquareCap);
        dc.setPen(pen);
        dc.drawLine(from, to - step);
    } else {
        // A flat cap ends the wide stroke at the endpoints; a square or round one would add half
        // the pen width at both ends.
        pen.setCapStyle(Qt::FlatCap);
        dc.setPen(pen);
        dc.drawLine(from, to);
    }
}

QString ToQString(std::u16string_view text) {
    // The length is passed explicitly because a string view need not end in a null character.
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

int TextWidthIn(const QFont& font, std::u16string_view text) {
    // Takes a font rather than a painter, because the layout measures labels on a resize, when
    // nothing is being painted.
    return QFontMetrics(font).horizontalAdvance(ToQString(text));
}

// Draws a text in a box at (left, top) of the text's own size, on one line, unclipped.
void TextAt(QPainter& dc, std::u16string_view text, int left, int top) {
    // Measures with the painter's current font, so the caller must set the font before calling.
    const QFontMetrics metrics(dc.font());
    QRect box(left, top, metrics.horizontalAdvance(ToQString(text)), metrics.height());
    ui::DrawText(dc, text, box, ui::DT_SINGLELINE | ui::DT_NOCLIP | ui::DT_NOPREFIX);
}

}  // namespace

CGraphCtrl::CGraphCtrl() { Init(); }

CGraphCtrl::~CGraphCtrl() {
    // The QPointer is null once the window has been destroyed, so the filter is removed only from
    // a window that still exists.
    if (m_window) m_window->removeEventFilter(this);
}

// Resets settings but keeps the window, its size and the scale. The layout is not recomputed here,
// so m_layout keeps its former values until the next recalculation.
void CGraphCtrl::Init() {
    ui::RequireGuiThread("CGraphCtrl::Init");
    m_nKind = kGraphDefault;
    m_bColorBand = false;
    {
        std::lock_guard lock(m_mutex);
        m_nColorSteps = 64;
        for (auto& caption : m_strCaptions) caption.clear();
        m_hLabelFont = ui::FaceFont(kLabelFace, kLabelHeight * m_scale);
        ResetLastPoints();
        m_crSeries = kGraphColorStops;
        // Reads the step count and colour stops, so both must be assigned before this line.
        m_pcrColors = BuildColorScale(m_nColorSteps, m_crSeries, DisplayDepth::OfScreen());
        CreatePens();
        // Axis 3 runs from 0 to 4 in 2 intervals with 3 decimals; the loop gives the other three 0
        // to 10 in 5 intervals with 2 decimals, a tick every 2 units.
        m_axes[3] = GraphAxis{0.0, 4.0, 2, 3};
        for (int axis = 0; axis < 3; ++axis) m_axes[static_cast<size_t>(axis)] = GraphAxis{0.0, 10.0, 5, 2};
    }
    // Stays outside the block above because SetBackColor locks the mutex itself and would deadlock
    // if it were still held.
    SetBackColor(kNoColor);
}

void CGraphCtrl::CreatePens() {
    // Only colours are kept. The width is added at use with PxLocked(2), so the lines follow a
    // change of scale without rebuilding this array.
    m_hPens = {QColor(0, 0, 255), QColor(255, 0, 0), QColor(0, 255, 0), QColor(255, 255, 0)};
}

// The caller must hold the mutex, since drawing threads read and write these points under it.
void CGraphCtrl::ResetLastPoints() { m_ptLast.fill(LastPoint{}); }

void CGraphCtrl::SubclassWindow(QWidget* window) {
    ui::RequireGuiThread("CGraphCtrl::SubclassWindow");
    // Detaches from the previous window first, so its resizes no longer reach this graph. Passing
    // null just detaches and leaves the last size and layout in place.
    if (m_window) m_window->removeEventFilter(this);
    m_window = window;
    if (!window) return;
    window->installEventFilter(this);
    // Picks up the current size and metrics at once; otherwise the layout would wait for the next
    // resize event.
    FollowWindow();
}

void CGraphCtrl::SetMetrics(const ui::PageMetrics& metrics) {
    ui::RequireGuiThread("CGraphCtrl::SetMetrics");
    {
        // The lock ends with this block because RecalcLayout takes it again. Metrics set here last
        // until the followed window is resized, when FollowWindow replaces them.
        std::lock_guard lock(m_mutex);
        m_scale = metrics.Scale();
        m_hLabelFont = metrics.Font(kLabelFace, kLabelHeight);
    }
    RecalcLayout();
}

bool CGraphCtrl::eventFilter(QObject* watched, QEvent* event) {
    // The page's layout has just placed the window: its metrics are the page's now.
    if (watched == m_window && event->type() == QEvent::Resize) FollowWindow();
    // False lets the event continue to the window, which still handles its own resize.
    return false;
}

void CGraphCtrl::FollowWindow() {
    // Needs a non-null m_window, which both callers ensure. The metrics are fetched before
    // locking, so drawing threads are not held up by that call.
    const ui::PageMetrics metrics = ControlMetrics(m_window);
    std::lock_guard lock(m_mutex);
    m_windowSize = m_window->size();
    m_scale = metrics.Scale();
    m_hLabelFont = metrics.Font(kLabelFace, kLabelHeight);
    RecalcLayoutLocked();
}

void CGraphCtrl::SetBackColor(uint32_t colorRef) {
    // The button face is the system's; off the GUI thread the one read there last is used.
    uint32_t face;
    if (ui::IsGuiThread()) {
        face = ui::SysColor(ui::COLOR_BTNFACE);
        // This lock is released at the end of the branch, before the second one below is taken.
        // Init ends with a call on the GUI thread, so a face colour is stored before other threads
        // can ask for it.
        std::lock_guard lock(m_mutex);
        m_crButtonFace = face;
    }
    std::lock_guard lock(m_mutex);
    // The comparison must precede the mask: kNoColor masked to 24 bits would be 0xFFFFFF and could
    // not be told from white.
    m_crBack = colorRef == kNoColor ? m_crButtonFace : (colorRef & 0xFFFFFF);
}

uint32_t CGraphCtrl::GetBackColor() const {
    std::lock_guard lock(m_mutex);
    return m_crBack;
}

void CGraphCtrl::SetAxis(int axis, double min, double max, int intervals, int decimals) {
    if (axis < 0 || axis >= kGraphAxisCount) return;
    std::lock_guard lock(m_mutex);
    // Zero becomes 1 because the tick code divides by the interval count. One interval means no
    // inner ticks, only the labels at the two ends.
    m_axes[static_cast<size_t>(axis)] = GraphAxis{min, max, intervals == 0 ? 1 : intervals, decimals};
    // Without a window there is no size to follow, so the new axis reaches the layout at the next
    // explicit recalculation.
    if (m_window) RecalcLayoutLocked();
}

GraphAxis CGraphCtrl::GetAxis(int axis) const {
    std::lock_guard lock(m_mutex);
    // An index outside the range yields a default GraphAxis, and a valid one a copy that later
    // SetAxis calls do not change.
    return axis >= 0 && axis < kGraphAxisCount ? m_axes[static_cast<size_t>(axis)] : GraphAxis{};
}

void CGraphCtrl::SetLabel(int index, std::u16string_view text) {
    if (index < 0 || index > 3) return;
    std::lock_guard lock(m_mutex);
    m_strCaptions[static_cast<size_t>(index)] = std::u16string(text);
}

void CGraphCtrl::RecalcLayout() {
    std::lock_guard lock(m_mutex);
    RecalcLayoutLocked();
}

void CGraphCtrl::RecalcLayoutLocked() {
    // Runs even when the layout turns out unchanged, so any recalculation in the middle of a
    // series breaks the line at that point.
    ResetLastPoints();
    // The two atomics are loaded once into this snapshot and passed on from it, so the recorded
    // inputs match the ones the layout used even if a page changes them meanwhile.
    LayoutInputs inputs{.kind = m_nKind.load(),
                        .colorBand = m_bColorBand.load(),
                        .axes = m_axes,
                        .window = m_windowSize,
                        .scale = m_scale,
                        .fontFamilies = m_hLabelFont.families(),
                        .fontPixels = m_hLabelFont.pixelSize(),
                        .fontWeight = m_hLabelFont.weight()};
    // Pages lay the graph out for every drawing; its text measurements are made when it changed.
    if (m_laidOutFor == inputs) return;
    const GraphRect client{0, 0, m_windowSize.width(), m_windowSize.height()};
    const QFont font = LabelFontLocked();
    // The mutex is held during this call, so the scaling callback must use PxLocked; Px would lock
    // a second time.
    m_layout = ComputeGraphLayout(
        inputs.kind, inputs.colorBand, m_axes, client,
        [&font](std::u16string_view text) { return TextWidthIn(font, text); }, [this](int n) { return PxLocked(n); });
    // Recorded only after the layout has been computed, and last because the move empties the
    // snapshot.
    m_laidOutFor = std::move(inputs);
}

GraphLayout CGraphCtrl::Layout() const {
    std::lock_guard lock(m_mutex);
    return m_layout;
}

int CGraphCtrl::ColorCount() const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_pcrColors.size());
}

uint32_t CGraphCtrl::Color(int index) const {
    std::lock_guard lock(m_mutex);
    return index >= 0 && static_cast<size_t>(index) < m_pcrColors.size() ? m_pcrColors[static_cast<size_t>(index)] : 0;
}

QPen CGraphCtrl::Pen(int index) const {
    std::lock_guard lock(m_mutex);
    // Out-of-range indexes are clamped: -1 gives pen 0 and 7 gives pen 3.
    QPen pen(m_hPens[static_cast<size_t>(std::clamp(index, 0, 3))], PxLocked(2));
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    return pen;
}

QFont CGraphCtrl::LabelFont() const {
    std::lock_guard lock(m_mutex);
    return LabelFontLocked();
}

QFont CGraphCtrl::LabelFontLocked() const {
    // A font of its own: a QFont's shared data is not for two threads at once.
    QFont font;
    font.setFamilies(m_hLabelFont.families());
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(m_hLabelFont.weight());
    font.setPixelSize(m_hLabelFont.pixelSize());
    return font;
}

int CGraphCtrl::Px(int handheldPixels) const {
    std::lock_guard lock(m_mutex);
    return PxLocked(handheldPixels);
}

int CGraphCtrl::PxLocked(int handheldPixels) const {
    // Rounds to the nearest pixel, halves away from zero: 3 at scale 1.5 is 4.5 and becomes 5.
    return static_cast<int>(std::lround(handheldPixels * m_scale));
}

// Rounds down, unlike PxLocked, to keep thin lines thin: at scale 1.9 this gives 1 where
// PxLocked(1) gives 2. The minimum of 1 covers scales below 1.
int CGraphCtrl::LineWidthLocked() const { return std::max(1, static_cast<int>(std::floor(m_scale))); }

// --- Boxes and captions ---------------------------------------------------------------------------

void CGraphCtrl::DrawBox(QPainter& dc, const GraphRect& rect, uint32_t border, uint32_t fill) {
    int one;
    {
        std::lock_guard lock(m_mutex);
        // Only the scale needs the lock. It is released before painting, and callers must not hold
        // it when they call DrawBox.
        one = PxLocked(1);
    }
    dc.fillRect(rect.ToQRect(), ui::ColorFromRef(border));
    const GraphRect inside{rect.left + one, rect.top + one, rect.right - one, rect.bottom - one};
    // The border colour already covers the whole rectangle, and the fill leaves a rim of it. A box
    // too small for an inside stays entirely in the border colour.
    if (inside.Width() > 0 && inside.Height() > 0) dc.fillRect(inside.ToQRect(), ui::ColorFromRef(fill));
}

void CGraphCtrl::ClearBelowPlot(QPainter& dc) {
    GraphRect band;
    {
        std::lock_guard lock(m_mutex);
        const GraphRect& plot = m_layout.plot;
        band = GraphRect{plot.left, plot.bottom, plot.right, plot.bottom + PxLocked(10)};
    }
    DrawBox(dc, band, kBlack, kWhite);
}

void CGraphCtrl::DrawCaption(QPainter& dc, int index, const QFont* font, const CaptionPlacement& place) {
    // Held while `place` runs, so a placement may use only its arguments and must not call locking
    // methods such as Px.
    std::lock_guard lock(m_mutex);
    const std::u16string& caption = m_strCaptions[static_cast<size_t>(index)];
    if (caption.empty()) return;
    dc.save();
    dc.setFont(font ? *font : LabelFontLocked());
    dc.setPen(Qt::black);
    const QFontMetrics metrics(dc.font());
    place(dc, m_layout.plot, metrics.horizontalAdvance(ToQString(caption)), metrics.height());
    // Drawn at the origin because `place` has moved, and perhaps turned, the coordinate system;
    // the restore below undoes that.
    TextAt(dc, caption, 0, 0);
    dc.restore();
}

void CGraphCtrl::DrawTitle(QPainter& dc, int left, int top, int right, int bottom, const QFont* font) {
    DrawCaption(dc, 0, font, [&](QPainter& p, const GraphRect& plot, int width, int) {
        // Centred on the plot, not on the rectangle passed in: with a plot from 40 to 240 and a
        // text 100 wide, it starts at 40 + 50 = 90. A text wider than the plot overhangs both
        // sides equally.
        p.translate(plot.left + (plot.Width() - width) / 2, top);
    });
}

void CGraphCtrl::DrawXAxisLabel(QPainter& dc, int left, int top, int right, int bottom, const QFont* font) {
    DrawCaption(dc, 1, font, [&](QPainter& p, const GraphRect& plot, int width, int height) {
        p.translate(plot.left + (plot.Width() - width) / 2, bottom - height);
    });
}

void CGraphCtrl::DrawLeftAxisLabel(QPainter& dc, int left, int top, int right, int bottom, const QFont* font) {
    // Turned a quarter to the left: the text reads upward from below the plot's middle.
    DrawCaption(dc, 2, font, [&](QPainter& p, const GraphRect& plot, int width, int) {
        // For a plot from 20 to 120 and a text 60 long, the start is 70 + 30 = 100 and the text
        // runs up to 40. Moving before turning makes the rotation pivot on this point.
        p.translate(left, (plot.top + plot.bottom) / 2 + width / 2);
        p.rotate(-90.0);
    });
}

void CGraphCtrl::DrawRightAxisLabel(QPainter& dc, int left, int top, int right, int bottom, const QFont* font) {
    // Turned a quarter to the right: the text reads downward, its top along the right edge.
    DrawCaption(dc, 3, font, [&](QPainter& p, const GraphRect& plot, int width, int) {
        // The mirror of the left label: with the same numbers it starts at 70 - 30 = 40 and runs
        // down to 100.
        p.translate(right, (plot.top + plot.bottom) / 2 - width / 2);
        p.rotate(90.0);
    });
}

// --- Ticks, legend, grid ------------------------------------------------------------------------------

void CGraphCtrl::DrawXTicks(QPainter& dc, int mode) { DrawTicks(dc, 0, mode); }
void CGraphCtrl::DrawLeftTicks(QPainter& dc, int mode) { DrawTicks(dc, 1, mode); }
void CGraphCtrl::DrawRightTicks(QPainter& dc) { DrawTicks(dc, 2, kTickNumbers); }

void CGraphCtrl::DrawTicks(QPainter& dc, int axisIndex, int mode) {
    std::lock_guard lock(m_mutex);
    const GraphAxis& axis = m_axes[static_cast<size_t>(axisIndex)];
    if (!AxisHasExtent(axis)) return;  // an axis of zero extent has nothing to show
    const GraphRect& plot = m_layout.plot;
    dc.save();
    dc.setFont(LabelFontLocked());
    QPen pen(Qt::black, LineWidthLocked());
    pen.setCapStyle(Qt::FlatCap);
    dc.setPen(pen);
    const QFontMetrics metrics(dc.font());
    const int height = metrics.height();
    auto width = [&](const std::u16string& text) { return metrics.horizontalAdvance(ToQString(text)); };
    auto label = [&](double value) { return TickLabel(value, axis.decimals, mode); };
    const int mark = PxLocked(4);
    const int one = PxLocked(1);

    if (axisIndex == 0) {
        // With the band on, labels move down by the 10 pixels that ClearBelowPlot's box occupies,
        // keeping the same 3-pixel distance beneath it.
        const int top = plot.bottom + (m_bColorBand ? PxLocked(13) : PxLocked(3));
        auto at = [&](double value, int x) {
            const std::u16string text = label(value);
            TextAt(dc, text, x - width(text) / 2, top);
        };
        at(axis.min, plot.left);
        at(axis.max, plot.right);
        if (axis.intervals > 1) {
            // An axis from 0 to 120 with 6 intervals has a step of 20, so the loop labels 20 to
            // 100; the ends were labelled above.
            const double step = (axis.max - axis.min) / axis.intervals;
            for (int i = 1; i < axis.intervals; ++i) {
                // i * step is already a distance from the axis minimum, hence the reference value
                // 0.0. PlotPoint passes the value with the minimum instead and lands on the same
                // scale.
                const auto x = ValueToPixel(plot.left, i * step, 0.0, m_layout.scaleX);
                if (!x) continue;
                at(axis.min + i * step, *x);
                // The mark points up into the plot, starting just inside the bottom frame line.
                LineToward(dc, QPoint(*x, plot.bottom - one), QPoint(*x, plot.bottom - one - mark));
            }
        }
    } else {
        const bool left = axisIndex == 1;
        const double scale = left ? m_layout.scaleLeft : m_layout.scaleRight;
        auto at = [&](double value, int y) {
            const std::u16string text = label(value);
            // Left labels end one scaled pixel before the plot and right labels begin one after
            // it, both centred vertically on their tick.
            TextAt(dc, text, left ? plot.left - width(text) - one : plot.right + one, y - height / 2);
        };
        at(axis.max, plot.top);
        at(axis.min, plot.bottom);
        if (axis.intervals > 1) {
            // Vertical positions count down from the maximum at the top, so the step is negative:
            // for 0 to 10 in 5 intervals it is -2, giving 8, 6, 4 and 2.
            const double step = (axis.min - axis.max) / axis.intervals;
            for (int i = 1; i < axis.intervals; ++i) {
                const auto y = ValueToPixel(plot.top, i * step, 0.0, scale);
                if (!y) continue;
                at(axis.max + i * step, *y);
                if (left) {
                    LineToward(dc, QPoint(plot.left, *y), QPoint(plot.left + mark, *y));
                } else {
                    LineToward(dc, QPoint(plot.right, *y), QPoint(plot.right - mark, *y));
                }
            }
        }
    }
    dc.restore();
}

void CGraphCtrl::DrawLegend(QPainter& dc, int left, int top, int right, int bottom,
                            std::span<const std::u16string> names) {
    std::lock_guard lock(m_mutex);
    // There are four pens, so further names are dropped before anything is measured or indexed.
    names = names.first(std::min<size_t>(names.size(), 4));
    dc.save();
    dc.setFont(LabelFontLocked());
    const QFontMetrics metrics(dc.font());
    auto width = [&](std::u16string_view text) { return metrics.horizontalAdvance(ToQString(text)); };
    const int markLength = width(u"AA");
    const int gap = width(u"  ");
    const int height = metrics.height();

    int rowWidth = 0;
    // The sum includes a gap after the last name, which is why the placement below subtracts one.
    // Names 30 and 40 wide with a mark of 16 and a gap of 8 sum to 118, of which 110 is visible.
    for (const auto& name : names) rowWidth += width(name) + gap + markLength;
    const GraphRect& plot = m_layout.plot;
    int x = plot.left + plot.Width() / 2 - (rowWidth - gap) / 2;
    // Centred on the plot as far as the window lets it: a long row (four beams beside a wide left
    // axis) keeps a gap to the window's right edge, and begins at its left edge when it is wider.
    const int margin = PxLocked(3);
    // The left limit is applied last and so wins. In a window from 0 to 240 with a margin of 3, a
    // row of 260 gives -23 and is moved to 3.
    x = std::max(std::min(x, right - margin - (rowWidth - gap)), left + margin);
    const int textTop = top + PxLocked(12);
    for (size_t i = 0; i < names.size(); ++i) {
        const int entry = width(names[i]) + gap;
        QPen pen(m_hPens[i], PxLocked(2));
        pen.setCapStyle(Qt::FlatCap);
        dc.setPen(pen);
        LineToward(dc, QPoint(x, textTop + height / 2), QPoint(x + markLength, textTop + height / 2));
        dc.setPen(Qt::black);
        QRect box(x + markLength, textTop, entry, height);
        ui::DrawText(dc, names[i], box, ui::DT_SINGLELINE | ui::DT_NOCLIP | ui::DT_NOPREFIX);
        x += markLength + entry;
    }
    dc.restore();
}

void CGraphCtrl::DrawGrid(QPainter& dc, int penStyle) {
    std::lock_guard lock(m_mutex);
    const GraphRect& plot = m_layout.plot;
    dc.save();
    QPen pen(Qt::black, LineWidthLocked(), PenStyleOf(penStyle));
    pen.setCapStyle(Qt::FlatCap);
    dc.setPen(pen);
    const int one = PxLocked(1);
    if (const GraphAxis& y = m_axes[1]; AxisHasExtent(y)) {
        for (int i = 1; i < y.intervals; ++i) {
            // The division is reached only with two or more intervals. As in DrawTicks, the offset
            // is measured from the maximum at the top.
            const auto at = ValueToPixel(plot.top, i * (y.min - y.max) / y.intervals, 0.0, m_layout.scaleLeft);
            // Starts and stops inside the plot's side edges, so a grid line does not paint over
            // the frame.
            if (at) LineToward(dc, QPoint(plot.left + one, *at), QPoint(plot.right - one, *at));
        }
    }
    if (const GraphAxis& x = m_axes[0]; AxisHasExtent(x)) {
        for (int i = 1; i < x.intervals; ++i) {
            const auto at = ValueToPixel(plot.left, i * (x.max - x.min) / x.intervals, 0.0, m_layout.scaleX);
            if (at) LineToward(dc, QPoint(*at, plot.top), QPoint(*at, plot.bottom));
        }
    }
    dc.restore();
}

// --- Series ---------------------------------------------------------------------------------------------

void CGraphCtrl::BeginSeries(QPainter& dc) {
    std::lock_guard lock(m_mutex);
    const int one = PxLocked(1);
    const GraphRect& plot = m_layout.plot;
    GraphRect clip{plot.left + one, plot.top + one, plot.right - one, plot.bottom - one};
    // With the band on, the band under the plot lies inside the clip too.
    if (m_bColorBand) clip.bottom += PxLocked(10);
    // Left open on purpose for the points that follow; the clip set next stays in force until the
    // caller's restore.
    dc.save();
    dc.setClipRect(clip.ToQRect());
    ResetLastPoints();
}

void CGraphCtrl::PlotPoint(QPainter& dc, double x, double leftValue, double rightValue, uint32_t bandColor) {
    std::lock_guard lock(m_mutex);
    const GraphRect& plot = m_layout.plot;
    // Nothing is drawn along an axis of zero extent: its points break their series.
    const bool xScaled = AxisHasExtent(m_axes[0]);
    // No x position means that both series break, because pixelOf then returns nothing. The 0
    // substituted below is therefore not used as a coordinate.
    const std::optional<int> px = xScaled ? ValueToPixel(plot.left, x, m_axes[0].min, m_layout.scaleX) : std::nullopt;
    auto pixelOf = [&](double value, int axis, double scale) -> std::optional<int> {
        // The gap value is matched exactly, so a value merely close to it is plotted as data.
        if (!px || value == kGraphGap || !AxisHasExtent(m_axes[static_cast<size_t>(axis)])) return std::nullopt;
        return ValueToPixel(plot.top, value, m_axes[static_cast<size_t>(axis)].max, scale);
    };
    ExtendSeries(dc, m_ptLast[0], px.value_or(0), pixelOf(leftValue, 1, m_layout.scaleLeft), 0, bandColor);
    // The band goes with the left series; passing kNoColor here keeps the right one from filling
    // it again.
    ExtendSeries(dc, m_ptLast[1], px.value_or(0), pixelOf(rightValue, 2, m_layout.scaleRight), 1, kNoColor);
}

void CGraphCtrl::ExtendSeries(QPainter& dc, LastPoint& last, int px, std::optional<int> py, int pen,
                              uint32_t bandColor) {
    if (!py) {
        // Forgetting the point makes the next valid one start a new run. For point, gap, point,
        // point, only the last two are joined.
        last = LastPoint{};
        return;
    }
    if (last.valid) {
        dc.save();
        QPen line(m_hPens[static_cast<size_t>(pen)], PxLocked(2));
        // Segments are drawn one by one, so round caps close the notch that flat ends would leave
        // where the line bends.
        line.setCapStyle(Qt::RoundCap);
        line.setJoinStyle(Qt::RoundJoin);
        dc.setPen(line);
        dc.drawLine(QPoint(last.x, last.y), QPoint(px, *py));
        if (m_bColorBand && bandColor != kNoColor) {
            const GraphRect& plot = m_layout.plot;
            // Minimum and maximum keep the rectangle upright when x runs backwards. At scale 1 its
            // end, 9 pixels below the plot, coincides with the clip's and stays one short of the
            // box from ClearBelowPlot, preserving that bottom frame line.
            const GraphRect band{std::min(last.x, px), plot.bottom, std::max(last.x, px), plot.bottom + PxLocked(9)};
            dc.fillRect(band.ToQRect(), ui::ColorFromRef(bandColor));
        }
        dc.restore();
    }
    // Stored after the drawing, which still needs the previous point. The first point of a run
    // draws nothing and is only remembered here.
    last = LastPoint{true, px, *py};
}

}  // namespace velmora::pages
