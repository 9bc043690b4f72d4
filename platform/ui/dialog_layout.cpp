#include "platform/ui/dialog_layout.h"

#include "platform/ui/application.h"
#include "platform/ui/text_fit.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace velmora::ui {

DialogLayout::DialogLayout(QWidget* page, QSize templateSize)
    : QObject(page), page_(page), template_(templateSize.expandedTo(QSize(1, 1))) {
    RequireGuiThread("DialogLayout");
    page_->installEventFilter(this);
}

void DialogLayout::Place(QWidget* control, const QRect& dialogUnits, Touch touch) {
    if (!control) return;
    for (auto& p : placed_) {
        if (p.control == control) {
            p.units = dialogUnits;
            p.touch = touch;
            return;
        }
    }
    placed_.push_back({control, dialogUnits, touch});
}

void DialogLayout::SetFont(QWidget* control, std::u16string_view face, int height, int weight) {
    if (!control) return;
    styled_.push_back({control, std::u16string(face), height, weight});
    control->setFont(metrics_.Font(face, height, weight));
}

QRect DialogLayout::Map(const QRect& u) const {
    const QRect r = metrics_.Dlu(u.x(), u.y(), u.width(), u.height());
    const int left = static_cast<int>(std::lround(r.left() * stretchX_));
    const int top = static_cast<int>(std::lround(r.top() * stretchY_));
    const int right = static_cast<int>(std::lround((r.right() + 1) * stretchX_));
    const int bottom = static_cast<int>(std::lround((r.bottom() + 1) * stretchY_));
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void DialogLayout::Apply() {
    RequireGuiThread("DialogLayout::Apply");
    const ScreenFacts screen = ScreenFacts::Of(page_);
    const QSize area = page_->size().expandedTo(QSize(1, 1));

    // The largest scale at which the template fits, within what the page font may do.
    const QSize nominal = PageMetrics(1.0, screen).DluSize(template_.width(), template_.height());
    const double fit = std::min(static_cast<double>(area.width()) / nominal.width(),
                                static_cast<double>(area.height()) / nominal.height());
    metrics_ = PageMetrics(std::min(fit, kMaximumScale), screen);
    // What is left over is shared out; a page too small for the smallest text squeezes instead.
    const QSize drawn = metrics_.DluSize(template_.width(), template_.height());
    stretchX_ = static_cast<double>(area.width()) / std::max(1, drawn.width());
    stretchY_ = static_cast<double>(area.height()) / std::max(1, drawn.height());

    page_->setFont(metrics_.PageFont());
    // A text shrunk before takes its font back (at this size it may fit), unless the page gave it
    // another font since.
    for (auto& p : placed_) {
        if (!p.control || !p.shrunk) continue;
        p.shrunk = false;
        if (p.control->font() != p.after) continue;
        p.control->setFont(p.ownFont ? p.before : QFont());
    }
    for (const auto& s : styled_)
        if (s.control) s.control->setFont(metrics_.Font(s.face, s.height, s.weight));

    const int touch = metrics_.MinimumTouchTarget();
    const QRect bounds(QPoint(0, 0), area);
    for (auto& p : placed_) {
        if (!p.control) continue;
        QRect r = Map(p.units);
        if (p.touch == kTouch) {
            const QPoint centre = r.center();
            r.setWidth(std::max(r.width(), touch));
            r.setHeight(std::max(r.height(), touch));
            r.moveCenter(centre);
            // Kept on the page: moved in from an edge rather than cut.
            r.moveLeft(std::clamp(r.left(), 0, std::max(0, bounds.width() - r.width())));
            r.moveTop(std::clamp(r.top(), 0, std::max(0, bounds.height() - r.height())));
        }
        p.control->setGeometry(r);
        // A text too long for its place shows whole in a smaller font rather than cut off.
        const QFont before = p.control->font();
        const bool ownFont = p.control->testAttribute(Qt::WA_SetFont);
        ShrinkTextToFit(p.control, metrics_.MinimumTextPixels());
        if (p.control->font() != before) {
            p.shrunk = true;
            p.ownFont = ownFont;
            p.before = before;
            p.after = p.control->font();
        }
    }
    emit Applied();
}

bool DialogLayout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == page_ && (event->type() == QEvent::Resize || event->type() == QEvent::ScreenChangeInternal)) Apply();
    return false;
}

}  // namespace velmora::ui
