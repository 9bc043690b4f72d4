// A worker draws the graph into the backing store its window shows while the GUI thread resizes
// the window (which lays the graph out again) and blits the store.
#include "pages/toolkit/graph/graph_ctrl.h"

#include "platform/ui/backing_store.h"
#include "tests/pages/toolkit/graph/graph_sample.h"
#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <memory>
#include <thread>

using namespace velmora;
using namespace velmora::pages;

TEST(GraphThreads, AWorkerDrawsIntoTheBackingStoreWhileTheGuiThreadResizesAndBlits) {
    auto store = std::make_shared<ui::BackingStore>(QSize(240, 160));
    ui::BackingStoreWidget window(store);
    window.resize(240, 160);
    window.show();
    CGraphCtrl graph;
    graph.SubclassWindow(&window);
    pages::test::SetUpSample(graph);

    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (int frame = 0; frame < 60; ++frame) {
            {
                auto canvas = store->Paint();
                pages::test::DrawSample(graph, canvas.Painter());
            }
            store->PostUpdate();
            graph.SetAxis(0, 0.0, 100.0 + frame % 3, 5, 0);  // a worker may set axes too
        }
        done = true;
    });
    // The GUI thread meanwhile resizes the window and paints it (each paint blits the store).
    for (int i = 0; !done; ++i) {
        window.resize(i % 2 ? QSize(240, 160) : QSize(300, 200));
        window.repaint();
        QCoreApplication::processEvents();
    }
    ui::test::JoinPumping(worker);

    window.resize(240, 160);
    QCoreApplication::processEvents();
    {
        auto canvas = store->Paint();
        pages::test::DrawSample(graph, canvas.Painter());
    }
    const QImage shot = store->Snapshot();
    const GraphLayout layout = graph.Layout();
    EXPECT_EQ(layout.client, (GraphRect{0, 0, 240, 160}));
    // The plot is framed in black and white inside where no series passes.
    EXPECT_EQ(shot.pixelColor(layout.plot.left, layout.plot.top + 2), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(layout.plot.left + 2, layout.plot.top + 2), QColor(Qt::white));
}
