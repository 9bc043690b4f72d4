// What stands at a path, looked at without following a link of that name and without opening it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace velmora::fs {

// Nothing (there false, error 0); or an entry of any kind, with its size when it is a regular file
// (a link to one counts) whose size can be read. error says why the size is unknown (EISDIR for a
// folder, EINVAL for a named pipe or a device, the system's error otherwise), or why the path or
// its folder could not be looked at (there false).
struct FileState {
    bool there = false;
    std::optional<uint64_t> size;
    int error = 0;
};
FileState StateOf(const std::filesystem::path& path);

}  // namespace velmora::fs
