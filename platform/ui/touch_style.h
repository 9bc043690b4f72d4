// The program's style: what Qt draws for us (message boxes, menus, the menu bar, dialogs made of
// plain widgets, file lists) keeps the page metrics' sizes, as the pages do: every control one taps
// at least the touch target in either direction, every text at least the readable size.
#pragma once

class QWidget;

namespace velmora::ui {

// Installs the style and the application font on the running application (GUI thread). The pages
// size their own controls through their layouts; this reaches the rest.
void UseTouchStyle();

// The touch target and the smallest text (pixels) on the screen of a widget (the primary screen
// without one). GUI thread.
int TouchTargetFor(const QWidget* widget);
int MinimumTextFor(const QWidget* widget);

}  // namespace velmora::ui
