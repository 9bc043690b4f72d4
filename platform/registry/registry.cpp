/*
 * Keeps a tree of registry keys and values in memory in step with one text file, registry.txt
 * under the device root, which other processes may write too. Reads take the store's mutex and
 * parse the file again only when its identity has changed. An edit works on a copy of the tree,
 * which replaces the cached one only if nothing was refused; the whole tree is then written under
 * a lock file shared between processes. A batch holds both locks from begin to commit, so its
 * edits gather in memory and reach the file in one write.
 */
#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <algorithm>
#include <cstdio>

#include "platform/fs/fs.h"
#include "platform/registry/store_text.h"
#include "platform/text/text.h"

namespace velmora::registry {

namespace {

using detail::KeyNode;
using detail::Tree;

std::u16string hiveName(Hive hive) {
    switch (hive) {
        case Hive::ClassesRoot: return u"HKEY_CLASSES_ROOT";
        case Hive::LocalMachine: return u"HKEY_LOCAL_MACHINE";
        case Hive::CurrentUser: return u"HKEY_CURRENT_USER";
    }
    // Reached only by a value outside the three cases, which is then taken as the local machine
    // hive.
    return u"HKEY_LOCAL_MACHINE";
}

// "HKEY_...\A\B" with single separators and no separator at either end.
std::u16string fullPath(Hive hive, std::u16string_view key) {
    const std::u16string rest = detail::NormalPath(key);
    // An empty key stands for the hive itself.
    return rest.empty() ? hiveName(hive) : hiveName(hive) + u'\\' + rest;
}

// The tree is indexed by lowered path, so a lookup must fold its path first; the spelling to show
// stays in the node's `path`.
std::u16string lowered(std::u16string_view s) { return text::ToLower(s); }

// --- Tree edits -------------------------------------------------------------------------------

KeyNode& ensureKey(Tree& tree, const std::u16string& path) {
    // Parents first, so that enumeration of sub-keys sees every level.
    for (size_t pos = path.find(u'\\'); pos != std::u16string::npos; pos = path.find(u'\\', pos + 1)) {
        // For HKEY_CURRENT_USER\A\B this gives HKEY_CURRENT_USER, then HKEY_CURRENT_USER\A; the
        // full path follows after the loop.
        const std::u16string parent = path.substr(0, pos);
        auto& node = tree.keys[lowered(parent)];
        // An empty path marks a node that operator[] has just made; a key already there keeps its
        // first spelling.
        if (node.path.empty()) node.path = parent;
    }
    auto& node = tree.keys[lowered(path)];
    if (node.path.empty()) node.path = path;
    return node;
}

// Makes the key and its parents when they are missing. A value already there is replaced where it
// stands and keeps the spelling of its name, so the positions in `kept` still fit; a new one goes
// to the end.
void setValue(Tree& tree, Hive hive, std::u16string_view key, std::u16string_view name, Value value) {
    auto& node = ensureKey(tree, fullPath(hive, key));
    for (auto& [existing, v] : node.values) {
        if (text::EqualsNoCase(existing, name)) {
            v = std::move(value);
            return;
        }
    }
    node.values.emplace_back(std::u16string(name), std::move(value));
}

// The pointer leads into the tree and holds only until the tree changes, so callers copy the value
// before they let go of the store's mutex.
const Value* findValue(const Tree& tree, Hive hive, std::u16string_view key, std::u16string_view name) {
    auto it = tree.keys.find(lowered(fullPath(hive, key)));
    if (it == tree.keys.end()) return nullptr;
    for (const auto& [existing, v] : it->second.values)
        if (text::EqualsNoCase(existing, name)) return &v;
    return nullptr;
}

void deleteValue(Tree& tree, Hive hive, std::u16string_view key, std::u16string_view name) {
    auto it = tree.keys.find(lowered(fullPath(hive, key)));
    if (it == tree.keys.end()) return;
    auto& node = it->second;
    // Runs from the last value to the first, so that an erase does not shift those still to be
    // looked at. With values a, b, c and a kept line at position 2, deleting a moves the line to
    // position 1, still right after b.
    for (size_t i = node.values.size(); i-- > 0;) {
        if (!text::EqualsNoCase(node.values[i].first, name)) continue;
        node.values.erase(node.values.begin() + static_cast<std::ptrdiff_t>(i));
        // The lines kept after it stay after the values that were before them.
        for (auto& [position, line] : node.kept)
            if (position > i) --position;
    }
}

void deleteKey(Tree& tree, Hive hive, std::u16string_view key) {
    const std::u16string path = lowered(fullPath(hive, key));
    if (path == lowered(hiveName(hive))) return;  // a hive itself cannot be deleted
    const std::u16string below = path + u'\\';
    // The keys are sorted by lowered path, so the key and all below it lie in one stretch from
    // here. Siblings such as "path2" can stand in between, because '2' sorts before the separator;
    // they are stepped over.
    for (auto it = tree.keys.lower_bound(path); it != tree.keys.end();) {
        if (it->first == path || it->first.compare(0, below.size(), below) == 0) {
            // What the operator wrote there that was not understood outlives the key (its comments
            // and blank lines go with it).
            for (const auto& [position, lines] : it->second.kept) {
                const std::string& block = lines.Text();
                // The block "x\n;y" gives "x", which is kept, then ";y", which is dropped; start
                // is then 5, past the size of 4, and the loop ends. The min makes a last line
                // without a line break end at the block's end.
                for (size_t start = 0; start <= block.size();) {
                    const size_t end = std::min(block.find('\n', start), block.size());
                    const std::string_view line = std::string_view(block).substr(start, end - start);
                    if (!line.empty() && line.front() != ';') detail::Append(tree.preamble, line);
                    start = end + 1;
                }
            }
            // Must come before the erase, which destroys the node these lines are moved out of.
            for (auto& line : it->second.trailing) tree.preamble.push_back(std::move(line));
            it = tree.keys.erase(it);
        } else if (it->first.compare(0, path.size(), path) == 0) {
            ++it;  // a sibling such as "path2"
        } else {
            break;
        }
    }
}

// --- The cached store -------------------------------------------------------------------------

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    // No real file has this size, so a default identity means that stat failed and differs from
    // that of any file found.
    off_t size = -1;
    timespec modified{};
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

// Does not report a failed stat: the default identity comes back, so a missing file compares equal
// from one look to the next and is not read again each time.
FileIdentity identityOf(const std::filesystem::path& file) {
    struct stat st {};
    FileIdentity id;
    if (::stat(file.c_str(), &st) == 0) {
        id.device = st.st_dev;
        id.inode = st.st_ino;
        id.size = st.st_size;
        id.modified = st.st_mtim;
    }
    return id;
}

class Store {
public:
    // Runs `f` with the mutex held on a tree that is up to date. What `f` returns must be a copy,
    // since the tree may change once the mutex is released.
    template <typename F>
    auto read(F&& f) {
        std::lock_guard lock(mutex_);
        refresh();
        return f(static_cast<const Tree&>(tree_));
    }

