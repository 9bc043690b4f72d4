// The simulator as a command: the port mapping it makes goes again however it is stopped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "platform/registry/registry.h"
#include "platform/serial/ports.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

using velmora::registry::Hive;

bool Mapped() { return velmora::registry::GetString(Hive::LocalMachine, velmora::serial::kPortMapKey, u"COM7").has_value(); }

template <typename Done>
bool WaitFor(Done&& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return done();
}

TEST(SimulatorCommand, AStopSignalRemovesThePortMappingAsQuitDoes) {
    for (int signal : {SIGTERM, SIGINT, 0}) {  // 0: "quit" on its input
        SCOPED_TRACE(signal);
        velmora::test::TestRoot root(false);
        int input[2];
        ASSERT_EQ(pipe(input), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        std::string program = std::string(VELMORA_BIN_DIR) + "/velmora-simulator";
        char map[] = "--map-port", seven[] = "7";
        char* argv[] = {program.data(), map, seven, nullptr};
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        close(input[0]);

        ASSERT_TRUE(WaitFor(Mapped));
        if (signal) {
            kill(pid, signal);
        } else {
            ASSERT_EQ(write(input[1], "quit\n", 5), 5);
        }
        EXPECT_EQ(velmora::test::WaitForExit(pid, 30), 0);
        close(input[1]);
        EXPECT_FALSE(Mapped());
    }
}

}  // namespace
