// The device root and the files under it. The handheld's file system ("\Windows\", "\My Documents\",
// a storage card) lives in one host folder: $VELMORA_ROOT, else $XDG_DATA_HOME/velmora, else
// ~/.local/share/velmora.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::fs {

// The device root, created when missing. Read from the environment on every call, so that a test
// can point a process at a fresh root.
std::filesystem::path DeviceRoot();

// A device path mapped to a host path, or the reason it was refused.
struct MappedPath {
    std::filesystem::path path;
    std::string error;
    explicit operator bool() const { return error.empty(); }
};

// Maps a device path ("\Windows\ErrorLog.txt", "Windows/X.xml", "\\Windows\\X.xml") to a host path
// under the root. Components are matched case-insensitively against what exists, as on the device.
// Refused: "..", host absolute paths ("/etc/passwd"), drive letters and device names ("C:", "COM1:"),
// empty paths and NUL characters.
MappedPath MapDevicePath(std::u16string_view devicePath);
MappedPath MapDevicePath(std::string_view devicePath);
// The same below another root (tests, or a second root such as a storage card folder).
MappedPath MapDevicePath(const std::filesystem::path& root, std::u16string_view devicePath);

// Writes a whole file through a temporary file in the same folder, flushed to the disk, and renames
// it over the old one, so that a crash or a full disk never leaves half a file. The folder must
// exist. An existing file keeps its permissions; a read-only one is refused, as a direct write
// would be; a symbolic link is followed (the file it names is replaced, the link stays). The
// temporary name stays within kMaxNameBytes whatever the file's name. Temporary files that a
// writer left in the folder when it was killed (its process is gone) are removed first. A file in
// a store whose card is no longer mounted (mounts.h, StoreGone) is refused with ENOMEDIUM. A
// failure leaves its system error code in errno.
bool WriteFileAtomic(const std::filesystem::path& file, std::span<const std::byte> bytes, std::string* error = nullptr);
bool WriteFileAtomic(const std::filesystem::path& file, std::string_view bytes, std::string* error = nullptr);

// Every file the system reads goes through these. Reads a whole regular file of at most maxBytes
// bytes; a named pipe or a device is refused, never waited on. On failure the reason is in *error
// ("\"<file>\": cannot open the file: No such file or directory") and, without the file's name, in
// *reason ("cannot open the file: No such file or directory").
inline constexpr size_t kMaxReadBytes = 256u << 20;
enum class ReadStatus { Ok, CannotOpen, NotAFile, TooLarge, CannotRead };
ReadStatus ReadWholeFile(const std::filesystem::path& file, size_t maxBytes, std::string& bytes,
                         std::string* error = nullptr, std::string* reason = nullptr);
// The first maxBytes bytes of a regular file (all of a shorter one); never TooLarge.
ReadStatus ReadFileStart(const std::filesystem::path& file, size_t maxBytes, std::string& bytes,
                         std::string* error = nullptr);
// ReadWholeFile as a yes or no.
bool ReadFile(const std::filesystem::path& file, size_t maxBytes, std::string& bytes, std::string* error = nullptr);
// The same with the default limit; nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& file);

// An open file descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor();
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor over; nothing is closed here any more.
    int release() { return std::exchange(fd_, -1); }
    // Closes now and tells whether the close succeeded (a deferred write error shows here).
    bool Close();

private:
    int fd_;
};

// Opens a file that must be a regular one without ever waiting: the open is non-blocking, so a
// named pipe or a device put in the file's place cannot hang it, and anything but a regular file is
// refused (errno EISDIR for a folder, EINVAL for a named pipe or a device). `flags` are open(2)'s
// (O_CLOEXEC is added; O_CREAT makes a missing file with `mode`). The descriptor, blocking again
// for its reads and writes, or -1 with errno set. The caller closes it. An open to write, make or
// empty a file in a store whose card is no longer mounted is refused with ENOMEDIUM (mounts.h).
int OpenRegularFile(const std::filesystem::path& file, int flags, unsigned mode = 0644);

// The same with the open's flags named, for code above the platform: what the file is opened for,
// whether a missing one is made (kCreate) and an existing one emptied (kTruncate).
enum class OpenMode : unsigned { kRead = 1, kWrite = 2, kReadWrite = 3, kCreate = 4, kTruncate = 8 };
constexpr OpenMode operator|(OpenMode a, OpenMode b) {
    return static_cast<OpenMode>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
int OpenRegularFile(const std::filesystem::path& file, OpenMode mode, unsigned permissions = 0644);

// Reads up to into.size() bytes of an open descriptor from `offset` (again after an interruption),
// leaving its position alone: the count read, fewer at the end of the file or on an error.
size_t ReadAt(int fd, uint64_t offset, std::span<uint8_t> into);

// Writes all of `bytes` to an open descriptor (again after an interruption); false, with errno set,
// when the file took less (ENOSPC for a write that took nothing).
bool WriteAll(int fd, std::span<const std::byte> bytes);

// What a path names, its links followed: the device and entry that identify it (a folder reached
// twice through a link has one identity), its size and its last change (seconds since 1970).
// Nothing when it cannot be looked at (a link to nothing, a folder that cannot be read).
struct EntryInfo {
    uint64_t device = 0;
    uint64_t entry = 0;
    uint64_t size = 0;
    int64_t modified = 0;
};
std::optional<EntryInfo> InfoOf(const std::filesystem::path& path);
// The same of an open descriptor: the file it has open, wherever its path now leads.
std::optional<EntryInfo> InfoOf(int fd);

// Makes one folder (its parent must be there): 0 when made or when something of that name is there
// already, else the system's error (ENOMEDIUM in a store whose card is no longer mounted).
int MakeOneFolder(const std::filesystem::path& folder);

// The longest file name, in bytes, the file system holding `folder` takes (at most kMaxNameBytes);
// the deepest folder of the path that exists answers for one not made yet.
size_t NameLimitOf(std::filesystem::path folder);

// --- Names -------------------------------------------------------------------------------------
// Host file names are bytes. A name that is valid UTF-8 reads as UTF-8; any other (a Latin-1 name
// from another machine) reads as Latin-1, byte for byte, so every existing name has a text that
// shows what it says, and MapDevicePath finds the file again from that text.
std::u16string DeviceName(std::string_view hostName);
// A host path as text for messages, each component read as DeviceName reads it.
std::u16string DisplayPath(const std::filesystem::path& path);

struct FolderEntry {
    std::u16string name;          // as DeviceName reads it
    std::filesystem::path path;   // the host path, byte for byte
    bool folder = false;
};
// The entries of a host folder sorted by name (without regard to case); nothing when the folder
// cannot be read.
std::vector<FolderEntry> ListFolder(const std::filesystem::path& folder);

// The longest file name the file systems we write take, in bytes.
inline constexpr size_t kMaxNameBytes = 255;

// --- Errors --------------------------------------------------------------------------------
// The system's reason for an error code, in words ("No space left on device"; "error 12345" for a
// code the system has no words for); empty for 0. The one place a system error becomes text: a
// message about a file gives its reason this way, never the bare number alone.
std::string ErrorText(int code);
// A message and, on a line of its own after it, the system's reason for `code` ("... failed with
// error = 28.\nNo space left on device"); the message alone for 0.
std::u16string WithErrorText(std::u16string_view message, int code);

// Free bytes available to the program on the file system that holds `path`.
std::optional<uint64_t> FreeSpace(const std::filesystem::path& path);

}  // namespace velmora::fs
