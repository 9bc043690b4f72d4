// The file dialogs' model in a temporary device root: path parts, case-insensitive folder
// selection, patterns, the size and date formats, the folder tree (links included), names of any
// bytes, and the creation of nested folders.
#include "pages/toolkit/dialogs/file_dialog_model.h"

#include "pages/toolkit/dialogs/dialog_resources.h"
#include "pages/toolkit/foundation/page_resources.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "tests/pages/toolkit/dialogs/dialog_test_support.h"
#include "tests/platform/ui/ui_test_env.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

using namespace velmora;
using namespace velmora::pages;
namespace stdfs = std::filesystem;

namespace {

// Opening the stream creates the file or empties an existing one, so the default of 0 bytes still
// leaves a file behind. The folder must exist already: a failed open is not reported here. Binary
// mode keeps the size exactly as asked, which the size checks rely on.
void Touch(const stdfs::path& file, size_t bytes = 0) {
    std::ofstream out(file, std::ios::binary);
    out << std::string(bytes, 'x');
}

// Narrow text can be compared with plain literals and streamed into a failure message, which a
// UTF-16 string cannot.
std::string Utf8(const std::u16string& text) { return text::ToUtf8(text); }


// A device root with "My Documents\Data" and "Windows".
struct DeviceTree {
    // The root member is initialised before this body runs, although it is declared below, so its
    // path is ready for use here.
    DeviceTree() {
        stdfs::create_directories(root.path() / "My Documents" / "Data");
        stdfs::create_directories(root.path() / "Windows");
    }
    test::TestRoot root{false};
};

}  // namespace

TEST(FilePaths, PartsLieBetweenTheBackslashes) {
    struct Case {
        const char16_t* path;
        int n;
        std::optional<std::u16string> part;
    };
    // A leading backslash is a part of its own, so names count from 1 after it and from 0 without
    // it. A closing backslash adds one empty part: in "\My Documents\Data\" part 3 is empty and
    // part 4 does not exist. The optional keeps these two apart, and even an empty path has an
    // empty part 0.
    for (const Case& c : {Case{u"\\My Documents\\Data\\", 0, u"\\"}, Case{u"\\My Documents\\Data\\", 1, u"My Documents"},
                          Case{u"\\My Documents\\Data\\", 2, u"Data"}, Case{u"\\My Documents\\Data\\", 3, u""},
                          Case{u"\\My Documents\\Data\\", 4, std::nullopt}, Case{u"My Documents\\Data", 0, u"My Documents"},
                          Case{u"My Documents\\Data", 1, u"Data"}, Case{u"My Documents\\Data", 2, std::nullopt},
                          Case{u"", 0, u""}, Case{u"\\", 1, u""}}) {
        EXPECT_EQ(GetPathPart(c.path, c.n), c.part) << Utf8(c.path) << " " << c.n;
    }
}

TEST(FilePaths, AFolderIsFoundWithoutRegardToCaseAndAMissingOneStopsAtItsAncestor) {
    DeviceTree device;
    // The tree is a snapshot, so the folders have to be on disk before it is read.
    const FolderNode tree = ReadFolderTree(device.root.path());
    struct Case {
        const char16_t* asked;
        const char16_t* found;
    };
    // The search ends at the first name it cannot find and keeps the folder reached so far. Later
    // names are not tried from there: "\My Documents\Missing\Data" gives "\My Documents\" although
    // that folder has a Data, and "\Nowhere\Windows" gives the root. The path returned has the
    // spelling of the disk and a closing backslash, whatever was asked.
    for (const Case& c : {Case{u"\\My Documents\\Data", u"\\My Documents\\Data\\"},
                          Case{u"\\my documents\\DATA\\", u"\\My Documents\\Data\\"},
                          Case{u"My Documents", u"\\My Documents\\"}, Case{u"", u"\\"}, Case{u"\\", u"\\"},
                          Case{u"\\My Documents\\Missing\\Data", u"\\My Documents\\"},
                          Case{u"\\Nowhere\\Windows", u"\\"}}) {
        EXPECT_EQ(Utf8(FolderPath(tree, FindFolder(tree, c.asked))), Utf8(c.found)) << Utf8(c.asked);
    }
}

