// A page made of the toolkit's controls (the playback page's frame with a lamp and a numeric
// edit), shown at handheld and laptop sizes and at the device pixel ratios of QT_SCALE_FACTOR 1,
// 1.5 and 2 (CTest runs this program once per factor): the buttons are touch targets with their
// icon whole and their caption readable, the lamp grows with the page, a path that does not fit
// keeps its file name, the value boxes show their numbers. With VELMORA_SCREENSHOT_DIR set, each
// view is saved there as a PNG.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QGroupBox>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "pages/toolkit/controls/controls_resources.h"
#include "pages/toolkit/controls/icon_button.h"
#include "pages/toolkit/controls/label_ctrl.h"
#include "pages/toolkit/controls/numeric_edit.h"
#include "pages/toolkit/controls/scroll_bar_wnd.h"
#include "pages/toolkit/controls/status_indicator.h"
#include "pages/toolkit/page/tab_page.h"
#include "platform/ui/dialog_layout.h"
#include "platform/ui/windows.h"
#include "tests/platform/ui/ui_test_env.h"

namespace velmora::pages {
namespace {

using ui::DialogLayout;

const std::u16string kPath = u"/media/card/Rio Verde 2024/Transects/RioVerde_003_r.000";

class SamplePage : public CTabPage {
public:
    explicit SamplePage(const PageResources& resources) : m_resources(resources) {}

    std::vector<CIconButton*> m_buttons;
    std::vector<CLabelCtrl*> m_values;
    CLabelCtrl* m_file = nullptr;
    CStatusIndicator* m_lamp = nullptr;
    std::unique_ptr<DialogLayout> m_layout;

protected:
    bool OnInitDialog() override {
        m_layout = std::make_unique<DialogLayout>(this, QSize(155, 174));
        m_background.SetColor(ui::SysColor(ui::COLOR_BTNFACE));
        Button(6240, u"Display", {10, 2, 50, 14});
        m_lamp = ui::AddControl<CStatusIndicator>(this, 6212, QRect());
        m_layout->Place(m_lamp, {136, 3, 12, 12});
        m_lamp->SetBitmap(m_resources, 6208);
        m_lamp->SetImage(kLampRed, kLampLit, 0);
        Group(6213, "Avg Vel [m/s]", {7, 16, 65, 32});
        Group(6214, "Discharge [m\u00B3/s]", {79, 16, 65, 32});
        Group(6216, "Bottom Depth [m]", {7, 52, 65, 32});
        Group(6215, "Dist. Traveled [m]", {79, 52, 65, 32});
        Value(6243, u"0.523", {16, 27, 50, 16});
        Value(6244, u"12.84", {85, 27, 55, 16});
        Value(6245, u"1.92", {16, 63, 50, 16});
        Value(6246, u"48.6", {85, 63, 55, 16});
        m_file = ui::AddControl<CLabelCtrl>(this, 6201, QRect());
        m_layout->Place(m_file, {3, 116, 103, 10});
        m_layout->SetFont(m_file, u"Tahoma", 12);
        m_file->m_item = CStyledText(kPath, 0, ui::kSystemColorMarker);
        m_file->m_bPathEllipsis = true;
        Button(6203, u"File", {110, 114, 42, 14});
        auto* ensemble = ui::AddControl<CLabelCtrl>(this, 6219, QRect());
        m_layout->Place(ensemble, {11, 128, 133, 8});
        m_layout->SetFont(ensemble, u"Tahoma", 12);
        ensemble->SetBackColor(ui::MakeColorRef(255, 255, 255));
        ensemble->m_item = CStyledText(u"Ensemble Nmb.12 (1-25)", 0, ui::kSystemColorMarker);
        auto* ruler = ui::AddControl<CScrollBarWnd>(this, 6202, QRect());
        m_layout->Place(ruler, {3, 138, 148, 8}, DialogLayout::kTouch);
        ruler->SetScrollInfo(SCROLLINFO{28, SIF_RANGE | SIF_PAGE | SIF_POS, 0, 27, 3, 11, 0});
        auto* distance = ui::AddControl<CNumericEdit>(this, 6230, QRect());
        distance->setText(QStringLiteral("12.5"));
        m_layout->Place(distance, {60, 152, 40, 12}, DialogLayout::kTouch);
        m_layout->SetFont(distance, u"Arial", 16);
        m_layout->Apply();
        return true;
    }

private:
    void Button(int id, std::u16string_view caption, QRect units) {
        auto* button = ui::AddControl<CIconButton>(this, id, QRect(), BS_PUSHBUTTON);
        button->setText(QString::fromStdU16String(std::u16string(caption)));
        button->SetIconResources(m_resources, 6201, 16, 16);
        button->m_bFlat = 0;  // drawn raised, so the screenshot shows where to tap
        button->SetMenuHandle(std::make_unique<QMenu>(), nullptr, false);
        m_layout->Place(button, units, DialogLayout::kTouch);
        m_buttons.push_back(button);
    }
    void Group(int id, const char* title, QRect units) {
        auto* group = ui::AddControl<QGroupBox>(this, id, QRect(), QString::fromUtf8(title));
        group->lower();
        m_layout->Place(group, units);
    }
    void Value(int id, std::u16string_view text, QRect units) {
        auto* label = ui::AddControl<CLabelCtrl>(this, id, QRect());
        m_layout->Place(label, units);
        m_layout->SetFont(label, u"Arial", 20);
        label->SetBackColor(ui::MakeColorRef(255, 255, 255));
        label->m_uFormat = ui::DT_CENTER | ui::DT_VCENTER | ui::DT_SINGLELINE;
        label->m_item = CStyledText(text, kTextBold, ui::kSystemColorMarker);
        m_values.push_back(label);
    }

