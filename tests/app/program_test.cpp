// The real program, offscreen, in a fresh device root with the shipped files, a scripted choice
// and a stand-in user-interface manager: start-up broadcasts, forwarded commands, Abort
// Measurement, one save on Exit or on a stop signal, leaving the choice, and a second start that
// raises the first. Then the real program on the real managers: each choice hosts its control, and
// Exit leaves the operator's configuration file as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include "app/version.h"
#include "framework/startup/config_text.h"
#include "platform/text/text.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace velmora::app {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> Lines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

size_t CountOf(const std::vector<std::string>& lines, const std::string& line) {
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The shipped setup file and user configuration, with the stand-in user-interface manager.
void InstallShippedFiles(const std::filesystem::path& root, bool standInUserInterface = true) {
    std::filesystem::create_directories(root / "Windows");
    for (const auto& entry : std::filesystem::directory_iterator(test::SourceDir() / "config"))
        std::filesystem::copy_file(entry.path(), root / "Windows" / entry.path().filename());
    if (!standInUserInterface) return;
    std::string setup = ReadAll(root / "Windows" / "TAVO_CE_Setup.xml");
    const std::string real = "TAVO_Screens.UIManager.1";
    const auto at = setup.find(real);
    ASSERT_NE(at, std::string::npos);
    setup.replace(at, real.size(), "VelmoraTest.UIManager.1");
    std::ofstream(root / "Windows" / "TAVO_CE_Setup.xml") << setup;
}

// Runs the program with the extra environment (its standard error into `errors` when given);
// returns its pid.
pid_t Spawn(const std::vector<std::string>& extra, const std::filesystem::path& errors = {}) {
    std::vector<std::string> env;
    auto overridden = [&extra](std::string_view entry) {
        const auto name = entry.substr(0, entry.find('=') + 1);
        return std::any_of(extra.begin(), extra.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; });
    };
    for (char** e = environ; *e; ++e)
        if (!overridden(*e)) env.emplace_back(*e);
    env.insert(env.end(), extra.begin(), extra.end());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = VELMORA_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!errors.empty())
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

int Wait(pid_t pid, std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
}

