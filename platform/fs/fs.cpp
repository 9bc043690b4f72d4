#include "platform/fs/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <random>
#include <utility>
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

namespace {

std::string describe(const std::filesystem::path& path, std::string_view what, int error) {
    return "\"" + path.string() + "\": " + std::string(what) + ": " + std::strerror(error);
}

// Closes a descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and tells whether the close succeeded (a deferred write error shows here).
    bool Close() {
        const int fd = std::exchange(fd_, -1);
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool writeAll(int fd, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes = bytes.subspan(static_cast<size_t>(written));
    }
    return true;
}

// A name for the temporary file beside the target that no other writer picks.
std::filesystem::path temporaryName(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    const std::string name = text::Format8(".%s.%d-%u-%08x.tmp", target.filename().string(), static_cast<int>(::getpid()),
                                           counter.fetch_add(1), static_cast<unsigned>(random()));
    return target.parent_path() / name;
}

}  // namespace

bool WriteFileAtomic(const std::filesystem::path& file, std::span<const std::byte> bytes, std::string* error) {
    auto failed = [&](std::string_view what, int code) {
        if (error) *error = describe(file, what, code);
        return false;
    };
    std::error_code ec;
    std::filesystem::path target = file;
    if (std::filesystem::is_symlink(file, ec)) {  // the file the link names is replaced; the link stays
        auto resolved = std::filesystem::weakly_canonical(file, ec);
        if (!ec) target = resolved;
    }
    if (target.filename().empty()) return failed("not a file name", EINVAL);

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode)) return failed("not a file", EISDIR);
        if (::access(target.c_str(), W_OK) != 0) return failed("the file cannot be written", errno);
    }

    std::filesystem::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = temporaryName(target);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return failed("cannot create a file in its folder", errno);
    Descriptor out(fd);
    auto fail = [&](std::string_view what) {
        const int code = errno;
        ::unlink(temporary.c_str());
        return failed(what, code);
    };
    if (!writeAll(out.get(), bytes)) return fail("cannot write the file");
    if (exists && ::fchmod(out.get(), existing.st_mode & 07777) != 0) return fail("cannot set the file's permissions");
    if (::fsync(out.get()) != 0) return fail("cannot write the file");
    if (!out.Close()) return fail("cannot write the file");
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail("cannot replace the file");

    // Make the rename itself durable.
    const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) ::fsync(directory.get());
    return true;
}

bool WriteFileAtomic(const std::filesystem::path& file, std::string_view bytes, std::string* error) {
    return WriteFileAtomic(file, std::as_bytes(std::span(bytes.data(), bytes.size())), error);
}

bool ReadFile(const std::filesystem::path& file, size_t maxBytes, std::string& bytes, std::string* error) {
    auto failed = [&](std::string_view what, int code) {
        if (error) *error = describe(file, what, code);
        return false;
    };
    // Non-blocking, so that a named pipe given for a file cannot hang the open.
    Descriptor in(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (in.get() < 0) return failed("cannot open the file", errno);
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) return failed("cannot read the file", errno);
    if (!S_ISREG(info.st_mode)) return failed("not a file", EINVAL);
    if (static_cast<uint64_t>(info.st_size) > maxBytes) return failed("the file is too large", EFBIG);
    bytes.clear();
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(in.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return failed("cannot read the file", errno);
        }
        if (got == 0) break;
        if (bytes.size() + static_cast<size_t>(got) > maxBytes) return failed("the file is too large", EFBIG);
        bytes.append(chunk, static_cast<size_t>(got));
    }
    return true;
}

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    std::string bytes;
    if (!ReadFile(file, kMaxReadBytes, bytes)) return std::nullopt;
    return bytes;
}

std::optional<uint64_t> FreeSpace(const std::filesystem::path& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace velmora::fs