TEST(FileNames, PatternsMatchWithoutRegardToCase) {
    struct Case {
        const char16_t* name;
        const char16_t* pattern;
        bool matches;
    };
    // The pattern has to cover the whole name, so "setup.xml.bak" fails "*.xml". "*.*" also takes
    // a name without a dot. "abcabd" against "*abd" needs a second try: the star first stops
    // before "ab", meets c where d is wanted, and must then grow to take "abc".
    for (const Case& c : {Case{u"River_r.000", u"*r.000", true}, Case{u"RIVER_R.000", u"*r.000", true},
                          Case{u"River_r.001", u"*r.000", false}, Case{u"setup.xml", u"*.xml", true},
                          Case{u"setup.xml.bak", u"*.xml", false}, Case{u"noext", u"*.*", true},
                          Case{u"a", u"?", true}, Case{u"ab", u"?", false}, Case{u"anything", u"*", true},
                          Case{u"", u"*", true}, Case{u"abcabd", u"*abd", true},
                          // A star in the name is matched by the wildcard, not taken as its own letter.
                          Case{u"*b>c", u"*", true}, Case{u"*.xml", u"*.xml", true}, Case{u"**", u"*", true}}) {
        EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.matches) << Utf8(c.name) << " ~ " << Utf8(c.pattern);
    }
}

TEST(FileRows, SizesShowBytesKilobytesAndMegabytesAndDatesAreDayMonthYear) {
    struct Case {
        uint64_t bytes;
        const char* shown;
    };
    // Each unit starts one byte past its limit and the division drops the remainder: 1024 stays in
    // bytes, 1025 / 1024 gives 1K, 1048576 is still 1024K, and one byte more is 1M. Megabytes are
    // the largest unit, so 5 GiB reads 5120M.
    for (const Case c : {Case{0, "0"}, Case{1024, "1024"}, Case{1025, "1K"}, Case{1048576, "1024K"},
                         Case{1048577, "1M"}, Case{5ull << 30, "5120M"}}) {
        EXPECT_EQ(Utf8(FormatFileSize(c.bytes)), c.shown) << c.bytes;
    }
    std::tm day{};
    // A std::tm counts years from 1900 and months from 0, so month 2 is March. Noon keeps the time
    // far from midnight, and -1 leaves it to mktime to find out whether daylight saving applies,
    // so an hour's shift cannot change the day.
    day.tm_year = 2024 - 1900;
    day.tm_mon = 2;
    day.tm_mday = 7;
    day.tm_hour = 12;
    day.tm_isdst = -1;
    EXPECT_EQ(Utf8(FormatFileDate(std::mktime(&day))), "07/03/2024");
}

TEST(FileRows, TheListHoldsTheMatchingFilesOfItsFolderWithTheirSizes) {
    DeviceTree device;
    const auto data = device.root.path() / "My Documents" / "Data";
    Touch(data / "River_r.000", 1025);
    Touch(data / "River_r.001", 10);
    Touch(data / "LAKE_R.000", 1024);
    stdfs::create_directory(data / "folder_r.000");  // folders are not listed
    const auto rows = ListFiles(data, u"*r.000");
    // The rows are indexed below, so a wrong count has to end the test here. They are expected in
    // name order, not in the order the files were made.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(Utf8(rows[0].name), "LAKE_R.000");
    EXPECT_EQ(Utf8(rows[0].size), "1024");
    EXPECT_EQ(Utf8(rows[1].name), "River_r.000");
    EXPECT_EQ(Utf8(rows[1].size), "1K");
    // The files were made just now, so only the length of the date is fixed: two digits, two
    // digits and four, with two slashes, make 10.
    EXPECT_EQ(rows[1].date.size(), 10u);
}

TEST(FileNames, NamesOfAnyBytesAreListedAndNeverLeadOutOfTheirFolder) {
    DeviceTree device;
    const auto data = device.root.path() / "My Documents" / "Data";
    const std::string latin1 = "\xE9t\xE9_r.000";            // not UTF-8
    // The host takes these backslashes as ordinary letters, so this is one file inside Data. Read
    // as a device path, the same name would go down into "a" and up three levels, from "\My
    // Documents\Data\a" to the root.
    const std::string escaping = "a\\..\\..\\..\\x_r.000";  // backslashes inside one host name
    Touch(data / latin1, 3);
    Touch(data / escaping, 4);
    const auto rows = ListFiles(data, u"*");
    ASSERT_EQ(rows.size(), 2u);
    for (const FileRow& row : rows) {
        // The path is put together as the dialogs' callers do it, folder plus shown name, and then
        // mapped back to the host.
        const fs::MappedPath chosen = fs::MapDevicePath(device.root.path(), u"\\My Documents\\Data\\" + row.name);
        ASSERT_TRUE(chosen) << Utf8(row.name);
        EXPECT_EQ(chosen.path.parent_path(), data) << Utf8(row.name) << " stays in its folder";
        if (row.name == u"\u00E9t\u00E9_r.000") {
            EXPECT_EQ(chosen.path.filename().native(), latin1) << "the shown name leads back to the file";
        } else {
            // The name with backslashes must be shown with the replacement character in their
            // place, so that nothing in it can be read as a separator.
            EXPECT_NE(row.name.find(u'\uFFFD'), std::u16string::npos) << Utf8(row.name);
            EXPECT_EQ(row.name.find(u'\\'), std::u16string::npos);
        }
    }
}