    PageResources m_resources;
};

// The pixels of a widget's area on the page's screenshot.
QRect AreaOf(const QWidget* widget, const QWidget* page, double ratio) {
    const QPoint at = widget->mapTo(page, QPoint(0, 0));
    return QRect(QPoint(std::lround(at.x() * ratio), std::lround(at.y() * ratio)),
                 QSize(std::lround(widget->width() * ratio), std::lround(widget->height() * ratio)))
        .adjusted(0, 0, -1, -1);
}

int Count(const QImage& shot, const QRect& area, const std::function<bool(QColor)>& wanted) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (wanted(shot.pixelColor(x, y))) ++n;
    return n;
}

class ControlsScreenshots : public ::testing::TestWithParam<QSize> {};

TEST_P(ControlsScreenshots, TouchTargetsWholeIconsReadableTextsAndAPathThatKeepsItsFileName) {
    auto module = ui::ResourceModule::Register(u"ControlsScreenshots");
    AddControlsResources(*module);
    QWidget tabView;
    SamplePage page{PageResources(module)};
    ASSERT_TRUE(page.Create(&tabView));
    tabView.show();
    const double ratio = tabView.devicePixelRatioF();
    const QSize device = GetParam();
    const QSize size(std::lround(device.width() / ratio), std::lround(device.height() / ratio));
    tabView.resize(size);
    page.resize(size);
    QCoreApplication::processEvents();
    const ui::PageMetrics& metrics = page.m_layout->Metrics();
    const std::string view = std::to_string(device.width()) + "x" + std::to_string(device.height()) + " at " +
                             std::to_string(ratio);

    const QImage shot = page.grab().toImage();
    if (const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR")) {
        const QString name =
            QString("controls-%1x%2-ratio-%3.png").arg(device.width()).arg(device.height()).arg(ratio);
        shot.save(QDir(QString::fromUtf8(folder)).filePath(name));
    }

    const auto iconBlue = [](QColor c) { return c.blue() > 120 && c.red() < 80 && c.green() < 100; };
    const int icon = metrics.Px(16);
    for (CIconButton* button : page.m_buttons) {
        SCOPED_TRACE(view + " " + button->text().toStdString());
        EXPECT_GE(button->width(), metrics.MinimumTouchTarget());
        EXPECT_GE(button->height(), metrics.MinimumTouchTarget());
        // The icon (an arrow over about an eighth of its square) at the page's scale, whole inside
        // the button.
        const QRect area = AreaOf(button, &page, ratio);
        const double square = icon * icon * ratio * ratio;
        const int blue = Count(shot, area, iconBlue);
        EXPECT_GT(blue, square / 12);
        EXPECT_LT(blue, square / 4);
        EXPECT_EQ(Count(shot, area.adjusted(0, 0, 0, -area.height() + 1), iconBlue), 0);
        // The caption beside it, in its font, with room to spare.
        const QFontMetricsF font(button->font());
        EXPECT_LE(font.horizontalAdvance(button->text()) + icon + metrics.Px(6), button->width());
        EXPECT_GE(QFontInfo(button->font()).pixelSize(), metrics.MinimumTextPixels());
    }

    // The lamp, as large as the page's scale makes it and centred in its window.
    const QRect lamp = AreaOf(page.m_lamp, &page, ratio);
    const auto red = [](QColor c) { return c.red() > 200 && c.green() < 90 && c.blue() < 90; };
    const int redPixels = Count(shot, lamp, red);
    EXPECT_GT(redPixels, icon * icon * ratio * ratio / 5) << view;  // a disc of about a third of it
    EXPECT_EQ(shot.pixelColor(lamp.topLeft()), shot.pixelColor(lamp.topLeft() - QPoint(2, 2))) << view;

    // The file label keeps the file name and nothing runs over its right edge.
    const QFontMetricsF fileFont(page.m_file->m_hFont, page.m_file);
    const std::u16string shown = CompactPath(kPath, page.m_file->width(), [&](std::u16string_view t) {
        return fileFont.horizontalAdvance(QString::fromUtf16(t.data(), t.size()));
    });
    EXPECT_TRUE(shown.ends_with(u"/RioVerde_003_r.000")) << view;
    const QRect file = AreaOf(page.m_file, &page, ratio);
    EXPECT_EQ(Count(shot, QRect(file.right(), file.top(), 1, file.height()),
                    [](QColor c) { return c.lightness() < 100; }),
              0)
        << view;

    // Each value box is white with its number in it.
    for (CLabelCtrl* value : page.m_values) {
        const QRect area = AreaOf(value, &page, ratio);
        EXPECT_EQ(shot.pixelColor(area.topLeft() + QPoint(1, 1)), QColor(Qt::white)) << view;
        EXPECT_GT(Count(shot, area, [](QColor c) { return c.lightness() < 100; }), 20) << view;
        EXPECT_GE(QFontInfo(value->m_hFont).pixelSize(), metrics.MinimumTextPixels()) << view;
    }
    ui::ResourceModule::Unregister(module->Handle());
}

INSTANTIATE_TEST_SUITE_P(HandheldAndLaptop, ControlsScreenshots, ::testing::Values(QSize(480, 640), QSize(1280, 800)),
                         [](const auto& info) {
                             return std::to_string(info.param.width()) + "x" + std::to_string(info.param.height());
                         });

}  // namespace
}  // namespace velmora::pages
