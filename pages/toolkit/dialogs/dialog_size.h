// The size of a toolkit dialog: its template drawn as large as the page layouts draw theirs, but
// never beyond the window it opens over (on a handheld it covers the page, as the handheld's own
// dialogs do). Over another dialog it takes that dialog's place.
#pragma once

#include <QSize>

class QDialog;

namespace velmora::pages {

// GUI thread.
void SizeForTemplate(QDialog& dialog, QSize templateUnits);

}  // namespace velmora::pages
