#include "platform/xml/file_io.h"

#include "platform/text/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

namespace velmora::xml {
namespace {

namespace fs = std::filesystem;

Result Failure(const fs::path& path, std::string_view what, int error) {
    Result result;
    result.ok = false;
    result.message = text::Format(u"\"%s\": %s: %s", path.u16string(), what, std::strerror(error));
    return result;
}

// Closes a descriptor when it goes.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and tells whether the close succeeded (a deferred write error shows here).
    bool Close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// A name for the temporary file beside the target that no other writer picks.
fs::path TemporaryName(const fs::path& target) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    const std::string suffix = text::Format8(".%s.%d-%u-%08x.tmp", target.filename().string(), static_cast<int>(::getpid()),
                                             counter.fetch_add(1), static_cast<unsigned>(random()));
    return target.parent_path() / suffix;
}

}  // namespace

Result ReadWholeFile(const fs::path& path, size_t maxBytes, std::string& bytes) {
    // Non-blocking, so that a named pipe given for a file cannot hang the open.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (fd.get() < 0) return Failure(path, "cannot open the file", errno);
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return Failure(path, "cannot read the file", errno);
    if (!S_ISREG(info.st_mode)) return Failure(path, "not a file", EINVAL);
    if (static_cast<uint64_t>(info.st_size) > maxBytes) return Failure(path, "the file is too large", EFBIG);
    bytes.clear();
    char chunk[65536];
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk, sizeof chunk);
        if (got < 0) {
            if (errno == EINTR) continue;
            return Failure(path, "cannot read the file", errno);
        }
        if (got == 0) break;
        if (bytes.size() + static_cast<size_t>(got) > maxBytes) return Failure(path, "the file is too large", EFBIG);
        bytes.append(chunk, static_cast<size_t>(got));
    }
    return {};
}

Result ReplaceFile(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    fs::path target = path;
    if (fs::is_symlink(path, ec)) {
        fs::path resolved = fs::weakly_canonical(path, ec);
        if (!ec) target = resolved;
    }
    if (target.filename().empty()) return Failure(path, "not a file name", EINVAL);

    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    if (exists) {
        if (!S_ISREG(existing.st_mode)) return Failure(path, "not a file", EISDIR);
        if (::access(target.c_str(), W_OK) != 0) return Failure(path, "the file cannot be written", errno);
    }

    fs::path temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = TemporaryName(target);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return Failure(path, "cannot create a file in its folder", errno);
    FileDescriptor file(fd);

    auto fail = [&](std::string_view what) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return Failure(path, what, error);
    };
    if (!WriteAll(file.get(), bytes)) return fail("cannot write the file");
    if (exists && ::fchmod(file.get(), existing.st_mode & 07777) != 0) return fail("cannot set the file's permissions");
    if (::fsync(file.get()) != 0) return fail("cannot write the file");
    if (!file.Close()) return fail("cannot write the file");
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail("cannot replace the file");

    // Make the rename itself durable.
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    FileDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() >= 0) ::fsync(directory.get());
    return {};
}

}  // namespace velmora::xml
