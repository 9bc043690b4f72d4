#include "pages/toolkit/dialogs/dialog_size.h"

#include "platform/ui/dialog_layout.h"
#include "platform/ui/metrics.h"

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
        room = owner->window()->size();
    } else if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        room = primary->availableSize();
    }
    dialog.resize(largest.boundedTo(room));
}

}  // namespace velmora::pages
