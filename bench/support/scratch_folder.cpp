#include "bench/support/scratch_folder.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace velmora::bench {

namespace {

// Waits for the end of its input (the benchmark holds the other end of the pipe, so the input
// ends when the benchmark does, however it ends), then removes the folder. It ignores the signals
// that end a benchmark from the terminal or a time limit, and runs in a process group of its own,
// so that a kill of the benchmark's group spares it.
constexpr const char* kSweeper = "trap '' INT TERM HUP QUIT; while read -r _; do :; done; rm -rf -- \"$1\"";

}  // namespace

ScratchFolder::ScratchFolder() {
    if (const char* current = std::getenv("TMPDIR")) previousTmpdir_ = current;
    ::setenv("TMPDIR", dir_.path().c_str(), 1);

    int line[2];
    if (::pipe2(line, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, line[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    const std::string folder = dir_.path().string();
    char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(kSweeper),
                          const_cast<char*>("velmora-bench-sweeper"), const_cast<char*>(folder.c_str()), nullptr};
    if (posix_spawn(&sweeper_, "/bin/sh", &actions, &attributes, argv, environ) != 0) sweeper_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(line[0]);
    if (sweeper_ > 0) sweeperLine_ = line[1];
    else ::close(line[1]);
}

ScratchFolder::~ScratchFolder() {
    if (previousTmpdir_) ::setenv("TMPDIR", previousTmpdir_->c_str(), 1);
    else ::unsetenv("TMPDIR");
    std::error_code ec;
    std::filesystem::remove_all(dir_.path(), ec);
    // The sweeper, its input closed, finds the folder gone and ends.
    if (sweeperLine_ >= 0) ::close(sweeperLine_);
    if (sweeper_ > 0) {
        while (::waitpid(sweeper_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

}  // namespace velmora::bench
