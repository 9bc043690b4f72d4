#include "platform/fs/fs.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>

#include "platform/text/text.h"

#include "tests/support/test_support.h"

using namespace velmora;

TEST(DevicePaths, MapUnderTheRootAndMatchCase) {
    test::TestRoot root(false);
    std::filesystem::create_directories(root.path() / "Windows");
    std::ofstream(root.path() / "Windows" / "ErrorLog.txt") << "x";

    struct Case {
        std::u16string_view device;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {u"\\Windows\\ErrorLog.txt", root.path() / "Windows" / "ErrorLog.txt"},
        {u"\\\\Windows\\\\X.xml", root.path() / "Windows" / "X.xml"},
        {u"\\WINDOWS\\errorlog.TXT", root.path() / "Windows" / "ErrorLog.txt"},  // case as on disk
        {u"My Documents/Site/001r.000", root.path() / "My Documents" / "Site" / "001r.000"},
        {u"\\.\\Windows\\.\\New.txt", root.path() / "Windows" / "New.txt"},
        {u"\\", root.path()},
    };
    for (const auto& c : cases) {
        auto mapped = fs::MapDevicePath(c.device);
        ASSERT_TRUE(mapped) << mapped.error;
        EXPECT_EQ(mapped.path, c.expected);
    }
}

TEST(DevicePaths, EscapesAreRefusedWithAReason) {
    test::TestRoot root(false);
    const std::u16string_view bads[] = {u"..\\..\\etc\\passwd", u"\\Windows\\..\\..\\x", u"/etc/passwd", u"C:\\Windows",
                                    u"COM1:", u"", u"a\\..", std::u16string_view(u"a\0b", 3)};
    for (std::u16string_view bad : bads) {
        auto mapped = fs::MapDevicePath(bad);
        EXPECT_FALSE(mapped);
        EXPECT_FALSE(mapped.error.empty());
    }
}

TEST(Files, AtomicReplaceKeepsTheOldFileWhenWritingFails) {
    test::TempDir dir;
    const auto file = dir.path() / "CE_Configuration.xml";
    ASSERT_TRUE(fs::WriteFileAtomic(file, std::string_view("first")));
    ASSERT_TRUE(fs::WriteFileAtomic(file, std::string_view("second")));
    EXPECT_EQ(fs::ReadFile(file), std::string("second"));

    std::string error;
    EXPECT_FALSE(fs::WriteFileAtomic(dir.path() / "missing" / "x.xml", std::string_view("x"), &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);  // no temporary left

    EXPECT_TRUE(fs::FreeSpace(dir.path()).has_value());
    EXPECT_FALSE(fs::ReadFile(dir.path() / "nothing").has_value());
}

TEST(Files, DeviceRootFollowsTheEnvironment) {
    test::TestRoot root(false);
    EXPECT_EQ(fs::DeviceRoot(), root.path());
}

namespace {

std::vector<std::string> Names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().native());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(Files, PipesDevicesAndFoldersAreRefusedWithoutWaiting) {
    test::TempDir dir;
    const auto pipe = dir.path() / "CE_Configuration.xml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);  // nobody ever writes to it: a blocking open would hang
    struct Case {
        std::filesystem::path file;
        fs::ReadStatus expected;
        const char* said;
    } cases[] = {
        {pipe, fs::ReadStatus::NotAFile, "a named pipe or a device"},
        {"/dev/null", fs::ReadStatus::NotAFile, "a named pipe or a device"},
        {dir.path(), fs::ReadStatus::NotAFile, "a folder"},
        {dir.path() / "missing.xml", fs::ReadStatus::CannotOpen, "cannot open"},
    };
    for (const auto& c : cases) {
        std::string bytes, error;
        EXPECT_EQ(fs::ReadWholeFile(c.file, 1000, bytes, &error), c.expected) << c.file;
        EXPECT_NE(error.find(c.said), std::string::npos) << error;
        EXPECT_EQ(fs::ReadFileStart(c.file, 1000, bytes), c.expected) << c.file;
    }
    // Writing over a pipe is refused too, and the pipe stays.
    std::string error;
    EXPECT_FALSE(fs::WriteFileAtomic(pipe, std::string_view("<TAVO/>"), &error));
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));

    // Opened for reading, appending or making, only a regular file is taken, and at once; the
    // descriptor of one waits again for its reads and writes.
    struct Open {
        std::filesystem::path file;
        int flags;
        int error;  // 0: opened
    } opens[] = {
        {pipe, O_RDONLY, EINVAL},
        {pipe, O_WRONLY | O_APPEND | O_CREAT, EINVAL},
        {pipe, O_RDWR | O_CREAT | O_TRUNC, EINVAL},
        {"/dev/null", O_WRONLY, EINVAL},
        {dir.path(), O_RDONLY, EISDIR},
        {dir.path() / "missing.xml", O_RDONLY, ENOENT},
        {dir.path() / "made.000", O_WRONLY | O_APPEND | O_CREAT, 0},
    };
    for (const Open& o : opens) {
        errno = 0;
        const fs::Descriptor fd(fs::OpenRegularFile(o.file, o.flags));
        EXPECT_EQ(fd.get() >= 0 ? 0 : errno, o.error) << o.file << " " << o.flags;
        if (fd.get() >= 0) {
            EXPECT_EQ(::fcntl(fd.get(), F_GETFL) & O_NONBLOCK, 0);
            EXPECT_NE(::fcntl(fd.get(), F_GETFD) & FD_CLOEXEC, 0);
        }
    }
    EXPECT_TRUE(std::filesystem::is_fifo(pipe));
    // With a reader waiting, the pipe is refused just the same: nothing is written into it.
    const fs::Descriptor reader(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK));
    errno = 0;
    EXPECT_EQ(fs::OpenRegularFile(pipe, O_WRONLY | O_APPEND), -1);
    EXPECT_EQ(errno, EINVAL);
}

