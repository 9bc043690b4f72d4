/*
 * Opens regular files under the device root as standard streams, either to read or to append,
 * never both. The Open forms and OpenExistingToAppend meet in OpenFile, which maps the name, opens
 * a descriptor, notes the file's size and identity and wraps the descriptor in file_. From then on
 * appending_ decides what works: ReadLine and Read refuse an appending stream, Write refuses a
 * reading one. Errors are kept in lastError_ until another one replaces them or a new opening
 * clears them.
 */
#include "link/fileport/file_device.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "link/include/port.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace velmora::link {

CFileDevice::~CFileDevice() {
    Close();
}

std::u16string CFileDevice::GetName() const {
    return name_;
}

bool CFileDevice::Open(const char16_t* name, uint32_t disposition, uint32_t value1, uint32_t value2) {
    return OpenFile(name, disposition, value1, value2, true);
}

bool CFileDevice::OpenExistingToAppend(const char16_t* name, uint32_t value1, uint32_t value2) {
    return OpenFile(name, kOpenAlways, value1, value2, false);
}

bool CFileDevice::OpenFile(const char16_t* name, uint32_t disposition, uint32_t value1, uint32_t value2,
                           bool create) {
    // True here says only that some file is open, perhaps under another name or disposition; a
    // caller that wants a different file must call Close first.
    if (file_) return true;
    lastError_ = 0;
    name_ = text::View(name);
    disposition_ = disposition;
    value1_ = value1;
    value2_ = value2;
    size_ = 0;
    written_ = 0;
    identity_ = {};
    // Creating a new file, or one emptied, is never what a reader or the recorder wants.
    constexpr uint32_t kCreateNew = 1, kCreateAlways = 2;
    if (disposition == kCreateNew || disposition == kCreateAlways) {
        lastError_ = EINVAL;
        return false;
    }
    // The mapping outlives Close and is reused while the name stays the same. It is replaced only
    // after a successful mapping, so a refused name leaves the earlier one in place.
    if (mappedPath_.empty() || mappedName_ != name_) {
        const auto mapped = fs::MapDevicePath(std::u16string_view(name_));
        if (!mapped) {
            lastError_ = EACCES;
            return false;
        }
        mappedName_ = name_;
        mappedPath_ = mapped.path;
    }
    // Only a regular file is taken, and the open never waits: a named pipe or a device would hang
    // the open or the reads. "Open always" creates a missing file (unless told not to).
    appending_ = disposition == kOpenAlways;
    // With O_APPEND the system puts each write at the file's current end, wherever Seek has moved
    // the stream.
    const int flags = appending_ ? O_WRONLY | O_APPEND | (create ? O_CREAT : 0) : O_RDONLY;
    const int fd = fs::OpenRegularFile(mappedPath_, flags);
    if (fd < 0) {
        lastError_ = errno;
        return false;
    }
    // When fstat fails the opening still succeeds, with size and identity left at the zeros set
    // above.
    struct stat st {};
    if (::fstat(fd, &st) == 0) {
        size_ = static_cast<uint64_t>(st.st_size);
        identity_ = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
    }
    // On success the stream owns the descriptor and fclose closes it too. On failure the
    // descriptor is still open and is closed here, after errno was saved, since close may change
    // it.
    file_ = ::fdopen(fd, appending_ ? "ab" : "rb");
    if (!file_) {
        lastError_ = errno;
        ::close(fd);
    }
    return file_ != nullptr;
}

bool CFileDevice::Open(const char16_t* name, const uint32_t* values) {
    // The array must hold at least three values; only a null pointer is checked.
    if (!values) return false;
    return Open(name, values[0], values[1], values[2]);
}

bool CFileDevice::Open(const std::u16string& name, const uint32_t* values) {
    return Open(name.c_str(), values);
}

std::optional<FileIdentity> CFileDevice::Identity() const {
    if (!file_) return std::nullopt;
    return identity_;
}

