#include "platform/fs/fs.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "platform/text/text.h"

namespace velmora::fs {

std::filesystem::path DeviceRoot() {
    std::filesystem::path root;
    if (const char* env = std::getenv("VELMORA_ROOT"); env && *env) {
        root = env;
    } else if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
        root = std::filesystem::path(xdg) / "velmora";
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        root = std::filesystem::path(home) / ".local" / "share" / "velmora";
    } else {
        root = std::filesystem::temp_directory_path() / "velmora";
    }
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    return root;
}

namespace {

// The entry of `folder` whose name equals `name` ignoring case; the given name when none does.
std::string matchEntry(const std::filesystem::path& folder, const std::string& name) {
    std::error_code ec;
    if (std::filesystem::exists(folder / name, ec)) return name;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        if (text::EqualsNoCase(candidate, name)) return candidate;
    }
    return name;
}

}  // namespace

MappedPath MapDevicePath(const std::filesystem::path& root, std::u16string_view devicePath) {
    MappedPath result;
    if (devicePath.empty()) {
        result.error = "empty path";
        return result;
    }
    if (devicePath.front() == u'/') {
        result.error = "host absolute paths are not device paths: " + text::ToUtf8(devicePath);
        return result;
    }
    std::vector<std::string> parts;
    std::u16string part;
    auto flush = [&]() -> bool {
        if (part.empty() || part == u".") {
            part.clear();
            return true;
        }
        if (part == u"..") {
            result.error = "a device path may not leave the device root: " + text::ToUtf8(devicePath);
            return false;
        }
        if (part.find(u':') != std::u16string::npos) {
            result.error = "drive letters and device names are not file paths: " + text::ToUtf8(devicePath);
            return false;
        }
        parts.push_back(text::ToUtf8(part));
        part.clear();
        return true;
    };
    for (char16_t c : devicePath) {
        if (c == u'\0') {
            result.error = "a device path may not hold a NUL character";
            return result;
        }
        if (c == u'\\' || c == u'/') {
            if (!flush()) return result;
        } else {
            part.push_back(c);
        }
    }
    if (!flush()) return result;

    std::filesystem::path host = root;
    for (const auto& p : parts) host /= matchEntry(host, p);
    result.path = host;
    return result;
}

MappedPath MapDevicePath(std::u16string_view devicePath) { return MapDevicePath(DeviceRoot(), devicePath); }

MappedPath MapDevicePath(std::string_view devicePath) { return MapDevicePath(DeviceRoot(), text::FromUtf8(devicePath)); }

bool WriteFileAtomic(const std::filesystem::path& file, std::span<const std::byte> bytes, std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + " " + file.string() + ": " + std::strerror(errno);
        return false;
    };
    std::random_device rd;
    const auto temp = file.parent_path() / ("." + file.filename().string() + ".tmp" + std::to_string(rd()));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return fail("cannot create a temporary file for");
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const int saved = n < 0 ? errno : ENOSPC;
            ::close(fd);
            ::unlink(temp.c_str());
            errno = saved;
            return fail("cannot write");
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) {
        const int saved = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        errno = saved;
        return fail("cannot flush");
    }
    if (::close(fd) != 0) {
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return fail("cannot close");
    }
    if (::rename(temp.c_str(), file.c_str()) != 0) {
        const int saved = errno;
        ::unlink(temp.c_str());
        errno = saved;
        return fail("cannot replace");
    }
    return true;
}

bool WriteFileAtomic(const std::filesystem::path& file, std::string_view bytes, std::string* error) {
    return WriteFileAtomic(file, std::as_bytes(std::span(bytes.data(), bytes.size())), error);
}

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::optional<uint64_t> FreeSpace(const std::filesystem::path& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace velmora::fs
