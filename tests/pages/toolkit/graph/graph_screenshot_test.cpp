// The graph on a page, in its own backing store window, at handheld and laptop sizes (CTest runs
// this program again at device pixel ratios 1.5 and 2): the plot and every label stay inside the
// window and the labels are readable. With VELMORA_SCREENSHOT_DIR set, each view is saved.
#include "pages/toolkit/graph/graph_ctrl.h"

#include "platform/ui/backing_store.h"
#include "platform/ui/dialog_layout.h"
#include "tests/pages/toolkit/graph/graph_sample.h"
#include "tests/pages/toolkit/screen_views.h"
#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontInfo>

#include <memory>

using namespace velmora;
using namespace velmora::pages;

class GraphOnAPage : public ::testing::TestWithParam<QSize> {};

TEST_P(GraphOnAPage, LabelsStayInsideTheWindowAndAreReadable) {
    QWidget page;
    ui::DialogLayout layout(&page, QSize(155, 171));
    auto store = std::make_shared<ui::BackingStore>(QSize(1, 1));
    auto* window = new ui::BackingStoreWidget(store, &page);  // owned by the page
    layout.Place(window, {4, 20, 147, 120});
    CGraphCtrl graph;
    graph.SubclassWindow(window);
    pages::test::SetUpSample(graph);
    auto repaint = [&] {  // the graph follows the page's metrics by itself
        auto canvas = store->Paint();
        pages::test::DrawSample(graph, canvas.Painter());
    };
    QObject::connect(&layout, &ui::DialogLayout::Applied, repaint);
    page.show();
    page.resize(views::Fill(page, GetParam()));
    QCoreApplication::processEvents();
    repaint();

    const GraphLayout l = graph.Layout();
    EXPECT_EQ(l.client.ToQRect(), window->rect());
    EXPECT_TRUE(window->rect().contains(l.plot.ToQRect()));
    EXPECT_GE(QFontInfo(graph.LabelFont()).pixelSize(), layout.Metrics().MinimumTextPixels());
    // Something is drawn left of the plot (tick labels, caption), right of it (the right axis) and
    // under it (the band, x labels and caption).
    const QImage shot = store->Snapshot();
    const qreal r = shot.devicePixelRatio();
    auto scaled = [r](QRect area) { return QRect(area.topLeft() * r, area.size() * r); };
    const int below = l.plot.bottom + graph.Px(12);
    EXPECT_TRUE(views::Inked(shot, scaled(QRect(1, l.plot.top, l.plot.left - 2, l.plot.Height()))));
    EXPECT_TRUE(views::Inked(shot, scaled(QRect(l.plot.right + 1, l.plot.top, l.client.right - l.plot.right - 2,
                                                l.plot.Height()))));
    EXPECT_TRUE(views::Inked(shot, scaled(QRect(l.plot.left, below, l.plot.Width(), l.client.bottom - below - 1))));
    views::Save(page, "graph-page", GetParam());
}

INSTANTIATE_TEST_SUITE_P(HandheldAndLaptop, GraphOnAPage, views::kScreens, views::ScreenName);