bool WaitForLine(const std::filesystem::path& file, const std::string& prefix, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        for (const auto& line : Lines(file))
            if (line.rfind(prefix, 0) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

struct RealProgram : ::testing::Test {
    test::TestRoot root;
    std::filesystem::path log = root.path() / "program.log";
    std::filesystem::path uiLog = root.path() / "ui-manager.log";
    void SetUp() override { InstallShippedFiles(root.path()); }
    std::vector<std::string> Env(std::initializer_list<std::string> more) {
        std::vector<std::string> env = {"VELMORA_ROOT=" + root.path().string(), "QT_QPA_PLATFORM=offscreen",
                                        "VELMORA_TEST_LOG=" + log.string()};
        env.insert(env.end(), more);
        return env;
    }
};

TEST_F(RealProgram, SectionBySectionComesUpBroadcastsAndSavesOnceOnExit) {
    const auto shot = root.path() / "main-window.png";
    const pid_t pid = Spawn(Env({"VELMORA_TEST_CHOICE=4211", "VELMORA_TEST_COMMANDS=4317,33005,43001,4310",
                                 "VELMORA_TEST_ANSWERS=6", "VELMORA_SCREENSHOT=" + shot.string()}));
    ASSERT_GT(pid, 0);
    ASSERT_EQ(Wait(pid), 0) << ReadAll(log);

    const auto program = Lines(log);
    EXPECT_EQ(CountOf(program, "started SectionbySection 0x00000000"), 1u) << ReadAll(log);
    EXPECT_EQ(CountOf(program, "message Abort Measurement: Do you really want to abort this Measurement?"), 1u);

    const auto ui = Lines(uiLog);
    const std::vector<std::string> expected = {
        "Broadcast 5004 " + text::ToUtf8(ProgramVersionText()), "Broadcast 5001", "Broadcast 5006",
        "SendEvent 16 33005", "SendEvent 17 43001", "GetTasks", "UnInitialize"};
    std::vector<std::string> seen;
    for (const auto& line : ui)
        if (std::find(expected.begin(), expected.end(), line) != expected.end()) seen.push_back(line);
    EXPECT_EQ(seen, expected) << ReadAll(uiLog);
    EXPECT_EQ(CountOf(ui, "Setup toolbar 43000"), 1u) << ReadAll(uiLog);

    ASSERT_TRUE(std::filesystem::exists(shot));
    if (const char* keep = std::getenv("VELMORA_SCREENSHOT"); keep && *keep)
        std::filesystem::copy_file(shot, keep, std::filesystem::copy_options::overwrite_existing);
}

TEST_F(RealProgram, MovingBoatHasNoAbortMeasurement) {
    const pid_t pid = Spawn(Env({"VELMORA_TEST_CHOICE=4210", "VELMORA_TEST_COMMANDS=4317,4310", "VELMORA_TEST_ANSWERS=6"}));
    ASSERT_GT(pid, 0);
    ASSERT_EQ(Wait(pid), 0);
    const auto program = Lines(log);
    EXPECT_EQ(CountOf(program, "started Velmora 0x00000000"), 1u) << ReadAll(log);
    for (const auto& line : program) EXPECT_EQ(line.rfind("message ", 0), std::string::npos) << line;
    const auto ui = Lines(uiLog);
    EXPECT_EQ(CountOf(ui, "Broadcast 5006"), 0u);
    EXPECT_EQ(CountOf(ui, "Broadcast 5001"), 1u);
    EXPECT_EQ(CountOf(ui, "GetTasks"), 1u);
}

// A stop signal ends the program as Exit does: the project is saved once, the managers closed and
// the lock that keeps a second program out released. One that comes while the operator chooses
// the application ends the program before anything was started.
TEST_F(RealProgram, AStopSignalSavesOnceAndReleasesTheLock) {
    struct Case {
        const char* what;
        int signal;
        bool choose;
    };
    for (const Case c : {Case{"SIGTERM while running", SIGTERM, true}, Case{"Ctrl+C while running", SIGINT, true},
                         Case{"Ctrl+C at the choice", SIGINT, false}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(log);
        std::filesystem::remove(uiLog);
        // Each start from the shipped configuration: the stand-in gives no tasks back, and what the
        // save makes of that is a project the next start would refuse (and then not save).
        std::filesystem::copy_file(test::SourceDir() / "config" / "CE_Configuration.xml",
                                   root.path() / "Windows" / "CE_Configuration.xml",
                                   std::filesystem::copy_options::overwrite_existing);
        const pid_t pid = Spawn(Env({c.choose ? "VELMORA_TEST_CHOICE=4210" : "VELMORA_TEST_CHOICE="}));
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(WaitForLine(log, c.choose ? "started" : "asking for the application", std::chrono::seconds(60)))
            << ReadAll(log);
        EXPECT_TRUE(std::filesystem::exists(root.path() / "Velmora.lock"));
        kill(pid, c.signal);
        EXPECT_EQ(Wait(pid), 0) << ReadAll(log);

        const auto program = Lines(log);
        EXPECT_EQ(CountOf(program, "signal " + std::to_string(c.signal)), 1u) << ReadAll(log);
        EXPECT_EQ(CountOf(program, "ended"), 1u) << ReadAll(log);
        EXPECT_FALSE(std::filesystem::exists(root.path() / "Velmora.lock"));
        const auto ui = Lines(uiLog);
        EXPECT_EQ(CountOf(ui, "GetTasks"), c.choose ? 1u : 0u) << ReadAll(uiLog);
        EXPECT_EQ(CountOf(ui, "UnInitialize"), c.choose ? 1u : 0u) << ReadAll(uiLog);
        if (!c.choose) {
            EXPECT_EQ(CountOf(program, "left the application choice"), 1u);
        }
    }
}

TEST_F(RealProgram, ASecondStartRaisesTheFirstAndEnds) {
    const pid_t first = Spawn(Env({"VELMORA_TEST_CHOICE=4210"}));
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitForLine(log, "started", std::chrono::seconds(60))) << ReadAll(log);

    const pid_t second = Spawn(Env({"VELMORA_TEST_CHOICE=4211"}));
    ASSERT_GT(second, 0);
    EXPECT_EQ(Wait(second, std::chrono::seconds(30)), 0);
    EXPECT_TRUE(WaitForLine(log, "raised", std::chrono::seconds(10))) << ReadAll(log);
    const auto program = Lines(log);
    EXPECT_EQ(CountOf(program, "second start: raised the first"), 1u);
    EXPECT_EQ(CountOf(program, "started SectionbySection 0x00000000"), 0u);  // the second never started

    kill(first, SIGTERM);
    Wait(first, std::chrono::seconds(30));
}

// The position of the first `what` in a file's text, as "line L, column C" (from 1).
std::string PlaceOf(const std::string& file, const std::string& what) {
    const size_t at = file.find(what);
    const size_t lineStart = file.rfind('\n', at);
    const long line = std::count(file.begin(), file.begin() + static_cast<long>(at), '\n') + 1;
    const size_t column = at - (lineStart == std::string::npos ? 0 : lineStart + 1) + 1;
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// A start file that cannot be used is told on the screen and written to the error log, each time
// with where it is in the file: a user configuration that is empty, not well-formed, UTF-16 text or
// too large, a project element with an attribute beside its name or an element beside its tasks,
// no project of the application's name, and a registry line that is not understood (here the key
// line of the application manager's registration, which then cannot be found). The program ends as
// usual and leaves a refused configuration as it was, to the byte: a second start finds it as the
// first did and tells the same.
TEST_F(RealProgram, EveryBrokenStartFileIsToldAtEveryStartAndARefusedConfigurationIsNeverWritten) {
    // The real user-interface manager: a start whose project gives it no control says so.
    std::filesystem::copy_file(test::SourceDir() / "config" / "TAVO_CE_Setup.xml",
                               root.path() / "Windows" / "TAVO_CE_Setup.xml",
                               std::filesystem::copy_options::overwrite_existing);
    const auto config = root.path() / "Windows" / "CE_Configuration.xml";
    const std::string shipped = ReadAll(config);
    const auto registryFile = root.path() / "registry.txt";
    const std::string registry = ReadAll(registryFile);
    // The application manager's module: the key line of its class's in-process server.
    const std::string clsidKey = "[HKEY_CLASSES_ROOT\\TAVO_Hub.AppMan\\CLSID]\n\"\"=sz:\"";
    ASSERT_NE(registry.find(clsidKey), std::string::npos);
    const std::string serverKey = "[HKEY_CLASSES_ROOT\\CLSID\\" + registry.substr(registry.find(clsidKey) + clsidKey.size(), 38) +
                                  "\\InprocServer32]";
    ASSERT_NE(registry.find(serverKey), std::string::npos) << serverKey;
    const std::string project = "<Project Name=\"Velmora\">";
    ASSERT_NE(shipped.find(project), std::string::npos);
    const auto replaced = [&](const std::string& what, const std::string& by) {
        std::string text = shipped;
        return text.replace(text.find(what), what.size(), by);
    };
    const std::string withColour = replaced(project, "<Project Name=\"Velmora\" Colour=\"blue\">");
    const std::string withChild = replaced(project, project + "\n      <Colour Value=\"blue\"/>");
    const std::string renamed = replaced(project, "<Project Name=\"Velmora \">");
    const std::string unclosed = replaced("</Tasks>", "");
    std::string utf16 = "\xFF\xFE";
    for (char c : shipped) utf16 += std::string{c, '\0'};
    std::string tooLarge = shipped;
    tooLarge.insert(tooLarge.find("<TAVO>"), "<!--" + std::string(startup::kMaxConfigFileSize, '-') + "-->\n");
    std::string brokenRegistry = registry;
    brokenRegistry.erase(registry.find(serverKey) + serverKey.size() - 1, 1);  // its closing bracket
    const std::string serverLine = PlaceOf(brokenRegistry, serverKey.substr(0, serverKey.size() - 1));

    struct Case {
        const char* what;
        std::filesystem::path file;
        std::string content;
        std::vector<std::string> told;  // what a box and the error log say
    };
    const std::string shown = "Windows/CE_Configuration.xml\", ";
    const std::string noControl = "The project \"Velmora\" gave the user interface no control to show";
    const Case cases[] = {
        {"an empty configuration", config, "", {shown + "line 1, column 1: the file is empty.", noControl}},
        {"a configuration that is not well-formed", config, unclosed,
         {shown + "line ", "The file was left unchanged.", noControl}},
        {"a UTF-16 configuration", config, utf16, {shown + "line 1, column 1: the file is UTF-16 text", noControl}},
        {"a configuration too large", config, tooLarge, {"CE_Configuration.xml\" is too large", noControl}},
        {"an attribute beside the project's name", config, withColour,
         {shown + PlaceOf(withColour, project.substr(0, project.size() - 1)) +
              ": the project \"Velmora\" has 2 attributes (Name, Colour)",
          noControl}},
        {"an element beside the project's tasks", config, withChild,
         {shown + PlaceOf(withChild, "<Colour") + ": the project \"Velmora\" holds an element <Colour> beside its tasks",
          noControl}},
        {"zero bytes only", config, std::string(4000, '\0'),
         {shown + "line 1, column 1: a zero byte ends the text before any element", noControl}},
        {"no project of the application's name", config, renamed,
         {"CE_Configuration.xml\" holds no project \"Velmora\": its tasks are not loaded; the start-up tasks of the "
          "setup file are loaded in their place.",
          noControl}},
        {"a registry key line not understood", registryFile, brokenRegistry,
         {"registry.txt\"", serverLine.substr(0, serverLine.find(',')) + ": a key line that is not understood",
          "The application manager (TAVO_Hub.AppMan) could not be created"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(config, std::ios::binary | std::ios::trunc) << shipped;
        std::ofstream(registryFile, std::ios::binary | std::ios::trunc) << registry;
        std::ofstream(c.file, std::ios::binary | std::ios::trunc) << c.content;
        for (const char* start : {"first start", "second start"}) {
            SCOPED_TRACE(start);
            std::filesystem::remove(root.path() / "Windows" / "ErrorLog.txt");
            std::filesystem::remove(log);
            const pid_t pid = Spawn(Env({"VELMORA_TEST_CHOICE=4210", "VELMORA_TEST_COMMANDS=4310",
                                         "VELMORA_TEST_ANSWERS=1,1,1,1,1"}));
            ASSERT_GT(pid, 0);
            ASSERT_EQ(Wait(pid), 0) << ReadAll(log);
            const std::string program = ReadAll(log);
            const std::string errorLog = ReadAll(root.path() / "Windows" / "ErrorLog.txt");
            // The program's log holds what its message boxes said (after "message ", on as many lines
            // as the text has), and nothing else the reason could be found in.
            const std::string boxes = program.substr(std::min(program.find("\nmessage "), program.size()));
            for (const std::string& told : c.told) {
                EXPECT_NE(boxes.find(told), std::string::npos) << told << "\n" << program;
                EXPECT_NE(errorLog.find(told), std::string::npos) << told << "\n" << errorLog;
            }
            if (c.file == config) { EXPECT_TRUE(ReadAll(config) == c.content) << "the configuration was written"; }
        }
    }
}

// A registry of a great many lines the program cannot read starts as any other: the box says how
// many there are and shows the first three (its text does not grow with the file), the terminal
// gets the count and the first few, and the error log gets the first hundred and a count of the
// rest once: the next start shows the box again and adds nothing to the log.
TEST_F(RealProgram, ARegistryOfManyUnreadableLinesIsToldShortlyAndLoggedOnce) {
    constexpr int kLines = 200000;
    {
        std::ofstream registry(root.path() / "registry.txt", std::ios::app | std::ios::binary);
        for (int i = 0; i < kLines; ++i) registry << "junk line " << i << " that is no value\n";
    }
    const auto errorLog = root.path() / "Windows" / "ErrorLog.txt";
    const auto errors = root.path() / "terminal.txt";
    std::vector<size_t> logged;
    for (const char* start : {"first start", "second start"}) {
        SCOPED_TRACE(start);
        std::filesystem::remove(log);
        const pid_t pid = Spawn(Env({"VELMORA_TEST_CHOICE=4210", "VELMORA_TEST_COMMANDS=4310", "VELMORA_TEST_ANSWERS=1"}),
                                errors);
        ASSERT_GT(pid, 0);
        ASSERT_EQ(Wait(pid, std::chrono::seconds(120)), 0) << ReadAll(log);
        const std::string program = ReadAll(log);
        const size_t box = program.find("message Velmora: The registry ");
        ASSERT_NE(box, std::string::npos) << program;
        const std::string told = program.substr(box, program.find("\nended", box) - box);
        EXPECT_NE(told.find("holds " + std::to_string(kLines) + " lines the program does not understand"),
                  std::string::npos) << told;
        EXPECT_NE(told.find("... and " + std::to_string(kLines - 3) + " more; the error log Windows/ErrorLog.txt "
                            "lists the first 100."),
                  std::string::npos) << told;
        EXPECT_LE(std::count(told.begin(), told.end(), '\n'), 5) << told;
        EXPECT_LT(ReadAll(errors).size(), 4096u) << ReadAll(errors).substr(0, 4096);
        const std::string logText = ReadAll(errorLog);
        size_t registryLines = 0;
        for (size_t at = logText.find("Registry: "); at != std::string::npos; at = logText.find("Registry: ", at + 1))
            ++registryLines;
        logged.push_back(registryLines);
    }
    EXPECT_EQ(logged, (std::vector<size_t>{101, 101}));
}

// A named pipe put in the error log's place holds nothing up: the program starts, reports a broken
// configuration, and ends as usual; the pipe stays, with nothing written into it. The terminal,
// not the error log it could not write, is where the reason of the failed start is given.
TEST_F(RealProgram, APipeInTheErrorLogsPlaceBlocksNothing) {
    std::filesystem::copy_file(test::SourceDir() / "config" / "TAVO_CE_Setup.xml",
                               root.path() / "Windows" / "TAVO_CE_Setup.xml",
                               std::filesystem::copy_options::overwrite_existing);
    const auto errorLog = root.path() / "Windows" / "ErrorLog.txt";
    ASSERT_EQ(::mkfifo(errorLog.c_str(), 0600), 0);
    std::ofstream(root.path() / "Windows" / "CE_Configuration.xml", std::ios::trunc) << "";
    const auto terminal = root.path() / "terminal.txt";
    const pid_t pid = Spawn(Env({"VELMORA_TEST_CHOICE=4210", "VELMORA_TEST_COMMANDS=4310",
                                 "VELMORA_TEST_ANSWERS=1,1,1"}),
                            terminal);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(Wait(pid), 0) << ReadAll(log);
    EXPECT_EQ(CountOf(Lines(log), "ended"), 1u) << ReadAll(log);
    EXPECT_TRUE(std::filesystem::is_fifo(errorLog));
    const std::string said = ReadAll(terminal);
    EXPECT_NE(said.find("could not be brought up (0x80004005): The project \"Velmora\" gave the user interface no "
                        "control to show"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("The error log Windows/ErrorLog.txt in the device root could not be written."),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("see Windows/ErrorLog.txt"), std::string::npos) << said;
}

// The real program on the real managers with both user-interface controls: each application's
// choice hosts its control, which comes up, and Exit with nothing changed leaves the user
// configuration as it was read (as the loader cleans it, on one line): every element, attribute
// name, order and value, and the operator's comments, those inside the tasks too.
TEST(RealProgramOnTheRealManagers, EachChoiceHostsItsControlAndExitLeavesTheConfigurationAsItWas) {
    struct Case {
        const char* choice;
        const char* started;
        const char* shot;
    };
    const Case cases[] = {
        {"4210", "started Velmora 0x00000000", "program-transect-control.png"},
        {"4211", "started SectionbySection 0x00000000", "program-station-control.png"},
    };
    for (const Case& c : cases) {
        test::TestRoot root;
        InstallShippedFiles(root.path(), false);
        const auto file = root.path() / "Windows" / "CE_Configuration.xml";
        std::string written = ReadAll(file);
        auto insert = [&written](const std::string& before, const std::string& text) {
            const auto at = written.find(before);
            ASSERT_NE(at, std::string::npos) << before;
            written.insert(at, text);
        };
        insert("<Method Id=\"TransectControl\"", "<!-- the moving-boat control, hosted by the UI manager -->");
        insert("<Method Id=\"StationControl\"", "<!-- the section-by-section control -->");
        insert("<Configuration Top=\"0\"", "<!-- where its window goes -->");
        insert("<Task Name=\"LogAudit\"", "<!-- audits go to their own log -->");
        std::ofstream(file, std::ios::binary) << written;

        const auto log = root.path() / "program.log";
        const auto shot = root.path() / c.shot;
        const pid_t pid = Spawn({"VELMORA_ROOT=" + root.path().string(), "QT_QPA_PLATFORM=offscreen",
                                 "VELMORA_TEST_LOG=" + log.string(), std::string("VELMORA_TEST_CHOICE=") + c.choice,
                                 "VELMORA_TEST_COMMANDS=4310", "VELMORA_SCREENSHOT=" + shot.string()});
        ASSERT_GT(pid, 0);
        ASSERT_EQ(Wait(pid), 0) << ReadAll(log);
        EXPECT_EQ(CountOf(Lines(log), c.started), 1u) << ReadAll(log);
        EXPECT_EQ(ReadAll(file), startup::CleanConfigText(written).value_or("not cleaned")) << c.choice;
        ASSERT_TRUE(std::filesystem::exists(shot)) << c.choice;
        if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR"); dir && *dir)
            std::filesystem::copy_file(shot, std::filesystem::path(dir) / c.shot,
                                       std::filesystem::copy_options::overwrite_existing);
    }
}

}  // namespace
}  // namespace velmora::app
