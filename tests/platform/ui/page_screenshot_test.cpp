// A sample page built only with the page metrics, shown at handheld and laptop sizes and at the
// device pixel ratios of QT_SCALE_FACTOR 1, 1.5 and 2 (CTest runs this program once per factor):
// nothing is cut off, every control one taps is at least the touch target, every text at least
// the smallest size. With VELMORA_SCREENSHOT_DIR set, each view is saved there as a PNG.
#include "platform/ui/dialog_layout.h"
#include "platform/ui/windows.h"
#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include <cmath>
#include <cstdlib>
#include <vector>

using namespace velmora::ui;

namespace {

// A data-collection page as the pages are described: a 155 x 171 template, status lines in Tahoma
// 14, value boxes in Arial 20, buttons the operator taps.
struct SamplePage {
    struct Text {
        QWidget* widget;
        QString text;
    };

    SamplePage() : layout(&page, QSize(155, 171)) {
        page.setObjectName("SamplePage");
        page.setAutoFillBackground(true);
        Label(6225, "Transect 004: collecting", {5, 3, 126, 10}, u"Tahoma", 14);
        Label(6226, "Ensembles 1250, lost 0", {5, 13, 126, 10}, u"Tahoma", 14);
        Button(6210, "Transect", {5, 27, 45, 20});
        Group(6217, "Left Edge", {55, 25, 41, 21});
        Group(6218, "Right Edge", {108, 25, 44, 21});
        Label(6207, "12.50", {60, 34, 32, 10}, u"Tahoma", 14);
        Label(6208, "7.25", {113, 34, 32, 10}, u"Tahoma", 14);
        auto* progress = AddControl<QProgressBar>(&page, 6202, QRect());
        progress->setValue(40);
        progress->setTextVisible(false);
        layout.Place(progress, {3, 51, 113, 8});
        Button(6203, "Abort", {120, 48, 31, 14});
        Button(6240, "Display", {10, 62, 40, 14});
        Group(6253, "Water Velocity", {4, 77, 64, 32});
        Group(6254, "Discharge", {83, 77, 64, 33});
        Group(6255, "Bottom Depth", {4, 110, 64, 33});
        Group(6256, "Dist. Travelled", {83, 110, 64, 33});
        Value(6243, "0.523", {12, 90, 46, 16});
        Value(6244, "12.84", {93, 90, 45, 16});
        Value(6245, "1.92", {12, 123, 46, 16});
        Value(6246, "48.6", {93, 123, 44, 16});
        Button(6276, "Graph", {7, 150, 40, 16});
    }

    QLabel* Label(int id, const char* text, QRect units, std::u16string_view face, int height) {
        auto* label = AddControl<QLabel>(&page, id, QRect(), QString::fromUtf8(text));
        layout.Place(label, units);
        layout.SetFont(label, face, height);
        texts.push_back({label, label->text()});
        return label;
    }
    void Value(int id, const char* text, QRect units) {
        QLabel* label = Label(id, text, units, u"Arial", 20);
        label->setAlignment(Qt::AlignCenter);
        label->setAutoFillBackground(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::Window, Qt::white);
        label->setPalette(palette);
    }
    void Button(int id, const char* text, QRect units) {
        auto* button = AddControl<QPushButton>(&page, id, QRect(), QString::fromUtf8(text));
        layout.Place(button, units, DialogLayout::kTouch);
        buttons.push_back(button);
        texts.push_back({button, button->text()});
    }
    void Group(int id, const char* title, QRect units) {
        auto* group = AddControl<QGroupBox>(&page, id, QRect(), QString::fromUtf8(title));
        group->lower();
        layout.Place(group, units);
        texts.push_back({group, group->title()});
    }

    QWidget page;
    DialogLayout layout;
    std::vector<QPushButton*> buttons;
    std::vector<Text> texts;
};

// Room a widget leaves around its text: a button's frame and padding, a group box's title inset.
int Inset(const QWidget* widget) {
    if (qobject_cast<const QPushButton*>(widget)) return 8;
    if (qobject_cast<const QGroupBox*>(widget)) return 12;
    return 0;
}

class PageScreenshots : public ::testing::TestWithParam<QSize> {};

TEST_P(PageScreenshots, NothingIsCutOffTouchTargetsAndTextsAreLargeEnough) {
    SamplePage s;
    s.page.show();
    // The size is the screen's, in device pixels: at a ratio of 2, 480 x 640 is a 240 x 320 page.
    const double ratio = s.page.devicePixelRatioF();
    const QSize device = GetParam();
    s.page.resize(static_cast<int>(std::lround(device.width() / ratio)),
                  static_cast<int>(std::lround(device.height() / ratio)));
    QCoreApplication::processEvents();
    const PageMetrics& metrics = s.layout.Metrics();
    const QString view = QString("%1x%2 at %3").arg(device.width()).arg(device.height()).arg(ratio);

    if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR")) {
        const QString name = QString("page-%1x%2-ratio-%3.png").arg(device.width()).arg(device.height()).arg(ratio);
        s.page.grab().save(QDir(QString::fromUtf8(folder)).filePath(name));
    }

    const QRect page = s.page.rect();
    for (const auto& [widget, text] : s.texts) {
        const QString what = view + ": " + text;
        EXPECT_TRUE(page.contains(widget->geometry())) << what.toStdString() << " leaves the page";
        const QFontMetrics font(widget->font());
        EXPECT_LE(font.horizontalAdvance(text) + Inset(widget), widget->width()) << what.toStdString() << " is cut";
        EXPECT_LE(font.height(), widget->height()) << what.toStdString() << " is cut";
        EXPECT_GE(QFontInfo(widget->font()).pixelSize(), metrics.MinimumTextPixels()) << what.toStdString();
    }
    for (const QPushButton* button : s.buttons) {
        EXPECT_GE(button->width(), metrics.MinimumTouchTarget()) << view.toStdString() << button->text().toStdString();
        EXPECT_GE(button->height(), metrics.MinimumTouchTarget()) << view.toStdString() << button->text().toStdString();
    }
    // What the screen shows: each value box is white with dark text in it.
    const QImage shot = s.page.grab().toImage();
    for (int id : {6243, 6244, 6245, 6246}) {
        const QWidget* box = FindControl(&s.page, id);
        const QRect area(box->mapTo(&s.page, QPoint(0, 0)) * ratio, box->size() * ratio);
        EXPECT_EQ(shot.pixelColor(area.topLeft() + QPoint(1, 1)), QColor(Qt::white)) << view.toStdString();
        bool inked = false;
        for (int x = area.left(); x <= area.right() && !inked; ++x)
            inked = shot.pixelColor(x, area.center().y()).lightness() < 100;
        EXPECT_TRUE(inked) << view.toStdString() << " value box " << id << " shows no text";
    }
}

INSTANTIATE_TEST_SUITE_P(HandheldAndLaptop, PageScreenshots, ::testing::Values(QSize(480, 640), QSize(1280, 800)),
                         [](const auto& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace
