#include "platform/fs/fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/fs/mounts.h"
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

// The host name of the device path component `name` in `folder`: an entry that is there under
// exactly that name, else the entry whose text (DeviceName) is the name, else one whose text
// matches ignoring case, as on the device; the name in UTF-8 when nothing there matches.
std::string matchEntry(const std::filesystem::path& folder, std::u16string_view name) {
    const std::string utf8 = text::ToUtf8(name);
    std::error_code ec;
    if (std::filesystem::exists(folder / utf8, ec)) return utf8;
    std::string ignoringCase;
    bool found = false;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string candidate = it->path().filename().string();
        const std::u16string shown = DeviceName(candidate);
        if (shown == name) return candidate;
        if (!found && text::EqualsNoCase(shown, name)) {
            ignoringCase = candidate;
            found = true;
        }
    }
    return found ? ignoringCase : utf8;
}

}  // namespace

std::u16string DeviceName(std::string_view hostName) {
    return text::FromUtf8OrLatin1(hostName);
}

std::u16string DisplayPath(const std::filesystem::path& path) {
    std::u16string shown;
    const std::string& bytes = path.native();
    size_t start = 0;
    while (start <= bytes.size()) {
        const size_t slash = bytes.find('/', start);
        const size_t end = slash == std::string::npos ? bytes.size() : slash;
        shown += DeviceName(std::string_view(bytes).substr(start, end - start));
        if (slash == std::string::npos) break;
        shown += u'/';
        start = slash + 1;
    }
    return shown;
}

std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder) {
    std::vector<FolderEntry> entries;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        entries.push_back({DeviceName(it->path().filename().native()), it->path(), it->is_directory(kind)});
    }
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        const int order = text::CompareNoCase(a.name, b.name);
        return order != 0 ? order < 0 : a.path < b.path;
    });
    return entries;
}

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
    std::vector<std::u16string> parts;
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
        parts.push_back(std::move(part));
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

// what[: the system's reason] (none for error 0).
std::string reasonOf(std::string_view what, int error) {
    std::string text(what);
    if (error != 0) text += ": " + ErrorText(error);
    return text;
}

// "<path>": what[: the system's reason].
std::string describe(const std::filesystem::path& path, std::string_view what, int error) {
    return "\"" + text::ToUtf8(DisplayPath(path)) + "\": " + reasonOf(what, error);
}

// Closes a descriptor when it goes.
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

// Temporary files are named ".<file name>.<process id>-<count>-<random>.tmp" beside the file they
// replace, the file name cut so that the whole stays within kMaxNameBytes.
constexpr std::string_view kTemporaryEnd = ".tmp";

std::filesystem::path temporaryName(const std::filesystem::path& target) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    const std::string tail = text::Format8(".%d-%u-%08x", static_cast<int>(::getpid()), counter.fetch_add(1),
                                           static_cast<unsigned>(random())) +
                             std::string(kTemporaryEnd);
    std::string name = target.filename().native();
    const size_t room = kMaxNameBytes - 1 - tail.size();
    if (name.size() > room) {
        size_t cut = room;
        // Not inside a UTF-8 sequence, so that the name stays readable.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return target.parent_path() / ("." + name + tail);
}

// The process that wrote a temporary file of ours named `name`; nothing for any other name.
std::optional<pid_t> temporaryWriter(std::string_view name) {
    if (name.size() < 2 || name.front() != '.' || !name.ends_with(kTemporaryEnd)) return std::nullopt;
    name.remove_suffix(kTemporaryEnd.size());
    // <process id>-<count>-<8 hex digits> after the last '.'
    const size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string_view::npos) return std::nullopt;
    const std::string_view stamp = name.substr(dot + 1);
    const size_t first = stamp.find('-');
    const size_t second = first == std::string_view::npos ? first : stamp.find('-', first + 1);
    if (second == std::string_view::npos || stamp.size() - second - 1 != 8) return std::nullopt;
    auto digits = [](std::string_view s, bool hex) {
        if (s.empty()) return false;
        for (char c : s)
            if (!((c >= '0' && c <= '9') || (hex && c >= 'a' && c <= 'f'))) return false;
        return true;
    };
    const std::string_view pid = stamp.substr(0, first);
    if (!digits(pid, false) || pid.size() > 9 || !digits(stamp.substr(first + 1, second - first - 1), false) ||
        !digits(stamp.substr(second + 1), true))
        return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(pid)));
}

// Removes the temporary files of ours in `folder` whose writer is no longer running: what a save
// that was killed half way left behind. A writer that is running may still rename its file.
void removeStaleTemporaries(const std::filesystem::path& folder) {
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto writer = temporaryWriter(it->path().filename().native());
        if (!writer || *writer == ::getpid()) continue;
        if (::kill(*writer, 0) == 0 || errno != ESRCH) continue;
        std::error_code kind;
        if (it->is_regular_file(kind)) ::unlink(it->path().c_str());
    }
}

}  // namespace

bool WriteFileAtomic(const std::filesystem::path& file, std::span<const std::byte> bytes, std::string* error) {
    auto failed = [&](std::string_view what, int code) {
        if (error) *error = describe(file, what, code);
        errno = code;  // callers that report a system error code read it here
        return false;
    };
    std::error_code ec;
    std::filesystem::path target = file;
    if (std::filesystem::is_symlink(file, ec)) {  // the file the link names is replaced; the link stays
        auto resolved = std::filesystem::weakly_canonical(file, ec);
        if (!ec) target = resolved;
    }
    if (target.filename().empty()) return failed("not a file name", EINVAL);
    if (const int gone = StoreGone(file)) return failed("its card is no longer mounted", gone);

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode)) return failed("not a file", EISDIR);
        if (::access(target.c_str(), W_OK) != 0) return failed("the file cannot be written", errno);
    }

    const auto folder = target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path();
    removeStaleTemporaries(folder);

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
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) ::fsync(directory.get());
    return true;
}

