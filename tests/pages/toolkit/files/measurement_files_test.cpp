// A measurement's files, as both starts choose and make them: the transect start and the station
// start used to disagree (a folder named like a configuration copy, a prefix that leaves its
// folder, a folder written without its "\"); one rule now holds for both.
#include "pages/toolkit/files/measurement_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace velmora::pages {
namespace {

namespace stdfs = std::filesystem;
using Outcome = RawFileReady::Outcome;

constexpr std::u16string_view kFolder = u"\\My Documents\\River\\";

class MeasurementFilesTest : public ::testing::Test {
public:
    MeasurementFilesTest() { stdfs::create_directories(Host()); }

    stdfs::path Host(const std::string& name = {}) const {
        stdfs::path folder = root_.path() / "My Documents" / "River";
        return name.empty() ? folder : folder / name;
    }
    void Write(const std::string& name, const std::string& bytes) const { std::ofstream(Host(name)) << bytes; }

protected:
    test::TestRoot root_{false};
};

// What stands in the folder, and the number each start takes from it.
TEST_F(MeasurementFilesTest, TheNextNumberIsTheFirstWhoseFilesAreFree) {
    struct Case {
        const char* what;
        std::function<void(const MeasurementFilesTest&)> lay;  // what stands in the folder
        int32_t next;
        int32_t number;
        std::vector<std::string> toldSize;  // raw data files told through sizeError
    };
    const auto file = [](const char* name, const char* bytes) {
        return [=](const MeasurementFilesTest& t) { t.Write(name, bytes); };
    };
    const auto folder = [](const char* name) {
        return [=](const MeasurementFilesTest& t) { stdfs::create_directory(t.Host(name)); };
    };
    const auto both = [](auto a, auto b) { return [=](const MeasurementFilesTest& t) { a(t), b(t); }; };
    const Case cases[] = {
        {"an empty folder", [](const MeasurementFilesTest&) {}, 0, 0, {}},
        {"the number's configuration copy", file("River000w.xml", "<Configuration/>"), 0, 1, {}},
        // the transect start took this number and then failed to save over the folder, every time
        {"a folder named like the configuration copy", folder("River000w.xml"), 0, 1, {}},
        {"an empty configuration copy", file("River000w.xml", ""), 0, 1, {}},
        {"an empty raw data file: no measurement in it", file("River000r.000", ""), 0, 0, {}},
        {"a raw data file with data", file("River000r.000", "\x7f\x7f"), 0, 1, {}},
        {"a folder named like the raw data file", folder("River000r.000"), 0, 1, {"River000r.000"}},
        {"from the configuration's next number on", file("River004w.xml", ""), 5, 5, {}},
        {"numbers taken in a row", both(file("River005w.xml", ""), file("River006r.000", "data")), 5, 7, {}},
        {"files of another prefix", file("Lake000w.xml", ""), 0, 0, {}},
        // the number after it must still be written: counting ends here
        {"the last number", file("River2147483646w.xml", ""), INT32_MAX - 1, INT32_MAX - 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stdfs::remove_all(Host());
        stdfs::create_directories(Host());
        c.lay(*this);
        std::vector<std::string> told;
        const MeasurementFiles files =
            ChooseMeasurementNumber(kFolder, u"River", c.next, [&](const std::u16string& path, int error) {
                EXPECT_NE(error, 0);
                told.push_back(stdfs::path(std::u16string(path.substr(path.rfind(u'\\') + 1))).string());
            });
        EXPECT_EQ(files.number, c.number);
        const std::u16string number = c.number == INT32_MAX - 1
                                          ? u"2147483646"
                                          : std::u16string(u"00" + std::u16string(1, char16_t(u'0' + c.number)));
        EXPECT_EQ(files.configPath, std::u16string(kFolder) + u"River" + number + u"w.xml");
        EXPECT_EQ(files.rawPath, std::u16string(kFolder) + u"River" + number + u"r.000");
        EXPECT_EQ(told, c.toldSize);
    }
}

// The numbers the Setup page's load and the site wizard name: the same walk, each place with its
// own reading of what takes a number, beside the start's.
TEST_F(MeasurementFilesTest, EachPlaceNamesTheNextNumberByItsRule) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, const char*>> files;  // name, bytes ("/": a folder)
        int32_t next;
        int32_t start, setup, wizard;  // the number each place names
    };
    const Case cases[] = {
        {"an empty folder", {}, 3, 3, 3, 3},
        // River_005w.xml empty: the Setup page passes it, a start does not
        {"data in 3 and 4, an empty copy of 5",
         {{"River003r.000", "d"}, {"River004r.000", "d"}, {"River005w.xml", ""}},
         3, 6, 5, 5},
        {"an empty raw data file", {{"River003r.000", ""}}, 3, 3, 3, 4},
        {"a configuration copy with data", {{"River003w.xml", "<C/>"}}, 3, 4, 4, 3},
        {"a folder named like the raw data file", {{"River003r.000", "/"}}, 3, 4, 3, 3},
        // counting stops where the number after it can still be written
        {"the last number, taken",
         {{"River2147483646r.000", "d"}, {"River2147483646w.xml", "d"}},
         INT32_MAX - 1, INT32_MAX - 1, INT32_MAX - 1, INT32_MAX - 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stdfs::remove_all(Host());
        stdfs::create_directories(Host());
        for (const auto& [name, bytes] : c.files) {
            if (std::string_view(bytes) == "/") stdfs::create_directory(Host(name));
            else Write(name, bytes);
        }
        EXPECT_EQ(ChooseMeasurementNumber(kFolder, u"River", c.next).number, c.start);
        EXPECT_EQ(NextFreeMeasurementNumber(kFolder, u"River", c.next, NumberRule::kEitherFileHasData), c.setup);
        EXPECT_EQ(NextFreeMeasurementNumber(kFolder, u"River", c.next, NumberRule::kRawFileThere), c.wizard);
    }
    // A prefix that would leave its folder looks at nothing outside it: the number stays.
    for (const NumberRule rule : {NumberRule::kEitherFileHasData, NumberRule::kRawFileThere})
        EXPECT_EQ(NextFreeMeasurementNumber(kFolder, u"..\\..\\River", 3, rule), 3);
}

TEST_F(MeasurementFilesTest, ANameThatWouldLeaveItsFolderGivesNoFiles) {
    struct Case {
        std::u16string_view folder;
        std::optional<std::u16string> prefix;
        std::u16string configPath;  // empty: no files, and the number is the next one
    };
    const Case cases[] = {
        // the station start joined folder and prefix as they stood
        {u"\\My Documents\\River", u"River", u"\\My Documents\\River\\River003w.xml"},
        {u"\\My Documents\\River\\", u"..\\..\\Windows\\X", u""},
        {u"\\My Documents\\River\\", u"a/b", u""},
        {u"\\My Documents\\River\\", u"..", u""},
        {u"\\My Documents\\River\\", u"COM1:", u""},
        {u"\\My Documents\\River\\", std::nullopt, u""},
        {u"\\..\\..\\etc\\", u"River", u""},
        // longer than the file port's record: never cut to name another file
        {u"\\My Documents\\River\\", std::u16string(240, u'x'), u""},
        {u"\\My Documents\\River\\", u"", u"\\My Documents\\River\\003w.xml"},  // no prefix at all
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prefix ? stdfs::path(*c.prefix).string() : "(none)"));
        const MeasurementFiles files = ChooseMeasurementNumber(c.folder, c.prefix, 3);
        EXPECT_EQ(files.number, 3);
        EXPECT_EQ(files.configPath, c.configPath);
        EXPECT_EQ(files.rawPath.empty(), c.configPath.empty());
    }
}

