// A sample graph as the playback page draws its velocity graph: two series on two y axes, a gap,
// the colour band, legend, captions, ticks and the dashed grid. Shared by the pixel, screenshot and
// thread tests.
#pragma once

#include "pages/toolkit/graph/graph_ctrl.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <string>

namespace velmora::pages::test {

inline void SetUpSample(CGraphCtrl& graph) {
    graph.m_nKind = kGraphTwoAxes;
    graph.m_bColorBand = true;
    graph.SetLabel(0, u"Velocity and discharge");
    graph.SetLabel(1, u"Distance [m]");
    graph.SetLabel(2, u"Velocity [m/s]");
    graph.SetLabel(3, u"Q [m\u00B3/s]");
    graph.SetAxis(0, 0.0, 100.0, 5, 0);
    graph.SetAxis(1, 0.0, 2.0, 4, 1);
    graph.SetAxis(2, 0.0, 40.0, 4, 0);
    graph.RecalcLayout();
}

// The sample's series: sample i of 51 (x = 2i); the left value of sample 25 breaks its line.
inline double SampleLeft(int i) { return i == 25 ? kGraphGap : 1.0 + 0.6 * std::sin(i / 5.0); }
inline double SampleRight(int i) { return 20.0 + 15.0 * std::cos(i / 7.5); }

// Paints the whole sample into dc, in the order the pages paint.
inline void DrawSample(CGraphCtrl& graph, QPainter& dc) {
    const GraphLayout layout = graph.Layout();
    graph.DrawBox(dc, layout.client, 0x000000, graph.GetBackColor());
    graph.DrawBox(dc, layout.plot, 0x000000, 0xFFFFFF);
    graph.ClearBelowPlot(dc);
    graph.BeginSeries(dc);
    const int colors = graph.ColorCount();
    for (int i = 0; i <= 50; ++i)
        graph.PlotPoint(dc, 2.0 * i, SampleLeft(i), SampleRight(i), graph.Color(i * (colors - 1) / 50));
    dc.restore();
    const int one = graph.Px(1);
    const GraphRect c{layout.client.left + one, layout.client.top + one, layout.client.right - one,
                      layout.client.bottom - one};
    const std::u16string names[] = {u"Velocity", u"Discharge"};
    graph.DrawTitle(dc, c.left, c.top, c.right, c.bottom);
    graph.DrawLegend(dc, c.left, c.top, c.right, c.bottom, names);
    graph.DrawLeftAxisLabel(dc, c.left, c.top, c.right, c.bottom);
    graph.DrawLeftTicks(dc, kTickNumbers);
    graph.DrawRightAxisLabel(dc, c.left, c.top, c.right, c.bottom);
    graph.DrawRightTicks(dc);
    graph.DrawXAxisLabel(dc, c.left, c.top, c.right, c.bottom);
    graph.DrawXTicks(dc, kTickNumbers);
    graph.DrawGrid(dc, PS_DASH);
}

}  // namespace velmora::pages::test
