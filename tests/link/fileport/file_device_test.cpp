/*
 * Drives a CFileDevice over real files in a test root and checks its return values, which differ
 * by call: Read gives a byte count or -1 at the end, ReadLine a line's length, Write and Seek 1 or
 * 0. Device paths start with a backslash and are looked up under that root, so Make writes a file
 * there and hands back the matching path. A device holds one file at a time and must be closed
 * before it can take another.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "link/fileport/file_device.h"
#include "link/include/port.h"
#include "platform/fs/fs.h"
#include "tests/support/test_support.h"

namespace velmora::link {
namespace {

class FileDevice : public ::testing::Test {
protected:
    // A file under the device root with the given bytes; its device path.
    std::u16string Make(const std::string& name, const std::string& bytes) {
        // The stream is a temporary that closes at the end of this statement, so the bytes are in
        // the file before a test opens it.
        std::ofstream(root_.path() / name, std::ios::binary) << bytes;
        return u"\\" + text::FromUtf8(name);
    }
    test::TestRoot root_{false};
    CFileDevice device_;
};

TEST_F(FileDevice, ReadsCountsThenTheEnd) {
    const auto name = Make("data.bin", std::string(10, 'x'));
    ASSERT_TRUE(device_.Open(name.c_str(), kOpenExisting, 2560, 7));
    EXPECT_EQ(device_.SizeAtOpen(), 10u);
    EXPECT_EQ(device_.Value1(), 2560u);
    EXPECT_EQ(device_.Value2(), 7u);
    EXPECT_EQ(device_.GetName(), name);
    char buffer[8];
    EXPECT_EQ(device_.Read(buffer, 8), 8);
    EXPECT_FALSE(device_.IsEof());
    EXPECT_EQ(device_.Read(buffer, 8), 2);
    // A short read is not yet the end: -1 comes when nothing is left. A read of zero bytes gives 0
    // even there.
    EXPECT_EQ(device_.Read(buffer, 8), -1);
    EXPECT_TRUE(device_.IsEof());
    EXPECT_EQ(device_.Read(buffer, 0), 0);
    // A file open for reading takes no writes.
    EXPECT_EQ(device_.Write("ab", 2), 0);
}

TEST_F(FileDevice, ReadsLinesWithoutTheirLineFeed) {
    const auto name = Make("lines.txt", "first\nsecond line\n\nlast");
    ASSERT_TRUE(device_.Open(name.c_str(), kOpenExisting, 0, 0));
    // Seven bytes hold six characters and the terminating zero. The rest of a cut line comes with
    // the next call, so "second line" takes two; the 0 after it is the empty line, not the end.
    char buffer[7];
    EXPECT_EQ(device_.ReadLine(buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, "first");
    EXPECT_EQ(device_.ReadLine(buffer, sizeof buffer), 6);  // cut at size - 1
    EXPECT_STREQ(buffer, "second");
    EXPECT_EQ(device_.ReadLine(buffer, sizeof buffer), 5);
    EXPECT_STREQ(buffer, " line");
    EXPECT_EQ(device_.ReadLine(buffer, sizeof buffer), 0);
    EXPECT_EQ(device_.ReadLine(buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "last");
}

TEST_F(FileDevice, SeekStopsAtBothEnds) {
    const auto name = Make("seek.bin", "0123456789");
    ASSERT_TRUE(device_.Open(name.c_str(), kOpenExisting, 0, 0));
    char c = 0;
    // Seek counts from the current position: 0 + 4 reads '4' and leaves it at 5, then 5 - 2 reads
    // '3' and leaves it at 4. Beyond either end it gives 0 but still moves, to the start or to the
    // end.
    EXPECT_EQ(device_.Seek(4), 1);
    EXPECT_EQ(device_.Read(&c, 1), 1);
    EXPECT_EQ(c, '4');
    EXPECT_EQ(device_.Seek(-2), 1);
    EXPECT_EQ(device_.Read(&c, 1), 1);
    EXPECT_EQ(c, '3');
    EXPECT_EQ(device_.Seek(-100), 0);
    EXPECT_EQ(device_.Read(&c, 1), 1);
    EXPECT_EQ(c, '0');
    EXPECT_EQ(device_.Seek(100), 0);
    EXPECT_EQ(device_.Read(&c, 1), -1);
}

TEST_F(FileDevice, AppendsAndCountsWhatItWrote) {
    const uint32_t values[3] = {kOpenAlways, 0, 0};
    const std::u16string name = u"\\new.000";
    ASSERT_TRUE(device_.Open(name, values));
    EXPECT_EQ(device_.SizeAtOpen(), 0u);
    // The 1 means success and is not a byte count; BytesWritten adds up the bytes, 3 + 2 = 5.
    EXPECT_EQ(device_.Write("abc", 3), 1);
    EXPECT_EQ(device_.Write("de", 2), 1);
    EXPECT_EQ(device_.BytesWritten(), 5u);
    device_.Close();
    ASSERT_TRUE(device_.Open(name, values));
    EXPECT_EQ(device_.SizeAtOpen(), 5u);
    EXPECT_EQ(device_.Write("f", 1), 1);
    device_.Close();
    EXPECT_EQ(fs::ReadFile(root_.path() / "new.000"), "abcdef");
}

TEST_F(FileDevice, AnOpenDeviceIgnoresAFurtherOpen) {
    const auto first = Make("first.bin", "1");
    const auto second = Make("second.bin", "2");
    ASSERT_TRUE(device_.Open(first.c_str(), kOpenExisting, 0, 0));
    // True here says that the device is open, not that it took second.bin: the '1' read below
    // comes from the first file.
    EXPECT_TRUE(device_.Open(second.c_str(), kOpenExisting, 0, 0));
    char c = 0;
    EXPECT_EQ(device_.Read(&c, 1), 1);
    EXPECT_EQ(c, '1');
}

// Every disposition but "append" reads: the playback page opens its file with 97.
TEST_F(FileDevice, AnyDispositionButAppendReads) {
    const std::u16string name = Make("played.000", "abc");
    ASSERT_TRUE(device_.Open(name.c_str(), 97, 0, 104857600));
    char buffer[8] = {};
    EXPECT_EQ(device_.Read(buffer, 8), 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(device_.Write("x", 1), 0);
    device_.Close();
    EXPECT_EQ(fs::ReadFile(root_.path() / "played.000"), "abc");
}

TEST_F(FileDevice, RefusesWhatItCannotOpenSafely) {
    Make("there.bin", "x");
    // A named pipe nobody writes to, for reading and for appending: an open that waits would hang.
    ASSERT_EQ(::mkfifo((root_.path() / "pipe.000").c_str(), 0600), 0);
    const struct {
        const char16_t* name;
        uint32_t disposition;
    } cases[] = {
        {u"\\missing.bin", kOpenExisting},
        {u"\\..\\..\\etc\\passwd", kOpenExisting},
        {u"/etc/passwd", kOpenExisting},
        {u"\\there.bin", 2},  // would truncate
        {u"\\there.bin", 1},
        {u"\\no-folder\\x.000", kOpenAlways},
        {u"", kOpenAlways},
        {u"\\pipe.000", kOpenExisting},
        {u"\\pipe.000", kOpenAlways},
    };
    // One device serves all cases, so each refusal must leave it closed: an open one would answer
    // true to the next name without trying it.
    for (const auto& c : cases) {
        EXPECT_FALSE(device_.Open(c.name, c.disposition, 0, 0)) << text::ToUtf8(c.name);
        EXPECT_FALSE(device_.IsOpen());
        EXPECT_NE(device_.LastError(), 0);
    }
    // The byte is still there, so the refused dispositions 1 and 2 did not empty the file before
    // failing.
    EXPECT_EQ(fs::ReadFile(root_.path() / "there.bin"), "x");
}

}  // namespace
}  // namespace velmora::link