TEST(FolderTree, TheWholeHierarchyIsReadAndALinkBackUpTheTreeDoesNotLoop) {
    DeviceTree device;
    test::TempDir card;
    stdfs::create_directories(card.path() / "Transects");
    stdfs::create_directory_symlink(card.path(), device.root.path() / "Storage Card");
    // This link points at the root that contains it, so a reader that followed it blindly would go
    // round forever.
    stdfs::create_directory_symlink(device.root.path(), device.root.path() / "My Documents" / "Loop");
    const FolderNode tree = ReadFolderTree(device.root.path());
    const auto cardWay = FindFolder(tree, u"\\Storage Card\\Transects");
    EXPECT_EQ(Utf8(FolderPath(tree, cardWay)), "\\Storage Card\\Transects\\");
    // The answer stops at "\My Documents\", not at "\My Documents\Loop\", which shows that the
    // looping link gets no node in the tree at all. The link to the card above is followed,
    // because it leads to a folder not yet on the way down.
    EXPECT_EQ(Utf8(FolderPath(tree, FindFolder(tree, u"\\My Documents\\Loop\\Windows"))), "\\My Documents\\");
}

TEST(FolderCreation, NestedFoldersAreAllMadeAndWhatExistsIsFine) {
    DeviceTree device;
    const PageResources resources = dialogtest::DialogResources();
    ui::ScriptedMessageBoxes boxes;
    EXPECT_TRUE(CreateFolderPath(resources, 0, u"\\My Documents\\Survey\\2024\\March"));
    EXPECT_TRUE(stdfs::is_directory(device.root.path() / "My Documents" / "Survey" / "2024" / "March"));
    EXPECT_TRUE(CreateFolderPath(resources, 0, u"\\my documents\\Survey\\"));  // exists, another case
    EXPECT_TRUE(boxes.Seen().empty());
    // On a host that tells case apart, a second folder in lower case could have been made beside
    // the first. Its absence shows that the existing one was matched.
    EXPECT_FALSE(stdfs::exists(device.root.path() / "my documents"));
}

TEST(FolderCreation, AFailureIsShownWithItsCodeAndFolderAndAPathLeavingTheRootIsRefused) {
    DeviceTree device;
    const PageResources resources = dialogtest::DialogResources();
    // A plain file stands where the path needs a folder, which makes the creation fail with "Not a
    // directory", code 20 on Linux.
    Touch(device.root.path() / "Windows" / "file");
    ui::ScriptedMessageBoxes boxes;
    EXPECT_FALSE(CreateFolderPath(resources, 0, u"\\Windows\\file\\inside"));
    // One step down and two up would end beside the device root, so the parent of the root is
    // where a stray folder would appear.
    EXPECT_FALSE(CreateFolderPath(resources, 0, u"\\Windows\\..\\..\\outside"));
    EXPECT_FALSE(stdfs::exists(device.root.path().parent_path() / "outside"));
    const auto seen = boxes.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(Utf8(seen[0].text), "Error code: 20\nDirectory creation:\\Windows\\file\\inside\nNot a directory");
    EXPECT_EQ(Utf8(seen[0].caption), "Storage Error");
    EXPECT_EQ(seen[0].icon, ui::MessageBoxIcon::Exclamation);
    // rfind with position 0 can match only at the very start, so this checks the beginning of the
    // text and leaves the system's wording after it open.
    EXPECT_EQ(Utf8(seen[1].text).rfind("Error code: 22\nDirectory creation:\\Windows\\..", 0), 0u) << Utf8(seen[1].text);
}
