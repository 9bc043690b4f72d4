// A benchmark's scratch folder: what the run makes in the temporary folder goes into it, and it goes
// however the run ends.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "bench/support/scratch_folder.h"
#include "tests/support/test_support.h"

// Checks the scratch folder first inside this process, then from outside through a helper program.
// The second test starts the helper once per case, reads the folder's path from its output, ends
// it by closing its input or by a signal, and waits for the folder to go. The helper inherits this
// environment, which POSIX leaves to the program to declare.
extern char** environ;

namespace {

namespace fsys = std::filesystem;

// Polls every 20 ms on a clock that doesn't jump with the system time. The last look after the
// loop decides, so a folder that goes during the final sleep still counts.
bool GoneWithin(const fsys::path& path, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    std::error_code ec;
    while (fsys::exists(path, ec) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return !fsys::exists(path, ec);
}

TEST(ScratchFolder, TakesTheRunsTemporaryFilesAndGoesWithItsOwner) {
    const char* before = std::getenv("TMPDIR");
    // Copied because a later change of the variable may invalidate the pointer getenv returned.
    const std::string previous = before ? before : "";
    fsys::path folder, inner;
    {
        velmora::bench::ScratchFolder scratch;
        folder = scratch.path();
        ASSERT_TRUE(fsys::is_directory(folder));
        EXPECT_EQ(fsys::temp_directory_path(), folder);
        // A device root or any temporary folder made meanwhile lies inside.
        velmora::test::TestRoot root;
        inner = root.path();
        EXPECT_EQ(inner.parent_path(), folder);
        fsys::create_directories(folder / "generated");
        // A file in a subfolder means that removing the folder has to be recursive to succeed.
        std::ofstream(folder / "generated" / "100mib.000") << "bytes";
    }
    EXPECT_FALSE(fsys::exists(folder));
    EXPECT_FALSE(fsys::exists(inner));
    const char* after = std::getenv("TMPDIR");
    EXPECT_EQ(after ? std::string(after) : std::string(), previous);
    // The comparison above treats an unset variable and an empty one alike; this one tells them
    // apart.
    EXPECT_EQ(after != nullptr, before != nullptr);
}

TEST(ScratchFolder, GoesHoweverTheRunEnds) {
    struct Case {
        const char* how;  // once its input ends
        int groupSignal;  // sent to the run's process group before that (0: none)
    };
    // In the first four cases the helper ends itself after its input closes. In the last three the
    // signal arrives while it still blocks in read, so its argument is never acted on.
    const Case cases[] = {{"return", 0}, {"exit", 0}, {"abort", 0}, {"kill", 0},
                          {"return", SIGTERM}, {"return", SIGINT}, {"return", SIGHUP}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.how) + " " + std::to_string(c.groupSignal));
        int out[2], in[2];
        ASSERT_EQ(::pipe(out), 0);
        ASSERT_EQ(::pipe(in), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        // If the helper kept a write end of its own input pipe, it would never see the input end.
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setpgroup(&attributes, 0);  // its own group, as a run under a time limit
        // Without this flag the group set above is ignored, and the helper would stay in the
        // test's own group.
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        std::string program = std::string(VELMORA_BIN_DIR) + "/scratch_folder_helper";
        std::string how = c.how;
        char* argv[] = {program.data(), how.data(), nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        ::close(out[1]);
        ::close(in[0]);

        std::string printed;
        char buffer[256];
        // The path may arrive in pieces, so reading goes on to the newline. Since the parent has
        // closed its write end, a helper that dies early ends the loop instead of hanging it.
        for (ssize_t n; printed.find('\n') == std::string::npos && (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
            printed.append(buffer, static_cast<size_t>(n));
        ::close(out[0]);
        ASSERT_NE(printed.find('\n'), std::string::npos) << printed;
        const fsys::path folder = printed.substr(0, printed.find('\n'));
        // The helper writes the file before it prints the path. Seeing it here shows the folder
        // was really there, so that its absence later means something.
        EXPECT_TRUE(fsys::exists(folder / "file"));
        // A negative id signals the whole process group, including children of the helper that
        // stayed in it.
        if (c.groupSignal) ::kill(-pid, c.groupSignal);
        else ::close(in[1]);
        velmora::test::WaitForExit(pid, 30);
        // Kept open until the helper has gone, so that the signal and not the end of input is what
        // ended it.
        if (c.groupSignal) ::close(in[1]);
        // std::_Exit, abort and SIGKILL run no destructors, so the folder may go only some time
        // after the exit.
        EXPECT_TRUE(GoneWithin(folder, std::chrono::seconds(30))) << folder;
    }
}

}  // namespace