    // `change` edits the tree and answers why it cannot (empty when it can).
    bool write(const std::function<std::string(Tree&)>& change, std::string* error) {
        std::lock_guard lock(mutex_);
        if (batchDepth_ > 0) {
            // the lock is held and the tree is what is on disk plus the batch's changes
            if (const std::string refused = changeable(change); !refused.empty()) {
                if (error) *error = refused;
                return false;
            }
            batchChanged_ = true;
            return true;
        }
        // Outside a batch each change takes the lock between processes, reads the file afresh,
        // edits and writes, so two processes cannot overwrite each other's changes.
        const auto file = StoreFile();
        const int fd = takeLock(file, error);
        if (fd < 0) return false;
        // Another process may have written since we last read: start from what is on disk.
        file_.clear();
        refresh();
        bool ok = false;
        if (const std::string refused = changeable(change); !refused.empty()) {
            if (error) *error = refused;
        } else {
            ok = fs::WriteFileAtomic(file, detail::Serialize(tree_), error);
        }
        // Taken while the lock is still held, so that our own write is not mistaken for a foreign
        // one and parsed again at the next read.
        identity_ = identityOf(file);
        if (!ok) file_.clear();  // what is in memory was not stored: read it again next time
        releaseLock(fd);
        return ok;
    }

    // A batch holds the store's lock (and this process's mutex) from begin to commit.
    bool beginBatch() {
        // Locked by hand because it must stay locked after this returns; commitBatch unlocks it,
        // once for each level, and has to run on the same thread.
        mutex_.lock();
        if (batchDepth_ > 0) {
            ++batchDepth_;
            return true;
        }
        const int fd = takeLock(StoreFile(), nullptr);
        if (fd < 0) {
            mutex_.unlock();
            return false;
        }
        // An empty path never equals StoreFile(), so this forces refresh() to read the file now
        // that nobody else holds the lock. It must run before batchDepth_ is set, which turns
        // refresh() off.
        file_.clear();
        refresh();
        batchLock_ = fd;
        batchChanged_ = false;
        batchDepth_ = 1;
        return true;
    }

