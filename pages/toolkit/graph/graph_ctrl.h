// CGraphCtrl: the pages' line graph. It owns the graph's geometry and style (four axes, the plot
// rectangle from the window size and the tick label widths, captions, series pens, the gap value
// that breaks a line, the colour table) and never paints its window itself: a page paints the graph
// into an off-screen surface (usually the backing store its graph window shows) by calling the
// drawing operations in the order it needs, then shows the surface.
//
//     m_graph.SubclassWindow(graphWindow);         // GUI thread, in the page's set-up
//     m_graph.m_nKind = kGraphTwoAxes;
//     m_graph.SetAxis(0, 0.0, 120.0, 6, 0);
//     ...
//     auto canvas = store->Paint();                 // any thread
//     QPainter& dc = canvas.Painter();
//     m_graph.DrawBox(dc, client, black, face);
//     m_graph.BeginSeries(dc);
//     for (...) m_graph.PlotPoint(dc, x, left, right, -1);
//     dc.restore();                                 // what BeginSeries saved
//     m_graph.DrawLeftTicks(dc, kTickNumbers); ...
//
// Threads: the drawing operations and the setters may run on any thread; the control's state is
// guarded by its own lock, held only while one operation runs (it never waits for the GUI thread).
// SubclassWindow, SetMetrics and Init run on the GUI thread. Sizes and distances are the
// handheld's pixels scaled by the metrics of the page the window is on, so the graph keeps its
// proportions on any screen.
#pragma once

#include "pages/toolkit/graph/graph_geometry.h"

#include <QFont>
#include <QObject>
#include <QPen>
#include <QPointer>
#include <QSize>
#include <QStringList>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QPainter;
class QWidget;

namespace velmora::ui {
class PageMetrics;
}

namespace velmora::pages {

// Pen styles of DrawGrid.
inline constexpr int PS_SOLID = 0;
inline constexpr int PS_DASH = 1;
inline constexpr int PS_DOT = 2;
inline constexpr int PS_DASHDOT = 3;
inline constexpr int PS_DASHDOTDOT = 4;
inline constexpr int PS_NULL = 5;

// A colour value that means "none" (a point without a band segment).
inline constexpr uint32_t kNoColor = 0xFFFFFFFFu;

class CGraphCtrl : public QObject {
public:
    // The defaults (Init). GUI thread.
    CGraphCtrl();
    ~CGraphCtrl() override;
    CGraphCtrl(const CGraphCtrl&) = delete;
    CGraphCtrl& operator=(const CGraphCtrl&) = delete;

    // Members the pages set directly: the graph kind (kGraphDefault, kGraphTwoAxes, ...) and the
    // band under the plot. The layout follows them at the next RecalcLayout.
    std::atomic<uint8_t> m_nKind{kGraphDefault};
    std::atomic<bool> m_bColorBand{false};

    // --- The graph window (GUI thread) ---
    // Follows the window's size: every resize lays the graph out again, at the scale of the page
    // the window is on (ControlMetrics: the margins, pens and the label font "MS Sans Serif" 12).
    void SubclassWindow(QWidget* window);
    QWidget* Window() const { return m_window.data(); }
    // Other metrics than the page's (a window on no laid-out page). Lays the graph out again.
    void SetMetrics(const ui::PageMetrics& metrics);

    // --- Settings (any thread) ---
    // Every default again: axes, captions, kind 1, no band, last points, colour table, pens, back
    // colour. GUI thread.
    void Init();
    // -1 (kNoColor) is the system's button face colour.
    void SetBackColor(uint32_t colorRef);
    uint32_t GetBackColor() const;
    // Axis 0-3: ends, interval count (0 is kept as 1) and decimals; other axes store nothing. Lays
    // the graph out again when it has a window.
    void SetAxis(int axis, double min, double max, int intervals, int decimals);
    GraphAxis GetAxis(int axis) const;
    // Caption 0 title, 1 x axis, 2 left axis, 3 right axis; other indexes are ignored.
    void SetLabel(int index, std::u16string_view text);
    // The plot rectangle and scales from the window's client rectangle and the label widths; the
    // last points are forgotten. The label widths are measured again only when something the
    // layout depends on changed (the window's size, the kind, the band, an axis, the label font).
    void RecalcLayout();

    // --- What the layout found (any thread) ---
    GraphLayout Layout() const;
    GraphRect PlotRect() const { return Layout().plot; }
    // The colour table: its size and its entries (0 for an index outside it).
    int ColorCount() const;
    uint32_t Color(int index) const;
    // The four series pens: 0 draws the left-axis series, 1 the right-axis series, all four the
    // legend marks.
    QPen Pen(int index) const;
    // The label font at the current scale.
    QFont LabelFont() const;
    // A distance in the handheld's pixels at the current scale.
    int Px(int handheldPixels) const;

