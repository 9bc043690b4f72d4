// Resources by id, per deliverable: string tables, menus, toolbars, icons and bitmaps.
//
// Each deliverable registers one resource module under its name and fills it with its code tables
// when it loads; the module's 32-bit handle is what "GetModule" hands out, and whoever holds the
// handle (the user-interface manager merging a control's menu, a page loading a text) looks the
// resources up by id. Lookups are safe from any thread; icons as QIcon only on the GUI thread.
#pragma once

#include "platform/handles/handle_table.h"

#include <QIcon>
#include <QImage>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::ui {

// Menu item states (as the menu resources and the state requests give them).
inline constexpr uint32_t MFS_ENABLED = 0x0;
inline constexpr uint32_t MFS_GRAYED = 0x3;
inline constexpr uint32_t MFS_DISABLED = MFS_GRAYED;
inline constexpr uint32_t MFS_CHECKED = 0x8;
inline constexpr uint32_t MFS_UNCHECKED = 0x0;

// One item of a menu resource: a command (id and text), a separator, or a popup with items.
struct MenuItem {
    std::u16string text;
    uint32_t id = 0;
    bool separator = false;
    uint32_t state = MFS_ENABLED;
    std::vector<MenuItem> items;  // non-empty or popup set: a popup menu

    bool popup = false;
    bool IsPopup() const { return popup || !items.empty(); }

    static MenuItem Command(std::u16string text, uint32_t id, uint32_t state = MFS_ENABLED) {
        MenuItem item;
        item.text = std::move(text);
        item.id = id;
        item.state = state;
        return item;
    }
    static MenuItem Separator() {
        MenuItem item;
        item.separator = true;
        return item;
    }
    static MenuItem Popup(std::u16string text, std::vector<MenuItem> items) {
        MenuItem item;
        item.text = std::move(text);
        item.items = std::move(items);
        item.popup = true;
        return item;
    }
};

// A menu resource: its top-level items (usually popups, as in a menu bar).
struct MenuResource {
    std::vector<MenuItem> items;
};

// A toolbar resource: button image size and the command id of each item in order, 0 for a
// separator. The images are the bitmap of the same id: one cell per non-separator item, left to
// right.
struct ToolbarResource {
    uint16_t bitmapWidth = 16;
    uint16_t bitmapHeight = 16;
    std::vector<uint16_t> ids;
};

class ResourceModule {
public:
    // The module registered under name (created on first use); it stays registered until
    // Unregister. The same name always gives the same module while it is registered.
    static std::shared_ptr<ResourceModule> Register(std::u16string_view name);
    static void Unregister(Handle32 handle);
    // The module of a handle, or null.
    static std::shared_ptr<ResourceModule> Find(Handle32 handle);
    static std::shared_ptr<ResourceModule> FindByName(std::u16string_view name);

    explicit ResourceModule(std::u16string name) : name_(std::move(name)) {}
    Handle32 Handle() const { return handle_; }
    const std::u16string& Name() const { return name_; }

    // --- Registration (usually once, when the deliverable loads) ---
    void SetString(uint32_t id, std::u16string text);
    void SetStrings(std::initializer_list<std::pair<uint32_t, std::u16string_view>> table);
    void SetMenu(uint32_t id, MenuResource menu);
    void SetToolbar(uint32_t id, ToolbarResource toolbar);
    // An image whose device pixel ratio is 2 or more is the id's variant for dense screens; any
    // other is its plain variant.
    void SetBitmap(uint32_t id, QImage image);
    void SetIcon(uint32_t id, QImage image);

    // --- Lookup ---
    std::optional<std::u16string> String(uint32_t id) const;
    // The string, or fallback when the table has none.
    std::u16string StringOr(uint32_t id, std::u16string_view fallback) const;
    // Copies the string into a buffer of capacity characters, cut to capacity - 1 and terminated;
    // returns the number of characters copied (0 when there is no such string).
    size_t LoadString(uint32_t id, std::span<char16_t> buffer) const;
    std::optional<MenuResource> Menu(uint32_t id) const;
    std::optional<ToolbarResource> Toolbar(uint32_t id) const;
    // Null image when absent. With a ratio above 1 the dense variant when there is one.
    QImage Bitmap(uint32_t id, qreal devicePixelRatio = 1.0) const;
    QImage IconImage(uint32_t id, qreal devicePixelRatio = 1.0) const;
    // GUI thread only: a null icon when absent; it holds both variants.
    QIcon Icon(uint32_t id) const;

private:
    template <typename Table, typename Value>
    void Store(Table& table, uint32_t id, Value value) {
        std::unique_lock lock(mutex_);
        table[id] = std::move(value);
    }
    template <typename Table>
    std::optional<typename Table::mapped_type> Lookup(const Table& table, uint32_t id) const {
        std::shared_lock lock(mutex_);
        auto it = table.find(id);
        if (it == table.end()) return std::nullopt;
        return it->second;
    }
    QImage DeepCopy(const std::map<uint32_t, QImage>& table, uint32_t id) const {
        std::shared_lock lock(mutex_);
        auto it = table.find(id);
        return it == table.end() ? QImage() : it->second.copy();
    }
    // The dense variant for a ratio above 1 when the id has one, else the plain one.
    QImage Variant(const std::map<uint32_t, QImage>& plain, const std::map<uint32_t, QImage>& dense, uint32_t id,
                   qreal devicePixelRatio) const {
        if (devicePixelRatio > 1.0) {
            QImage image = DeepCopy(dense, id);
            if (!image.isNull()) return image;
        }
        return DeepCopy(plain, id);
    }

    std::u16string name_;
    Handle32 handle_ = 0;
    mutable std::shared_mutex mutex_;
    std::map<uint32_t, std::u16string> strings_;
    std::map<uint32_t, MenuResource> menus_;
    std::map<uint32_t, ToolbarResource> toolbars_;
    std::map<uint32_t, QImage> bitmaps_, denseBitmaps_;
    std::map<uint32_t, QImage> icons_, denseIcons_;
};

// A command string "status text\ntooltip": the part before the first line feed (all of it when
// there is none) and the part after it (empty when there is none).
struct CommandTexts {
    std::u16string status;
    std::u16string tooltip;
};
CommandTexts SplitCommandString(std::u16string_view text);

}  // namespace velmora::ui
