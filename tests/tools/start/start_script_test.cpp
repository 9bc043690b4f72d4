// The start script (tools/start-velmora.sh) with this build tree, offscreen, in a fresh device root:
// the first start installs and runs the program; a second start while it runs only brings the
// first forward; a stop signal ends the program as Exit does; a later start goes straight to the
// program without installing again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/registry/registry.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

namespace fsys = std::filesystem;

std::string ReadAll(const fsys::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool HasLine(const fsys::path& file, const std::string& line) {
    std::ifstream in(file);
    for (std::string l; std::getline(in, l);)
        if (l == line) return true;
    return false;
}

template <typename Done>
bool WaitFor(Done&& done, std::chrono::seconds limit = std::chrono::seconds(120)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

struct StartScript : ::testing::Test {
    velmora::test::TestRoot root{false};
    velmora::test::TempDir runtime;
    fsys::path log = root.path() / "program.log";
    fsys::path output = root.path() / "start-output.txt";

    // Starts the script with the extra environment; its output goes to `output`.
    pid_t Start(const std::vector<std::string>& extra) {
        std::vector<std::string> env = {"VELMORA_ROOT=" + root.path().string(), "QT_QPA_PLATFORM=offscreen",
                                        "XDG_RUNTIME_DIR=" + runtime.path().string(), "VELMORA_TEST_LOG=" + log.string()};
        env.insert(env.end(), extra.begin(), extra.end());
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const auto name = entry.substr(0, entry.find('=') + 1);
            bool overridden = false;
            for (const auto& mine : env) overridden = overridden || mine.rfind(name, 0) == 0;
            if (!overridden && name != "DISPLAY=" && name != "WAYLAND_DISPLAY=") env.push_back(entry);
        }
        std::vector<char*> envp;
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string shell = "/bin/bash";
        std::string script = (velmora::test::SourceDir() / "tools" / "start-velmora.sh").string();
        std::string build = fsys::path(VELMORA_BIN_DIR).parent_path().string();
        char* argv[] = {shell.data(), script.data(), build.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = 0;
        const int failed = posix_spawn(&pid, shell.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return failed ? -1 : pid;
    }
    int Wait(pid_t pid) { return velmora::test::WaitForExit(pid); }
    fsys::file_time_type RegistryTime() { return fsys::last_write_time(root.path() / "registry.txt"); }
};

TEST_F(StartScript, FirstStartInstallsASecondOnlyRaisesTheFirstALaterOneGoesStraightOn) {
    const pid_t first = Start({"VELMORA_TEST_CHOICE="});
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitFor([&] { return HasLine(log, "asking for the application"); })) << ReadAll(output);
    EXPECT_TRUE(fsys::exists(root.path() / "Program Files" / "Quellin Instruments" / "Velmora" / "Installed.txt"));
    EXPECT_TRUE(velmora::registry::GetString(velmora::registry::Hive::ClassesRoot, u"TAVO_Hub.AppMan\\CurVer"));
    const auto installed = RegistryTime();

    // A second start while the first runs: the first comes forward, nothing is installed again.
    const pid_t second = Start({"VELMORA_TEST_CHOICE=4211"});
    ASSERT_GT(second, 0);
    EXPECT_EQ(Wait(second), 0) << ReadAll(output);
    EXPECT_TRUE(WaitFor([&] { return HasLine(log, "raised"); })) << ReadAll(log);
    EXPECT_TRUE(HasLine(log, "second start: raised the first")) << ReadAll(log);
    EXPECT_EQ(RegistryTime(), installed);

    // SIGTERM to the start ends the program as Exit does (here before anything was chosen).
    kill(first, SIGTERM);
    EXPECT_EQ(Wait(first), 0) << ReadAll(output);
    EXPECT_TRUE(HasLine(log, "signal 15")) << ReadAll(log);
    EXPECT_FALSE(fsys::exists(root.path() / "Velmora.lock"));

    // A later start installs nothing and runs the program.
    const pid_t later = Start({"VELMORA_TEST_CHOICE=4210", "VELMORA_TEST_COMMANDS=4310"});
    ASSERT_GT(later, 0);
    EXPECT_EQ(Wait(later), 0) << ReadAll(output);
    EXPECT_EQ(RegistryTime(), installed);
    std::ifstream in(log);
    bool started = false;
    for (std::string line; std::getline(in, line);) started = started || line.rfind("started Velmora ", 0) == 0;
    EXPECT_TRUE(started) << ReadAll(log);
}

// A device root left by an earlier version with the registry naming a configuration folder that
// holds no configuration ("\Windows\", recorded by a program that started while the first
// installation still ran): every start failed there. The next start installs again, the
// installation folder is recorded, and the application comes up.
TEST_F(StartScript, ARegistryLeftWrongByAnEarlierVersionIsMendedByTheNextStart) {
    const std::vector<std::string> run = {"VELMORA_TEST_CHOICE=4210", "VELMORA_TEST_COMMANDS=4310",
                                          "VELMORA_TEST_ANSWERS=1,1,1,1"};
    const pid_t first = Start(run);
    ASSERT_GT(first, 0);
    ASSERT_EQ(Wait(first), 0) << ReadAll(output);
    using velmora::registry::Hive;
    const std::u16string settings = u"SOFTWARE\\QLN\\TAVO\\Settings";
    const auto installed = velmora::registry::GetString(Hive::LocalMachine, settings, u"Schema");
    ASSERT_EQ(installed, u"\\Program Files\\Quellin Instruments\\Velmora\\");
    ASSERT_TRUE(velmora::registry::SetString(Hive::LocalMachine, settings, u"Schema", u"\\Windows\\"));
    fsys::remove(log);

    const pid_t next = Start(run);
    ASSERT_GT(next, 0);
    EXPECT_EQ(Wait(next), 0) << ReadAll(output);
    EXPECT_EQ(velmora::registry::GetString(Hive::LocalMachine, settings, u"Schema"), installed);
    EXPECT_TRUE(HasLine(log, "started Velmora 0x00000000")) << ReadAll(log);
}

}  // namespace
