#include "platform/registry/registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/fs/fs.h"
#include "platform/registry/store_text.h"
#include "platform/text/text.h"
#include "tests/managers/core/eventually.h"
#include "tests/support/test_support.h"

using namespace velmora::registry;

TEST(Registry, ValuesSurviveAReloadAndNamesIgnoreCase) {
    velmora::test::TestRoot root(false);
    ASSERT_TRUE(SetString(Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Settings", u"Schema", u"\\Windows\\"));
    ASSERT_TRUE(SetDword(Hive::LocalMachine, u"SOFTWARE\\QLN\\PALMPROF\\Settings", u"StreamDebug", 1));
    ASSERT_TRUE(SetString(Hive::ClassesRoot, u"Odd\\Key", u"", u"quote \" backslash \\ newline \n end"));

    // Another process sees the file as written: read it back through a fresh child.
    const pid_t child = fork();
    if (child == 0) {
        const bool ok = GetString(Hive::LocalMachine, u"software\\qln\\tavo\\SETTINGS", u"schema") ==
                            std::u16string(u"\\Windows\\") &&
                        GetDword(Hive::LocalMachine, u"SOFTWARE\\QLN\\PALMPROF\\Settings", u"StreamDebug") == 1u &&
                        GetString(Hive::ClassesRoot, u"Odd\\Key") ==
                            std::u16string(u"quote \" backslash \\ newline \n end");
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    EXPECT_FALSE(GetDword(Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Settings", u"Schema"));  // wrong type
    EXPECT_FALSE(GetString(Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Settings", u"Missing"));
}

TEST(Registry, KeysEnumerateAndDeleteWithTheirSubtree) {
    velmora::test::TestRoot root(false);
    SetString(Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Settings", u"Schema", u"x");
    SetString(Hive::LocalMachine, u"SOFTWARE\\QLN\\Other", u"A", u"y");
    SetString(Hive::LocalMachine, u"SOFTWARE\\QLN2", u"A", u"z");
    auto keys = SubKeys(Hive::LocalMachine, u"SOFTWARE\\QLN");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0], u"Other");
    EXPECT_EQ(keys[1], u"TAVO");

    ASSERT_TRUE(DeleteKey(Hive::LocalMachine, u"SOFTWARE\\QLN"));
    EXPECT_FALSE(KeyExists(Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Settings"));
    EXPECT_FALSE(KeyExists(Hive::LocalMachine, u"SOFTWARE\\QLN"));
    EXPECT_TRUE(KeyExists(Hive::LocalMachine, u"SOFTWARE\\QLN2"));  // a sibling with the same prefix stays
    EXPECT_TRUE(DeleteValue(Hive::LocalMachine, u"SOFTWARE\\QLN2", u"a"));
    EXPECT_TRUE(Values(Hive::LocalMachine, u"SOFTWARE\\QLN2").empty());
}

TEST(Registry, ConcurrentWriterInASecondProcessLosesNothing) {
    velmora::test::TestRoot root(false);
    constexpr int kEach = 150;
    const pid_t child = fork();
    if (child == 0) {
        bool ok = true;
        for (int i = 0; i < kEach; ++i)
            ok &= SetDword(Hive::LocalMachine, u"Test\\Child", velmora::text::Format(u"v%d", i), static_cast<uint32_t>(i));
        _exit(ok ? 0 : 1);
    }
    for (int i = 0; i < kEach; ++i)
        ASSERT_TRUE(SetDword(Hive::LocalMachine, u"Test\\Parent", velmora::text::Format(u"v%d", i), static_cast<uint32_t>(i)));
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Values(Hive::LocalMachine, u"Test\\Parent").size(), static_cast<size_t>(kEach));
    EXPECT_EQ(Values(Hive::LocalMachine, u"Test\\Child").size(), static_cast<size_t>(kEach));
    EXPECT_EQ(GetDword(Hive::LocalMachine, u"Test\\Child", u"v149"), 149u);
}

// A default is written only where there is still no value once the store's lock is held: a value
// another process stores while this one waits for the lock (an installation recording its folder
// while a program starts) is kept, not written over, and is the answer.
TEST(Registry, ADefaultNeverWritesOverAValueStoredWhileItWaitedForTheLock) {
    velmora::test::TestRoot root(false);
    const std::u16string key = u"SOFTWARE\\QLN\\TAVO\\Settings";
    // The other process holds the store's lock, as it does while it writes.
    const auto lockFile = StoreFile().parent_path() / "registry.lock";
    const int other = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    struct stat lockInfo {};
    ASSERT_EQ(::fstat(other, &lockInfo), 0);

    std::optional<std::u16string> answer;
    std::thread starting([&] { answer = StringOrSet(Hive::LocalMachine, key, u"Schema", u"\\Windows\\"); });
    // It found no value and waits for the lock (the kernel lists it as blocked on the lock file).
    const std::string waiter = ":" + std::to_string(lockInfo.st_ino) + " ";
    const bool waits = velmora::test::Eventually([&] {
        std::ifstream locks("/proc/locks");
        for (std::string line; std::getline(locks, line);)
            if (line.find("->") != std::string::npos && line.find(waiter) != std::string::npos) return true;
        return false;
    });
    // Meanwhile the other process stores its value, then lets go.
    ASSERT_TRUE(velmora::fs::WriteFileAtomic(StoreFile(), R"([HKEY_LOCAL_MACHINE\SOFTWARE\QLN\TAVO\Settings]
"Schema"=sz:"\\Program Files\\Quellin Instruments\\Velmora\\"
)"));
    ::flock(other, LOCK_UN);
    ::close(other);
    starting.join();
    EXPECT_TRUE(waits);
    EXPECT_EQ(answer, u"\\Program Files\\Quellin Instruments\\Velmora\\");
    EXPECT_EQ(GetString(Hive::LocalMachine, key, u"Schema"), u"\\Program Files\\Quellin Instruments\\Velmora\\");

    // With no value at all the default goes in; a value the caller cannot use is replaced by it.
    ASSERT_TRUE(DeleteValue(Hive::LocalMachine, key, u"Schema"));
    EXPECT_EQ(StringOrSet(Hive::LocalMachine, key, u"Schema", u"\\Windows\\"), u"\\Windows\\");
    ASSERT_TRUE(SetString(Hive::LocalMachine, key, u"Schema", std::u16string(300, u'x')));
    const auto shortEnough = [](std::u16string_view folder) { return folder.size() < 260; };
    EXPECT_EQ(StringOrSet(Hive::LocalMachine, key, u"Schema", u"\\Windows\\", shortEnough), u"\\Windows\\");
    EXPECT_EQ(GetString(Hive::LocalMachine, key, u"Schema"), u"\\Windows\\");
}

TEST(Registry, EditAppliesSeveralChangesAtOnce) {
    velmora::test::TestRoot root(false);
    ASSERT_TRUE(Edit([](Editor& e) {
        e.SetString(Hive::ClassesRoot, u"A.B.1\\CLSID", u"", u"{x}");
        e.SetString(Hive::ClassesRoot, u"A.B\\CurVer", u"", u"A.B.1");
        EXPECT_EQ(e.Get(Hive::ClassesRoot, u"A.B\\CurVer", u"")->text, u"A.B.1");
    }));
    EXPECT_EQ(GetString(Hive::ClassesRoot, u"A.B.1\\CLSID"), std::u16string(u"{x}"));
}

namespace {

std::string FileText() { return velmora::fs::ReadFile(StoreFile()).value_or("<unreadable>"); }

void WriteFile(std::string_view text) { std::ofstream(StoreFile(), std::ios::binary) << text; }

constexpr char16_t kPorts[] = u"SOFTWARE\\QLN\\TAVO\\SerialPorts";
constexpr char16_t kSettings[] = u"SOFTWARE\\QLN\\TAVO\\Settings";

}  // namespace

TEST(Registry, HandEditedLinesAreKeptReportedAndNeverMovedToAnotherKey) {
    // The operator edits the file; then the program writes an unrelated value. Every line the
    // reader does not understand is still there afterwards, word for word, and was reported;
    // nothing it holds is read as a value of another key.
    struct Case {
        const char* what;
        std::string file;
        std::vector<std::string> keptLines;  // in the file after the write, as they stand
        std::optional<std::u16string> com3;  // SerialPorts "COM3" as read before and after
        std::optional<std::u16string> schema;
        std::optional<uint32_t> debug;       // Settings "StreamDebug"
        size_t problems;
    } cases[] = {
        {"a key line missing its ']'",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QLN\\TAVO\\Settings]\n\"Schema\"=sz:\"\\\\Windows\\\\\"\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QLN\\TAVO\\SerialPorts\n\"COM3\"=sz:\"/dev/ttyUSB5\"\n",
         {"[HKEY_LOCAL_MACHINE\\SOFTWARE\\QLN\\TAVO\\SerialPorts", "\"COM3\"=sz:\"/dev/ttyUSB5\""},
         std::nullopt, u"\\Windows\\", std::nullopt, 2},
        {"a line that is no value",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QLN\\TAVO\\SerialPorts]\nCOM3 = /dev/ttyUSB5\n\"COM4\"=sz:\"/dev/ttyS0\"\n",
         {"COM3 = /dev/ttyUSB5"}, std::nullopt, std::nullopt, std::nullopt, 1},
        {"a number that is not hexadecimal",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QLN\\TAVO\\Settings]\n\"StreamDebug\"=dword:zzzz\n",
         {"\"StreamDebug\"=dword:zzzz"}, std::nullopt, std::nullopt, std::nullopt, 1},
        {"a number longer than 32 bits",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QLN\\TAVO\\Settings]\n\"StreamDebug\"=dword:100000001\n",
         {"\"StreamDebug\"=dword:100000001"}, std::nullopt, std::nullopt, std::nullopt, 1},
        {"text after a value", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QLN\\TAVO\\SerialPorts]\n\"COM3\"=sz:\"/dev/ttyUSB5\" # mine\n",
         {"\"COM3\"=sz:\"/dev/ttyUSB5\" # mine"}, std::nullopt, std::nullopt, std::nullopt, 1},
        {"Latin-1 text", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\QLN\\TAVO\\Settings]\n\"Schema\"=sz:\"\\\\Donn\xE9" "es\\\\\"\n",
         {"\"Schema\"=sz:\"\\\\Donn\xE9" "es\\\\\""}, std::nullopt, std::nullopt, std::nullopt, 1},
        {"comments, blank lines and Windows line ends are understood",
         "; my ports\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QLN\\TAVO\\SerialPorts]\r\n\r\n; the boat's adapter\r\n"
         "\"COM3\"=sz:\"/dev/ttyUSB5\"\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\QLN\\TAVO\\Settings]  \r\n\"StreamDebug\"=dword:1\r\n",
         {"; my ports\r", "; the boat's adapter\r"}, u"/dev/ttyUSB5", std::nullopt, 1u, 0},
    };
    for (const auto& c : cases) {
        velmora::test::TestRoot root(false);
        WriteFile(c.file);
        testing::internal::CaptureStderr();
        auto check = [&](const char* when) {
            EXPECT_EQ(GetString(Hive::LocalMachine, kPorts, u"COM3"), c.com3) << c.what << when;
            EXPECT_EQ(GetString(Hive::LocalMachine, kSettings, u"Schema"), c.schema) << c.what << when;
            EXPECT_EQ(GetDword(Hive::LocalMachine, kSettings, u"StreamDebug"), c.debug) << c.what << when;
            EXPECT_EQ(Problems().count, c.problems) << c.what << when;
        };
        check(" (before)");
        ASSERT_TRUE(SetString(Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Other", u"Name", u"value")) << c.what;
        check(" (after)");
        const std::string after = FileText();
        for (const auto& line : c.keptLines) EXPECT_NE(after.find(line + "\n"), std::string::npos) << c.what << ":\n" << after;
        // A second write changes nothing more: the file reads back as it was written.
        ASSERT_TRUE(SetString(Hive::LocalMachine, u"SOFTWARE\\QLN\\TAVO\\Other", u"Name", u"value"));
        EXPECT_EQ(FileText(), after) << c.what;
        const std::string told = testing::internal::GetCapturedStderr();
        for (const auto& problem : Problems().listed) {
            EXPECT_TRUE(problem.starts_with("line ")) << problem;
            // said on the diagnostic output, with the file
            EXPECT_NE(told.find("registry.txt\", " + problem), std::string::npos) << c.what;
        }
    }
}

TEST(Registry, KeyLineProblemsNameTheirLineAndValuesBelowStayTheirs) {
    velmora::test::TestRoot root(false);
    WriteFile("[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:00000001\n[HKEY_LOCAL_MACHINE\\B\n"
                                         "\"y\"=dword:00000002\n[HKEY_LOCAL_MACHINE\\C]\n\"z\"=dword:00000003\n");
    testing::internal::CaptureStderr();
    const auto problems = Problems().listed;
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(problems.size(), 2u);
    EXPECT_NE(problems[0].find("line 3: a key line that is not understood"), std::string::npos) << problems[0];
    EXPECT_NE(problems[1].find("line 4: under a key line that is not understood"), std::string::npos) << problems[1];
    // The program adds to A and deletes A: B's lines stay apart from A and outlive it; C is untouched.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(SetDword(Hive::LocalMachine, u"A", u"w", 4));
    EXPECT_FALSE(GetDword(Hive::LocalMachine, u"A", u"y"));
    EXPECT_FALSE(KeyExists(Hive::LocalMachine, u"B"));
    ASSERT_TRUE(DeleteKey(Hive::LocalMachine, u"A"));
    testing::internal::GetCapturedStderr();
    const std::string after = FileText();
    EXPECT_NE(after.find("[HKEY_LOCAL_MACHINE\\B\n\"y\"=dword:00000002\n"), std::string::npos) << after;
    EXPECT_EQ(GetDword(Hive::LocalMachine, u"C", u"z"), 3u);
}

// However many lines are not understood, what is kept of the findings is a count, the first
// lines in words and a fingerprint: the diagnostic output says the count and the first few once,
// the same lines read again give the same fingerprint and a changed one another. Every line is
// still kept in the file at the next write.
TEST(Registry, ManyLinesNotUnderstoodAreCountedAndTheFirstListed) {
    velmora::test::TestRoot root(false);
    constexpr size_t kLines = 20 * velmora::registry::detail::kListedFindings + 7;
    std::string file = "[HKEY_LOCAL_MACHINE\\A]\n\"x\"=dword:00000001\n";
    for (size_t i = 0; i < kLines; ++i) file += "line " + std::to_string(i) + " that is no value\n";
    WriteFile(file);
    testing::internal::CaptureStderr();
    const Findings first = Problems();
    const Findings again = Problems();
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first.count, kLines);
    ASSERT_EQ(first.listed.size(), velmora::registry::detail::kListedFindings);
    EXPECT_EQ(first.listed.front(), "line 3: not understood, kept as it stands: line 0 that is no value");
    EXPECT_EQ(first.file, StoreFile());
    EXPECT_TRUE(first.unreadable.empty());
    EXPECT_EQ(again.fingerprint, first.fingerprint);
    // Said once: the count, five lines and how many more, not a line per finding.
    EXPECT_NE(told.find("holds " + std::to_string(kLines) + " lines not understood"), std::string::npos) << told;
    EXPECT_NE(told.find("... and " + std::to_string(kLines - 5) + " more"), std::string::npos) << told;
    EXPECT_EQ(std::count(told.begin(), told.end(), '\n'), 7) << told;

    // One line changed: another fingerprint. A value written keeps every line.
    std::string changed = file;
    changed.replace(changed.rfind("that is"), 4, "THAT");
    WriteFile(changed);
    testing::internal::CaptureStderr();
    EXPECT_NE(Problems().fingerprint, first.fingerprint);
    ASSERT_TRUE(SetDword(Hive::LocalMachine, u"A", u"y", 2));
    testing::internal::GetCapturedStderr();
    const std::string after = FileText();
    EXPECT_NE(after.find(changed.substr(changed.find("line 0 "))), std::string::npos);
}

// A line that is not understood is shown as it stands, but a byte that would stir the screen or
// the log it is shown in (a control byte, a byte of no UTF-8 character) is shown escaped, and a
// long line is cut after 60 characters, never inside one.
TEST(Registry, ALineNotUnderstoodIsShownWithItsBinaryBytesEscaped) {
    struct Case {
        const char* what;
        std::string line;
        std::string shown;
    } cases[] = {
        {"control bytes", std::string("ab\x01\x1B[2J\x7F\0z", 10), "ab\\x01\\x1B[2J\\x7F\\x00z"},
        {"a Latin-1 byte",
         "Donn\xE9"
         "es",
         "Donn\\xE9es"},
        {"a sequence cut short", "a\xE2\x82", "a\\xE2\\x82"},
        {"UTF-8 text", "\xE2\x82\xAC caf\xC3\xA9", "\xE2\x82\xAC caf\xC3\xA9"},
        {"a long line", std::string(59, 'x') + "\xE2\x82\xAC" + "yz", std::string(59, 'x') + "\xE2\x82\xAC..."},
    };
    for (const auto& c : cases) {
        velmora::test::TestRoot root(false);
        WriteFile("[HKEY_LOCAL_MACHINE\\A]\n" + c.line + "\n");
        testing::internal::CaptureStderr();
        const auto problems = Problems().listed;
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(problems.size(), 1u) << c.what;
        const std::string said = "line 2: not understood, kept as it stands: ";
        const size_t at = problems[0].find(said);
        ASSERT_NE(at, std::string::npos) << problems[0];
        EXPECT_EQ(problems[0].substr(at + said.size()), c.shown) << c.what;
        EXPECT_NE(FileText().find(c.line + "\n"), std::string::npos) << c.what;  // the file keeps the line
    }
}

TEST(Registry, NamesThatCannotReadBackTheSameAreRefused) {
    velmora::test::TestRoot root(false);
    ASSERT_TRUE(SetString(Hive::LocalMachine, u"Keep", u"a", u"b"));
    const std::string before = FileText();
    const std::u16string lone(1, static_cast<char16_t>(0xD800));
    struct Case {
        std::u16string key, name, value;
    } cases[] = {
        {u"Bad\nKey", u"n", u"v"}, {u"Bad\rKey", u"n", u"v"}, {u"Key" + lone, u"n", u"v"},
        {u"Key", u"n" + lone, u"v"}, {u"Key", u"n", u"v" + lone},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(SetString(Hive::LocalMachine, c.key, c.name, c.value, &error));
        EXPECT_FALSE(error.empty());
        // Refused inside a larger edit: nothing of the edit is written.
        EXPECT_FALSE(Edit([&](Editor& e) {
            e.SetString(Hive::LocalMachine, u"Fine", u"n", u"v");
            e.SetString(Hive::LocalMachine, c.key, c.name, c.value);
        }));
    }
    EXPECT_EQ(FileText(), before);
    // A line break inside a value or a value name is stored escaped and reads back.
    ASSERT_TRUE(SetString(Hive::LocalMachine, u"Key", u"two\nlines", u"one\r\ntwo"));
    EXPECT_EQ(GetString(Hive::LocalMachine, u"Key", u"two\nlines"), std::u16string(u"one\r\ntwo"));
}

TEST(Registry, AFileThatCannotBeReadIsNeverWrittenOver) {
    velmora::test::TestRoot root(false);
    ASSERT_EQ(::mkfifo(StoreFile().c_str(), 0600), 0);
    testing::internal::CaptureStderr();
    std::string error;
    EXPECT_FALSE(SetString(Hive::LocalMachine, u"A", u"n", u"v", &error));
    testing::internal::GetCapturedStderr();
    EXPECT_NE(error.find("not written"), std::string::npos) << error;
    EXPECT_TRUE(std::filesystem::is_fifo(StoreFile()));
}

namespace {

// Whether process `pid` waits in /proc/locks for a lock (a line "N: -> FLOCK ... pid ...").
bool WaitsForALock(pid_t pid) {
    std::ifstream locks("/proc/locks");
    const std::string mark = " " + std::to_string(pid) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(mark) != std::string::npos) return true;
    return false;
}

}  // namespace

// The changes of a batch are made in memory and written once, when it ends: until then the file is
// as it was, while this process reads its own changes; a change refused in the batch leaves the
// others standing; and the lock is held throughout, so that a writer in another process waits for
// the batch and loses nothing.
TEST(Registry, ABatchWritesItsChangesTogetherWhenItEnds) {
    velmora::test::TestRoot root(false);
    ASSERT_TRUE(SetString(Hive::LocalMachine, u"Before", u"n", u"v"));
    const std::string before = FileText();
    // the other process, started before the batch, writes when it is told to
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    const pid_t child = fork();
    if (child == 0) {
        char byte = 0;
        if (read(go[0], &byte, 1) != 1) _exit(2);
        _exit(SetString(Hive::LocalMachine, u"C", u"n", u"3") ? 0 : 1);
    }
    {
        Batch batch;
        ASSERT_TRUE(SetString(Hive::LocalMachine, u"A", u"n", u"1"));
        EXPECT_FALSE(SetString(Hive::LocalMachine, u"Refused\nKey", u"n", u"v"));
        ASSERT_TRUE(Edit([](Editor& e) { e.SetDword(Hive::ClassesRoot, u"B", u"n", 2); }));
        EXPECT_EQ(GetString(Hive::LocalMachine, u"A", u"n"), std::u16string(u"1"));
        EXPECT_EQ(FileText(), before);

        ASSERT_EQ(write(go[1], "w", 1), 1);
        EXPECT_TRUE(velmora::test::Eventually([&] { return WaitsForALock(child); }));
        EXPECT_EQ(FileText(), before);
        std::string error;
        EXPECT_TRUE(batch.Commit(&error)) << error;
    }
    close(go[0]);
    close(go[1]);
    EXPECT_EQ(velmora::test::WaitForExit(child), 0);
    EXPECT_EQ(GetString(Hive::LocalMachine, u"Before", u"n"), std::u16string(u"v"));
    EXPECT_EQ(GetString(Hive::LocalMachine, u"A", u"n"), std::u16string(u"1"));
    EXPECT_EQ(GetDword(Hive::ClassesRoot, u"B", u"n"), 2u);
    EXPECT_EQ(GetString(Hive::LocalMachine, u"C", u"n"), std::u16string(u"3"));
    EXPECT_FALSE(KeyExists(Hive::LocalMachine, u"Refused\nKey"));
}

// A batch whose changes cannot be written says so, and none of them is stored.
TEST(Registry, ABatchThatCannotBeWrittenStoresNothing) {
    velmora::test::TestRoot root(false);
    Batch batch;
    ASSERT_TRUE(SetString(Hive::LocalMachine, u"A", u"n", u"1"));
    // the file's place taken by a folder once the batch has begun
    std::filesystem::create_directory(StoreFile());
    std::string error;
    EXPECT_FALSE(batch.Commit(&error));
    EXPECT_FALSE(error.empty());
    std::filesystem::remove(StoreFile());
    EXPECT_FALSE(GetString(Hive::LocalMachine, u"A", u"n"));
}
