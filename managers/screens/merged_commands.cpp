/*
 * Copies controls' menu items and toolbar buttons into one base menu and one toolbar, giving each
 * copy a fresh id and recording which control and own id it stands for. ResetMenu and ResetToolbar
 * must run first, since MergeMenu and AddToolbar build on the base menu and starting numbers they
 * set. A chosen command then goes from new id to control through the Find methods, and a control's
 * request to change its item goes the other way through the IdOf methods. The menu counter is a
 * member, but the toolbar's lives in the caller's S_TOOLBARINFO.
 */
#include "managers/screens/merged_commands.h"

#include <QMenu>
#include <QToolBar>

#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/commands.h"
#include "platform/ui/resources.h"
#include "platform/ui/windows.h"

namespace velmora::screens {
namespace {

using ui::MenuItem;

QString ToQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A top-level item's text as the base names hold it: without one leading ampersand.
std::u16string BaseName(const QAction* item) {
    std::u16string name = item->text().toStdU16String();
    // Only the first character is tested: "&File" becomes "File", while "E&xit" keeps its
    // ampersand.
    if (!name.empty() && name.front() == u'&') name.erase(0, 1);
    return name;
}

// The status and tooltip texts of a control's command string.
ui::CommandTexts CommandTextsOf(const std::shared_ptr<ui::ResourceModule>& module, uint32_t ownId) {
    if (!module) return {};
    char16_t buffer[256] = {};
    module->LoadString(ownId, buffer);
    return ui::SplitCommandString(buffer);
}

QToolBar* ToolbarOf(const S_TOOLBARINFO* toolbar) {
    return toolbar ? qobject_cast<QToolBar*>(ui::WindowFromHandle(toolbar->m_hwndToolbar)) : nullptr;
}

}  // namespace

CMergedCommands::CMergedCommands() : m_nextMenuId(ui::kFirstMergedMenuId) {}

CMergedCommands::~CMergedCommands() {
    // The base menu is a widget: it goes on the GUI thread.
    if (m_baseMenu && !ui::IsGuiThread()) m_baseMenu.release()->deleteLater();
}

// An unknown id gives the default target; its control of -1 marks the miss, since an own id of 0
// alone proves nothing.
SCommandTarget CMergedCommands::Find(const Map& map, uint32_t newId) {
    auto it = map.find(newId);
    return it == map.end() ? SCommandTarget{} : it->second;
}

uint32_t CMergedCommands::IdOf(const Map& map, int32_t control, uint32_t ownId) {
    // The map is keyed by new id, so this direction is a linear search; keys ascend, so an own id
    // merged twice by one control gives the lower new id. The caller holds m_lock.
    for (const auto& [newId, target] : map)
        if (target.control == control && target.ownId == ownId) return newId;
    return 0;
}

SCommandTarget CMergedCommands::FindMenuCommand(uint32_t newId) const {
    std::lock_guard lock(m_lock);
    return Find(m_menuMap, newId);
}

SCommandTarget CMergedCommands::FindToolbarCommand(uint32_t newId) const {
    std::lock_guard lock(m_lock);
    return Find(m_toolbarMap, newId);
}

uint32_t CMergedCommands::MenuIdOf(int32_t control, uint32_t ownId) const {
    std::lock_guard lock(m_lock);
    return IdOf(m_menuMap, control, ownId);
}

uint32_t CMergedCommands::ToolbarIdOf(int32_t control, uint32_t ownId) const {
    std::lock_guard lock(m_lock);
    return IdOf(m_toolbarMap, control, ownId);
}

uint32_t CMergedCommands::NextMenuId() const {
    std::lock_guard lock(m_lock);
    return m_nextMenuId;
}

// --- menus ---------------------------------------------------------------------------------

void CMergedCommands::ResetMenu(Handle32 resourceModule) {
    ui::RequireGuiThread("CMergedCommands::ResetMenu");
    {
        // The entries go before the menu does, so a lookup from another thread meanwhile finds no
        // target instead of one for a vanishing item.
        std::lock_guard lock(m_lock);
        m_menuMap.clear();
        m_nextMenuId = ui::kFirstMergedMenuId;
    }
    // Dropped before the module is looked up: when that lookup fails there is no base menu, and
    // MergeMenu then returns without work.
    m_baseMenu.reset();
    if (auto module = ui::ResourceModule::Find(resourceModule)) {
        if (auto menu = module->Menu(kBaseMenuId)) m_baseMenu = ui::BuildMenu(*menu);
    }
}

void CMergedCommands::MergeMenu(Handle32 controlModule, uint32_t menuId, int32_t control) {
    ui::RequireGuiThread("CMergedCommands::MergeMenu");
    auto module = ui::ResourceModule::Find(controlModule);
    if (!module || !m_baseMenu) return;
    const auto menu = module->Menu(menuId);
    if (!menu) return;

    QList<QAction*> baseItems = m_baseMenu->actions();
    if (baseItems.size() > kMaxMenuItems) baseItems.resize(kMaxMenuItems);
    std::vector<std::u16string> baseNames;
    for (const QAction* item : baseItems) baseNames.push_back(BaseName(item));

    const size_t count = std::min(menu->items.size(), static_cast<size_t>(kMaxMenuItems));
    for (size_t j = 0; j < count; ++j) {
        const MenuItem& item = menu->items[j];
        // The control's texts are compared as they stand: only the base names lose an ampersand.
        size_t k = 0;
        while (k < baseNames.size() && baseNames[k] != item.text) ++k;
        // Without a base item of the same text the whole entry is left out and takes no ids.
        if (k == baseNames.size()) continue;
        QAction* baseItem = baseItems[static_cast<qsizetype>(k)];
        QMenu* destination = baseItem->menu();
        if (!destination) {
            destination = new QMenu(baseItem->text(), m_baseMenu.get());  // owned by the base menu
            baseItem->setMenu(destination);
        }
        // Top placement goes by index in the control's menu, not by first match: if item 0 has no
        // counterpart, no later item takes its place at the top.
        CopyMenu(destination, item.items, j == 0, module, control);
    }
}

void CMergedCommands::CopyMenu(QMenu* destination, const std::vector<MenuItem>& items, bool atTop,
                               const std::shared_ptr<ui::ResourceModule>& module, int32_t control) {
    const size_t count = std::min(items.size(), static_cast<size_t>(kMaxMenuItems));
    for (size_t i = 0; i < count; ++i) {
        const MenuItem& item = items[i];
        if (item.IsPopup()) {
            // addMenu appends, so a nested popup lands at the end even when atTop is set; it gets
            // no command id of its own.
            QMenu* popup = destination->addMenu(ToQString(item.text));  // owned by the destination
            CopyMenu(popup, item.items, atTop, module, control);
            continue;
        }
        uint32_t newId = 0;
        {
            std::lock_guard lock(m_lock);
            // Separators take a number too. With the counter at 33000, item 101 of control 2 is
            // stored under 33000 as {101, 2}, and the next item gets 33001.
            newId = m_nextMenuId++;
            m_menuMap[newId] = {item.id, control};
        }
        QAction* action = ui::MakeCommandAction(item.text, newId, destination);
        if (item.separator) {
            action->setSeparator(true);
        } else {
            ui::SetMenuItemState(action, item.state);
            const std::u16string status = CommandTextsOf(module, item.id).status;
            if (!status.empty()) action->setStatusTip(ToQString(status));
        }
        // At the top, each item goes above the ones inserted before it.
        const QList<QAction*> present = destination->actions();
        // A null position makes insertAction append. Items A and B put at the top of a menu
        // holding Open give B, A, Open.
        destination->insertAction(atTop && !present.isEmpty() ? present.front() : nullptr, action);
    }
}

void CMergedCommands::SetMenuState(uint32_t newId, uint32_t state) {
    if (QAction* action = ui::FindCommand(m_baseMenu.get(), newId)) ui::SetMenuItemState(action, state);
}

void CMergedCommands::SetMenuText(uint32_t newId, std::u16string_view text) {
    if (QAction* action = ui::FindCommand(m_baseMenu.get(), newId)) action->setText(ToQString(text));
}

// --- toolbar -------------------------------------------------------------------------------

void CMergedCommands::ResetToolbar(S_TOOLBARINFO* toolbar) {
    ui::RequireGuiThread("CMergedCommands::ResetToolbar");
    {
        std::lock_guard lock(m_lock);
        m_toolbarMap.clear();
    }
    if (QToolBar* bar = ToolbarOf(toolbar)) {
        // actions() returns the list by value, so removing from the bar does not disturb the loop.
        // Only actions the bar owns are deleted; others just leave it.
        for (QAction* action : bar->actions()) {
            bar->removeAction(action);
            if (action->parent() == bar) delete action;
        }
    }
    if (toolbar) {
        toolbar->m_dwNextCommandId = ui::kFirstMergedToolbarId;
        toolbar->m_dwBitmaps = 0;
    }
}

void CMergedCommands::AddToolbar(uint32_t toolbarId, Handle32 controlModule, int32_t control,
                                 S_TOOLBARINFO* toolbar) {
    ui::RequireGuiThread("CMergedCommands::AddToolbar");
    QToolBar* bar = ToolbarOf(toolbar);
    auto module = ui::ResourceModule::Find(controlModule);
    if (!bar || !module) return;
    const auto resource = module->Toolbar(toolbarId);
    if (!resource) return;

    ui::AddToolbarSeparator(bar, 4);
    // Numbers the buttons for AddToolbarResource. The map entry is stored before the id is
    // returned, so the tooltip loop below can look it up; the lock ends with each call because
    // FindToolbarCommand takes it again and the mutex is not recursive.
    auto idFor = [&](uint16_t itemId) {
        const uint32_t newId = toolbar->m_dwNextCommandId++;
        ++toolbar->m_dwBitmaps;
        std::lock_guard lock(m_lock);
        m_toolbarMap[newId] = {itemId, control};
        return newId;
    };
    const std::vector<QAction*> buttons = ui::AddToolbarResource(bar, *resource, module->Bitmap(toolbarId), idFor);
    for (QAction* button : buttons) {
        if (!button) continue;
        const std::u16string tip = CommandTextsOf(module, FindToolbarCommand(ui::CommandId(button)).ownId).tooltip;
        // A longer text is cut to kTooltipTextChars - 1 UTF-16 units.
        if (!tip.empty()) button->setToolTip(ToQString(tip.substr(0, kTooltipTextChars - 1)));
    }
    bar->setVisible(true);
}

void CMergedCommands::SetButtonState(const S_TOOLBARINFO* toolbar, uint32_t newId, uint32_t state) {
    if (QAction* action = ui::FindCommand(ToolbarOf(toolbar), newId)) ui::SetButtonState(action, state);
}

}  // namespace velmora::screens