    bool commitBatch(std::string* error) {
        bool ok = true;
        // Only the outermost commit writes; an inner one just gives back its level of the mutex
        // and answers true.
        if (--batchDepth_ == 0) {
            const auto file = StoreFile();
            // A batch without an accepted change leaves the file untouched.
            if (batchChanged_) {
                ok = fs::WriteFileAtomic(file, detail::Serialize(tree_), error);
                identity_ = identityOf(file);
                if (!ok) file_.clear();  // the batch's changes were not stored: read the file again
            }
            batchChanged_ = false;
            releaseLock(batchLock_);
            batchLock_ = -1;
        }
        mutex_.unlock();
        return ok;
    }

    Findings problems() {
        std::lock_guard lock(mutex_);
        refresh();
        return findings();
    }

private:
    // Applies `change` unless the file could not be read; why not otherwise.
    std::string changeable(const std::function<std::string(Tree&)>& change) {
        // Writing now would replace a file we could not read with what we know: all of it lost.
        if (!unreadable_.empty()) return unreadable_ + "; the registry is not written, so that nothing in it is lost";
        // A change that gives a reason must leave the tree as it was: within a batch the tree also
        // holds earlier changes that are not on disk yet.
        return change(tree_);
    }

    static int takeLock(const std::filesystem::path& file, std::string* error) {
        // The lock is on a file of its own because flock belongs to the opened file, not to its
        // name: it holds whatever becomes of registry.txt.
        const auto lockFile = file.parent_path() / "registry.lock";
        // O_CLOEXEC keeps the descriptor, and the lock tied to it, out of programs started from
        // here.
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (error) *error = "cannot open " + lockFile.string() + ": " + fs::ErrorText(errno);
            return -1;
        }
        // A signal can interrupt the wait for another process's lock; the wait is then taken up
        // again.
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        return fd;
    }

    static void releaseLock(int fd) {
        ::flock(fd, LOCK_UN);
        ::close(fd);
    }

    void refresh() {
        // Reading again here would also throw away the batch's changes, which so far are only in
        // memory.
        if (batchDepth_ > 0) return;  // nobody else writes while the batch holds the lock
        const auto file = StoreFile();
        // Taken before the file is read: if it changes during the read, the next identity differs
        // and it is read again.
        const auto identity = identityOf(file);
        if (file == file_ && identity == identity_) return;
        file_ = file;
        identity_ = identity;
        std::string content, reason;
        unreadable_.clear();
        problems_ = {};
        tree_ = {};
        const auto status = fs::ReadWholeFile(file, fs::kMaxReadBytes, content, &reason);
        std::error_code ec;
        if (status != fs::ReadStatus::Ok) {
            // A file that is not there is an empty registry. Anything else that fails to read, a
            // dangling link included (hence symlink_status), sets unreadable_ and so blocks
            // writing.
            if (std::filesystem::symlink_status(file, ec).type() != std::filesystem::file_type::not_found)
                unreadable_ = reason;
        } else {
            tree_ = detail::Parse(content, &problems_);
        }
        // A new finding once on the diagnostic output: the count and the first lines. The callers
        // may report it further.
        const Findings now = findings();
        if (now.fingerprint != told_) {
            told_ = now.fingerprint;
            Say(now);
        }
    }

    Findings findings() const {
        Findings all{file_, unreadable_, problems_.count, problems_.listed, problems_.fingerprint};
        if (!unreadable_.empty()) all.fingerprint = detail::FingerprintOf(unreadable_);  // told by its reason
        return all;
    }