void CFileDevice::Close() {
    if (!file_) return;
    // The stream is gone after fclose even when that reports an error, so file_ is cleared either
    // way. The error is kept only for appending, where it can mean lost data.
    if (std::fclose(file_) != 0 && appending_) lastError_ = errno;
    file_ = nullptr;
}

int32_t CFileDevice::ReadLine(char* buffer, int32_t size) {
    if (!buffer || size <= 0) return 0;
    buffer[0] = '\0';
    if (!file_ || appending_) return 0;
    // Forgets an end of file met earlier, so that text appended since then can be read.
    std::clearerr(file_);
    int32_t n = 0;
    // A longer line comes in pieces: with size 4, "abcdef" and its line feed give "abc", "def" and
    // then an empty result that takes the line feed. An empty line returns 0 just as the end of
    // the file does; IsEof tells them apart.
    while (n < size - 1) {
        const int c = std::fgetc(file_);
        if (c == EOF || c == '\n') break;
        buffer[n++] = static_cast<char>(c);
    }
    buffer[n] = '\0';
    return n;
}

int32_t CFileDevice::Read(void* buffer, int32_t n) {
    if (!file_ || appending_) return -1;
    if (!buffer || n <= 0) return 0;
    std::clearerr(file_);
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(n), file_);
    // A short count comes first and the end is told by the next call: with 10 bytes left, a
    // request for 16 returns 10, then -1.
    if (got > 0) return static_cast<int32_t>(got);
    if (std::ferror(file_)) lastError_ = errno;
    return std::feof(file_) ? -1 : 0;
}

int32_t CFileDevice::Write(const void* buffer, int32_t n) {
    if (!file_ || !appending_) {
        lastError_ = EBADF;
        return 0;
    }
    if (n < 0 || (!buffer && n > 0)) {
        lastError_ = EINVAL;
        return 0;
    }
    std::clearerr(file_);
    struct stat before {};
    const bool sized = ::fstat(::fileno(file_), &before) == 0;
    // Cleared so that an old error is not reported for this write; EIO stands in when the failure
    // sets none.
    errno = 0;
    const size_t put = std::fwrite(buffer, 1, static_cast<size_t>(n), file_);
    // Flushed at once: a full disk or a size limit shows here, not later at a close nobody checks.
    if (put != static_cast<size_t>(n) || std::fflush(file_) != 0) {
        lastError_ = errno ? errno : EIO;
        // The part of the block that got in is taken out again: the file keeps whole blocks.
        if (sized) {
            std::clearerr(file_);
            ::ftruncate(::fileno(file_), before.st_size);
        }
        return 0;
    }
    written_ += static_cast<uint64_t>(n);
    return 1;
}

// Read, ReadLine, Write and Seek clear the mark when they start on the stream, so this speaks of
// the latest read only. False when no file is open.
bool CFileDevice::IsEof() {
    return file_ && std::feof(file_);
}

int32_t CFileDevice::Seek(int64_t delta) {
    if (!file_) return 0;
    std::clearerr(file_);
    const off_t here = ::ftello(file_);
    struct stat st {};
    if (here < 0 || ::fstat(::fileno(file_), &st) != 0) return 0;
    // The limits come from the file's present size, not the size at opening. At position 100 of
    // 150 bytes, a delta of 50 reaches the end and gives 1; 51 also stops at 150 but gives 0, and
    // -101 stops at 0 and gives 0.
    const int64_t target = static_cast<int64_t>(here) + delta;
    if (target < 0) {
        ::fseeko(file_, 0, SEEK_SET);
        return 0;
    }
    if (target > st.st_size) {
        ::fseeko(file_, 0, SEEK_END);
        return 0;
    }
    return ::fseeko(file_, static_cast<off_t>(target), SEEK_SET) == 0 ? 1 : 0;
}

}  // namespace velmora::link
