/*
 * Checks the files that a compass calibration leaves behind: their exact text, the rotation of old
 * generations, the size limit of the raw log and the choice of folder. Most tests write through
 * CCompassFiles into a temporary folder and read the result back from disk, while the line test
 * formats the same fixed record and results in memory. The folder tests map device paths under a
 * test root, and the last one also replaces the mount table, which it must put back.
 */
#include "pages/toolkit/compass_page/compass_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/fs/fs.h"
#include "platform/fs/mounts.h"
#include "tests/pages/toolkit/compass_page/compass_fakes.h"
#include "tests/support/test_support.h"

namespace velmora::pages {
namespace {

namespace fs = std::filesystem;

// A file that cannot be read gives a marker text, so a search for an expected line fails and names
// the cause instead of throwing.
std::string Contents(const fs::path& file) { return velmora::fs::ReadFile(file).value_or("<missing>"); }

// The line test quotes some of these numbers, and the golden results file holds them as text, so a
// change here needs both updated.
CompassCalResults FixedResults() {
    CompassCalResults r;
    r.firstCoverage = 88;
    r.firstCoeffs = {0.125f, 7.654321f, 1.5f, -45.25f, 12.0f};
    r.verifyCoverage = 92;
    r.dip = 65.4321f;
    r.verifyCoeffs = {-0.01f, 0.0234f, 0.0105f, 88.5f, -3.25f};
    r.previousError = 7.799854;
    r.thisError = 0.025648;
    r.maxError = 0.031;
    r.saved = true;
    return r;
}

// Writes the golden files anew when VELMORA_UPDATE_GOLDEN is set (then look at them yourself).
void CompareWithGolden(const fs::path& written, const std::string& golden) {
    const auto path = test::SourceDir() / "tests/pages/toolkit/compass_page/golden" / golden;
    // The copy comes before the comparison, so an update run compares the golden file with itself
    // and passes. Without overwrite_existing, copy_file would fail on the golden file that is
    // already there.
    if (std::getenv("VELMORA_UPDATE_GOLDEN")) fs::copy_file(written, path, fs::copy_options::overwrite_existing);
    EXPECT_EQ(Contents(written), Contents(path)) << golden;
}

TEST(CalibrationFiles, AFixedCalibrationWritesTheGoldenFilesByteForByte) {
    test::TempDir dir;
    CCompassFiles files(dir.path(), {});
    files.SaveToCALResultFiles(fakes::FixedCalibration(), FixedResults());
    // The folder starts empty, so the one save lands in the newest generation, OLD.
    CompareWithGolden(dir.path() / "CalibrationOLD.CAL", "CalibrationOLD.CAL");
    CompareWithGolden(dir.path() / "CalibrationResultsOLD.TXT", "CalibrationResultsOLD.TXT");
}

TEST(CalibrationFiles, LinesEndInCrLfAndHoldTheirValuesAsTheFormatsSay) {
    auto results = FixedResults();
    results.saved = false;
    const std::string cal = FormatCalibrationFile(fakes::FixedCalibration());
    const std::string txt = FormatResultsFile(results);
    struct Case {
        const char* what;
        // A reference, so the cases do not copy the whole file text; cal and txt must outlive the
        // table.
        const std::string& text;
        std::string line;
    };
    // Most entries include the label before the value, which ties a number to its place and not
    // just to its presence. Widths count the spaces: "      1.50" and "     -2.25" are both ten
    // characters. The degree sign must be the single byte B0; UTF-8 would write two.
    const Case cases[] = {
        {"field offsets, ten wide with two decimals", cal, "'Field Mag Cal - Offset\r\n      1.50     -2.25      0.00\r\n"},
        {"factory temperature, signed byte and counts", cal, "'Factory Mag Cal Temp, MSP Temp Counts\r\n-5 -1234\r\n"},
        {"the accelerometer's temperature is the factory one", cal, "'Accel Cal Temp\r\n-5\r\n"},
        {"offset circuit in hexadecimal", cal, "'Magnetic Sensor Offset Circuit (Hex)\r\nbeef\r\n"},
        {"null counts, three lines", cal,
         "(3rd line)\r\n-128 -1 0 1 2 3 4 127\r\n10 -10 20 -20 30 -30\r\n0 1000 65535\r\n"},
        {"coefficient with six decimals beside its label", txt, "\t'One Cycle: 7.654321\r\n"},
        {"coverage as a whole number, the percent sign as text", txt, "'Cal Sampling % of Max: 88\r\n"},
        {"errors with the degree sign as one byte", txt, "\t'This calibration: 0.025648\xB0\r\n"},
        {"the last line says whether it was saved", txt, "'Was new calibration saved: NO\r\n"},
    };
    for (const auto& c : cases) EXPECT_NE(c.text.find(c.line), std::string::npos) << c.what << "\n" << c.text;
    // Nothing may follow the last line, not even a blank one.
    EXPECT_TRUE(txt.ends_with("\r\n'Was new calibration saved: NO\r\n"));
    // No line end without its carriage return.
    for (const std::string* t : {&cal, &txt}) {
        for (size_t i = 0; i < t->size(); ++i) {
            if ((*t)[i] == '\n') {
                // The test for i > 0 comes first because a line feed at the very start has no
                // character before it to look at.
                ASSERT_TRUE(i > 0 && (*t)[i - 1] == '\r') << i;
            }
        }
    }
}

TEST(CalibrationFiles, FourCalibrationsKeepTheLastThreeGenerations) {
    test::TempDir dir;
    CCompassFiles files(dir.path(), {});
    for (uint16_t serial = 1; serial <= 4; ++serial) {
        auto record = fakes::FixedCalibration();
        // The run number goes into the serial number of one file and the coverage of the other, so
        // each file on disk shows which save wrote it.
        record.m_usSystemSerialNumber = serial;
        auto results = FixedResults();
        results.firstCoverage = uint8_t(serial);
        files.SaveToCALResultFiles(record, results);
    }
    const struct {
        const char* generation;
        // A single character, which works because the numbers stay below 10.
        char serial;
    } generations[] = {{"OLD", '4'}, {"OLDER", '3'}, {"OLDEST", '2'}};
    for (const auto& g : generations) {
        EXPECT_NE(Contents(CompassFileName(dir.path(), "Calibration", g.generation, ".CAL"))
                      .find(std::string("'System Serial Number\r\n") + g.serial + "\r\n"),
                  std::string::npos)
            << g.generation;
        EXPECT_TRUE(Contents(CompassFileName(dir.path(), "CalibrationResults", g.generation, ".TXT"))
                        .starts_with(std::string("'Cal Sampling % of Max: ") + g.serial + "\r\n"))
            << g.generation;
    }
    // Three generations of two files each make six, so the first save's files are gone and nothing
    // else is left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 6);
}

TEST(CalibrationFiles, TheRawLogStopsGrowingAtTheFirstPollAfterTheCapAndRotatesPerRun) {
    test::TempDir dir;
    CCompassFiles files(dir.path(), {});
    const std::vector<uint8_t> poll(1000, 0x7F);
    for (int run = 0; run < 2; ++run) {
        files.OpenStreamLog();
        ASSERT_TRUE(files.StreamLogOpen());
        // 1100 polls of 1000 bytes offer 1100000 bytes. The log takes the first 1024 and ignores
        // the other 76.
        for (int i = 0; i < 1100; ++i) files.AppendStreamLog(poll);
        files.CloseStreamLog();
    }
    const auto newest = CompassFileName(dir.path(), "Stream", "OLD", ".CMP");
    EXPECT_EQ(fs::file_size(newest), 1024000u);  // 1024 polls reach the cap exactly
    EXPECT_TRUE(fs::exists(CompassFileName(dir.path(), "Stream", "OLDER", ".CMP")));

    // Opening rotates again, so the path in newest now names a fresh file.
    files.OpenStreamLog();
    const std::vector<uint8_t> odd(777, 1);
    // 777 does not divide the cap evenly: 1317 polls give 1023309 bytes, still below 1024000, and
    // poll 1318 brings the log to 1024086. A poll is written whole or not at all.
    for (int i = 0; i < 2000; ++i) files.AppendStreamLog(odd);
    files.CloseStreamLog();
    const auto size = fs::file_size(newest);
    EXPECT_GE(size, kRawStreamLogCap);
    EXPECT_LT(size, kRawStreamLogCap + odd.size());  // the poll that crossed the cap is the last
}

TEST(CalibrationFiles, AFolderThatCannotBeWrittenLosesNothingElse) {
    test::TempDir dir;
    // The folder is named but never created, so each write below has to fail without throwing.
    CCompassFiles files(dir.path() / "missing", {});
    files.SaveToCALResultFiles(fakes::FixedCalibration(), FixedResults());
    files.OpenStreamLog();
    EXPECT_FALSE(files.StreamLogOpen());
    // With no log open, appending must do nothing.
    files.AppendStreamLog(std::vector<uint8_t>(10, 1));
    // A failed save must not create the folder as a side effect.
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

TEST(CalibrationFiles, TheProjectFolderIsMadeUnderTheDeviceRoot) {
    test::TestRoot root(false);
    const auto folder = CCompassFiles::MakeProjectFolder();
    // Shows that the folder was really created and not merely named.
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(folder, velmora::fs::MapDevicePath(kCompassProjectFolder).path);
}

// My Documents on a card of its own that went away: the project folder is not made in the bare
// folder under its mount point (it would be hidden under the card once it is back); the files go
// to the fallback folder, where the write itself is asked again.
TEST(CalibrationFiles, NoProjectFolderIsMadeWhereMyDocumentsCardWas) {
    test::TestRoot root(false);
    fs::create_directories(velmora::fs::MapDevicePath(u"\\My Documents").path);
    // canonical needs an existing path, hence the create_directories before it. It also resolves
    // symbolic links, so the mount entry holds the real path.
    const fs::path documents = fs::canonical(velmora::fs::MapDevicePath(u"\\My Documents").path);
    std::vector<velmora::fs::MountEntry> now{{"/", "ext4"}, {documents, "vfat"}};
    // The reader captures now by reference, so assigning to it later changes the table that the
    // code sees.
    const auto previous = velmora::fs::SetMountTableReader([&] { return now; });
    velmora::fs::ForgetStores();
    // The stores are noted while the card is still in the table; only then can its absence be
    // noticed after the next line removes it.
    velmora::fs::NoteStoresIn(velmora::fs::MapDevicePath(u"\\").path);
    now = {{"/", "ext4"}};
    const auto folder = CCompassFiles::MakeProjectFolder();
    // EXPECT and not ASSERT, so a failure still reaches the clean-up below.
    EXPECT_FALSE(fs::exists(documents / "Project Files"));
    EXPECT_EQ(folder, velmora::fs::MapDevicePath(kCompassFallbackFolder).path);
    // The installed reader refers to a local variable and must be replaced before the test
    // returns. Forgetting the stores keeps this card out of later tests.
    velmora::fs::SetMountTableReader(previous);
    velmora::fs::ForgetStores();
}

}  // namespace
}  // namespace velmora::pages
