/*
 * Menus and toolbars are built from resource descriptions as Qt actions, each command carrying its
 * numeric id in a dynamic property. ConnectCommands turns a triggered action back into that id for
 * one handler, and FindCommand goes the other way, from id to action. The state functions
 * translate between MFS_ or TBSTATE_ bits and the action's enabled, visible and checked flags. Id
 * 0 means "no command" throughout, which is how separators and popups stay out of dispatch and
 * lookup.
 */
#include "platform/ui/commands.h"

#include "platform/ui/application.h"

#include <QPixmap>
#include <QVariant>

namespace velmora::ui {
namespace {

constexpr char kCommandProperty[] = "velmoraCommandId";
// Holds the whole state word last given to SetButtonState, because an action has no place for the
// pressed bit.
constexpr char kButtonStateProperty[] = "velmoraButtonState";

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A template because QMenu and QMenuBar offer the same add calls without sharing them through a
// base class. Nested levels go through the QMenu overload of AppendMenuItems, which comes back
// here until a popup has no popups left.
template <typename Container>
void AppendItems(Container* container, const std::vector<MenuItem>& items) {
    for (const MenuItem& item : items) {
        if (item.separator) {
            container->addSeparator();
        } else if (item.IsPopup()) {
            QMenu* submenu = container->addMenu(ToQString(item.text));  // child of container
            AppendMenuItems(submenu, item.items);
        } else {
            QAction* action = MakeCommandAction(item.text, item.id, container);
            SetMenuItemState(action, item.state);
            container->addAction(action);
        }
    }
}

// A checked item becomes checkable; an unchecked one keeps whatever it was.
void SetChecked(QAction* action, bool checked) {
    if (checked) action->setCheckable(true);
    // setChecked emits toggled, not triggered, so setting a state from code does not run the
    // handler of ConnectCommands.
    if (action->isCheckable()) action->setChecked(checked);
}

void OnTriggered(const std::function<void(uint32_t)>& handler, QAction* action) {
    if (const uint32_t id = CommandId(action)) handler(id);
}

}  // namespace

int32_t MergedCommandEvent(uint32_t commandId) {
    // Both ranges are open upwards, so the toolbar start is tested before the menu start; an id
    // below both yields 0.
    if (commandId >= kFirstMergedToolbarId) return kToolbarCommandEvent;
    if (commandId >= kFirstMergedMenuId) return kMenuCommandEvent;
    return 0;
}

// The busy overlay compares key presses with this sequence and lets only a match through, so a
// quit shortcut made from another key would be swallowed while an area is busy.
QKeySequence QuitKey() { return QKeySequence(Qt::CTRL | Qt::Key_Q); }

void SetCommandId(QAction* action, uint32_t id) { action->setProperty(kCommandProperty, QVariant::fromValue(id)); }

// A null action and one without the property both give 0, so callers need no check of their own.
uint32_t CommandId(const QAction* action) {
    const QVariant id = action ? action->property(kCommandProperty) : QVariant();
    return id.isValid() ? id.toUInt() : 0;
}

QAction* MakeCommandAction(std::u16string_view text, uint32_t id, QObject* parent) {
    RequireGuiThread("MakeCommandAction");
    auto* action = new QAction(ToQString(text), parent);  // owned by parent
    SetCommandId(action, id);
    return action;
}

// Searches depth first in display order and returns the first match, so with duplicate ids the
// earlier action wins. Id 0 is refused up front because it would match the first separator or
// popup.
QAction* FindCommand(const QWidget* menuOrToolbar, uint32_t id) {
    if (!menuOrToolbar || id == 0) return nullptr;
    RequireGuiThread("FindCommand");
    for (QAction* action : menuOrToolbar->actions()) {
        if (CommandId(action) == id) return action;
        if (QMenu* submenu = action->menu()) {
            if (QAction* found = FindCommand(submenu, id)) return found;
        }
    }
    return nullptr;
}

// Qt also reports actions of nested submenus through the top menu or bar, so connect only the
// outermost one; connecting a submenu as well would run the handler twice. The connection ends
// when context is destroyed. A widget of another type is left unconnected.
void ConnectCommands(QWidget* menuOrToolbar, QObject* context, std::function<void(uint32_t id)> handler) {
    RequireGuiThread("ConnectCommands");
    auto call = [handler = std::move(handler)](QAction* action) { OnTriggered(handler, action); };
    if (auto* bar = qobject_cast<QMenuBar*>(menuOrToolbar)) {
        QObject::connect(bar, &QMenuBar::triggered, context, call);
    } else if (auto* menu = qobject_cast<QMenu*>(menuOrToolbar)) {
        QObject::connect(menu, &QMenu::triggered, context, call);
    } else if (auto* toolbar = qobject_cast<QToolBar*>(menuOrToolbar)) {
        QObject::connect(toolbar, &QToolBar::actionTriggered, context, call);
    }
}

void AppendMenuItems(QMenu* menu, const std::vector<MenuItem>& items) { AppendItems(menu, items); }

void AppendMenuItems(QMenuBar* bar, const std::vector<MenuItem>& items) { AppendItems(bar, items); }

// With a parent given, the menu also belongs to Qt's object tree: the returned pointer must be
// destroyed or released before the parent goes, or the menu would be deleted twice.
std::unique_ptr<QMenu> BuildMenu(const MenuResource& resource, QWidget* parent) {
    RequireGuiThread("BuildMenu");
    auto menu = std::make_unique<QMenu>(parent);
    AppendMenuItems(menu.get(), resource.items);
    return menu;
}

// Positions count from 0 and include separators. Null means no menu, a position out of range or an
// item that opens no submenu.
QMenu* SubMenuAt(const QWidget* menuOrBar, int position) {
    if (!menuOrBar) return nullptr;
    const QList<QAction*> actions = menuOrBar->actions();
    if (position < 0 || position >= actions.size()) return nullptr;
    return actions[position]->menu();
}

void SetMenuItemState(QAction* action, uint32_t state) {
    action->setEnabled((state & MFS_GRAYED) == 0);
    SetChecked(action, (state & MFS_CHECKED) != 0);
}

uint32_t MenuItemState(const QAction* action) {
    uint32_t state = action->isEnabled() ? MFS_ENABLED : MFS_GRAYED;
    if (action->isCheckable() && action->isChecked()) state |= MFS_CHECKED;
    return state;
}

// Only whole cells are cut, from the left: a strip 100 wide with cells of 16 gives 6, and the last
// 4 columns are dropped. A negative count takes all that fit; a larger count than that is cut
// down, so the result may be shorter than asked.
std::vector<QImage> SplitImageStrip(const QImage& strip, QSize cellSize, int count) {
    std::vector<QImage> cells;
    if (strip.isNull() || cellSize.width() <= 0 || cellSize.height() <= 0) return cells;
    const int fit = strip.width() / cellSize.width();
    const int wanted = count < 0 ? fit : std::min(count, fit);
    for (int i = 0; i < wanted; ++i) {
        cells.push_back(strip.copy(i * cellSize.width(), 0, cellSize.width(), cellSize.height()));
    }
    return cells;
}

QAction* AddToolbarButton(QToolBar* toolbar, const QImage& image, uint32_t commandId, std::u16string_view tooltip) {
    RequireGuiThread("AddToolbarButton");
    QAction* action = MakeCommandAction(u"", commandId, toolbar);
    if (!image.isNull()) action->setIcon(QIcon(QPixmap::fromImage(image)));
    if (!tooltip.empty()) action->setToolTip(ToQString(tooltip));
    toolbar->addAction(action);
    return action;
}

// The gap is a plain widget of fixed width, since a Qt separator takes its width from the style.
// Its action carries no command id.
QAction* AddToolbarSeparator(QToolBar* toolbar, int width) {
    RequireGuiThread("AddToolbarSeparator");
    auto* gap = new QWidget(toolbar);  // owned by the toolbar
    gap->setFixedWidth(width);
    return toolbar->addWidget(gap);
}

// The result runs parallel to resource.ids, with null at each separator, while images are counted
// for buttons only. Ids 101, 0, 102 use images 0 and 1 and return button, null, button.
std::vector<QAction*> AddToolbarResource(QToolBar* toolbar, const ToolbarResource& resource, const QImage& bitmap,
                                         const std::function<uint32_t(uint16_t itemId)>& idFor) {
    const QSize cell(resource.bitmapWidth, resource.bitmapHeight);
    toolbar->setIconSize(cell);
    const std::vector<QImage> images = SplitImageStrip(bitmap, cell);
    std::vector<QAction*> buttons;
    size_t image = 0;
    for (uint16_t itemId : resource.ids) {
        if (itemId == 0) {
            AddToolbarSeparator(toolbar, 8);
            buttons.push_back(nullptr);
            continue;
        }
        // When the strip has fewer cells than there are buttons, the rest get a null image and so
        // no icon.
        const QImage face = image < images.size() ? images[image] : QImage();
        ++image;
        buttons.push_back(AddToolbarButton(toolbar, face, idFor(itemId)));
    }
    return buttons;
}

void SetButtonState(QAction* action, uint32_t state) {
    // The word is stored before it is split up, so ButtonState can return the bits that the action
    // itself cannot report.
    action->setProperty(kButtonStateProperty, QVariant::fromValue(state));
    action->setEnabled((state & TBSTATE_ENABLED) != 0);
    action->setVisible((state & TBSTATE_HIDDEN) == 0);
    SetChecked(action, (state & TBSTATE_CHECKED) != 0);
}

// Pressed comes from the stored word. For a visible button, enabled and checked come from the
// action itself, so changes made directly on it are seen. A button hidden without ever having been
// given a state counts as enabled.
uint32_t ButtonState(const QAction* action) {
    const QVariant stored = action->property(kButtonStateProperty);
    uint32_t state = stored.toUInt() & TBSTATE_PRESSED;
    if (!action->isVisible()) {
        // A hidden action reports itself disabled; its own enabled state is the one last set.
        state |= TBSTATE_HIDDEN | (stored.isValid() ? stored.toUInt() & TBSTATE_ENABLED : TBSTATE_ENABLED);
    } else if (action->isEnabled()) {
        state |= TBSTATE_ENABLED;
    }
    if (action->isCheckable() && action->isChecked()) state |= TBSTATE_CHECKED;
    return state;
}

}  // namespace velmora::ui
