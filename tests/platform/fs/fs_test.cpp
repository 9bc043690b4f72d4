#include "platform/fs/fs.h"

#include <gtest/gtest.h>

#include <fstream>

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
