// The storage checks in a temporary device root, over a mount table the test sets (and once over
// the kernel's own, where it has a tmpfs): the question before volatile storage, and the card.
#include "pages/toolkit/dialogs/storage_checks.h"

#include "pages/toolkit/dialogs/dialog_resources.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "platform/fs/mounts.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "tests/pages/toolkit/dialogs/dialog_test_support.h"
#include "tests/platform/ui/ui_test_env.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora;
using namespace velmora::pages;
namespace stdfs = std::filesystem;

namespace {

// A device root in memory (a tmpfs) whose "Storage Card" links to a card.
struct Device {
    // Gives each place its own file system in the table: the device root counts as tmpfs, the card
    // as vfat, and the rest falls under "/". The paths are made canonical because a temporary
    // folder may itself be reached through a link, while the storage is looked up by where it
    // really lies.
    Device() {
        stdfs::create_directories(root.path() / "My Documents");
        stdfs::create_directories(root.path() / "Windows");
        stdfs::create_directory_symlink(card.path(), root.path() / "Storage Card");
        const std::vector<fs::MountEntry> table{{"/", "ext4"},
                                                {stdfs::canonical(root.path()), "tmpfs"},
                                                {stdfs::canonical(card.path()), "vfat"}};
        // The table is captured by copy, since the reader goes on being called after this
        // constructor has returned.
        previous = fs::SetMountTableReader([table] { return table; });
    }
    // The reader is global, so the former one has to come back before the next test looks at the
    // mounts.
    ~Device() { fs::SetMountTableReader(previous); }
    test::TestRoot root{false};
    test::TempDir card;
    fs::MountTableReader previous;
};

}  // namespace

TEST(PersistentStorage, VolatileStorageAsksFirstAndNoRefuses) {
    Device device;
    const PageResources resources = dialogtest::DialogResources();
    for (const int answer : {ui::IDNO, ui::IDYES}) {
        // A fresh script for each answer starts with nothing seen, so exactly one box is expected
        // in each round.
        ui::ScriptedMessageBoxes boxes{answer};
        // The folder "new" does not exist, yet the question is asked: the existing top folder is
        // enough to tell the storage. 1 means go on, 0 means the operator refused.
        EXPECT_EQ(CheckPersistentStorage(resources, 0, u"\\My Documents\\new\\River_r.000"), answer == ui::IDYES ? 1 : 0);
        const auto seen = boxes.Seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(text::ToUtf8(seen[0].text),
                  "You have selected to store your data in non-persistant storage.\nThis can result in LOSS OF DATA if "
                  "the battery loses charge!!\nDo you wish to proceed?");
        EXPECT_EQ(text::ToUtf8(seen[0].caption), "Storage Error");
        EXPECT_EQ(seen[0].buttons, (std::vector<int>{ui::IDYES, ui::IDNO}));
        // No is the default answer, so a hasty confirmation does not send data to volatile
        // storage.
        EXPECT_EQ(seen[0].defaultAnswer, ui::IDNO);
        EXPECT_EQ(seen[0].icon, ui::MessageBoxIcon::Exclamation);
    }
}

// A folder is told by a path in it or by its own path with its backslash, at any depth, also one
// right under the root and one not made yet.
TEST(PersistentStorage, VolatileStorageIsToldByAPathInItAtAnyDepth) {
    Device device;
    struct Case {
        const char16_t* path;
        bool inMemory;
    };
    const Case cases[] = {
        {u"\\My Documents\\", true},
        {u"\\My Documents\\Bank.xml", true},
        {u"\\My Documents\\Quellin Instruments\\Project Files\\", true},
        {u"\\Storage Card\\", false},
        {u"\\Storage Card\\Site\\Bank.xml", false},
        {u"\\Missing\\Bank.xml", false},
    };
    // A missing top folder counts as not volatile, even though the root around it is a tmpfs. A
    // missing folder further down takes the answer of its top folder, as the project path shows.
    for (const Case& c : cases) EXPECT_EQ(IsVolatileStorage(c.path), c.inMemory) << text::ToUtf8(c.path);
}

TEST(PersistentStorage, PersistentStorageAndPathsWithoutAnExistingTopFolderAskNothing) {
    Device device;
    const PageResources resources = dialogtest::DialogResources();
    // The scripted answer is No, so a question asked by mistake would show twice: as a result of 0
    // and as a box seen.
    ui::ScriptedMessageBoxes boxes{ui::IDNO};
    for (const char16_t* path : {u"\\Storage Card\\River_r.000", u"\\storage card\\Survey\\x",
                                 u"\\River_r.000", u"\\Missing\\River_r.000", u"", u"\\\\x", u"\\..\\..\\x"}) {
        EXPECT_EQ(CheckPersistentStorage(resources, 0, path), 1) << text::ToUtf8(path);
    }
    EXPECT_TRUE(boxes.Seen().empty());
}

TEST(PersistentStorage, ATmpfsOfTheKernelsOwnTableIsVolatile) {
    const auto table = fs::MountTable();
    const auto shm = std::find_if(table.begin(), table.end(),
                                  [](const fs::MountEntry& e) { return e.mountPoint == "/dev/shm" && e.type == "tmpfs"; });
    // The skip comes before anything is set up, as containers and other systems may have no tmpfs
    // at this place. No file is written there either; the check needs only the path.
    if (shm == table.end() || !stdfs::is_directory("/dev/shm")) GTEST_SKIP() << "no tmpfs at /dev/shm";
    test::TestRoot root(false);
    stdfs::create_directory_symlink("/dev/shm", root.path() / "RAM");
    const PageResources resources = dialogtest::DialogResources();
    ui::ScriptedMessageBoxes boxes{ui::IDNO};
    EXPECT_EQ(CheckPersistentStorage(resources, 0, u"\\RAM\\River_r.000"), 0);
    EXPECT_EQ(boxes.Seen().size(), 1u);
}

TEST(StorageCard, TheFirstMountedFolderOfTheRootIsTheCard) {
    Device device;
    char16_t path[64] = u"untouched";
    // The other folders lie on the same mount as the root. Only "Storage Card" leads to a mount of
    // its own, through its link.
    EXPECT_EQ(FindStorageCardPath(path, 64), 1);
    EXPECT_EQ(text::ToUtf8(path), "\\Storage Card");
    // A buffer too small takes what fits, terminated.
    char16_t small[5];
    // Five units hold four letters and the terminator, so "\Storage Card" is cut to "\Sto". The
    // result is still 1: it tells that a card was found, not that its path fitted.
    EXPECT_EQ(FindStorageCardPath(small, 5), 1);
    EXPECT_EQ(text::ToUtf8(small), "\\Sto");
}

TEST(StorageCard, WithoutAMountedFolderTheBufferIsLeftAsItWas) {
    test::TestRoot root(false);
    stdfs::create_directories(root.path() / "My Documents");
    // With "/" as the only mount, no folder of the root is one. The checks below use EXPECT, which
    // goes on after a failure, so the former reader is put back in any case.
    const auto previous = fs::SetMountTableReader([] { return std::vector<fs::MountEntry>{{"/", "ext4"}}; });
    char16_t path[16] = u"untouched";
    EXPECT_EQ(FindStorageCardPath(path, 16), 0);
    // The text put in beforehand shows that the buffer is not even emptied, so a caller has to go
    // by the result and not by the buffer.
    EXPECT_EQ(text::ToUtf8(path), "untouched");
    fs::SetMountTableReader(previous);
}