// The named open, as the pages use it: what each mode lets the descriptor do, and what it does to
// the file it finds.
TEST(Files, NamedOpenModesReadWriteMakeAndEmpty) {
    test::TempDir dir;
    const auto file = dir.path() / "River003r.000";
    using M = fs::OpenMode;
    struct Case {
        const char* what;
        bool existing;  // "data" stands in the file before the open
        M mode;
        bool opens, reads, writes;
        uintmax_t sizeAfter;  // with a byte written where the mode writes
    } cases[] = {
        {"read", true, M::kRead, true, true, false, 4},
        {"write", true, M::kWrite, true, false, true, 4},  // written over at the start, not emptied
        {"read and write", true, M::kReadWrite, true, true, true, 4},
        {"write, emptied", true, M::kWrite | M::kTruncate, true, false, true, 1},
        {"missing, not made", false, M::kReadWrite, false, false, false, 0},
        {"missing, made", false, M::kReadWrite | M::kCreate, true, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(file);
        if (c.existing) std::ofstream(file) << "data";
        const fs::Descriptor fd(fs::OpenRegularFile(file, c.mode));
        EXPECT_EQ(fd.get() >= 0, c.opens);
        if (fd.get() < 0) {
            EXPECT_EQ(std::filesystem::exists(file), c.existing);
            continue;
        }
        char byte = 0;
        EXPECT_EQ(::read(fd.get(), &byte, 1) >= 0, c.reads);
        if (c.reads) ::lseek(fd.get(), 0, SEEK_SET);
        const std::byte x{'x'};
        EXPECT_EQ(fs::WriteAll(fd.get(), std::span(&x, 1)), c.writes);
        EXPECT_EQ(std::filesystem::file_size(file), c.sizeAfter);
    }
}

// A folder reached through a link is the same entry; a folder is made once, and is not made where
// its parent is missing.
TEST(Files, EntryInfoAndOneFolder) {
    test::TempDir dir;
    const auto folder = dir.path() / "Data";
    EXPECT_EQ(fs::MakeOneFolder(folder), 0);
    EXPECT_EQ(fs::MakeOneFolder(folder), 0);  // there already
    EXPECT_EQ(fs::MakeOneFolder(dir.path() / "missing" / "Data"), ENOENT);
    std::filesystem::create_directory_symlink(folder, dir.path() / "Link");
    const auto direct = fs::InfoOf(folder);
    const auto linked = fs::InfoOf(dir.path() / "Link");
    ASSERT_TRUE(direct && linked);
    EXPECT_EQ(std::pair(direct->device, direct->entry), std::pair(linked->device, linked->entry));
    std::ofstream(folder / "a.txt") << "12345";
    const auto file = fs::InfoOf(folder / "a.txt");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->size, 5u);
    EXPECT_NE(file->modified, 0);
    std::filesystem::create_symlink(dir.path() / "nothing", dir.path() / "Dangling");
    EXPECT_FALSE(fs::InfoOf(dir.path() / "Dangling"));
}

