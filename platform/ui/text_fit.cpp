#include "platform/ui/text_fit.h"

#include <algorithm>

#include "platform/ui/application.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>

namespace velmora::ui {

std::optional<TextFit> MeasureControlText(const QWidget* control) {
    RequireGuiThread("MeasureControlText");
    if (!control || control->isWindow()) return std::nullopt;
    const QFontMetrics metrics(control->font());
    const QStyle* style = control->style();
    constexpr int kUnbounded = 1 << 20;
    TextFit fit;
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        const QString text = label->text();
        if (text.isEmpty() || label->textFormat() == Qt::RichText ||
            (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
            return std::nullopt;
        const int margin = label->margin();
        fit.room = label->contentsRect().adjusted(margin, margin, -margin, -margin);
        const int wrap = label->wordWrap() ? Qt::TextWordWrap : 0;
        fit.need = metrics
                       .boundingRect(QRect(0, 0, wrap ? fit.room.width() : kUnbounded, kUnbounded),
                                     Qt::AlignLeft | Qt::AlignTop | wrap, text)
                       .size();
        // A single line needs the height its glyphs reach (digits have no descenders).
        if (fit.need.height() < 2 * metrics.height()) fit.need.setHeight(metrics.tightBoundingRect(text).height());
        return fit;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        if (button->text().isEmpty()) return std::nullopt;
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        option.icon = button->icon();
        option.iconSize = button->iconSize();
        QStyle::SubElement contents = QStyle::SE_PushButtonContents;
        if (qobject_cast<const QCheckBox*>(button)) contents = QStyle::SE_CheckBoxContents;
        else if (qobject_cast<const QRadioButton*>(button)) contents = QStyle::SE_RadioButtonContents;
        else if (!qobject_cast<const QPushButton*>(button)) return std::nullopt;
        fit.room = style->subElementRect(contents, &option, button);
        fit.need = metrics.size(Qt::TextShowMnemonic, button->text());
        fit.need.setHeight(metrics.tightBoundingRect(button->text()).height());
        if (!option.icon.isNull()) fit.need.rwidth() += option.iconSize.width() + 4;
        return fit;
    }
    if (const auto* group = qobject_cast<const QGroupBox*>(control)) {
        if (group->title().isEmpty()) return std::nullopt;
        QStyleOptionGroupBox option;
        option.initFrom(group);
        option.text = group->title();
        option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
        option.textAlignment = group->alignment();
        option.lineWidth = 1;
        if (group->isCheckable()) option.subControls |= QStyle::SC_GroupBoxCheckBox;
        // The style sizes the title's place to the title itself: its room is the group's width
        // between the margins the style leaves at its left (on both sides), on the title's line.
        const QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
        const int margin = std::max(0, label.left());
        fit.room = QRect(margin, label.top(), std::max(0, group->width() - 2 * margin), label.height()) & group->rect();
        fit.need = metrics.size(Qt::TextShowMnemonic, group->title());
        fit.need.setHeight(metrics.tightBoundingRect(group->title()).height());
        return fit;
    }
    return std::nullopt;
}

bool ShrinkTextToFit(QWidget* control, int smallest) {
    std::optional<TextFit> fit = MeasureControlText(control);
    if (!fit) return true;
    while (!fit->Fits()) {
        QFont font = control->font();
        const int pixels = QFontInfo(font).pixelSize();
        if (pixels <= smallest) return false;
        font.setPixelSize(pixels - 1);
        control->setFont(font);
        fit = MeasureControlText(control);
    }
    return true;
}

}  // namespace velmora::ui