    // --- Drawing (any thread; each restores the painter's state) ---
    // A 1-pixel border of the border colour, the inside filled with the fill colour.
    void DrawBox(QPainter& dc, const GraphRect& rect, uint32_t border, uint32_t fill);
    // The white, black-framed box under the plot in which the colour band is drawn.
    void ClearBelowPlot(QPainter& dc);
    // Captions; font null means the label font.
    void DrawTitle(QPainter& dc, int left, int top, int right, int bottom, const QFont* font = nullptr);
    void DrawXAxisLabel(QPainter& dc, int left, int top, int right, int bottom, const QFont* font = nullptr);
    // Rotated: reads upward, its top along `left`, centred on the plot's height.
    void DrawLeftAxisLabel(QPainter& dc, int left, int top, int right, int bottom, const QFont* font = nullptr);
    // Rotated: reads downward, its top along `right`, centred on the plot's height.
    void DrawRightAxisLabel(QPainter& dc, int left, int top, int right, int bottom, const QFont* font = nullptr);
    // Tick labels and marks; mode kTickNumbers prints the axis' decimals, kTickTimes "HH:MM:SS".
    void DrawXTicks(QPainter& dc, int mode);
    void DrawLeftTicks(QPainter& dc, int mode);
    void DrawRightTicks(QPainter& dc);
    // One entry per name (at most four), centred over the plot, a line of each series pen before it.
    void DrawLegend(QPainter& dc, int left, int top, int right, int bottom, std::span<const std::u16string> names);
    // The grid lines at the inner ticks of the x and the left axis, black, one pixel, in a pen style.
    void DrawGrid(QPainter& dc, int penStyle);
    // Saves the painter's state, clips it to the plot (and the band below it when the band is on)
    // and forgets the last points. The caller restores the painter after the last point.
    void BeginSeries(QPainter& dc);
    // Extends the left-axis and the right-axis series to x. A value of exactly -32768.0 (or one
    // that is not a number) breaks its series; with the band on and a band colour other than -1, the
    // band under the plot is filled from the last x to this one.
    void PlotPoint(QPainter& dc, double x, double leftValue, double rightValue, uint32_t bandColor);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct LastPoint {
        bool valid = false;
        int x = 0, y = 0;
    };

    void RecalcLayoutLocked();
    // The window's size and the metrics of its page, then the layout. GUI thread.
    void FollowWindow();
    void CreatePens();
    void ResetLastPoints();
    QFont LabelFontLocked() const;
    int PxLocked(int handheldPixels) const;
    int LineWidthLocked() const;
    // A series' next point: a segment from its last point (and the band for the left series).
    void ExtendSeries(QPainter& dc, LastPoint& last, int px, std::optional<int> py, int pen, uint32_t bandColor);
    void DrawTicks(QPainter& dc, int axis, int mode);
    // Caption `index` when it is not empty, in black, in the font or the label font; `place` moves
    // the painter to the caption's top left (and turns it) from the plot and the text's size.
    using CaptionPlacement = std::function<void(QPainter&, const GraphRect& plot, int width, int height)>;
    void DrawCaption(QPainter& dc, int index, const QFont* font, const CaptionPlacement& place);

    // What a layout was computed from: the same again gives the same layout.
    struct LayoutInputs {
        uint8_t kind = 0;
        bool colorBand = false;
        std::array<GraphAxis, kGraphAxisCount> axes{};
        QSize window;
        double scale = 0.0;
        QStringList fontFamilies;
        int fontPixels = 0;
        int fontWeight = 0;
        friend bool operator==(const LayoutInputs&, const LayoutInputs&) = default;
    };

    mutable std::mutex m_mutex;
    std::optional<LayoutInputs> m_laidOutFor;  // the inputs of m_layout
    std::array<GraphAxis, kGraphAxisCount> m_axes{};
    std::array<std::u16string, 5> m_strCaptions;
    std::array<uint32_t, 6> m_crSeries{};
    std::array<QColor, 4> m_hPens;
    uint32_t m_crBack = 0;
    uint32_t m_crButtonFace = 0;  // the system's button face, read on the GUI thread
    QFont m_hLabelFont;           // copied per use (LabelFontLocked), so that threads never share one
    GraphLayout m_layout;         // m_rcClient, m_rcPlot and the three scales
    std::array<LastPoint, 4> m_ptLast{};
    int m_nColorSteps = 64;
    std::vector<uint32_t> m_pcrColors;
    double m_scale = 1.0;
    QPointer<QWidget> m_window;
    QSize m_windowSize;
};

}  // namespace velmora::pages
