#include "platform/fs/mounts.h"

#include "platform/fs/fs.h"

#include <fcntl.h>
#include <unistd.h>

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
    std::string text;
    if (ReadFileStart("/proc/self/mountinfo", 4u << 20, text) != ReadStatus::Ok) return {};
    return ParseMountInfo(text);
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

}  // namespace velmora::fs
