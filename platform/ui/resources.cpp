#include "platform/ui/resources.h"

#include "platform/ui/application.h"

#include <QPixmap>

#include <algorithm>
#include <mutex>

namespace velmora::ui {
namespace {

struct Registry {
    std::mutex mutex;  // guards names; the table has its own lock
    std::map<std::u16string, Handle32> names;
    HandleTable<ResourceModule> modules;
};

Registry& Modules() {
    static Registry registry;
    return registry;
}

}  // namespace

std::shared_ptr<ResourceModule> ResourceModule::Register(std::u16string_view name) {
    Registry& registry = Modules();
    std::lock_guard lock(registry.mutex);
    const std::u16string key(name);
    if (auto it = registry.names.find(key); it != registry.names.end()) {
        if (auto module = registry.modules.Get(it->second)) return module;
    }
    auto module = std::make_shared<ResourceModule>(key);
    module->handle_ = registry.modules.Insert(module);
    registry.names[key] = module->handle_;
    return module;
}

void ResourceModule::Unregister(Handle32 handle) {
    Registry& registry = Modules();
    std::lock_guard lock(registry.mutex);
    if (auto module = registry.modules.Remove(handle)) registry.names.erase(module->Name());
}

std::shared_ptr<ResourceModule> ResourceModule::Find(Handle32 handle) {
    return handle == 0 ? nullptr : Modules().modules.Get(handle);
}

std::shared_ptr<ResourceModule> ResourceModule::FindByName(std::u16string_view name) {
    Registry& registry = Modules();
    std::lock_guard lock(registry.mutex);
    auto it = registry.names.find(std::u16string(name));
    return it == registry.names.end() ? nullptr : registry.modules.Get(it->second);
}

void ResourceModule::SetString(uint32_t id, std::u16string text) { Store(strings_, id, std::move(text)); }

void ResourceModule::SetStrings(std::initializer_list<std::pair<uint32_t, std::u16string_view>> table) {
    std::unique_lock lock(mutex_);
    for (const auto& [id, text] : table) strings_[id] = std::u16string(text);
}

void ResourceModule::SetMenu(uint32_t id, MenuResource menu) { Store(menus_, id, std::move(menu)); }

void ResourceModule::SetToolbar(uint32_t id, ToolbarResource toolbar) { Store(toolbars_, id, std::move(toolbar)); }

void ResourceModule::SetBitmap(uint32_t id, QImage image) {
    auto& table = image.devicePixelRatio() >= 2.0 ? denseBitmaps_ : bitmaps_;
    Store(table, id, std::move(image));
}

void ResourceModule::SetIcon(uint32_t id, QImage image) {
    auto& table = image.devicePixelRatio() >= 2.0 ? denseIcons_ : icons_;
    Store(table, id, std::move(image));
}

std::optional<std::u16string> ResourceModule::String(uint32_t id) const { return Lookup(strings_, id); }

std::u16string ResourceModule::StringOr(uint32_t id, std::u16string_view fallback) const {
    return String(id).value_or(std::u16string(fallback));
}

size_t ResourceModule::LoadString(uint32_t id, std::span<char16_t> buffer) const {
    if (buffer.empty()) return 0;
    std::shared_lock lock(mutex_);
    auto it = strings_.find(id);
    if (it == strings_.end()) {
        buffer[0] = u'\0';
        return 0;
    }
    const size_t count = std::min(it->second.size(), buffer.size() - 1);
    std::copy_n(it->second.begin(), count, buffer.begin());
    buffer[count] = u'\0';
    return count;
}

std::optional<MenuResource> ResourceModule::Menu(uint32_t id) const { return Lookup(menus_, id); }

std::optional<ToolbarResource> ResourceModule::Toolbar(uint32_t id) const { return Lookup(toolbars_, id); }

// Images are handed out as deep copies made under the lock: a QImage shares its pixels with its
// copies, and that sharing is counted inside Qt where the thread checker cannot follow it.
QImage ResourceModule::Bitmap(uint32_t id, qreal devicePixelRatio) const {
    return Variant(bitmaps_, denseBitmaps_, id, devicePixelRatio);
}

QImage ResourceModule::IconImage(uint32_t id, qreal devicePixelRatio) const {
    return Variant(icons_, denseIcons_, id, devicePixelRatio);
}

QIcon ResourceModule::Icon(uint32_t id) const {
    RequireGuiThread("ResourceModule::Icon");
    QIcon icon;
    for (const QImage& image : {IconImage(id), DeepCopy(denseIcons_, id)})
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

CommandTexts SplitCommandString(std::u16string_view text) {
    const size_t feed = text.find(u'\n');
    if (feed == std::u16string_view::npos) return {std::u16string(text), {}};
    return {std::u16string(text.substr(0, feed)), std::u16string(text.substr(feed + 1))};
}

}  // namespace velmora::ui
