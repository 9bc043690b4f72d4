// Menus and toolbars as QAction trees whose actions carry the system's command ids, so that menu
// merging and command routing work by id. GUI thread only.
#pragma once

#include "platform/ui/resources.h"

#include <QAction>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace velmora::ui {

// Command ids of merged items: the user-interface manager gives the menu items that it merges
// from its controls ids from 33000 and their toolbar buttons ids from 43000. The main window
// routes them to the manager as event 16 (menu) and 17 (toolbar); everything below 33000 is the
// main window's own.
inline constexpr uint32_t kFirstMergedMenuId = 33000;
inline constexpr uint32_t kFirstMergedToolbarId = 43000;
inline constexpr int32_t kMenuCommandEvent = 16;
inline constexpr int32_t kToolbarCommandEvent = 17;
// The event a merged command id is routed as (16 or 17), or 0 for the main window's own ids.
int32_t MergedCommandEvent(uint32_t commandId);

// The key that ends the program (Ctrl+Q, the main window's accelerator of its command 1). A busy
// overlay lets it through: quitting is never held up by a long operation.
QKeySequence QuitKey();

// Toolbar button states.
inline constexpr uint32_t TBSTATE_CHECKED = 0x01;
inline constexpr uint32_t TBSTATE_PRESSED = 0x02;
inline constexpr uint32_t TBSTATE_ENABLED = 0x04;
inline constexpr uint32_t TBSTATE_HIDDEN = 0x08;

// --- Command ids on actions ----------------------------------------------------------------
void SetCommandId(QAction* action, uint32_t id);
// The action's command id; 0 for none (separators, popups).
uint32_t CommandId(const QAction* action);
// A command action with its text (ampersand marks the mnemonic) and id, owned by parent.
QAction* MakeCommandAction(std::u16string_view text, uint32_t id, QObject* parent);
// The first action with that command id in a menu, menu bar or toolbar, searching submenus; null
// when none.
QAction* FindCommand(const QWidget* menuOrToolbar, uint32_t id);
// Calls handler with the command id of every action with an id that is triggered in the menu bar,
// menu (submenus included) or toolbar. The connection ends with context.
void ConnectCommands(QWidget* menuOrToolbar, QObject* context, std::function<void(uint32_t id)> handler);

// --- Menus from resources -------------------------------------------------------------------
// Appends the items of a menu resource to a menu or a menu bar: popups become submenus (children
// of the menu they hang in), commands become actions with their ids and states.
void AppendMenuItems(QMenu* menu, const std::vector<MenuItem>& items);
void AppendMenuItems(QMenuBar* bar, const std::vector<MenuItem>& items);
// A menu whose items are the resource's top-level items (the loaded menu; its submenus are the
// popups). Owned by the caller; parent may be null.
std::unique_ptr<QMenu> BuildMenu(const MenuResource& resource, QWidget* parent = nullptr);
// The submenu of the item at position in a menu or a menu bar's action list, or null.
QMenu* SubMenuAt(const QWidget* menuOrBar, int position);
// Item states as menu resources and state requests give them (MFS_GRAYED, MFS_CHECKED).
void SetMenuItemState(QAction* action, uint32_t state);
uint32_t MenuItemState(const QAction* action);

// --- Toolbars ---------------------------------------------------------------------------------
// Cuts a strip of button images, cellSize each, left to right; count cells at most (as many as
// fit when count is negative).
std::vector<QImage> SplitImageStrip(const QImage& strip, QSize cellSize, int count = -1);
// A toolbar button for a command, with its image; returns its action.
QAction* AddToolbarButton(QToolBar* toolbar, const QImage& image, uint32_t commandId,
                          std::u16string_view tooltip = {});
// A separator of the given width in pixels.
QAction* AddToolbarSeparator(QToolBar* toolbar, int width);
// The buttons of a toolbar resource with the images of its bitmap: each non-separator item gets
// the next command id from idFor(item id); separators are 8 pixels wide. Returns the button actions
// in order (null for separators).
std::vector<QAction*> AddToolbarResource(QToolBar* toolbar, const ToolbarResource& resource, const QImage& bitmap,
                                         const std::function<uint32_t(uint16_t itemId)>& idFor);
void SetButtonState(QAction* action, uint32_t state);
uint32_t ButtonState(const QAction* action);

}  // namespace velmora::ui
