// The storage-card watch on a device root of its own: a folder made, linked, removed or renamed
// at the root's top level is told; files of the root and anything below a folder are not.
#include "pages/toolkit/tab_control/storage_watch.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "tests/support/test_support.h"

using namespace velmora;
namespace fs = std::filesystem;

namespace {

TEST(StorageWatch, TellsAChangeOfTheRootsTopLevelFoldersOnly) {
    velmora::test::TestRoot root(false);
    const fs::path& r = root.path();
    fs::create_directories(r / "My Documents" / "Projects");
    velmora::test::TempDir card;  // a card's mount point somewhere else, linked into the root

    QWidget owner;
    int told = 0;
    pages::WatchStorage(&owner, [&] { ++told; });

    struct Step {
        const char* what;
        std::function<void()> act;
        bool toldExpected;
    };
    // The steps run in order and build on each other: the rename needs the "Storage Card" made
    // before it, and the removals need "Card 2" and the link "SD Card".
    const std::vector<Step> steps = {
        {"a file of the root (the registry, the lock)", [&] { std::ofstream(r / "registry.txt") << "x"; }, false},
        {"a folder below a top-level folder", [&] { fs::create_directory(r / "My Documents" / "New"); }, false},
        {"a folder made at the top", [&] { fs::create_directory(r / "Storage Card"); }, true},
        {"a folder linked at the top", [&] { fs::create_directory_symlink(card.path(), r / "SD Card"); }, true},
        {"a folder renamed at the top", [&] { fs::rename(r / "Storage Card", r / "Card 2"); }, true},
        {"a folder removed from the top", [&] { fs::remove(r / "Card 2"); }, true},
        {"a link removed from the top", [&] { fs::remove(r / "SD Card"); }, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Counted from just before the act, so earlier steps do not matter.
        const int before = told;
        step.act();
        if (step.toldExpected) {
            EXPECT_TRUE(ui::PumpEventsUntil([&] { return told > before; }, std::chrono::seconds(5)));
            // The wait above ends at the first call, and this checks that the count has risen by
            // exactly one by then.
            EXPECT_EQ(told, before + 1);
        } else {
            // The condition is never true, so events are pumped for the full 300 ms. Silence can
            // only be shown by giving a wrong call time to arrive.
            ui::PumpEventsUntil([] { return false; }, std::chrono::milliseconds(300));
            EXPECT_EQ(told, before);
        }
    }
}

TEST(StorageWatch, EndsWithItsOwner) {
    velmora::test::TestRoot root(false);
    // Declared outside the block, because the callback refers to it and a late call must still
    // find it alive.
    int told = 0;
    {
        QWidget owner;
        pages::WatchStorage(&owner, [&] { ++told; });
    }
    // The same change is told in the test above while the owner lives, so a count of 0 here comes
    // from the owner's end.
    fs::create_directory(root.path() / "Storage Card");
    ui::PumpEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(told, 0);
}

}  // namespace
