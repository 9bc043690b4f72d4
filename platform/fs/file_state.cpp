#include "platform/fs/file_state.h"

#include <sys/stat.h>

#include <cerrno>

namespace velmora::fs {

FileState StateOf(const std::filesystem::path& path) {
    FileState state;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        state.error = errno == ENOENT || errno == ENOTDIR ? 0 : errno;
        return state;
    }
    state.there = true;
    if (::stat(path.c_str(), &info) != 0)
        state.error = errno;
    else if (!S_ISREG(info.st_mode))
        state.error = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    else
        state.size = static_cast<uint64_t>(info.st_size);
    return state;
}

}  // namespace velmora::fs
