// Handles that travel in 32-bit slots (window handles in Execute arguments, module handles, the
// semaphores a port hands out) are ids issued by a table, never truncated pointers.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace velmora {

using Handle32 = uint32_t;

// A thread-safe table of shared objects by 32-bit id. Ids start at 1, are never 0 and are not
// reused while the table has had fewer than 2^32 entries.
template <typename T>
class HandleTable {
public:
    Handle32 Insert(std::shared_ptr<T> object) {
        std::lock_guard lock(mutex_);
        do {
            ++next_;
        } while (next_ == 0 || objects_.count(next_));
        objects_.emplace(next_, std::move(object));
        return next_;
    }
    std::shared_ptr<T> Get(Handle32 id) const {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(id);
        return it == objects_.end() ? nullptr : it->second;
    }
    // Removes the id; returns the object it held (or null) so that the caller decides when it goes.
    std::shared_ptr<T> Remove(Handle32 id) {
        std::lock_guard lock(mutex_);
        auto it = objects_.find(id);
        if (it == objects_.end()) return nullptr;
        auto object = std::move(it->second);
        objects_.erase(it);
        return object;
    }
    size_t Size() const {
        std::lock_guard lock(mutex_);
        return objects_.size();
    }

private:
    mutable std::mutex mutex_;
    std::unordered_map<Handle32, std::shared_ptr<T>> objects_;
    Handle32 next_ = 0;
};

}  // namespace velmora
