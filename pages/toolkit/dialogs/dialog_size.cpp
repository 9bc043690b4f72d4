#include "pages/toolkit/dialogs/dialog_size.h"

#include "platform/ui/dialog_layout.h"
#include "platform/ui/metrics.h"

#include <QDialog>

#include <QDialog>
#include <QGuiApplication>
#include <QScreen>

namespace velmora::pages {

void SizeForTemplate(QDialog& dialog, QSize templateUnits) {
    const ui::ScreenFacts screen = ui::ScreenFacts::Of(&dialog);
    const QSize largest = ui::PageMetrics(ui::DialogLayout::kMaximumScale, screen)
                              .DluSize(templateUnits.width(), templateUnits.height());
    QSize room = largest;
    if (const QWidget* owner = dialog.parentWidget()) {
        const QWidget* window = owner->window();
        // Over another dialog (the wizard's Browse): it covers that dialog whole, so that only one
        // set of buttons shows and no Cancel of the dialog below is within reach.
        if (qobject_cast<const QDialog*>(window)) {
            dialog.setGeometry(window->geometry());
            return;
        }
        room = window->size();
    } else if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        room = primary->availableSize();
    }
    dialog.resize(largest.boundedTo(room));
}

}  // namespace velmora::pages
