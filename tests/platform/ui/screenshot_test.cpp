// A window built with the layer, grabbed to an image as a person would see it: menu and toolbar
// from resources, a page with controls by id, a backing store painted by a worker.
#include "platform/ui/backing_store.h"
#include "platform/ui/commands.h"
#include "platform/ui/resources.h"
#include "platform/ui/windows.h"
#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <QLabel>
#include <QMainWindow>
#include <QToolButton>

#include <cstdlib>
#include <thread>

using namespace velmora;
using namespace velmora::ui;

namespace {

constexpr int kGraphId = 6300;
constexpr int kCaptionId = 6301;
const QColor kPlot(0, 0, 128);
const QColor kTrace(255, 255, 0);
const QColor kCaptionBack(255, 0, 255);
const QColor kPage(200, 200, 200);

struct Screen {
    QMainWindow window;
    QWidget* page = nullptr;
    std::shared_ptr<BackingStore> store;
    QAction* first = nullptr;
    QAction* second = nullptr;
};

void Build(Screen& s, const ResourceModule& resources) {
    AppendMenuItems(s.window.menuBar(), resources.Menu(128)->items);
    QToolBar* toolbar = s.window.addToolBar("main");
    uint32_t next = kFirstMergedToolbarId;
    const auto buttons = AddToolbarResource(toolbar, *resources.Toolbar(205), resources.Bitmap(205),
                                            [&](uint16_t) { return next++; });
    s.first = buttons[0];
    s.second = buttons[2];

    s.page = new QWidget;  // owned by the window
    s.page->setAutoFillBackground(true);
    QPalette palette = s.page->palette();
    palette.setColor(QPalette::Window, kPage);
    s.page->setPalette(palette);
    s.window.setCentralWidget(s.page);

    s.store = std::make_shared<BackingStore>(QSize(120, 80), Qt::white);
    auto* graph = new BackingStoreWidget(s.store, s.page);  // owned by the page
    SetControlId(graph, kGraphId);
    graph->setGeometry(10, 10, 120, 80);

    auto* caption = AddControl<QLabel>(s.page, kCaptionId, QRect(10, 100, 120, 20));
    caption->setAutoFillBackground(true);
    QPalette captionPalette = caption->palette();
    captionPalette.setColor(QPalette::Window, kCaptionBack);
    caption->setPalette(captionPalette);

    s.window.resize(240, 268);
    s.window.show();
}

QPoint CentreOf(QWidget* widget, QWidget* in) { return widget->mapTo(in, widget->rect().center()); }

}  // namespace

TEST(Screenshot, AWindowBuiltWithTheLayerShowsWhatItWasGiven) {
    auto resources = ResourceModule::Register(u"ScreenshotPages");
    resources->SetMenu(128, MenuResource{{MenuItem::Popup(u"&File", {MenuItem::Command(u"E&xit", 1)})}});
    resources->SetToolbar(205, ToolbarResource{16, 16, {100, 0, 101}});
    QImage strip(32, 16, QImage::Format_RGB32);
    strip.fill(Qt::red);
    for (int y = 0; y < 16; ++y)
        for (int x = 16; x < 32; ++x) strip.setPixelColor(x, y, Qt::green);
    resources->SetBitmap(205, strip);

    Screen s;
    Build(s, *resources);
    QWidget* graph = FindControl(s.page, kGraphId);
    ASSERT_NE(graph, nullptr);

    // A worker draws the plot and a trace through its middle, then posts the update.
    std::thread worker([store = s.store] {
        store->Paint([](QPainter& p) {
            p.fillRect(0, 0, 120, 80, kPlot);
            p.fillRect(0, 39, 120, 3, kTrace);
        });
    });
    ASSERT_TRUE(velmora::ui::test::JoinPumping(worker));
    QCoreApplication::processEvents();

    const QImage shot = s.window.grab().toImage();
    if (const char* dump = std::getenv("VELMORA_SCREENSHOT")) shot.save(dump);
    const QPoint graphAt = graph->mapTo(&s.window, QPoint(0, 0));
    const auto at = [&](QPoint p) { return shot.pixelColor(p); };

    EXPECT_EQ(at(graphAt + QPoint(0, 0)), kPlot) << "blit lost or misplaced";
    EXPECT_EQ(at(graphAt + QPoint(119, 79)), kPlot) << "blit cut short";
    EXPECT_EQ(at(graphAt + QPoint(60, 40)), kTrace) << "worker's painting lost";
    EXPECT_EQ(at(graphAt + QPoint(121, 40)), kPage) << "blit spilled past the window";
    EXPECT_EQ(at(graphAt + QPoint(-2, 40)), kPage);
    EXPECT_EQ(at(CentreOf(FindControl(s.page, kCaptionId), &s.window)), kCaptionBack) << "control misplaced";

    // Each toolbar button shows its own cell of the strip.
    QToolBar* toolbar = s.window.findChild<QToolBar*>();
    EXPECT_EQ(at(CentreOf(toolbar->widgetForAction(s.first), &s.window)), QColor(Qt::red));
    EXPECT_EQ(at(CentreOf(toolbar->widgetForAction(s.second), &s.window)), QColor(Qt::green));
    EXPECT_EQ(CommandId(s.second), kFirstMergedToolbarId + 1);

    ResourceModule::Unregister(resources->Handle());
}
