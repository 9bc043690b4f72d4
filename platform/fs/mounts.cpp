#include "platform/fs/mounts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <mutex>
#include <utility>

namespace velmora::fs {
namespace {

// The kernel writes space, tab, newline and backslash in paths as \ and three octal digits.
std::string Unescape(std::string_view field) {
    auto octal = [&](size_t k) { return field[k] >= '0' && field[k] <= '7'; };
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && octal(i + 1) && octal(i + 2) && octal(i + 3)) {
            out.push_back(static_cast<char>(((field[i + 1] - '0') << 6) | ((field[i + 2] - '0') << 3) | (field[i + 3] - '0')));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && line[at] == ' ') ++at;
        const size_t end = line.find(' ', at);
        const size_t stop = end == std::string_view::npos ? line.size() : end;
        if (stop > at) fields.push_back(line.substr(at, stop - at));
        at = stop;
    }
    return fields;
}

std::mutex g_readerMutex;
MountTableReader g_reader;

// The kernel's table for this process, read whole (it is no regular file: its size reads as 0).
// The file layer asks the stores before every write, so the table is read here without it.
std::string ReadMountInfo() {
    constexpr size_t kLimit = 4u << 20;
    std::string text;
    const int fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<size_t>(n));
        if (text.size() >= kLimit) break;
    }
    ::close(fd);
    return text;
}

std::filesystem::path Resolved(const std::filesystem::path& path) {
    std::error_code ec;
    auto resolved = std::filesystem::weakly_canonical(path, ec);
    return ec ? path.lexically_normal() : resolved;
}

}  // namespace

std::vector<MountEntry> ParseMountInfo(std::string_view text) {
    std::vector<MountEntry> entries;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        const std::string_view line = text.substr(at, end == std::string_view::npos ? text.size() - at : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        const auto fields = Fields(line);
        // The optional fields end at "-"; the type follows it.
        size_t dash = 6;
        while (dash < fields.size() && fields[dash] != "-") ++dash;
        if (fields.size() < 5 || dash + 1 >= fields.size()) continue;
        const std::string point = Unescape(fields[4]);
        if (point.empty() || point.front() != '/') continue;
        entries.push_back({std::filesystem::path(point), std::string(fields[dash + 1])});
    }
    return entries;
}

MountTableSignal::MountTableSignal() : fd_(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}

MountTableSignal::~MountTableSignal() {
    if (fd_ >= 0) ::close(fd_);
}

void MountTableSignal::Read() {
    if (fd_ < 0) return;
    char buffer[4096];
    ::lseek(fd_, 0, SEEK_SET);
    while (::read(fd_, buffer, sizeof buffer) > 0) {
    }
}

std::vector<MountEntry> MountTable() {
    MountTableReader reader;
    {
        std::lock_guard lock(g_readerMutex);
        reader = g_reader;
    }
    if (reader) return reader();
    return ParseMountInfo(ReadMountInfo());
}

MountTableReader SetMountTableReader(MountTableReader reader) {
    std::lock_guard lock(g_readerMutex);
    return std::exchange(g_reader, std::move(reader));
}

bool IsMountPoint(const std::filesystem::path& folder, const std::vector<MountEntry>& table) {
    const std::filesystem::path resolved = Resolved(folder);
    for (const auto& entry : table)
        if (entry.mountPoint.lexically_normal() == resolved) return true;
    return false;
}

std::optional<MountEntry> MountHolding(const std::filesystem::path& path, const std::vector<MountEntry>& table) {
    std::filesystem::path existing = path;
    std::error_code ec;
    while (!existing.empty() && !std::filesystem::exists(existing, ec) && existing.has_relative_path())
        existing = existing.parent_path();
    const std::filesystem::path resolved = Resolved(existing);
    std::optional<MountEntry> best;
    size_t bestDepth = 0;
    for (const auto& entry : table) {
        const std::filesystem::path point = entry.mountPoint.lexically_normal();
        // point contains resolved when every component of point begins resolved.
        auto p = point.begin();
        auto r = resolved.begin();
        size_t depth = 0;
        for (; p != point.end() && r != resolved.end() && *p == *r; ++p, ++r) ++depth;
        const bool inside = p == point.end() || (std::next(p) == point.end() && p->empty());
        if (inside && (!best || depth >= bestDepth)) {
            best = entry;
            bestDepth = depth;
        }
    }
    return best;
}

bool IsVolatileFileSystem(std::string_view type) { return type == "tmpfs" || type == "ramfs"; }

StoreMount::StoreMount(const std::filesystem::path& path) {
    if (const auto mount = MountHolding(path, MountTable())) mountPoint_ = mount->mountPoint.lexically_normal();
}

int StoreMount::Check(const std::filesystem::path& path) const {
    if (!mountPoint_) return 0;
    const auto now = MountHolding(path, MountTable());
    if (!now) return 0;
    const std::filesystem::path point = now->mountPoint.lexically_normal();
    if (point == *mountPoint_) return 0;
    // The mount holding it now lies around the noted one: the noted mount is no longer there.
    const auto [end, _] = std::mismatch(point.begin(), point.end(), mountPoint_->begin(), mountPoint_->end());
    const bool around = end == point.end() || (std::next(end) == point.end() && end->empty());
    return around ? ENOMEDIUM : 0;
}

bool StoreMount::Inside(const StoreMount& other) const {
    if (!mountPoint_) return false;
    if (!other.mountPoint_) return true;
    if (*mountPoint_ == *other.mountPoint_) return false;
    const auto [end, _] = std::mismatch(other.mountPoint_->begin(), other.mountPoint_->end(), mountPoint_->begin(),
                                        mountPoint_->end());
    return end == other.mountPoint_->end() || (std::next(end) == other.mountPoint_->end() && end->empty());
}

}  // namespace velmora::fs

namespace velmora::fs {

namespace {

struct NotedStores {
    std::mutex lock;
    std::map<std::filesystem::path, StoreMount> stores;
};
NotedStores& Stores() {
    static NotedStores stores;
    return stores;
}

// Whether `path` is `folder` or lies below it (both as written, lexically).
bool Within(const std::filesystem::path& path, const std::filesystem::path& folder) {
    const auto [end, _] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end() || (std::next(end) == folder.end() && end->empty());
}

}  // namespace

void NoteStore(const std::filesystem::path& folder) {
    const std::filesystem::path key = folder.lexically_normal();
    StoreMount mount(key);
    std::lock_guard guard(Stores().lock);
    const auto [at, added] = Stores().stores.try_emplace(key, mount);
    // A card mounted on the folder since its note: the card is the store from now on.
    if (!added && mount.Inside(at->second)) at->second = std::move(mount);
}

void NoteStoresIn(const std::filesystem::path& root) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(root, error)) {
        std::error_code e;
        if (entry.is_directory(e)) NoteStore(entry.path());
    }
}

int StoreGone(const std::filesystem::path& path) {
    const std::filesystem::path normal = path.lexically_normal();
    std::vector<StoreMount> holding;
    {
        std::lock_guard guard(Stores().lock);
        for (const auto& [folder, mount] : Stores().stores)
            if (Within(normal, folder)) holding.push_back(mount);
    }
    for (const StoreMount& mount : holding)
        if (const int gone = mount.Check(normal)) return gone;
    return 0;
}

void ForgetStores() {
    std::lock_guard guard(Stores().lock);
    Stores().stores.clear();
}

}  // namespace velmora::fs
