// The mount table: the kernel's lines read with their escapes, mount points found through links,
// and the mount that holds a path that does not exist yet.
#include "platform/fs/mounts.h"

#include "platform/fs/fs.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = velmora::fs;

TEST(MountTableText, LinesReadWithTheirEscapesAndOptionalFieldsAndBadLinesAreLeftOut) {
    const std::string text =
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "25 23 0:23 / /dev/shm rw,relatime - tmpfs tmpfs rw,size=100k\n"
        "30 22 8:17 / /media/SD\\040Card rw master:7 shared:9 - vfat /dev/sdb1 rw\n"
        "not a mount line\n"
        "31 22 0:40 / relative rw - ramfs none rw\n"
        "32 22 0:41 / /no/type rw\n"
        "33 22 0:42 / /tab\\011and\\134back rw - ramfs none rw";
    const auto table = fs::ParseMountInfo(text);
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table[0].mountPoint, "/");
    EXPECT_EQ(table[0].type, "ext4");
    EXPECT_EQ(table[1].mountPoint, "/dev/shm");
    EXPECT_EQ(table[1].type, "tmpfs");
    EXPECT_EQ(table[2].mountPoint, "/media/SD Card");
    EXPECT_EQ(table[2].type, "vfat");
    EXPECT_EQ(table[3].mountPoint, "/tab\tand\\back");
    EXPECT_TRUE(fs::IsVolatileFileSystem("tmpfs"));
    EXPECT_TRUE(fs::IsVolatileFileSystem("ramfs"));
    EXPECT_FALSE(fs::IsVolatileFileSystem("vfat"));
}

TEST(MountTableQueries, AMountPointIsFoundThroughALinkAndAPathBelongsToItsDeepestMount) {
    velmora::test::TempDir dir;
    const auto card = dir.path() / "mnt" / "card";
    std::filesystem::create_directories(card / "data");
    std::filesystem::create_directory_symlink(card, dir.path() / "Storage Card");
    const std::vector<fs::MountEntry> table{{"/", "ext4"}, {std::filesystem::canonical(card), "vfat"}};

    EXPECT_TRUE(fs::IsMountPoint(dir.path() / "Storage Card", table));
    EXPECT_TRUE(fs::IsMountPoint(card, table));
    EXPECT_FALSE(fs::IsMountPoint(card / "data", table));
    EXPECT_FALSE(fs::IsMountPoint(dir.path() / "missing", table));

    struct Case {
        std::filesystem::path path;
        const char* type;
    };
    for (const Case& c : {Case{dir.path() / "Storage Card" / "data" / "new" / "file.000", "vfat"},
                          Case{card / "data", "vfat"}, Case{dir.path() / "mnt", "ext4"},
                          Case{dir.path() / "elsewhere" / "x", "ext4"}}) {
        const auto mount = fs::MountHolding(c.path, table);
        ASSERT_TRUE(mount) << c.path;
        EXPECT_EQ(mount->type, c.type) << c.path;
    }
    EXPECT_FALSE(fs::MountHolding(card, {}));
}

TEST(MountTableQueries, ATestReaderStandsInForTheKernelsTable) {
    const auto previous = fs::SetMountTableReader([] { return std::vector<fs::MountEntry>{{"/x", "tmpfs"}}; });
    const auto table = fs::MountTable();
    fs::SetMountTableReader(previous);
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].type, "tmpfs");
    // The kernel's own table has a root.
    const auto real = fs::MountTable();
    EXPECT_TRUE(std::any_of(real.begin(), real.end(), [](const auto& e) { return e.mountPoint == "/"; }));
}

