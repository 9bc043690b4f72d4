// A small hierarchical store of keys with text and 32-bit values, kept in the device root as one
// file. Every change is written atomically under a lock file, so two processes never lose each
// other's changes. Key and value names compare without regard to case, as on the device.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::registry {

enum class Hive { ClassesRoot, LocalMachine, CurrentUser };

struct Value {
    enum class Type { String, Dword };
    Type type = Type::String;
    std::u16string text;
    uint32_t number = 0;
};

// Key paths use backslashes ("SOFTWARE\QLN\TAVO\Settings"); the empty value name is a key's default.
std::optional<std::u16string> GetString(Hive hive, std::u16string_view key, std::u16string_view name = u"");
std::optional<uint32_t> GetDword(Hive hive, std::u16string_view key, std::u16string_view name);
bool KeyExists(Hive hive, std::u16string_view key);
std::vector<std::u16string> SubKeys(Hive hive, std::u16string_view key);
std::vector<std::pair<std::u16string, Value>> Values(Hive hive, std::u16string_view key);

// Single changes; each creates the key (and its parents) where needed. False when the store could
// not be written (the reason in *error), and for a name or text that could not be read back the
// same (a line break in a key name, a lone surrogate).
bool SetString(Hive hive, std::u16string_view key, std::u16string_view name, std::u16string_view value,
               std::string* error = nullptr);
bool SetDword(Hive hive, std::u16string_view key, std::u16string_view name, uint32_t value,
              std::string* error = nullptr);
bool DeleteValue(Hive hive, std::u16string_view key, std::u16string_view name, std::string* error = nullptr);
// Removes the key with everything below it.
bool DeleteKey(Hive hive, std::u16string_view key, std::string* error = nullptr);

// The text value when it is there and `usable` takes it (any text, without `usable`); otherwise
// `fallback`, written in its place. Looked at again and written in one step under the store's lock:
// a value another process stores between the first look and the write is kept, never written over.
// Nothing when the fallback was to be written and could not be (the reason in *error).
std::optional<std::u16string> StringOrSet(Hive hive, std::u16string_view key, std::u16string_view name,
                                          std::u16string_view fallback,
                                          const std::function<bool(std::u16string_view)>& usable = nullptr,
                                          std::string* error = nullptr);

// Several changes made as one: `change` sees the current content (read under the lock) and edits
// it; the store is written once. Used for class registration.
class Editor {
public:
    virtual ~Editor() = default;
    virtual std::optional<Value> Get(Hive hive, std::u16string_view key, std::u16string_view name) const = 0;
    virtual void SetString(Hive hive, std::u16string_view key, std::u16string_view name, std::u16string_view value) = 0;
    virtual void SetDword(Hive hive, std::u16string_view key, std::u16string_view name, uint32_t value) = 0;
    virtual void DeleteValue(Hive hive, std::u16string_view key, std::u16string_view name) = 0;
    virtual void DeleteKey(Hive hive, std::u16string_view key) = 0;
};
bool Edit(const std::function<void(Editor&)>& change, std::string* error = nullptr);

// While a Batch lives, the changes this process makes (Edit and the single changes above) are
// made in memory under the store's lock and written together, once, when it is committed: many
// registrations in one process cost one write to disk. Each change is taken or refused on its own
// as without a batch; reads see the changes made so far. Other processes, and other threads of
// this one, wait for the batch to end. When the lock cannot be had, changes are written one by one
// as usual. Batches do not nest: an inner one joins the outer, which alone writes.
class Batch {
public:
    Batch();
    // Commits what the batch holds, unless Commit was called.
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // Writes the changes made in the batch and ends it. False (the reason in *error) when they could
    // not be written: then none of them is stored, although each change reported success.
    bool Commit(std::string* error = nullptr);

private:
    bool open_ = false;
};

// The file that holds the store (in the current device root).
std::filesystem::path StoreFile();

// What the store file holds that was not understood, and why a file that is there cannot be read.
// Lines not understood are kept as they stand at every write; a file that cannot be read is not
// written at all. However many lines there are, only a count and the first few are kept here (a
// file of a million such lines costs no more to tell than one of a hundred). A process says a new
// finding once on its diagnostic output, with the count and the first lines.
struct Findings {
    std::filesystem::path file;       // the store file
    std::string unreadable;           // why the file that is there cannot be read; empty when it can
    size_t count = 0;                 // the lines not understood
    std::vector<std::string> listed;  // the first of them in words ("line 7: not understood, kept as it stands: ...")
    uint64_t fingerprint = 0;         // the same for the same findings: the same lines at the same places
    bool Empty() const { return unreadable.empty() && count == 0; }
};
Findings Problems();

}  // namespace velmora::registry
