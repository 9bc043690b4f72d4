// The menu items and toolbar buttons merged from the hosted controls into the main program's
// base menu and toolbar. Every merged item gets a new command id (menu items from 33000, toolbar
// buttons from 43000) and two command maps lead from the new ids back to (the control's own id,
// the control's index), so that commands reach their control and a control can change its items
// by its own ids.
//
// The menus and the toolbar are widgets: building and changing them is GUI-thread work. The maps
// are read from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "framework/include/ui_manager.h"
#include "platform/handles/handle_table.h"
#include "platform/ui/resources.h"

class QMenu;
class QToolBar;

namespace velmora::screens {

// The base menu's resource id in the main program's module.
inline constexpr uint32_t kBaseMenuId = 128;
// Items read per menu level.
inline constexpr int kMaxMenuItems = 25;

// Where a merged command leads: the control's own command id and the control's index; control
// -1 when the new id is not merged.
struct SCommandTarget {
    uint32_t ownId = 0;
    int32_t control = -1;
};

class CMergedCommands {
public:
    CMergedCommands();
    ~CMergedCommands();
    CMergedCommands(const CMergedCommands&) = delete;
    CMergedCommands& operator=(const CMergedCommands&) = delete;

    // --- GUI thread ---
    // Empties the menu map, drops the base menu and numbers from 33000 again; then builds the
    // base menu from menu 128 of the resource module (none when the module has no such menu).
    void ResetMenu(Handle32 resourceModule);
    // Merges the control's menu resource into the base menu (nothing without a base menu).
    void MergeMenu(Handle32 controlModule, uint32_t menuId, int32_t control);
    // Empties the toolbar map and removes every button of the toolbar; numbers from 43000 again.
    void ResetToolbar(S_TOOLBARINFO* toolbar);
    // Adds the control's toolbar buttons (only when the record names a toolbar window).
    void AddToolbar(uint32_t toolbarId, Handle32 controlModule, int32_t control, S_TOOLBARINFO* toolbar);
    // The base menu (owned here), or null.
    QMenu* BaseMenu() const { return m_baseMenu.get(); }
    // State and text of a merged menu item, state of a merged toolbar button, by new id.
    void SetMenuState(uint32_t newId, uint32_t state);
    void SetMenuText(uint32_t newId, std::u16string_view text);
    void SetButtonState(const S_TOOLBARINFO* toolbar, uint32_t newId, uint32_t state);

    // --- any thread ---
    SCommandTarget FindMenuCommand(uint32_t newId) const;
    SCommandTarget FindToolbarCommand(uint32_t newId) const;
    // The new id of a control's own id, or 0 when that control never merged it.
    uint32_t MenuIdOf(int32_t control, uint32_t ownId) const;
    uint32_t ToolbarIdOf(int32_t control, uint32_t ownId) const;
    uint32_t NextMenuId() const;

private:
    using Map = std::map<uint32_t, SCommandTarget>;
    static SCommandTarget Find(const Map& map, uint32_t newId);
    static uint32_t IdOf(const Map& map, int32_t control, uint32_t ownId);
    void CopyMenu(QMenu* destination, const std::vector<ui::MenuItem>& items, bool atTop,
                  const std::shared_ptr<ui::ResourceModule>& module, int32_t control);

    std::unique_ptr<QMenu> m_baseMenu;
    mutable std::mutex m_lock;  // guards the maps and the counters
    Map m_menuMap;
    Map m_toolbarMap;
    uint32_t m_nextMenuId;
};

}  // namespace velmora::screens
