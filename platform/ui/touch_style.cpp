#include "platform/ui/touch_style.h"

#include "platform/ui/application.h"
#include "platform/ui/metrics.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontInfo>
#include <QProxyStyle>
#include <QStyleOption>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>

namespace velmora::ui {
namespace {

// The two sizes per screen density (metrics measure fonts: they are made once per density).
struct Limits {
    int touch = 0;
    int text = 0;
};
Limits LimitsFor(const QWidget* widget) {
    static std::map<double, Limits> known;  // GUI thread only
    const ScreenFacts screen = ScreenFacts::Of(widget);
    auto [entry, added] = known.try_emplace(screen.physicalDpi);
    if (added) {
        const PageMetrics metrics(1.0, screen);
        entry->second = {metrics.MinimumTouchTarget(), metrics.MinimumTextPixels()};
    }
    return entry->second;
}

class TouchStyle : public QProxyStyle {
public:
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& contents,
                           const QWidget* widget) const override {
        QSize size = QProxyStyle::sizeFromContents(type, option, contents, widget);
        const int touch = TouchTargetFor(widget);
        switch (type) {
            case CT_PushButton:
            case CT_ToolButton:
                size = size.expandedTo(QSize(touch, touch));
                break;
            case CT_MenuItem:
                if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
                    item && item->menuItemType == QStyleOptionMenuItem::Separator)
                    break;
                size.setHeight(std::max(size.height(), touch));
                // The base style draws an item's check column as wide as most of the item's height,
                // where it sizes the item for a narrow one: a tall item (a large font, the touch
                // target) would have its text cut short ("Lo..."). The width grows by the difference.
                size.rwidth() += std::max(0, (size.height() * 4 + 4) / 5 - 20);
                break;
            case CT_MenuBarItem:
                // The menu bar's titles stand side by side: each is tapped, both ways.
                size = size.expandedTo(QSize(touch, touch));
                break;
            case CT_ItemViewItem:
                // A list that says whether its rows are tapped ("touchRows") sizes them itself.
                if (widget && widget->property("touchRows").isValid()) break;
                size.setHeight(std::max(size.height(), touch));
                break;
            case CT_CheckBox:
            case CT_RadioButton:
            case CT_ComboBox:
            case CT_LineEdit:
            case CT_SpinBox:
            case CT_TabBarTab:
                size.setHeight(std::max(size.height(), touch));
                break;
            default:
                break;
        }
        return size;
    }

    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        const int base = QProxyStyle::pixelMetric(metric, option, widget);
        switch (metric) {
            case PM_IndicatorWidth:
            case PM_IndicatorHeight:
            case PM_ExclusiveIndicatorWidth:
            case PM_ExclusiveIndicatorHeight:
                // A box one can see and hit: about two thirds of the touch target.
                return std::max(base, static_cast<int>(std::lround(TouchTargetFor(widget) * 0.6)));
            default:
                return base;
        }
    }
};

}  // namespace

int TouchTargetFor(const QWidget* widget) { return LimitsFor(widget).touch; }

int MinimumTextFor(const QWidget* widget) { return LimitsFor(widget).text; }

void UseTouchStyle() {
    RequireGuiThread("UseTouchStyle");
    QApplication::setStyle(new TouchStyle);  // the application owns it
    QFont font = QApplication::font();
    const int smallest = MinimumTextFor(nullptr);
    if (QFontInfo(font).pixelSize() < smallest) {
        font.setPixelSize(smallest);
        QApplication::setFont(font);
    }
}

}  // namespace velmora::ui
