#include "platform/registry/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <sstream>

#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace velmora::registry {

namespace {

// One key: its path as first written and its values in the order they were set.
struct KeyNode {
    std::u16string path;
    std::vector<std::pair<std::u16string, Value>> values;
};
// Keys by their lower-cased full path ("hkey_local_machine\software\...").
using Tree = std::map<std::u16string, KeyNode>;

std::u16string hiveName(Hive hive) {
    switch (hive) {
        case Hive::ClassesRoot: return u"HKEY_CLASSES_ROOT";
        case Hive::LocalMachine: return u"HKEY_LOCAL_MACHINE";
        case Hive::CurrentUser: return u"HKEY_CURRENT_USER";
    }
    return u"HKEY_LOCAL_MACHINE";
}

// "HKEY_...\A\B" with single separators and no separator at either end.
std::u16string fullPath(Hive hive, std::u16string_view key) {
    std::u16string path = hiveName(hive);
    std::u16string part;
    auto flush = [&] {
        if (!part.empty()) {
            path += u'\\';
            path += part;
            part.clear();
        }
    };
    for (char16_t c : key) {
        if (c == u'\\' || c == u'/') flush();
        else part.push_back(c);
    }
    flush();
    return path;
}

std::u16string lowered(std::u16string_view s) { return text::ToLower(s); }

// --- Store file format: "[key path]" lines, then "name"=sz:"text" or "name"=dword:XXXXXXXX --------

std::string escape(std::u16string_view s) {
    std::string out = "\"";
    for (char c : text::ToUtf8(s)) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out.push_back(c);
        }
    }
    return out + "\"";
}

// Reads a quoted text at `pos`; advances past it.
bool unescape(const std::string& line, size_t& pos, std::u16string& out) {
    if (pos >= line.size() || line[pos] != '"') return false;
    std::string raw;
    for (++pos; pos < line.size(); ++pos) {
        char c = line[pos];
        if (c == '"') {
            ++pos;
            out = text::FromUtf8(raw);
            return true;
        }
        if (c == '\\' && pos + 1 < line.size()) {
            c = line[++pos];
            if (c == 'n') c = '\n';
            else if (c == 'r') c = '\r';
            else if (c == 't') c = '\t';
        }
        raw.push_back(c);
    }
    return false;
}

std::string serialize(const Tree& tree) {
    std::string out = "; Velmora registry\n";
    for (const auto& [lower, node] : tree) {
        out += "[" + text::ToUtf8(node.path) + "]\n";
        for (const auto& [name, value] : node.values) {
            out += escape(name) + "=";
            if (value.type == Value::Type::Dword) out += text::Format8("dword:%08X\n", value.number);
            else out += "sz:" + escape(value.text) + "\n";
        }
    }
    return out;
}

Tree parse(const std::string& content) {
    Tree tree;
    KeyNode* current = nullptr;
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            const auto end = line.rfind(']');
            if (end == std::string::npos) continue;
            const std::u16string path = text::FromUtf8(line.substr(1, end - 1));
            current = &tree[lowered(path)];
            current->path = path;
            continue;
        }
        if (!current) continue;
        size_t pos = 0;
        std::u16string name;
        if (!unescape(line, pos, name) || pos >= line.size() || line[pos] != '=') continue;
        ++pos;
        Value value;
        if (line.compare(pos, 6, "dword:") == 0) {
            value.type = Value::Type::Dword;
            value.number = static_cast<uint32_t>(std::strtoul(line.c_str() + pos + 6, nullptr, 16));
        } else if (line.compare(pos, 3, "sz:") == 0) {
            pos += 3;
            if (!unescape(line, pos, value.text)) continue;
        } else {
            continue;
        }
        current->values.emplace_back(std::move(name), std::move(value));
    }
    return tree;
}

// --- Tree edits -------------------------------------------------------------------------------

KeyNode& ensureKey(Tree& tree, const std::u16string& path) {
    // Parents first, so that enumeration of sub-keys sees every level.
    for (size_t pos = path.find(u'\\'); pos != std::u16string::npos; pos = path.find(u'\\', pos + 1)) {
        const std::u16string parent = path.substr(0, pos);
        auto& node = tree[lowered(parent)];
        if (node.path.empty()) node.path = parent;
    }
    auto& node = tree[lowered(path)];
    if (node.path.empty()) node.path = path;
    return node;
}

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

const Value* findValue(const Tree& tree, Hive hive, std::u16string_view key, std::u16string_view name) {
    auto it = tree.find(lowered(fullPath(hive, key)));
    if (it == tree.end()) return nullptr;
    for (const auto& [existing, v] : it->second.values)
        if (text::EqualsNoCase(existing, name)) return &v;
    return nullptr;
}

void deleteValue(Tree& tree, Hive hive, std::u16string_view key, std::u16string_view name) {
    auto it = tree.find(lowered(fullPath(hive, key)));
    if (it == tree.end()) return;
    std::erase_if(it->second.values, [&](const auto& entry) { return text::EqualsNoCase(entry.first, name); });
}

