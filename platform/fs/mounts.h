// The mounted file systems, as the kernel lists them: which folders are mount points (a storage
// card, a USB stick) and which file system holds a path (a volatile one loses its data when the
// power goes).
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::fs {

struct MountEntry {
    std::filesystem::path mountPoint;  // where it is mounted
    std::string type;                  // the file system's type ("ext4", "tmpfs", "vfat", ...)
};

// The entries of a mount table in the kernel's mountinfo form (one line a mount: ids, device,
// root, mount point with octal escapes, options, optional fields, "-", type, source, options).
// Lines that do not read are left out.
std::vector<MountEntry> ParseMountInfo(std::string_view text);

// The mount table of this process (/proc/self/mountinfo); empty when it cannot be read. A test
// installs a reader of its own with SetMountTableReader (an empty one restores the kernel's).
std::vector<MountEntry> MountTable();
using MountTableReader = std::function<std::vector<MountEntry>()>;
MountTableReader SetMountTableReader(MountTableReader reader);

// The kernel's mount table held open: its descriptor signals every mount and unmount as an
// exceptional condition (poll's POLLPRI; a socket notifier of the exception kind). Read() takes
// the table through, as the kernel asks before the next change can signal. Descriptor() is -1
// when the table cannot be opened.
class MountTableSignal {
public:
    MountTableSignal();
    ~MountTableSignal();
    MountTableSignal(const MountTableSignal&) = delete;
    MountTableSignal& operator=(const MountTableSignal&) = delete;
    int Descriptor() const { return fd_; }
    void Read();

private:
    int fd_ = -1;
};

// Whether a folder (after its links are followed) is where a file system is mounted.
bool IsMountPoint(const std::filesystem::path& folder, const std::vector<MountEntry>& table);
// The mount that holds a path: the deepest mount point its resolved path lies in (the path's
// deepest existing folder is resolved when the path itself does not exist yet).
std::optional<MountEntry> MountHolding(const std::filesystem::path& path, const std::vector<MountEntry>& table);
// The mount a store (a folder the program writes into, a file it records) was on when it was
// taken. A card unmounted since leaves its mount point a bare folder of the file system around it:
// what is written there is hidden under the card once it is back, and is on no card meanwhile, so
// a store whose mount has gone takes nothing (ENOMEDIUM) until its card is mounted there again.
class StoreMount {
public:
    StoreMount() = default;
    // Notes the mount that holds `path` now (nothing is noted when the mount table cannot be read:
    // every check then passes).
    explicit StoreMount(const std::filesystem::path& path);
    // 0 while `path` lies on the noted mount (or on one mounted inside it since); ENOMEDIUM when it
    // lies on a mount around the noted one, which is gone.
    int Check(const std::filesystem::path& path) const;
    bool Noted() const { return mountPoint_.has_value(); }
    // Whether this note's mount lies inside `other`'s (a card mounted on the store since the other
    // note was taken).
    bool Inside(const StoreMount& other) const;

private:
    std::optional<std::filesystem::path> mountPoint_;
};

// The stores of this run, each noted with its mount: the device root's top-level folders when the
// program starts (NoteStoresIn), a data folder when it is chosen (NoteStore). A folder noted before
// keeps its note, unless a card has been mounted on it since (the deeper mount is noted then); a
// card gone since never changes the note. Every file the program opens to write, makes or replaces
// asks first (StoreGone, through fs.h's writers): 0, or ENOMEDIUM when `path` lies in a noted store
// whose mount has gone, so nothing is written into the bare folder a card leaves behind.
void NoteStore(const std::filesystem::path& folder);
// Notes every folder at the top of `root` (links to folders included) as a store.
void NoteStoresIn(const std::filesystem::path& root);
int StoreGone(const std::filesystem::path& path);
// Forgets every noted store (tests).
void ForgetStores();

// Whether a file system type keeps its data only in memory (tmpfs, ramfs).
bool IsVolatileFileSystem(std::string_view type);

}  // namespace velmora::fs