    static void Say(const Findings& findings) {
        constexpr size_t kSaid = 5;
        const std::string shown = text::ToUtf8(fs::DisplayPath(findings.file));
        if (!findings.unreadable.empty()) std::fprintf(stderr, "registry: %s\n", findings.unreadable.c_str());
        if (findings.count == 0) return;
        std::fprintf(stderr, "registry: \"%s\" holds %zu %s not understood, kept as %s stand%s\n", shown.c_str(),
                     findings.count, findings.count == 1 ? "line" : "lines", findings.count == 1 ? "it" : "they",
                     findings.count == 1 ? "s" : "");
        for (size_t i = 0; i < findings.listed.size() && i < kSaid; ++i)
            std::fprintf(stderr, "registry: \"%s\", %s\n", shown.c_str(), findings.listed[i].c_str());
        // With 8 findings this says "... and 3 more".
        if (findings.count > kSaid) std::fprintf(stderr, "registry: ... and %zu more\n", findings.count - kSaid);
    }

    // Recursive because a batch keeps it locked while the same thread goes on calling read() and
    // write().
    std::recursive_mutex mutex_;
    Tree tree_;
    // The file that tree_ was read from; cleared to make the next refresh() read again.
    std::filesystem::path file_;
    FileIdentity identity_;
    detail::Findings problems_;
    std::string unreadable_;  // why the file that is there could not be read
    uint64_t told_ = 0;       // the fingerprint of the findings said on the diagnostic output
    // How many batches are open inside each other; above 0, write() only changes the tree.
    int batchDepth_ = 0;
    int batchLock_ = -1;
    bool batchChanged_ = false;
};

Store& store() {
    static Store instance;
    return instance;
}

// Changes that cannot be stored so that they read back the same are refused, and the whole edit
// with them.
class TreeEditor final : public Editor {
public:
    explicit TreeEditor(Tree& tree) : tree_(tree) {}
    // Looks in the edited copy, so it sees the changes made earlier in the same edit.
    std::optional<Value> Get(Hive hive, std::u16string_view key, std::u16string_view name) const override {
        const Value* v = findValue(tree_, hive, key, name);
        return v ? std::optional<Value>(*v) : std::nullopt;
    }
    void SetString(Hive hive, std::u16string_view key, std::u16string_view name, std::u16string_view value) override {
        if (storable(key, name, value)) setValue(tree_, hive, key, name, Value{Value::Type::String, std::u16string(value), 0});
    }
    void SetDword(Hive hive, std::u16string_view key, std::u16string_view name, uint32_t value) override {
        if (storable(key, name, {})) setValue(tree_, hive, key, name, Value{Value::Type::Dword, {}, value});
    }
    void DeleteValue(Hive hive, std::u16string_view key, std::u16string_view name) override {
        deleteValue(tree_, hive, key, name);
    }
    void DeleteKey(Hive hive, std::u16string_view key) override { deleteKey(tree_, hive, key); }

    const std::string& Refused() const { return refused_; }

private:
    // Keeps the first reason only. Later changes may still be applied, but to a copy that Edit
    // drops once a reason is there.
    bool storable(std::u16string_view key, std::u16string_view name, std::u16string_view value) {
        for (const auto& why : {detail::Unstorable(key, true), detail::Unstorable(name, false), detail::Unstorable(value, false)}) {
            if (why.empty()) continue;
            if (refused_.empty()) refused_ = why;
            return false;
        }
        return true;
    }

    Tree& tree_;
    std::string refused_;
};

}  // namespace

// Asked anew on each refresh, so a changed device root leads to the store of the new one being
// read.
std::filesystem::path StoreFile() { return fs::DeviceRoot() / "registry.txt"; }

// A value of another type is not converted: it gives nothing, as a missing one does.
std::optional<std::u16string> GetString(Hive hive, std::u16string_view key, std::u16string_view name) {
    return store().read([&](const Tree& tree) -> std::optional<std::u16string> {
        const Value* v = findValue(tree, hive, key, name);
        if (!v || v->type != Value::Type::String) return std::nullopt;
        return v->text;
    });
}

std::optional<uint32_t> GetDword(Hive hive, std::u16string_view key, std::u16string_view name) {
    return store().read([&](const Tree& tree) -> std::optional<uint32_t> {
        const Value* v = findValue(tree, hive, key, name);
        if (!v || v->type != Value::Type::Dword) return std::nullopt;
        return v->number;
    });
}

bool KeyExists(Hive hive, std::u16string_view key) {
    // Parents of a key made here count as existing too, since ensureKey enters every level.
    return store().read([&](const Tree& tree) { return tree.keys.count(lowered(fullPath(hive, key))) != 0; });
}

