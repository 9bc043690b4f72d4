// The scrambler tool writes the form the loader reads back to the same text.
#include <gtest/gtest.h>

#include "framework/startup/config_text.h"
#include "tests/framework/startup/config_files.h"
#include "tests/support/test_support.h"

namespace {

namespace st = velmora::startup;
using velmora::test::ReadAll;
using velmora::test::WriteAll;

// Single quotes keep a path with spaces as one argument. Error output is dropped, so a test judges
// a run by its exit status and the output file alone.
std::string Scrambler(const std::filesystem::path& in, const std::filesystem::path& out) {
    return std::string(VELMORA_BIN_DIR) + "/velmora-scrambler '" + in.string() + "' '" + out.string() + "' 2>/dev/null";
}

TEST(Scrambler, ScrambledShippedFilesCleanToThePlainText) {
    velmora::test::TempDir dir;
    for (const char* name : {"TAVO_CE_Setup.xml", "CE_Configuration.xml", "FilePort.xml"}) {
        const auto plain = velmora::test::SourceDir() / "config" / name;
        const auto scrambled = dir.path() / name;
        ASSERT_EQ(velmora::test::RunCommand(Scrambler(plain, scrambled)), 0) << name;
        const std::string bytes = ReadAll(scrambled);
        // Without this check a tool that merely copied its input would pass the comparison below,
        // since both sides would then be the same text.
        EXPECT_EQ(st::CheckHeader(bytes), st::FileForm::Scrambled) << name;
        EXPECT_EQ(st::CleanConfigText(bytes), st::CleanConfigText(ReadAll(plain))) << name;
    }
}

TEST(Scrambler, RefusesWhatItCannotScramble) {
    velmora::test::TempDir dir;
    const auto out = dir.path() / "out.xml";
    WriteAll(dir.path() / "words.txt", "no tags here");
    // Input that is already in scrambled form, which the tool must refuse instead of scrambling a
    // second time.
    WriteAll(dir.path() / "twice.xml", st::Scramble("<TAVO/>"));
    // Nothing writes missing.xml, so it covers an input that does not exist.
    for (const char* input : {"missing.xml", "words.txt", "twice.xml"}) {
        EXPECT_NE(velmora::test::RunCommand(Scrambler(dir.path() / input, out)), 0) << input;
        EXPECT_FALSE(std::filesystem::exists(out)) << input;
    }
}

}  // namespace
