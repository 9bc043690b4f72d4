// The backing store at a device pixel ratio, and following the window that shows it.
#include "platform/ui/backing_store.h"

#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <vector>

using namespace velmora::ui;

TEST(BackingStoreRatio, PaintersDrawInWindowCoordinatesOnAnImageOfRatioTimesThePixels) {
    struct Case {
        qreal ratio;
        QSize pixels;
    };
    for (const Case c : {Case{1.0, {40, 30}}, Case{1.5, {60, 45}}, Case{2.0, {80, 60}}}) {
        BackingStore store(QSize(40, 30), Qt::white, c.ratio);
        EXPECT_EQ(store.Size(), QSize(40, 30)) << c.ratio;
        store.Paint([](QPainter& p) { p.fillRect(10, 10, 10, 10, Qt::red); });
        const QImage image = store.Snapshot();
        EXPECT_EQ(image.size(), c.pixels) << c.ratio;
        // The square covers ratio x 10 image pixels from ratio x 10 on.
        const int from = static_cast<int>(10 * c.ratio), to = static_cast<int>(20 * c.ratio) - 1;
        EXPECT_EQ(image.pixelColor(from, from), QColor(Qt::red)) << c.ratio;
        EXPECT_EQ(image.pixelColor(to, to), QColor(Qt::red)) << c.ratio;
        EXPECT_EQ(image.pixelColor(to + 1, to + 1), QColor(Qt::white)) << c.ratio;
        EXPECT_EQ(image.pixelColor(from - 1, from), QColor(Qt::white)) << c.ratio;
    }
}

TEST(BackingStoreRatio, AResizeKeepsTheContentAtTheTopLeftAndFillsTheRest) {
    BackingStore store(QSize(20, 20), Qt::white, 2.0);
    store.Paint([](QPainter& p) { p.fillRect(0, 0, 20, 20, Qt::blue); });
    store.Resize(QSize(30, 25));
    EXPECT_EQ(store.Size(), QSize(30, 25));
    EXPECT_EQ(store.DevicePixelRatio(), 2.0);
    QImage image = store.Snapshot();
    EXPECT_EQ(image.pixelColor(39, 39), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(40, 10), QColor(Qt::white));
    // A new ratio keeps the content at its place in window coordinates.
    store.Resize(QSize(30, 25), 1.0);
    image = store.Snapshot();
    EXPECT_EQ(image.size(), QSize(30, 25));
    EXPECT_EQ(image.pixelColor(19, 19), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(20, 19), QColor(Qt::white));
}

TEST(BackingStoreRatio, TheStoreFollowsItsWindowAndTellsWhenItChanged) {
    auto store = std::make_shared<BackingStore>(QSize(10, 10), Qt::white);
    store->Paint([](QPainter& p) { p.fillRect(0, 0, 10, 10, Qt::green); });
    BackingStoreWidget view(store);
    std::vector<QSize> told;
    QObject::connect(&view, &BackingStoreWidget::Resized, [&](QSize size) { told.push_back(size); });
    view.resize(120, 80);
    view.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(store->Size(), QSize(120, 80));
    EXPECT_EQ(store->DevicePixelRatio(), view.devicePixelRatioF());
    ASSERT_EQ(told, (std::vector<QSize>{QSize(120, 80)}));

    // The whole window shows the store: nothing is cut to the store's first size.
    store->Paint([](QPainter& p) { p.fillRect(100, 60, 20, 20, Qt::red); });
    QCoreApplication::processEvents();
    const QImage shown = view.grab().toImage();
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(Qt::green));
    EXPECT_EQ(shown.pixelColor(119, 79), QColor(Qt::red));
    view.resize(120, 80);  // the same size again: nothing to tell
    EXPECT_EQ(told.size(), 1u);
}