std::vector<std::u16string> SubKeys(Hive hive, std::u16string_view key) {
    return store().read([&](const Tree& tree) {
        std::vector<std::u16string> names;
        const std::u16string below = lowered(fullPath(hive, key)) + u'\\';
        for (auto it = tree.keys.lower_bound(below); it != tree.keys.end() && it->first.compare(0, below.size(), below) == 0;
             ++it) {
            // `below` is in lower case while `path` has its own spelling, so this relies on
            // lowering to keep the length. Below A, the key A\B gives "B", which is listed; A\B\C
            // gives "B\C", which is not a direct sub-key.
            const std::u16string rest = it->second.path.substr(below.size());
            if (rest.find(u'\\') == std::u16string::npos) names.push_back(rest);
        }
        return names;
    });
}

std::vector<std::pair<std::u16string, Value>> Values(Hive hive, std::u16string_view key) {
    return store().read([&](const Tree& tree) {
        auto it = tree.keys.find(lowered(fullPath(hive, key)));
        // A missing key and a key without values both give an empty list.
        return it == tree.keys.end() ? std::vector<std::pair<std::u16string, Value>>{} : it->second.values;
    });
}

// `change` must work through the Editor it is given. A nested Edit would wait for the lock file
// this call holds or, in a batch, have its result overwritten when the outer copy is moved in.
bool Edit(const std::function<void(Editor&)>& change, std::string* error) {
    return store().write(
        [&](Tree& tree) {
            // The copy makes the edit all or nothing: one refused change leaves the tree without
            // any of them.
            Tree edited = tree;
            TreeEditor editor(edited);
            change(editor);
            if (!editor.Refused().empty()) return editor.Refused();
            tree = std::move(edited);
            return std::string();
        },
        error);
}

Findings Problems() { return store().problems(); }

// When the lock file cannot be opened, open_ is false and each edit is written by itself.
Batch::Batch() : open_(store().beginBatch()) {}

Batch::~Batch() {
    // A batch left without Commit is still stored, but a failed write goes unreported; call Commit
    // to learn of it.
    if (open_) Commit();
}

bool Batch::Commit(std::string* error) {
    if (!open_) return true;  // nothing held back: every change was written when it was made
    // Cleared first, so that a second Commit or the destructor does not unlock the store again.
    open_ = false;
    return store().commitBatch(error);
}

bool SetString(Hive hive, std::u16string_view key, std::u16string_view name, std::u16string_view value,
               std::string* error) {
    return Edit([&](Editor& e) { e.SetString(hive, key, name, value); }, error);
}

// Gives the stored string if `usable` accepts it (an empty `usable` accepts any), else stores the
// fallback over whatever is there, a number included. Nothing comes back when the edit fails, so a
// result is never a value that was not taken into the store.
std::optional<std::u16string> StringOrSet(Hive hive, std::u16string_view key, std::u16string_view name,
                                          std::u16string_view fallback,
                                          const std::function<bool(std::u16string_view)>& usable, std::string* error) {
    const auto taken = [&](const std::optional<Value>& value) {
        return value && value->type == Value::Type::String && (!usable || usable(value->text));
    };
    const auto now = store().read([&](const Tree& tree) {
        const Value* v = findValue(tree, hive, key, name);
        return v ? std::optional<Value>(*v) : std::nullopt;
    });
    // The common case ends here, without the lock file or a write.
    if (taken(now)) return now->text;
    std::u16string result;
    const bool stored = Edit(
        [&](Editor& e) {
            // Looked up again under the lock: if two processes both found nothing above, the
            // second one finds the first one's value here and returns that, so both agree.
            if (const auto value = e.Get(hive, key, name); taken(value)) {
                result = value->text;  // stored meanwhile
                return;
            }
            e.SetString(hive, key, name, fallback);
            result = std::u16string(fallback);
        },
        error);
    if (!stored) return std::nullopt;
    return result;
}

bool SetDword(Hive hive, std::u16string_view key, std::u16string_view name, uint32_t value, std::string* error) {
    return Edit([&](Editor& e) { e.SetDword(hive, key, name, value); }, error);
}

// Deleting what is not there is no error; the result only tells whether the store could be
// written.
bool DeleteValue(Hive hive, std::u16string_view key, std::u16string_view name, std::string* error) {
    return Edit([&](Editor& e) { e.DeleteValue(hive, key, name); }, error);
}

bool DeleteKey(Hive hive, std::u16string_view key, std::string* error) {
    return Edit([&](Editor& e) { e.DeleteKey(hive, key); }, error);
}

}  // namespace velmora::registry