void deleteKey(Tree& tree, Hive hive, std::u16string_view key) {
    const std::u16string path = lowered(fullPath(hive, key));
    if (path == lowered(hiveName(hive))) return;  // a hive itself cannot be deleted
    const std::u16string below = path + u'\\';
    for (auto it = tree.lower_bound(path); it != tree.end();) {
        if (it->first == path || it->first.compare(0, below.size(), below) == 0) it = tree.erase(it);
        else if (it->first.compare(0, path.size(), path) == 0) ++it;  // a sibling such as "path2"
        else break;
    }
}

// --- The cached store -------------------------------------------------------------------------

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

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
    template <typename F>
    auto read(F&& f) {
        std::lock_guard lock(mutex_);
        refresh();
        return f(static_cast<const Tree&>(tree_));
    }

    bool write(const std::function<void(Tree&)>& change, std::string* error) {
        std::lock_guard lock(mutex_);
        const auto file = StoreFile();
        const auto lockFile = file.parent_path() / "registry.lock";
        const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (error) *error = "cannot open " + lockFile.string() + ": " + std::strerror(errno);
            return false;
        }
        while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
        }
        // Another process may have written since we last read: start from what is on disk.
        file_.clear();
        refresh();
        change(tree_);
        const bool ok = fs::WriteFileAtomic(file, serialize(tree_), error);
        identity_ = identityOf(file);
        if (!ok) file_.clear();  // what is in memory was not stored: read it again next time
        ::flock(fd, LOCK_UN);
        ::close(fd);
        return ok;
    }

private:
    void refresh() {
        const auto file = StoreFile();
        const auto identity = identityOf(file);
        if (file == file_ && identity == identity_) return;
        file_ = file;
        identity_ = identity;
        auto content = fs::ReadFile(file);
        tree_ = content ? parse(*content) : Tree{};
    }

    std::recursive_mutex mutex_;
    Tree tree_;
    std::filesystem::path file_;
    FileIdentity identity_;
};

Store& store() {
    static Store instance;
    return instance;
}

class TreeEditor final : public Editor {
public:
    explicit TreeEditor(Tree& tree) : tree_(tree) {}
    std::optional<Value> Get(Hive hive, std::u16string_view key, std::u16string_view name) const override {
        const Value* v = findValue(tree_, hive, key, name);
        return v ? std::optional<Value>(*v) : std::nullopt;
    }
    void SetString(Hive hive, std::u16string_view key, std::u16string_view name, std::u16string_view value) override {
        setValue(tree_, hive, key, name, Value{Value::Type::String, std::u16string(value), 0});
    }
    void SetDword(Hive hive, std::u16string_view key, std::u16string_view name, uint32_t value) override {
        setValue(tree_, hive, key, name, Value{Value::Type::Dword, {}, value});
    }
    void DeleteValue(Hive hive, std::u16string_view key, std::u16string_view name) override {
        deleteValue(tree_, hive, key, name);
    }
    void DeleteKey(Hive hive, std::u16string_view key) override { deleteKey(tree_, hive, key); }

private:
    Tree& tree_;
};

}  // namespace

std::filesystem::path StoreFile() { return fs::DeviceRoot() / "registry.txt"; }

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
    return store().read([&](const Tree& tree) { return tree.count(lowered(fullPath(hive, key))) != 0; });
}

std::vector<std::u16string> SubKeys(Hive hive, std::u16string_view key) {
    return store().read([&](const Tree& tree) {
        std::vector<std::u16string> names;
        const std::u16string below = lowered(fullPath(hive, key)) + u'\\';
        for (auto it = tree.lower_bound(below); it != tree.end() && it->first.compare(0, below.size(), below) == 0; ++it) {
            const std::u16string rest = it->second.path.substr(below.size());
            if (rest.find(u'\\') == std::u16string::npos) names.push_back(rest);
        }
        return names;
    });
}

std::vector<std::pair<std::u16string, Value>> Values(Hive hive, std::u16string_view key) {
    return store().read([&](const Tree& tree) {
        auto it = tree.find(lowered(fullPath(hive, key)));
        return it == tree.end() ? std::vector<std::pair<std::u16string, Value>>{} : it->second.values;
    });
}

bool Edit(const std::function<void(Editor&)>& change, std::string* error) {
    return store().write(
        [&](Tree& tree) {
            TreeEditor editor(tree);
            change(editor);
        },
        error);
}

bool SetString(Hive hive, std::u16string_view key, std::u16string_view name, std::u16string_view value,
               std::string* error) {
    return Edit([&](Editor& e) { e.SetString(hive, key, name, value); }, error);
}

bool SetDword(Hive hive, std::u16string_view key, std::u16string_view name, uint32_t value, std::string* error) {
    return Edit([&](Editor& e) { e.SetDword(hive, key, name, value); }, error);
}

bool DeleteValue(Hive hive, std::u16string_view key, std::u16string_view name, std::string* error) {
    return Edit([&](Editor& e) { e.DeleteValue(hive, key, name); }, error);
}

bool DeleteKey(Hive hive, std::u16string_view key, std::string* error) {
    return Edit([&](Editor& e) { e.DeleteKey(hive, key); }, error);
}

}  // namespace velmora::registry