TEST(Files, ReadingIsBoundedWholeOrByItsStart) {
    test::TempDir dir;
    const auto file = dir.path() / "f.txt";
    ASSERT_TRUE(fs::WriteFileAtomic(file, std::string(70000, 'x')));
    std::string bytes;
    EXPECT_EQ(fs::ReadWholeFile(file, 69999, bytes), fs::ReadStatus::TooLarge);
    EXPECT_EQ(fs::ReadWholeFile(file, 70000, bytes), fs::ReadStatus::Ok);
    EXPECT_EQ(bytes.size(), 70000u);
    EXPECT_EQ(fs::ReadFileStart(file, 1001, bytes), fs::ReadStatus::Ok);
    EXPECT_EQ(bytes, std::string(1001, 'x'));
}

TEST(Files, NamesUpToTheFileSystemsLimitAreSaved) {
    test::TempDir dir;
    // The temporary name of the replace is longer than the file's own; it must still fit.
    const std::string e = "\xC3\xA9";  // two bytes: a cut inside it would leave half a character
    const std::string names[] = {
        std::string(1, 'a'), std::string(232, 'b'), std::string(233, 'c'), std::string(250, 'd'), std::string(255, 'e'),
        std::string(228, 'f') + e + e + e + e + e + e + e + e + e + e + e + "w.xml",  // 255 bytes
    };
    for (const auto& name : names) {
        ASSERT_LE(name.size(), fs::kMaxNameBytes);
        const auto file = dir.path() / name;
        std::string error;
        ASSERT_TRUE(fs::WriteFileAtomic(file, std::string_view("first"), &error)) << name.size() << ": " << error;
        ASSERT_TRUE(fs::WriteFileAtomic(file, std::string_view("second"), &error)) << name.size() << ": " << error;
        EXPECT_EQ(fs::ReadFile(file), std::string("second"));
        EXPECT_EQ(Names(dir.path()), std::vector<std::string>{name});  // nothing else left behind
        std::filesystem::remove(file);
    }
}

TEST(Files, TemporariesLeftByAKilledSaveGoAtTheNextWriteOfTheFolder) {
    test::TempDir dir;
    // A process that is gone: its temporary files can never be renamed any more.
    const pid_t gone = fork();
    if (gone == 0) _exit(0);
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    const std::string stale = ".001w.xml." + std::to_string(gone) + "-3-0badf00d.tmp";
    const std::string staleOther = ".registry.txt." + std::to_string(gone) + "-0-12345678.tmp";
    const std::string running = ".002w.xml." + std::to_string(::getppid()) + "-1-abcdef01.tmp";  // a live writer
    const std::string notOurs[] = {".notes.tmp", "001w.xml." + std::to_string(gone) + "-3-0badf00d.tmp",
                                   ".x." + std::to_string(gone) + "-3-0BADF00D.tmp", "001r.000"};
    for (const auto& name : {stale, staleOther, running}) std::ofstream(dir.path() / name) << "half";
    for (const auto& name : notOurs) std::ofstream(dir.path() / name) << "kept";

    ASSERT_TRUE(fs::WriteFileAtomic(dir.path() / "003w.xml", std::string_view("<TAVO/>")));
    std::vector<std::string> expected(std::begin(notOurs), std::end(notOurs));
    expected.push_back(running);
    expected.push_back("003w.xml");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(dir.path()), expected);
}

TEST(DevicePaths, NamesThatAreNotUtf8AreListedAndOpened) {
    test::TestRoot root(false);
    const auto documents = root.path() / "My Documents";
    std::filesystem::create_directories(documents);
    // Copied from a machine that writes Latin-1: "café résumé.xml", and one written here in UTF-8.
    std::ofstream(documents / "caf\xE9 r\xE9sum\xE9.xml") << "<A>latin</A>";
    std::ofstream(documents / "\xC3\x89t\xC3\xA9.xml") << "<A>utf8</A>";

    const auto listed = fs::ListFolder(documents);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].name, u"caf\u00E9 r\u00E9sum\u00E9.xml");
    EXPECT_EQ(listed[1].name, u"\u00C9t\u00E9.xml");
    for (const auto& entry : listed) {
        // The listed name leads back to the file, as it is and in other case.
        for (const auto& device : {u"\\My Documents\\" + entry.name, u"\\my documents\\" + text::ToUpper(entry.name)}) {
            const auto mapped = fs::MapDevicePath(device);
            ASSERT_TRUE(mapped) << mapped.error;
            EXPECT_EQ(mapped.path, entry.path);
            EXPECT_TRUE(fs::ReadFile(mapped.path).has_value());
        }
    }
    EXPECT_EQ(fs::DisplayPath(listed[0].path), fs::DisplayPath(documents) + u"/caf\u00E9 r\u00E9sum\u00E9.xml");
    // A new name is written in UTF-8.
    EXPECT_EQ(fs::MapDevicePath(u"\\My Documents\\caf\u00E9.xml").path, documents / "caf\xC3\xA9.xml");
}
