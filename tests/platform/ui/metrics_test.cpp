// Page metrics and dialog layouts without a screen of their own: the numbers behind every page.
#include "platform/ui/dialog_layout.h"
#include "platform/ui/metrics.h"

#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPushButton>
#include <QWidget>

#include <cmath>

using namespace velmora::ui;

TEST(FontMap, TheFacesOfThePagesAreInstalledFamilies) {
    struct Case {
        const char16_t* face;
        const char* family;
    };
    for (const Case c : {Case{u"Arial", "Liberation Sans"}, Case{u"Tahoma", "DejaVu Sans Condensed"},
                         Case{u"MS Sans Serif", "Liberation Sans"}}) {
        const QFont font = FaceFont(c.face, 16);
        EXPECT_EQ(QFontInfo(font).family(), c.family) << "install the fonts with tools/install-deps.sh";
    }
}

TEST(FontMap, AFontsCellHeightIsTheHeightTheFaceIsGivenIn) {
    for (const char16_t* face : {u"Arial", u"Tahoma"}) {
        for (int height : {13, 14, 16, 20, 24, 40}) {
            const double cell = QFontMetricsF(FaceFont(face, height)).height();
            EXPECT_LE(cell, height + 0.01) << height;
            EXPECT_GE(cell, height - 2.5) << height;
        }
    }
    EXPECT_EQ(FaceFont(u"Arial", 20, 700).weight(), QFont::Bold);
}

TEST(PageMetrics, TouchTargetsAndTheSmallestTextComeFromThePhysicalDensity) {
    struct Case {
        double dpi;
        int touch;  // 9 mm
        int text;   // 2.2 mm, at least 10 pixels
    };
    for (const Case c : {Case{96, 35, 10}, Case{160, 57, 14}, Case{254, 90, 22}, Case{50, 18, 10}}) {
        const PageMetrics metrics(1.0, ScreenFacts{c.dpi, 1.0});
        EXPECT_EQ(metrics.MinimumTouchTarget(), c.touch) << c.dpi;
        EXPECT_EQ(metrics.MinimumTextPixels(), c.text) << c.dpi;
        EXPECT_GE(metrics.PageFont().pixelSize(), c.text) << c.dpi;
        EXPECT_GE(metrics.Font(u"Arial", 4).pixelSize(), c.text) << c.dpi;
    }
}

TEST(PageMetrics, DialogUnitsAreQuartersAndEighthsOfThePageFont) {
    for (double scale : {1.0, 1.5, 2.0}) {
        const PageMetrics metrics(scale);
        const QFontMetricsF font(metrics.PageFont());
        const double averageWidth =
            font.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) / 52.0;
        EXPECT_DOUBLE_EQ(metrics.BaseUnits().width(), averageWidth) << scale;
        EXPECT_DOUBLE_EQ(metrics.BaseUnits().height(), font.height()) << scale;
        EXPECT_EQ(metrics.DluX(160), std::lround(160 * averageWidth / 4)) << scale;
        EXPECT_EQ(metrics.DluY(166), std::lround(166 * font.height() / 8)) << scale;
        // Rectangles that meet in dialog units meet in pixels: no gap, no overlap.
        const QRect left = metrics.Dlu(5, 27, 45, 20), right = metrics.Dlu(50, 27, 10, 20);
        EXPECT_EQ(left.right() + 1, right.left()) << scale;
        EXPECT_EQ(metrics.Dlu(0, 0, 160, 166).size(), metrics.DluSize(160, 166)) << scale;
        EXPECT_EQ(metrics.Px(3), std::lround(3 * scale)) << scale;
    }
    // The handheld's own page: a 160 x 166 template is about its 240-pixel-wide screen.
    const QSize handheld = PageMetrics(1.0).DluSize(160, 166);
    EXPECT_NEAR(handheld.width(), 240, 12);
    EXPECT_NEAR(handheld.height(), 270, 16);
}

TEST(DialogLayout, ControlsFillAPageOfAnyShapeAndFollowItsResizes) {
    QWidget page;
    auto* wide = new QWidget(&page);      // owned by the page
    auto* button = new QPushButton(&page);  // owned by the page
    DialogLayout layout(&page, QSize(160, 166));
    layout.Place(wide, {0, 0, 160, 83});
    layout.Place(button, {150, 158, 10, 8}, DialogLayout::kTouch);
    int applied = 0;
    QObject::connect(&layout, &DialogLayout::Applied, [&] { ++applied; });
    page.resize(100, 100);
    page.show();  // a page is placed when it shows, then on every resize
    EXPECT_EQ(applied, 1);

    for (const QSize size : {QSize(240, 320), QSize(480, 640), QSize(640, 480), QSize(1280, 800)}) {
        page.resize(size);  // the layout follows by itself
        EXPECT_EQ(wide->geometry(), QRect(0, 0, size.width(), layout.Map({0, 0, 160, 83}).height())) << size.width();
        EXPECT_NEAR(wide->height(), size.height() / 2.0, 1.0) << size.width();
        const int touch = layout.Metrics().MinimumTouchTarget();
        EXPECT_GE(button->width(), touch) << size.width();
        EXPECT_GE(button->height(), touch) << size.width();
        EXPECT_TRUE(QRect(QPoint(0, 0), size).contains(button->geometry())) << "kept on the page";
        EXPECT_LE(layout.Metrics().Scale(), DialogLayout::kMaximumScale);
    }
    EXPECT_EQ(applied, 5);
}

TEST(DialogLayout, AControlPlacedAgainMovesToItsNewRectangle) {
    QWidget page;
    auto* moved = new QPushButton(&page);   // owned by the page
    auto* there = new QPushButton(&page);   // placed where the first one goes
    DialogLayout layout(&page, QSize(160, 166));
    layout.Place(moved, {10, 140, 60, 20}, DialogLayout::kTouch);
    layout.Place(there, {50, 100, 60, 20}, DialogLayout::kTouch);
    page.resize(480, 540);
    page.show();
    layout.Place(moved, {50, 100, 60, 20}, DialogLayout::kTouch);
    layout.Apply();
    EXPECT_EQ(moved->geometry(), there->geometry());
    page.resize(240, 270);  // and stays there through later layouts
    EXPECT_EQ(moved->geometry(), there->geometry());
}

TEST(DialogLayout, FontsFollowTheScaleOfThePage) {
    QWidget page;
    auto* value = new QWidget(&page);  // owned by the page
    DialogLayout layout(&page, QSize(160, 166));
    layout.SetFont(value, u"Arial", 20, 700);
    page.show();
    page.resize(240, 270);
    const int small = value->font().pixelSize();
    page.resize(480, 540);
    EXPECT_GE(value->font().pixelSize(), 2 * small - 2);
    EXPECT_EQ(value->font().weight(), QFont::Bold);
    EXPECT_EQ(page.font().pixelSize(), layout.Metrics().PageFont().pixelSize());
}