bool WriteFileAtomic(const std::filesystem::path& file, std::string_view bytes, std::string* error) {
    return WriteFileAtomic(file, std::as_bytes(std::span(bytes.data(), bytes.size())), error);
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

bool Descriptor::Close() {
    const int fd = std::exchange(fd_, -1);
    return fd >= 0 && ::close(fd) == 0;
}

int OpenRegularFile(const std::filesystem::path& file, int flags, unsigned mode) {
    // A file opened to be written (or made) under a store whose card went away would lie in the
    // bare folder the card leaves behind.
    if ((flags & (O_WRONLY | O_RDWR | O_CREAT | O_TRUNC)) != 0)
        if (const int gone = StoreGone(file)) {
            errno = gone;
            return -1;
        }
    const int fd = ::open(file.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode));
    if (fd < 0) {
        // A named pipe without a reader refuses a non-blocking open for writing: say what it is.
        struct stat info {};
        if (errno == ENXIO && ::stat(file.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) errno = EINVAL;
        return -1;
    }
    struct stat info {};
    int error = 0;
    if (::fstat(fd, &info) != 0) error = errno;
    else if (S_ISDIR(info.st_mode)) error = EISDIR;
    else if (!S_ISREG(info.st_mode)) error = EINVAL;
    else if (const int status = ::fcntl(fd, F_GETFL); status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0)
        error = errno;
    if (error == 0) return fd;
    ::close(fd);
    errno = error;
    return -1;
}

int OpenRegularFile(const std::filesystem::path& file, OpenMode mode, unsigned permissions) {
    const auto has = [mode](OpenMode bit) { return (static_cast<unsigned>(mode) & static_cast<unsigned>(bit)) != 0; };
    int flags = has(OpenMode::kRead) && has(OpenMode::kWrite) ? O_RDWR : has(OpenMode::kWrite) ? O_WRONLY : O_RDONLY;
    if (has(OpenMode::kCreate)) flags |= O_CREAT;
    if (has(OpenMode::kTruncate)) flags |= O_TRUNC;
    return OpenRegularFile(file, flags, permissions);
}

size_t ReadAt(int fd, uint64_t offset, std::span<uint8_t> into) {
    size_t got = 0;
    while (got < into.size()) {
        const ssize_t n = ::pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(offset + got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    return got;
}

bool WriteAll(int fd, std::span<const std::byte> bytes) { return writeAll(fd, bytes); }

namespace {

EntryInfo entryInfo(const struct stat& info) {
    return EntryInfo{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                     static_cast<uint64_t>(info.st_size), static_cast<int64_t>(info.st_mtime)};
}

}  // namespace

std::optional<EntryInfo> InfoOf(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    return entryInfo(info);
}

std::optional<EntryInfo> InfoOf(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::nullopt;
    return entryInfo(info);
}

int MakeOneFolder(const std::filesystem::path& folder) {
    if (const int gone = StoreGone(folder)) return gone;
    if (::mkdir(folder.c_str(), 0777) == 0 || errno == EEXIST) return 0;
    return errno;
}

size_t NameLimitOf(std::filesystem::path folder) {
    std::error_code ec;
    while (!folder.empty() && !std::filesystem::is_directory(folder, ec) && folder != folder.parent_path())
        folder = folder.parent_path();
    const long limit = folder.empty() ? -1 : ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? std::min(static_cast<size_t>(limit), kMaxNameBytes) : kMaxNameBytes;
}

namespace {

// Reads a regular file: whole (a longer one is TooLarge) or, with `cut`, its first maxBytes bytes.
ReadStatus readRegularFile(const std::filesystem::path& file, size_t maxBytes, bool cut, std::string& bytes,
                           std::string* error, std::string* reason = nullptr) {
    auto failed = [&](ReadStatus status, std::string_view what, int code) {
        if (error) *error = describe(file, what, code);
        if (reason) *reason = reasonOf(what, code);
        return status;
    };
    // Never waits: a named pipe given for a file cannot hang the open.
    Descriptor in(OpenRegularFile(file, O_RDONLY));
    if (in.get() < 0) {
        if (errno == EISDIR) return failed(ReadStatus::NotAFile, "a folder, not a file", 0);
        if (errno == EINVAL) return failed(ReadStatus::NotAFile, "a named pipe or a device, not a file", 0);
        return failed(ReadStatus::CannotOpen, "cannot open the file", errno);
    }
    struct stat info {};
    if (::fstat(in.get(), &info) != 0) return failed(ReadStatus::CannotRead, "cannot read the file", errno);
    if (!cut && static_cast<uint64_t>(info.st_size) > maxBytes)
        return failed(ReadStatus::TooLarge, "the file is too large", EFBIG);
    bytes.clear();
    // Room for what the file holds now, once (a large file read in chunks would otherwise take up
    // to twice its size while the text grows).
    bytes.reserve(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(info.st_size), maxBytes)));
    char chunk[65536];
    for (;;) {
        const size_t room = cut ? std::min(sizeof chunk, maxBytes - bytes.size()) : sizeof chunk;
        if (room == 0) break;
        const ssize_t got = ::read(in.get(), chunk, room);
        if (got < 0) {
            if (errno == EINTR) continue;
            return failed(ReadStatus::CannotRead, "cannot read the file", errno);
        }
        if (got == 0) break;
        if (bytes.size() + static_cast<size_t>(got) > maxBytes)
            return failed(ReadStatus::TooLarge, "the file is too large", EFBIG);
        bytes.append(chunk, static_cast<size_t>(got));
    }
    return ReadStatus::Ok;
}

}  // namespace

ReadStatus ReadWholeFile(const std::filesystem::path& file, size_t maxBytes, std::string& bytes, std::string* error,
                         std::string* reason) {
    return readRegularFile(file, maxBytes, false, bytes, error, reason);
}

ReadStatus ReadFileStart(const std::filesystem::path& file, size_t maxBytes, std::string& bytes, std::string* error) {
    return readRegularFile(file, maxBytes, true, bytes, error);
}

bool ReadFile(const std::filesystem::path& file, size_t maxBytes, std::string& bytes, std::string* error) {
    return ReadWholeFile(file, maxBytes, bytes, error) == ReadStatus::Ok;
}

std::optional<std::string> ReadFile(const std::filesystem::path& file) {
    std::string bytes;
    if (!ReadFile(file, kMaxReadBytes, bytes)) return std::nullopt;
    return bytes;
}

std::string ErrorText(int code) {
    if (code == 0) return {};
    // The standard library's words are the C library's (strerror), got without its shared buffer.
    std::string words = std::generic_category().message(code);
    if (words.empty() || words.starts_with("Unknown error")) words = "error " + std::to_string(code);
    return words;
}

std::u16string WithErrorText(std::u16string_view message, int code) {
    std::u16string text(message);
    if (code != 0) text += u"\n" + text::FromUtf8(ErrorText(code));
    return text;
}

std::optional<uint64_t> FreeSpace(const std::filesystem::path& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0) return std::nullopt;
    return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace velmora::fs
