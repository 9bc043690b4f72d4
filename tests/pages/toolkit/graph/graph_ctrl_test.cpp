// The graph control drawing into an image as the pages draw it: series, gaps, the band, ticks,
// legend, captions, an axis without extent, and a golden image of a full graph.
#include "pages/toolkit/graph/graph_ctrl.h"

#include "platform/ui/drawing.h"
#include "platform/ui/metrics.h"
#include "tests/pages/toolkit/graph/graph_sample.h"
#include "tests/platform/ui/ui_test_env.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFontMetrics>
#include <QWidget>

#include <array>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace velmora;
using namespace velmora::pages;

namespace {

const QColor kBlue(0, 0, 255), kRed(255, 0, 0), kGreen(0, 255, 0), kYellow(255, 255, 0);

// A graph on a window of the given size, drawn into a white image of that size.
struct GraphOnWindow {
    explicit GraphOnWindow(QSize size = QSize(240, 160)) {
        window.resize(size);
        graph.SubclassWindow(&window);
    }
    QImage Draw(const std::function<void(QPainter&)>& paint) {
        QImage image(window.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter dc(&image);
        paint(dc);
        return image;
    }
    // Points of the left series (the right one left out).
    QImage DrawLeftSeries(std::initializer_list<std::pair<double, double>> points) {
        return Draw([&](QPainter& dc) {
            graph.BeginSeries(dc);
            for (auto [x, y] : points) graph.PlotPoint(dc, x, y, kGraphGap, kNoColor);
            dc.restore();
        });
    }
    int X(double x) const {
        const GraphLayout l = graph.Layout();
        return *ValueToPixel(l.plot.left, x, graph.GetAxis(0).min, l.scaleX);
    }
    int Y(double y) const {
        const GraphLayout l = graph.Layout();
        return *ValueToPixel(l.plot.top, y, graph.GetAxis(1).max, l.scaleLeft);
    }
    QWidget window;
    CGraphCtrl graph;
};

bool Any(const QImage& image, QRect area, const std::function<bool(QColor)>& test) {
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (test(image.pixelColor(x, y))) return true;
    return false;
}
bool AnyOf(const QImage& image, QRect area, QColor color) {
    return Any(image, area, [&](QColor c) { return c == color; });
}
bool Inked(QColor c) { return c.lightness() < 128; }
// The bounding box of the ink in an area.
QRect InkIn(const QImage& image, QRect area) {
    QRect box;
    area &= image.rect();
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (Inked(image.pixelColor(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

}  // namespace

TEST(GraphSeries, AGapValueBreaksTheLineAndTheFirstPointAfterBeginSeriesDrawsNothing) {
    GraphOnWindow g;
    const int y = g.Y(5);
    const QRect row(0, y - 2, 240, 5);
    // One point alone draws nothing.
    EXPECT_FALSE(AnyOf(g.DrawLeftSeries({{5, 5}}), row, kBlue));

    const QImage image = g.DrawLeftSeries({{1, 5}, {3, 5}, {5, kGraphGap}, {7, 5}, {9, 5}});
    auto drawnAt = [&](double x) { return AnyOf(image, QRect(g.X(x), y - 2, 1, 5), kBlue); };
    EXPECT_TRUE(drawnAt(2)) << "segment before the gap";
    EXPECT_TRUE(drawnAt(8)) << "segment after the gap";
    EXPECT_FALSE(drawnAt(4)) << "no segment into the gap";
    EXPECT_FALSE(drawnAt(6)) << "no segment out of the gap";
    EXPECT_FALSE(drawnAt(0.5)) << "nothing before the first point";

    // All valid: one connected line from the first point to the last.
    const QImage whole = g.DrawLeftSeries({{1, 5}, {3, 5}, {5, 5}, {7, 5}, {9, 5}});
    for (int x = g.X(1) + 2; x < g.X(9) - 2; ++x) EXPECT_TRUE(AnyOf(whole, QRect(x, y - 2, 1, 5), kBlue)) << x;
}

TEST(GraphSeries, ValuesThatAreNotNumbersBreakTheLineLikeTheGapValue) {
    GraphOnWindow g;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QImage image = g.DrawLeftSeries({{1, 5}, {3, 5}, {5, nan}, {7, 5}, {nan, 5}, {9, 5}});
    const int y = g.Y(5);
    EXPECT_TRUE(AnyOf(image, QRect(g.X(2), y - 2, 1, 5), kBlue));
    EXPECT_FALSE(AnyOf(image, QRect(g.X(4), y - 2, 1, 5), kBlue));
    EXPECT_FALSE(AnyOf(image, QRect(g.X(8), y - 2, 1, 5), kBlue));
}

TEST(GraphSeries, PointsLandOnTheirTruncatedPixelsAndNothingLeavesThePlot) {
    GraphOnWindow g;
    g.graph.SetAxis(1, 0.0, 10.0, 5, 2);
    // A vertical segment at x = 2.5: its column is plot left + (int)(2.5 x scale).
    const QImage image = g.DrawLeftSeries({{2.5, 2}, {2.5, 8}, {2.5, 30}});
    const GraphLayout l = g.graph.Layout();
    const int column = l.plot.left + static_cast<int>(2.5 * l.scaleX);
    EXPECT_TRUE(AnyOf(image, QRect(column, g.Y(5), 1, 1), kBlue));
    EXPECT_FALSE(AnyOf(image, QRect(column - 3, g.Y(5), 1, 1), kBlue));
    EXPECT_FALSE(AnyOf(image, QRect(column + 3, g.Y(5), 1, 1), kBlue));
    // The segment toward 30 (above the axis) is clipped one pixel inside the plot.
    EXPECT_TRUE(AnyOf(image, QRect(column - 1, l.plot.top + 1, 3, 1), kBlue));
    EXPECT_FALSE(AnyOf(image, QRect(0, 0, 240, l.plot.top + 1), kBlue));
}

TEST(GraphSeries, TheBandFillsUnderThePlotFromTheLastPointToThisOne) {
    GraphOnWindow g;
    g.graph.m_bColorBand = true;
    g.graph.RecalcLayout();
    const GraphLayout l = g.graph.Layout();
    const QImage image = g.Draw([&](QPainter& dc) {
        g.graph.ClearBelowPlot(dc);
        g.graph.BeginSeries(dc);
        g.graph.PlotPoint(dc, 1, 5, kGraphGap, 0x00FF00);
        g.graph.PlotPoint(dc, 4, 5, kGraphGap, 0x00FF00);
        g.graph.PlotPoint(dc, 6, 5, kGraphGap, kNoColor);  // a point without a band segment
        g.graph.PlotPoint(dc, 8, kGraphGap, kGraphGap, 0x00FF00);  // a gap draws no band
        g.graph.PlotPoint(dc, 9, 5, kGraphGap, 0x00FF00);
        dc.restore();
    });
    const int bandY = l.plot.bottom + 4;
    EXPECT_EQ(image.pixelColor(g.X(2.5), bandY), kGreen);
    EXPECT_EQ(image.pixelColor(g.X(5), bandY), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(g.X(8.5), bandY), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(g.X(0.5), bandY), QColor(Qt::white));
    // ClearBelowPlot framed the band box in black: the band stops at plot bottom + 9.
    EXPECT_EQ(image.pixelColor(g.X(2.5), l.plot.bottom + 9), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(g.X(2.5), l.plot.bottom + 8), kGreen);
}

TEST(GraphSeries, AnAxisWithoutExtentDrawsNothingOfItselfAndTheOtherAxesStillDraw) {
    GraphOnWindow g;
    g.graph.m_nKind = kGraphTwoAxes;
    g.graph.SetAxis(1, 5.0, 5.0, 5, 2);  // the left axis has no extent
    g.graph.SetAxis(2, 0.0, 10.0, 5, 2);
    const GraphLayout l = g.graph.Layout();
    EXPECT_EQ(l.scaleLeft, 0.0);
    const QImage image = g.Draw([&](QPainter& dc) {
        g.graph.BeginSeries(dc);
        for (double x : {1.0, 3.0, 5.0}) g.graph.PlotPoint(dc, x, 5.0, 5.0, kNoColor);
        dc.restore();
        g.graph.DrawLeftTicks(dc, kTickNumbers);
        g.graph.DrawGrid(dc, PS_SOLID);
    });
    EXPECT_FALSE(AnyOf(image, image.rect(), kBlue)) << "no left series";
    EXPECT_TRUE(AnyOf(image, image.rect(), kRed)) << "the right series draws";
    EXPECT_FALSE(Any(image, QRect(0, 0, l.plot.left, 160), Inked)) << "no left tick labels";
    // Grid: the vertical lines of the x axis only.
    const int middle = (l.plot.left + l.plot.right) / 2;
    EXPECT_FALSE(Any(image, QRect(middle - 3, l.plot.top, 1, l.plot.Height()), [](QColor c) { return c == Qt::black; }));
    EXPECT_TRUE(Any(image, QRect(l.plot.left + 2, l.plot.top, l.plot.Width() - 4, 1), Inked));

    // Without an x extent nothing is plotted at all.
    g.graph.SetAxis(0, 2.0, 2.0, 5, 2);
    const QImage none = g.Draw([&](QPainter& dc) {
        g.graph.BeginSeries(dc);
        for (double x : {1.0, 3.0}) g.graph.PlotPoint(dc, x, 5.0, 5.0, kNoColor);
        dc.restore();
    });
    EXPECT_FALSE(Any(none, none.rect(), [](QColor c) { return c != Qt::white; }));
}

TEST(GraphTicksDrawn, AnIntervalCountOfZeroIsKeptAsOneAndDrawsNoInnerTicks) {
    GraphOnWindow g;
    g.graph.SetAxis(0, 0.0, 10.0, 0, 2);
    EXPECT_EQ(g.graph.GetAxis(0).intervals, 1);
    const GraphLayout l = g.graph.Layout();
    const QRect marks(l.plot.left + 3, l.plot.bottom - 4, l.plot.Width() - 6, 4);
    EXPECT_FALSE(Any(g.Draw([&](QPainter& dc) { g.graph.DrawXTicks(dc, kTickNumbers); }), marks, Inked));

    g.graph.SetAxis(0, 0.0, 10.0, 5, 2);
    const QImage five = g.Draw([&](QPainter& dc) { g.graph.DrawXTicks(dc, kTickNumbers); });
    for (int i = 1; i < 5; ++i) {
        const int x = l.plot.left + static_cast<int>(i * 2.0 * l.scaleX);
        EXPECT_TRUE(Inked(five.pixelColor(x, l.plot.bottom - 1))) << i;
        EXPECT_TRUE(Inked(five.pixelColor(x, l.plot.bottom - 4))) << i;
        EXPECT_FALSE(Inked(five.pixelColor(x, l.plot.bottom - 5))) << i << ": the mark is 4 pixels long";
        // Its label stands centred under it.
        const QRect label = InkIn(five, QRect(x - 20, l.plot.bottom + 3, 41, 20));
        EXPECT_NEAR(label.center().x(), x, 2) << i;
    }
}

TEST(GraphTicksDrawn, RightTickMarksStandAtTheirLabelsHeightOverTheRightAxisOwnRange) {
    GraphOnWindow g;
    g.graph.m_nKind = kGraphTwoAxes;
    g.graph.SetAxis(1, 0.0, 10.0, 5, 0);
    g.graph.SetAxis(2, -5.0, 100.0, 3, 0);
    const GraphLayout l = g.graph.Layout();
    const QImage image = g.Draw([&](QPainter& dc) { g.graph.DrawRightTicks(dc); });
    const double step = -105.0 / 3;
    for (int i = 1; i < 3; ++i) {
        const int y = l.plot.top + static_cast<int>(i * step * l.scaleRight);
        EXPECT_TRUE(Inked(image.pixelColor(l.plot.right, y))) << i;
        EXPECT_TRUE(Inked(image.pixelColor(l.plot.right - 3, y))) << i;
        EXPECT_FALSE(Inked(image.pixelColor(l.plot.right - 4, y))) << i;
        const QRect label = InkIn(image, QRect(l.plot.right + 1, y - 8, 40, 17));
        EXPECT_NEAR(label.center().y(), y, 2) << i;
    }
    // Only the two inner marks of three intervals: nothing halfway between them.
    const int between = l.plot.top + static_cast<int>(1.5 * step * l.scaleRight);
    EXPECT_FALSE(Inked(image.pixelColor(l.plot.right - 2, between)));
}

TEST(GraphLegend, FourNamesUseTheBlueRedGreenAndYellowPensInThatOrder) {
    GraphOnWindow g;
    const std::u16string names[] = {u"One", u"Two", u"Three", u"Four", u"Five"};
    const QImage image = g.Draw([&](QPainter& dc) { g.graph.DrawLegend(dc, 0, 0, 240, 160, names); });
    const int y = 12 + QFontMetrics(g.graph.LabelFont()).height() / 2;
    // The coloured runs along the marks' row, in order (text anti-aliasing adds only greys).
    std::vector<QColor> pens;
    for (int x = 0; x < 240; ++x) {
        const QColor c = image.pixelColor(x, y);
        if ((c == kBlue || c == kRed || c == kGreen || c == kYellow) && (pens.empty() || pens.back() != c))
            pens.push_back(c);
    }
    EXPECT_EQ(pens, (std::vector<QColor>{kBlue, kRed, kGreen, kYellow})) << "a fifth name has no pen";
    // The row is centred on the plot.
    const QRect ink = InkIn(image, QRect(0, 12, 240, 20));
    const GraphLayout l = g.graph.Layout();
    EXPECT_NEAR((ink.left() + ink.right()) / 2.0, (l.plot.left + l.plot.right) / 2.0, 12);
}

// A row too long to be centred on the plot stays inside the window, a few pixels off its edges;
// one that fits stays centred.
TEST(GraphLegend, ALongRowStaysInsideTheWindow) {
    struct Case {
        const char* what;
        int leftLabels;  // decimals of the left axis: wider labels push the plot right
        std::vector<std::u16string> names;
        bool fits;  // the row is narrower than the window
    };
    const Case cases[] = {
        {"four beams beside wide labels", 12, {u"Beam1", u"Beam2", u"Beam3", u"Beam4"}, true},
        {"wider than the window", 0, {u"Bottom Depth", u"Velocity Magnitude", u"Discharge", u"Beam4"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GraphOnWindow g(QSize(240, 160));
        g.graph.SetAxis(1, 0.0, 8.2, 4, c.leftLabels);
        g.graph.RecalcLayout();
        const QImage image = g.Draw([&](QPainter& dc) { g.graph.DrawLegend(dc, 0, 0, 240, 160, c.names); });
        // The names' ink (the marks are coloured): the first name begins a mark's length in.
        const QRect ink = InkIn(image, QRect(0, 12, 240, 20));
        const int mark = QFontMetrics(g.graph.LabelFont()).horizontalAdvance(QStringLiteral("AA"));
        ASSERT_FALSE(ink.isEmpty());
        EXPECT_GE(ink.left(), 2 + mark);
        if (c.fits) {
            EXPECT_LE(ink.right(), 240 - 3);
        } else {
            EXPECT_LE(ink.left(), 4 + mark) << "it begins at the window's left edge";
        }
    }
}

TEST(GraphCaptions, TheLeftCaptionReadsUpwardAndTheRightOneDownwardBothCentredOnThePlot) {
    GraphOnWindow g(QSize(240, 200));
    g.graph.m_nKind = kGraphTwoAxes;
    g.graph.SetLabel(2, u"WWWW.........");
    g.graph.SetLabel(3, u"WWWW.........");
    g.graph.RecalcLayout();
    const GraphLayout l = g.graph.Layout();
    const QImage image = g.Draw([&](QPainter& dc) {
        g.graph.DrawLeftAxisLabel(dc, 1, 1, 239, 199);
        g.graph.DrawRightAxisLabel(dc, 1, 1, 239, 199);
    });
    const int height = QFontMetrics(g.graph.LabelFont()).height();
    const QRect left = InkIn(image, QRect(0, 0, 120, 200));
    const QRect right = InkIn(image, QRect(120, 0, 120, 200));
    const int middle = (l.plot.top + l.plot.bottom) / 2;
    EXPECT_GE(left.left(), 1);
    EXPECT_LE(left.right(), 1 + height);
    EXPECT_GT(left.height(), left.width()) << "turned upright";
    EXPECT_NEAR(left.center().y(), middle, 4);
    EXPECT_LE(right.right(), 239);
    EXPECT_GE(right.left(), 239 - height);
    EXPECT_NEAR(right.center().y(), middle, 4);
    // The heavy "WWWW" begins each caption: low on the left (reads upward), high on the right.
    const QRect leftStart = InkIn(image, QRect(0, middle, 120, 100));
    const QRect rightStart = InkIn(image, QRect(120, 0, 120, middle));
    auto ink = [&](QRect area) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x) n += Inked(image.pixelColor(x, y));
        return n;
    };
    EXPECT_GT(ink(leftStart), ink(QRect(0, 0, 120, middle)));
    EXPECT_GT(ink(rightStart), ink(QRect(120, middle, 120, 100)));
}

TEST(GraphGolden, TwoSeriesWithLegendGridAndBandLookAsTheyShould) {
    GraphOnWindow g;
    pages::test::SetUpSample(g.graph);
    const QImage image = g.Draw([&](QPainter& dc) { pages::test::DrawSample(g.graph, dc); });
    const QString golden =
        QString::fromStdString((velmora::test::SourceDir() / "tests/pages/toolkit/graph/golden/two-series.png").string());
    if (std::getenv("VELMORA_UPDATE_GOLDEN")) {
        ASSERT_TRUE(image.save(golden));
    }
    if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR"))
        image.save(QDir(QString::fromUtf8(folder)).filePath("graph-two-series.png"));
    const QImage expected = QImage(golden).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(expected.isNull()) << golden.toStdString();
    ASSERT_EQ(expected.size(), image.size());
    // Text may be drawn a little differently by another font renderer: a pixel counts as differing
    // when a channel is off by more than 64, and at most 2% may differ.
    int differing = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor a = image.pixelColor(x, y), b = expected.pixelColor(x, y);
            differing += std::abs(a.red() - b.red()) > 64 || std::abs(a.green() - b.green()) > 64 ||
                         std::abs(a.blue() - b.blue()) > 64;
        }
    EXPECT_LE(differing, image.width() * image.height() / 50) << "pixels differ from " << golden.toStdString();
}

namespace {

bool SameLayout(const GraphLayout& a, const GraphLayout& b) {
    return a.client == b.client && a.plot == b.plot && a.scaleX == b.scaleX && a.scaleLeft == b.scaleLeft &&
           a.scaleRight == b.scaleRight;
}

// The layout of the graph's present settings, computed apart from the control (its label font and
// scale, its window's size).
GraphLayout LayoutOf(const CGraphCtrl& graph, const QWidget& window, bool band) {
    std::array<GraphAxis, kGraphAxisCount> axes;
    for (int a = 0; a < kGraphAxisCount; ++a) axes[static_cast<size_t>(a)] = graph.GetAxis(a);
    const QFont font = graph.LabelFont();
    return ComputeGraphLayout(
        graph.m_nKind.load(), band, axes, GraphRect{0, 0, window.width(), window.height()},
        [&](std::u16string_view text) {
            return QFontMetrics(font).horizontalAdvance(QString::fromUtf16(text.data(), text.size()));
        },
        [&](int n) { return graph.Px(n); });
}

}  // namespace

// The pages lay the graph out for every drawing; it measures its labels again only when something
// the layout depends on changed. Each change below must give the layout of the new settings.
TEST(GraphLayoutFollows, EveryChangeOfSizeKindBandAxisOrScale) {
    GraphOnWindow on;
    on.window.show();  // a shown window tells its resizes at once
    on.graph.SetAxis(0, 0.0, 100.0, 5, 0);
    on.graph.SetAxis(1, 0.0, 10.0, 5, 1);
    on.graph.SetAxis(2, 0.0, 2.0, 4, 2);
    on.graph.RecalcLayout();
    struct Case {
        const char* change;
        std::function<void(GraphOnWindow&)> apply;
        bool moves;  // whether the plot or a scale changes
    };
    const Case cases[] = {
        {"nothing", [](GraphOnWindow&) {}, false},
        {"the window's size",
         [](GraphOnWindow& g) {
             g.window.resize(300, 220);
             QCoreApplication::processEvents();
         },
         true},
        {"the left axis' ends", [](GraphOnWindow& g) { g.graph.SetAxis(1, 0.0, 1000.0, 5, 1); }, true},
        {"the left axis' decimals only", [](GraphOnWindow& g) { g.graph.SetAxis(1, 0.0, 1000.0, 5, 4); }, true},
        {"the x axis' end", [](GraphOnWindow& g) { g.graph.SetAxis(0, 0.0, 123456.0, 5, 0); }, true},
        {"the kind: a right axis", [](GraphOnWindow& g) { g.graph.m_nKind = kGraphTwoAxes; }, true},
        {"the right axis' decimals", [](GraphOnWindow& g) { g.graph.SetAxis(2, 0.0, 2.0, 4, 5); }, true},
        {"the band", [](GraphOnWindow& g) { g.graph.m_bColorBand = true; }, true},
        {"the scale of the page", [](GraphOnWindow& g) { g.graph.SetMetrics(ui::PageMetrics(2.0)); }, true},
        {"the x axis' interval count", [](GraphOnWindow& g) { g.graph.SetAxis(0, 0.0, 123456.0, 3, 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        const GraphLayout before = on.graph.Layout();
        c.apply(on);
        on.graph.RecalcLayout();
        const GraphLayout after = on.graph.Layout();
        EXPECT_TRUE(SameLayout(after, LayoutOf(on.graph, on.window, on.graph.m_bColorBand.load())));
        EXPECT_EQ(!SameLayout(after, before), c.moves);
    }
}

// A layout that did not change still forgets the last points: the next point starts a new line.
TEST(GraphLayoutFollows, ALayoutWithNothingChangedStillStartsTheSeriesAgain) {
    GraphOnWindow on;
    const QImage image = on.Draw([&](QPainter& dc) {
        on.graph.BeginSeries(dc);
        on.graph.PlotPoint(dc, 1.0, 2.0, kGraphGap, kNoColor);
        on.graph.RecalcLayout();
        on.graph.PlotPoint(dc, 9.0, 8.0, kGraphGap, kNoColor);
        dc.restore();
    });
    EXPECT_FALSE(AnyOf(image, image.rect(), kBlue));
    // The same two points without the layout between them: one line.
    EXPECT_TRUE(AnyOf(on.DrawLeftSeries({{1.0, 2.0}, {9.0, 8.0}}), on.window.rect(), kBlue));
}