// A folder that cannot be read would fail every number alike: the choice stops at once and says
// so once, instead of asking for every number.
TEST_F(MeasurementFilesTest, AFolderThatCannotBeReadStopsTheCountAtOnce) {
    std::vector<int> errors;
    MeasurementFiles files;
    stdfs::permissions(Host(), stdfs::perms::none);
    const bool ran = test::RunBoundByFilePermissions([&] {
        files = ChooseMeasurementNumber(kFolder, u"River", 4,
                                        [&](const std::u16string&, int error) { errors.push_back(error); });
    });
    stdfs::permissions(Host(), stdfs::perms::owner_all);
    if (!ran) GTEST_SKIP() << "file permissions cannot bind this process";
    EXPECT_EQ(files.number, 4);
    EXPECT_EQ(errors, std::vector<int>{EACCES});

    // A data folder that is a file: nothing can stand in it, and nothing is told.
    stdfs::remove_all(Host());
    std::ofstream(Host()) << "not a folder";
    errors.clear();
    files = ChooseMeasurementNumber(kFolder, u"River", 4, [&](const std::u16string&, int e) { errors.push_back(e); });
    EXPECT_EQ(files.number, 4);
    EXPECT_TRUE(errors.empty());
}

TEST_F(MeasurementFilesTest, TheRawDataFileIsMadeOrTakenEmptyAndNeverWrittenOver) {
    struct Case {
        const char* what;
        std::function<void(const MeasurementFilesTest&)> lay;
        bool continued;
        Outcome outcome;
        int error;
        std::optional<std::string> after;  // the file's bytes afterwards, when it is a file
    };
    const auto file = [](const char* bytes) {
        return [=](const MeasurementFilesTest& t) { t.Write("River000r.000", bytes); };
    };
    const auto nothing = [](const MeasurementFilesTest&) {};
    const Case cases[] = {
        {"missing: made", nothing, false, Outcome::kReady, 0, ""},
        {"there and empty: taken", file(""), false, Outcome::kReady, 0, ""},
        {"there with data: refused, kept", file("ensembles"), false, Outcome::kHoldsData, 0, "ensembles"},
        {"a later station's own data", file("ensembles"), true, Outcome::kReady, 0, "ensembles"},
        {"a later station's file gone", nothing, true, Outcome::kFailed, ENOENT, std::nullopt},
        {"a folder in its place",
         [](const MeasurementFilesTest& t) { stdfs::create_directory(t.Host("River000r.000")); }, false,
         Outcome::kFailed, EISDIR, std::nullopt},
        // a named pipe would hold a blocking open until someone writes to it
        {"a named pipe in its place",
         [](const MeasurementFilesTest& t) { ASSERT_EQ(::mkfifo(t.Host("River000r.000").c_str(), 0644), 0); }, false,
         Outcome::kFailed, EINVAL, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stdfs::remove_all(Host());
        stdfs::create_directories(Host());
        c.lay(*this);
        const RawFileReady ready = PrepareRawDataFile(std::u16string(kFolder) + u"River000r.000", c.continued);
        EXPECT_EQ(ready.outcome, c.outcome);
        EXPECT_EQ(ready.error, c.error);
        EXPECT_EQ(bool(ready), c.outcome == Outcome::kReady);
        if (c.after) {
            std::string bytes;
            ASSERT_TRUE(stdfs::is_regular_file(Host("River000r.000")));
            std::getline(std::ifstream(Host("River000r.000")), bytes, '\0');
            EXPECT_EQ(bytes, *c.after);
        }
    }
    EXPECT_EQ(PrepareRawDataFile(u"C:\\River000r.000").outcome, Outcome::kFailed);
}

// A measurement that goes on into its raw data file (a station after the first) takes only the file
// it recorded into: not one deleted and made again, put in its place or cut short between the
// stations. Before it appends again the file must be exactly as it left it (bytes another program
// appended are not the measurement's); at a station's end it may have grown by the station's own.
TEST_F(MeasurementFilesTest, ALaterStationTakesOnlyTheFileTheMeasurementRecordedInto) {
    const std::u16string path = std::u16string(kFolder) + u"River000r.000";
    const auto append = [&](const char* bytes) { std::ofstream(Host("River000r.000"), std::ios::app) << bytes; };
    struct Case {
        const char* what;
        std::function<void()> between;
        Outcome asLeft;  // before the measurement appends again
        Outcome grown;   // at the end of a station that appended
    };
    const Case cases[] = {
        {"left alone", [] {}, Outcome::kReady, Outcome::kReady},
        {"appended to", [&] { append(" station two"); }, Outcome::kNotTheSame, Outcome::kReady},
        {"deleted and made again",
         [&] {
             stdfs::remove(Host("River000r.000"));
             Write("River000r.000", "another file, and longer");
         },
         Outcome::kNotTheSame, Outcome::kNotTheSame},
        {"replaced by a rename",
         [&] {
             Write("copy.000", "station one and another");
             stdfs::rename(Host("copy.000"), Host("River000r.000"));
         },
         Outcome::kNotTheSame, Outcome::kNotTheSame},
        {"cut short", [&] { stdfs::resize_file(Host("River000r.000"), 4); }, Outcome::kNotTheSame,
         Outcome::kNotTheSame},
        {"written over in place",
         [&] { std::fstream(Host("River000r.000"), std::ios::in | std::ios::out | std::ios::binary) << "STATION"; },
         Outcome::kNotTheSame, Outcome::kNotTheSame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        stdfs::remove(Host("River000r.000"));
        const RawFileReady first = PrepareRawDataFile(path);
        ASSERT_TRUE(first);
        EXPECT_EQ(first.mark.size, 0u);
        append("station one");
        EXPECT_EQ(PrepareRawDataFile(path, true, first.mark).outcome, Outcome::kNotTheSame);
        const RawFileReady second = PrepareRawDataFile(path, true, first.mark, RawFileMatch::kGrown);
        ASSERT_TRUE(second);
        EXPECT_EQ(second.mark.size, 11u);
        c.between();
        EXPECT_EQ(PrepareRawDataFile(path, true, second.mark).outcome, c.asLeft);
        EXPECT_EQ(PrepareRawDataFile(path, true, second.mark, RawFileMatch::kGrown).outcome, c.grown);
    }
}

}  // namespace
}  // namespace velmora::pages
