// A page laid out from its dialog template: every control at its rectangle in dialog units, every
// font as the page names it, placed again whenever the page's size or screen changes.
//
// The template is drawn at the largest scale at which it fits the page (the page font grows with
// it, up to kMaximumScale; never below the minimum text size), and what is left over on either
// side is shared out by stretching the rectangles, so the controls fill a page of any shape:
// portrait or landscape, a handheld or a laptop. Controls one taps keep at least the minimum
// touch target. Pages lay out their own drawing (graphs) from Metrics() when Applied is emitted.
//
//     DialogLayout layout(page, QSize(155, 171));
//     layout.Place(AddControl<QPushButton>(page, kAbort, QRect(), tr("Abort")), {120, 48, 31, 14},
//                  DialogLayout::kTouch);
//     layout.SetFont(valueBox, u"Arial", 20);
//     layout.Apply();
#pragma once

#include "platform/ui/metrics.h"

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <string>
#include <vector>

class QWidget;

namespace velmora::ui {

class DialogLayout : public QObject {
    Q_OBJECT

public:
    enum Touch { kNoTouch, kTouch };
    // The page grows its font at most this much (a laptop screen shows the page large, not huge).
    static constexpr double kMaximumScale = 2.5;

    // page owns the layout; templateSize is the dialog template's size in dialog units. GUI thread.
    DialogLayout(QWidget* page, QSize templateSize);

    // Places control at x, y, width, height dialog units of the template. A touch target is made at
    // least MinimumTouchTarget() in both directions, around its centre and inside the page. A control
    // placed before moves to the new rectangle at the next Apply.
    void Place(QWidget* control, const QRect& dialogUnits, Touch touch = kNoTouch);
    // Gives control a font as the page names it (face, cell height in the handheld's pixels).
    void SetFont(QWidget* control, std::u16string_view face, int height, int weight = 400);

    // The metrics of the page as last placed.
    const PageMetrics& Metrics() const { return metrics_; }
    // Where a template rectangle is on the page as last placed (for what a page draws itself).
    QRect Map(const QRect& dialogUnits) const;

    // Places everything for the page as it is now; runs by itself on every resize of the page and
    // change of screen.
    void Apply();

signals:
    void Applied();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Placed {
        QPointer<QWidget> control;
        QRect units;
        Touch touch;
        // A text shrunk to fit: the font it had (inherited, or its own) and the one it was given.
        bool shrunk = false;
        bool ownFont = false;
        QFont before{}, after{};
    };
    struct Styled {
        QPointer<QWidget> control;
        std::u16string face;
        int height;
        int weight;
    };
    QWidget* page_;
    QSize template_;
    PageMetrics metrics_;
    double stretchX_ = 1.0, stretchY_ = 1.0;
    std::vector<Placed> placed_;
    std::vector<Styled> styled_;
};

}  // namespace velmora::ui