// A store noted on a card: it takes writes while the card is mounted where it was (again after
// the card was taken out and put back), and refuses them as a missing medium once the mount point
// is a bare folder of the file system around it. A card mounted inside the store meanwhile is no
// loss of it. A store noted without a readable mount table never refuses.
TEST(StoreMounts, AStoreWhoseCardIsNoLongerMountedTakesNothing) {
    using Table = std::vector<fs::MountEntry>;
    const velmora::test::TempDir temp;
    std::filesystem::create_directories(temp.path() / "card" / "Data");
    const std::filesystem::path card = std::filesystem::canonical(temp.path() / "card");
    const Table mounted{{"/", "ext4"}, {card, "vfat"}};
    const Table unmounted{{"/", "ext4"}};
    const Table inner{{"/", "ext4"}, {card, "vfat"}, {card / "Data", "vfat"}};
    Table now = mounted;
    const auto previous = fs::SetMountTableReader([&] { return now; });
    const fs::StoreMount store(card / "Data");
    struct Case {
        const char* what;
        Table table;
        int error;
    };
    const Case cases[] = {
        {"mounted", mounted, 0},
        {"unmounted", unmounted, ENOMEDIUM},
        {"mounted again", mounted, 0},
        {"another card mounted inside it", inner, 0},
        {"no table", Table{}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        now = c.table;
        EXPECT_EQ(store.Check(card / "Data"), c.error);
        EXPECT_EQ(store.Check(card / "Data" / "River000r.000"), c.error);
    }
    // The run's noted stores: a path within one is refused while its card is away; a path in no
    // store, or a store noted again meanwhile (it keeps its first note), is not.
    fs::ForgetStores();
    now = mounted;
    fs::NoteStore(card / "Data");
    now = unmounted;
    fs::NoteStore(card / "Data");
    EXPECT_EQ(fs::StoreGone(card / "Data" / "River000w.xml"), ENOMEDIUM);
    EXPECT_EQ(fs::StoreGone(card / "Data"), ENOMEDIUM);
    EXPECT_EQ(fs::StoreGone(card / "Other" / "River000w.xml"), 0);
    EXPECT_EQ(fs::StoreGone(temp.path() / "elsewhere.xml"), 0);
    now = mounted;
    EXPECT_EQ(fs::StoreGone(card / "Data" / "River000w.xml"), 0);
    fs::ForgetStores();
    now = unmounted;
    EXPECT_EQ(fs::StoreGone(card / "Data" / "River000w.xml"), 0);

    now = {};
    const fs::StoreMount unnoted(card / "Data");
    now = unmounted;
    EXPECT_FALSE(unnoted.Noted());
    EXPECT_EQ(unnoted.Check(card / "Data"), 0);
    fs::SetMountTableReader(previous);
}

// The stores known from the program's start: every top-level folder of the device root (a link to
// a card's folder included) is noted with the mount it lies on then; a card mounted on one since is
// taken as its store when the folder is noted again, a card gone since never is. Every writer of
// the file layer asks the stores: once the card is gone, a file opened to write, made, emptied or
// replaced, and a folder made, under its mount point are refused as a missing medium and nothing
// appears there; reading is not refused. With the card back they write again.
TEST(StoreMounts, EveryWriterAsksTheStoresKnownFromTheStart) {
    using Table = std::vector<fs::MountEntry>;
    const velmora::test::TempDir temp;
    const std::filesystem::path root = temp.path() / "root";
    std::filesystem::create_directories(root / "My Documents");
    std::filesystem::create_directories(temp.path() / "slot");
    std::filesystem::create_directory_symlink(temp.path() / "slot", root / "Storage Card");
    const std::filesystem::path slot = std::filesystem::canonical(temp.path() / "slot");
    const std::filesystem::path documents = std::filesystem::canonical(root / "My Documents");
    const Table bare{{"/", "ext4"}};
    const Table card{{"/", "ext4"}, {slot, "vfat"}};
    const Table both{{"/", "ext4"}, {slot, "vfat"}, {documents, "tmpfs"}};
    Table now = card;
    const auto previous = fs::SetMountTableReader([&] { return now; });
    fs::ForgetStores();
    fs::NoteStoresIn(root);
    // My Documents had no card of its own at the start: one mounted since is noted as its store.
    now = both;
    fs::NoteStoresIn(root);
    now = card;
    fs::NoteStoresIn(root);  // gone again: the note keeps the card
    EXPECT_EQ(fs::StoreGone(root / "My Documents" / "a.xml"), ENOMEDIUM);
    now = both;
    EXPECT_EQ(fs::StoreGone(root / "My Documents" / "a.xml"), 0);

    const auto openTo = [](fs::OpenMode mode) {
        return [mode](const std::filesystem::path& p) {
            const int fd = fs::OpenRegularFile(p, mode);
            const int error = fd < 0 ? errno : 0;
            if (fd >= 0) ::close(fd);
            return error;
        };
    };
    struct Writer {
        const char* what;
        std::function<int(const std::filesystem::path&)> write;  // 0 or the system error
        bool existing;  // writes a file that is there
    };
    const Writer writers[] = {
        {"open to append", openTo(fs::OpenMode::kWrite), true},
        {"open to read and write", openTo(fs::OpenMode::kReadWrite), true},
        {"open to make", openTo(fs::OpenMode::kWrite | fs::OpenMode::kCreate), false},
        {"open to empty", openTo(fs::OpenMode::kWrite | fs::OpenMode::kTruncate), true},
        {"replace whole", [](const std::filesystem::path& p) { return fs::WriteFileAtomic(p, "new") ? 0 : errno; },
         false},
        {"make a folder", [](const std::filesystem::path& p) { return fs::MakeOneFolder(p); }, false},
    };
    for (const char* folder : {"Storage Card", "My Documents"}) {
        for (const Writer& w : writers) {
            SCOPED_TRACE(std::string(folder) + ": " + w.what);
            const std::filesystem::path target = root / folder / "River000w.xml";
            now = both;
            std::filesystem::remove_all(target);
            if (w.existing) std::ofstream(target) << "old";
            // The card goes: what stood on it is no longer at the path (here it stays, to show that
            // the writer does not reach it).
            now = std::string(folder) == "Storage Card" ? Table{{"/", "ext4"}, {documents, "tmpfs"}} : card;
            EXPECT_EQ(w.write(target), ENOMEDIUM);
            if (w.existing) {
                EXPECT_EQ(fs::ReadFile(target), "old");
                const int fd = fs::OpenRegularFile(target, fs::OpenMode::kRead);
                EXPECT_GE(fd, 0);
                if (fd >= 0) ::close(fd);
            } else {
                EXPECT_FALSE(std::filesystem::exists(target));
            }
            now = both;
            EXPECT_EQ(w.write(target), 0);
        }
    }
    // Outside every store (the device root's own files) nothing is refused.
    now = bare;
    EXPECT_TRUE(fs::WriteFileAtomic(root / "registry.dat", "x"));
    fs::SetMountTableReader(previous);
    fs::ForgetStores();
}
