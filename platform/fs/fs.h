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
// would be; a symbolic link is followed (the file it names is replaced, the link stays).
bool WriteFileAtomic(const std::filesystem::path& file, std::span<const std::byte> bytes, std::string* error = nullptr);
bool WriteFileAtomic(const std::filesystem::path& file, std::string_view bytes, std::string* error = nullptr);

// Reads a whole regular file of at most maxBytes bytes (a pipe or device is refused, never waited
// on); false with the reason in *error otherwise.
inline constexpr size_t kMaxReadBytes = 256u << 20;
bool ReadFile(const std::filesystem::path& file, size_t maxBytes, std::string& bytes, std::string* error = nullptr);
// The same with the default limit; nothing when it cannot be read.
std::optional<std::string> ReadFile(const std::filesystem::path& file);

// Free bytes available to the program on the file system that holds `path`.
std::optional<uint64_t> FreeSpace(const std::filesystem::path& path);

}  // namespace velmora::fs
