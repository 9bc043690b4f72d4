// The summary files of a section-by-section measurement: the summary file, the export's CSV and
// XML against golden files for a fixed six-station measurement; the CSV as a spreadsheet reads it;
// the export through its style sheet; the figures agreeing with the page; the instrument's
// frequency; the default names; and an export that must not replace a saved summary.
#include "pages/station/summary/summary_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "link/codec/ensemble_builder.h"
#include "platform/com/comptr.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "tests/pages/station/summary/summary_fixture.h"
#include "tests/pages/toolkit/fake_owner.h"
#include "tests/pages/toolkit/history/history_fixtures.h"
#include "tests/support/test_support.h"

namespace velmora::pages::station {
namespace {

namespace fsys = std::filesystem;

const fsys::path kSourceFolder = fsys::path("tests/pages/station/summary");

// With VELMORA_UPDATE_GOLDEN set the golden file is written from what the code makes.
std::string Golden(const std::string& name, const std::string& made) {
    const fsys::path file = test::SourceDir() / kSourceFolder / "golden" / name;
    if (std::getenv("VELMORA_UPDATE_GOLDEN")) std::ofstream(file, std::ios::binary) << made;
    return fs::ReadFile(file).value_or("");
}

// A document's text with a line break between elements, as the golden files keep it.
std::string Lines(const xml::Document& document) {
    const std::string made = text::ToUtf8(document.Xml());
    std::string lines;
    for (size_t i = 0; i < made.size(); ++i) {
        lines += made[i];
        if (made[i] == '>' && i + 1 < made.size() && made[i + 1] == '<') lines += '\n';
    }
    return lines + '\n';
}

std::string Read(const fsys::path& file) { return fs::ReadFile(file).value_or(""); }

class SummaryFiles : public ::testing::Test {
protected:
    void SetUp() override { fsys::create_directories(root_.path() / "My Documents" / "Creek"); }
    fsys::path Host(std::u16string_view devicePath) { return fs::MapDevicePath(devicePath).path; }
    ExportInput Input(const S_UNITS& units) {
        return {pointers_, units, site_, {10, 16, 4}, u"2.05", test::SourceDir() / "config"};
    }

    test::TestRoot root_{false};
    std::vector<S_HISTORY_RECORD> six_ = fixture::SixStations();
    std::vector<const S_HISTORY_RECORD*> pointers_ = fixture::Pointers(six_);
    S_WIZARD_DATA site_ = fixture::Site();
};

TEST_F(SummaryFiles, MatchTheGoldenFiles) {
    struct Case {
        const char* suffix;
        S_UNITS units;
    };
    const Case cases[] = {{"si", pages::fixture::MetricUnits()}, {"english", pages::fixture::EnglishUnits()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        const std::string sum = Lines(*BuildSummaryFile(pointers_, c.units, site_));
        EXPECT_EQ(sum, Golden(std::string("sum_") + c.suffix + ".xml", sum));
        const std::string csv = BuildExportCsv(pointers_, c.units, site_);
        EXPECT_EQ(csv, Golden(std::string("export_") + c.suffix + ".csv", csv));
        const std::string xml = Lines(*BuildExportXml(pointers_, c.units, site_, {10, 16, 4}, u"2.05"));
        EXPECT_EQ(xml, Golden(std::string("export_") + c.suffix + ".xml", xml));
    }
}

TEST_F(SummaryFiles, AgreeWithThePageAndStayFinite) {
    const S_UNITS metric = pages::fixture::MetricUnits();
    const auto totals = TotalsTexts(pointers_, 1.5, metric);
    const std::string csv = BuildExportCsv(pointers_, metric, site_);
    EXPECT_NE(csv.find("\r\nTotal_Q, " + text::ToUtf8(totals[0]) + "\r\n"), std::string::npos);
    EXPECT_NE(csv.find("\r\nMeas_Area, 2.950\r\n"), std::string::npos);
    EXPECT_NE(csv.find("\r\nMean_Vel (Total_Q / Meas_Area), " + text::ToUtf8(totals[2]) + "\r\n"), std::string::npos);
    // The uncertainty counts the two stations that have a CV, and no "no value".
    EXPECT_NE(csv.find("\r\nEst_Uncertainty, 5.608\r\n"), std::string::npos);

    // Without any area the mean velocity is 0, never inf or nan.
    auto flat = six_;
    for (auto& r : flat) r.TotalArea = 0.0;
    const auto flatPointers = fixture::Pointers(flat);
    const std::string flatCsv = BuildExportCsv(flatPointers, metric, site_);
    EXPECT_NE(flatCsv.find("Mean_Vel (Total_Q / Meas_Area), 0.000\r\n"), std::string::npos);
    const std::string flatXml = text::ToUtf8(BuildExportXml(flatPointers, metric, site_, {}, u"1.00")->Xml());
    EXPECT_NE(flatXml.find("<Mean_Vel>0.000</Mean_Vel>"), std::string::npos);
    // A velocity or coefficient of variation with no value reads "BAD" as on the page, in every
    // file and unit system: never the marker's number, scaled or not.
    const std::string feet = BuildExportCsv(pointers_, pages::fixture::EnglishUnits(), site_);
    EXPECT_NE(feet.find("Station_004, 8.829, 0.00, 10:04:05, 40.00, 90.00, BAD, BAD, 16.404,"), std::string::npos);
    EXPECT_NE(feet.find("Station_005, 1.059, 2.14, 10:05:05, 0.00, 90.00, 0.656, BAD, 19.685,"), std::string::npos);
    for (const S_UNITS& units : {metric, pages::fixture::EnglishUnits()}) {
        const std::string files[] = {BuildExportCsv(pointers_, units, site_),
                                     text::ToUtf8(BuildExportXml(pointers_, units, site_, {}, u"1.00")->Xml()),
                                     text::ToUtf8(BuildSummaryFile(pointers_, units, site_)->Xml())};
        for (const std::string& file : files) EXPECT_EQ(file.find("32768"), std::string::npos) << file;
    }
    const std::string exported = text::ToUtf8(BuildExportXml(pointers_, metric, site_, {}, u"1.00")->Xml());
    EXPECT_NE(exported.find("<Avg_V>BAD</Avg_V><CV>BAD</CV><Adj_Avg_V>BAD</Adj_Avg_V>"), std::string::npos);
    const std::string summary = text::ToUtf8(BuildSummaryFile(pointers_, metric, site_)->Xml());
    EXPECT_NE(summary.find("<Avg_V>BAD</Avg_V><CV>BAD</CV>"), std::string::npos);
    for (const std::string& text : {flatCsv, flatXml}) {
        EXPECT_EQ(text.find("nan"), std::string::npos);
        EXPECT_EQ(text.find("inf"), std::string::npos);
    }
}

// The CSV file as a spreadsheet reads it: split at `delimiter`, fields escaped as read_csv.py does.
std::vector<std::vector<std::string>> ReadCsv(const fsys::path& csv, const fsys::path& rows, const char* delimiter) {
    const fsys::path script = test::SourceDir() / kSourceFolder / "read_csv.py";
    EXPECT_EQ(test::RunCommand("python3 '" + script.string() + "' '" + csv.string() + "' '" + rows.string() + "' '" +
                               delimiter + "'"),
              0);
    std::vector<std::vector<std::string>> table;
    std::istringstream lines(Read(rows));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        size_t start = 0;
        for (size_t at; (at = line.find('\x1f', start)) != std::string::npos; start = at + 1)
            fields.push_back(line.substr(start, at - start));
        fields.push_back(line.substr(start));
        table.push_back(fields);
    }
    return table;
}

TEST_F(SummaryFiles, CsvOpensAsItsColumnsWhateverTheOperatorTyped) {
    site_.StationName = u"=1+2, \"upper\" \u0420\u0435\u043A\u0430 \u017B\u00F3\u0142ta";
    site_.Party = u"x;=3+4";
    site_.MeasurementNumber = u"\n\n\t";
    site_.MeasurementDate = u"06/14\r2026";
    site_.MeterNumber = u"-12";
    const fsys::path csv = root_.path() / "typed.csv";
    const std::string bytes = BuildExportCsv(pointers_, pages::fixture::MetricUnits(), site_);
    std::ofstream(csv, std::ios::binary) << bytes;
    // UTF-8 behind its byte-order mark, so that a spreadsheet shows every character as typed.
    EXPECT_TRUE(bytes.starts_with("\xEF\xBB\xBFVelmora_Section_by_Section Summary\r\n"));
    EXPECT_NE(bytes.find("\r\nLocation,\"'=1+2, \"\"upper\"\" \xD0\xA0\xD0\xB5\xD0\xBA\xD0\xB0 \xC5\xBB\xC3\xB3\xC5\x82ta\"\r\n"),
              std::string::npos);
    EXPECT_NE(bytes.find("\r\nParty,\"x;'=3+4\"\r\n"), std::string::npos);

    if (test::RunCommand("python3 --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "python3 is not installed";
    const auto table = ReadCsv(csv, root_.path() / "rows.txt", ",");
    ASSERT_EQ(table.size(), 26u + 1 + 6);
    // Every text as typed; a formula start, where a cell could begin, behind an apostrophe.
    EXPECT_EQ(table[1], (std::vector<std::string>{"Location", "'=1+2, \"upper\" \u0420\u0435\u043A\u0430 \u017B\u00F3\u0142ta"}));
    EXPECT_EQ(table[2], (std::vector<std::string>{"Date", "06/14\\r2026"}));
    EXPECT_EQ(table[3], (std::vector<std::string>{"Party", "x;'=3+4"}));
    EXPECT_EQ(table[5], (std::vector<std::string>{"Meas_No", "\\n\\n\t"}));
    EXPECT_EQ(table[20], (std::vector<std::string>{"ADCP_Serial_No", "'-12"}));
    EXPECT_EQ(table[26].size(), 13u);
    EXPECT_EQ(table[26][3], "Start_T");

    // A spreadsheet that splits at semicolons starts no cell with a formula.
    for (const auto& row : ReadCsv(csv, root_.path() / "rows_semicolon.txt", ";")) {
        for (size_t i = 1; i < row.size(); ++i) {
            SCOPED_TRACE(row[i]);
            const size_t first = row[i].find_first_not_of(" \"");
            EXPECT_TRUE(first == std::string::npos || std::string_view("=+-@").find(row[i][first]) == std::string::npos);
        }
    }
    const std::vector<std::string> ice = table[29];
    ASSERT_EQ(ice.size(), 13u);
    EXPECT_EQ(ice[0], "Station_002");
    EXPECT_EQ(ice[1], "0.600");
    EXPECT_EQ(ice[2], "42.86");
    EXPECT_EQ(ice[3], "10:02:05");  // the time of day of a four-digit-year start time
}

TEST_F(SummaryFiles, ExportRendersThroughItsStyleSheet) {
    ASSERT_TRUE(ExportSummary(u"\\My Documents\\Creek\\Creek_Sum_000", Input(pages::fixture::MetricUnits())));
    const fsys::path folder = root_.path() / "My Documents" / "Creek";
    ASSERT_TRUE(fsys::exists(folder / "VrtDischargeSummary.XSL"));
    EXPECT_NE(Read(folder / "Creek_Sum_000.xml").find("href=\"VrtDischargeSummary.XSL\""), std::string::npos);
    if (test::RunCommand("xsltproc --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "xsltproc is not installed";
    const fsys::path html = root_.path() / "summary.html";
    // Without a style sheet argument xsltproc follows the document's own reference, from its folder.
    ASSERT_EQ(test::RunCommand("xsltproc -o '" + html.string() + "' '" + (folder / "Creek_Sum_000.xml").string() + "'"), 0);
    const std::string page = Read(html);
    EXPECT_NE(page.find("Mill Creek at Dunmere"), std::string::npos);
    EXPECT_NE(page.find("JH/KL"), std::string::npos);
    EXPECT_NE(page.find("06/14/2026"), std::string::npos);
    EXPECT_NE(page.find("<td class=\"n\">1.400</td>"), std::string::npos);  // total discharge
    // The station table: a row per station with its number and discharge.
    const size_t stations = page.find("<table class=\"stations\">");
    ASSERT_NE(stations, std::string::npos);
    const std::string table = page.substr(stations);
    size_t rows = 0;
    for (size_t at = 0; (at = table.find("<tr>", at)) != std::string::npos; ++at) ++rows;
    EXPECT_EQ(rows, 1u + 6);
    for (const char* q : {"0.020", "0.450", "0.600", "0.300", "0.250", "0.030"})
        EXPECT_NE(table.find(std::string("<td class=\"n\">") + q + "</td>"), std::string::npos) << q;
}

TEST_F(SummaryFiles, ExportNeverReplacesASavedSummary) {
    const S_UNITS metric = pages::fixture::MetricUnits();
    const std::u16string folder = u"\\My Documents\\Creek\\";
    ASSERT_TRUE(SaveSummaryFile(folder + u"Creek_Sum_000.xml", pointers_, metric, site_));
    const std::string saved = Read(Host(folder + u"Creek_Sum_000.xml"));

    // The default export name skips the number of the saved summary.
    EXPECT_EQ(DefaultSummaryName(folder, u"Creek_", u".csv"), folder + u"Creek_Sum_001.csv");
    EXPECT_EQ(DefaultSummaryName(folder, u"Creek_", u".xml"), folder + u"Creek_Sum_001.xml");

    // Chosen over it all the same, the export writes nothing and says why.
    const FileOutcome refused = ExportSummary(folder + u"Creek_Sum_000", Input(metric));
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.message.find(u"Creek_Sum_000.xml"), std::u16string::npos);
    EXPECT_EQ(Read(Host(folder + u"Creek_Sum_000.xml")), saved);
    EXPECT_FALSE(fsys::exists(Host(folder + u"Creek_Sum_000.csv")));

    // An earlier export of the same name is replaced.
    ASSERT_TRUE(ExportSummary(folder + u"Creek_Sum_001", Input(metric)));
    site_.Party = u"second crew";
    ASSERT_TRUE(ExportSummary(folder + u"Creek_Sum_001", Input(metric)));
    EXPECT_NE(Read(Host(folder + u"Creek_Sum_001.xml")).find("second crew"), std::string::npos);
}

// No stations yet, the initial point on the right bank, a square edge and an edge of an unknown
// kind.
TEST_F(SummaryFiles, AnEmptyMeasurementOnAnotherSite) {
    site_.IPOnLeftBank = 0;
    site_.LeftEdgeType = 2;
    site_.RightEdgeType = 7;
    const S_UNITS metric = pages::fixture::MetricUnits();
    const std::string sum = text::ToUtf8(BuildSummaryFile({}, metric, site_)->Xml());
    for (const char* element : {"<Begin_Shore>Unknown</Begin_Shore>", "<No_Stations>0</No_Stations>",
                                "<Meas_Width>-6.000</Meas_Width>", "<L_Edge_Type>SQUARE</L_Edge_Type>",
                                "<L_Edge_Coeff>0.910</L_Edge_Coeff>", "<R_Edge_Type/>",
                                "<R_Edge_Coeff>0.000</R_Edge_Coeff>", "<Total_Q>0.000</Total_Q>"})
        EXPECT_NE(sum.find(element), std::string::npos) << element;
    EXPECT_EQ(sum.find("RawFileName"), std::string::npos);
    EXPECT_EQ(sum.find("Station_"), std::string::npos);
    const std::string csv = BuildExportCsv({}, metric, site_);
    EXPECT_TRUE(csv.ends_with("\r\nCell_Size, 0.25\r\n"));
    EXPECT_NE(csv.find("\r\nR_Edge_Type, Unknown\r\n"), std::string::npos);
    const std::string xml = text::ToUtf8(BuildExportXml({}, metric, site_, {}, u"1.00")->Xml());
    EXPECT_NE(xml.find("<Firmware_Version>0.00</Firmware_Version>"), std::string::npos);
    EXPECT_NE(xml.find("<System_Frequency>0.1</System_Frequency>"), std::string::npos);
    EXPECT_EQ(xml.find("<Station "), std::string::npos);
}

TEST_F(SummaryFiles, AnExportWhoseCsvCannotBeWrittenWritesNothing) {
    const FileOutcome failed = ExportSummary(u"\\My Documents\\Missing\\Creek", Input(pages::fixture::MetricUnits()));
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.caption, u"Export Summary CSV File");
    EXPECT_EQ(failed.message,
              u"Attempt to save summary CSV file \\My Documents\\Missing\\Creek.csv failed with "
              u"error = 2.\nNo such file or directory");
    EXPECT_FALSE(fsys::exists(root_.path() / "My Documents" / "Missing"));
}

// Storage that takes no more (a full card; here every file this process writes stops at a size, as
// the acceptance suite's stand-in for a card does) leaves no file of the export cut short, and the
// operator hears which file was not written and why: with no room at all none of the three files,
// with room for the CSV and the XML file but not the style sheet, no style sheet.
TEST_F(SummaryFiles, AnExportOnStorageWithoutRoomLeavesNoFileCutShortAndSaysWhy) {
    const S_UNITS metric = pages::fixture::MetricUnits();
    const std::u16string folder = u"\\My Documents\\Creek\\";
    const size_t csv = BuildExportCsv(pointers_, metric, site_).size();
    const size_t xml = text::ToUtf8(BuildExportXml(pointers_, metric, site_, {10, 16, 4}, u"2.05")->Xml()).size();
    const size_t sheet = fs::ReadFile(test::SourceDir() / "config" / "VrtDischargeSummary.XSL").value_or("").size();
    ASSERT_LT(std::max(csv, xml), sheet);
    const struct {
        const char* what;
        uint64_t limit;
        const char16_t* base;
        std::vector<std::string> left;  // the files in the folder afterwards
        std::u16string said;
    } cases[] = {
        {"no room",
         0,
         u"Full",
         {},
         u"Attempt to save summary CSV file \\My Documents\\Creek\\Full.csv failed with error = 27.\nFile too large"},
        {"no room for the style sheet",
         std::max(csv, xml) + 1,
         u"Tight",
         {"Tight.csv", "Tight.xml"},
         u"The style sheet \\My Documents\\Creek\\VrtDischargeSummary.XSL could not be copied beside the "
         u"export.\nFile too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FileOutcome outcome;
        {
            const test::FileSizeLimit limit(c.limit);
            outcome = ExportSummary(folder + c.base, Input(metric));
        }
        EXPECT_FALSE(outcome);
        EXPECT_EQ(outcome.caption, u"Export Summary CSV File");
        EXPECT_EQ(outcome.message, c.said) << text::ToUtf8(outcome.message);
        std::vector<std::string> left;
        for (const auto& entry : fsys::directory_iterator(root_.path() / "My Documents" / "Creek"))
            left.push_back(entry.path().filename());
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.left);
        for (const auto& name : left) fsys::remove(root_.path() / "My Documents" / "Creek" / name);
    }
}

// A summary that cannot be saved is told under the words the operator knows ("Save Error"), with
// the file and the system's reason.
TEST_F(SummaryFiles, ASummaryThatCannotBeSavedNamesTheFileAndTheReason) {
    const std::u16string folder = u"\\My Documents\\Creek\\";
    fsys::create_directories(Host(folder + u"Creek_Sum_000.xml"));  // a folder where the file would go
    const FileOutcome failed =
        SaveSummaryFile(folder + u"Creek_Sum_000.xml", pointers_, pages::fixture::MetricUnits(), site_);
    EXPECT_FALSE(failed);
    EXPECT_EQ(failed.caption, u"Storage Error");
    EXPECT_EQ(failed.message,
              u"Save Error\nThe summary file \\My Documents\\Creek\\Creek_Sum_000.xml could not be "
              u"saved.\nIs a directory");
}

TEST_F(SummaryFiles, DefaultNameIsTheFirstNumberWithoutContent) {
    const std::u16string folder = u"\\My Documents\\Creek\\";
    std::ofstream(Host(folder + u"Sum_000.xml")) << "<Summary/>";
    std::ofstream(Host(folder + u"Sum_001.xml"));  // empty
    EXPECT_EQ(DefaultSummaryName(folder, u"", u".xml"), folder + u"Sum_001.xml");
    std::ofstream(Host(folder + u"Sum_001.csv")) << "x";
    EXPECT_EQ(DefaultSummaryName(folder, u"", u".csv"), folder + u"Sum_002.csv");
}

// Every number taken, up to the greatest a number can be: the count stops at the last number
// every number choice stops at, and proposes that name, rather than counting on past it.
TEST_F(SummaryFiles, DefaultNameInAFolderWhereEveryNumberIsTaken) {
    const std::u16string folder = u"\\My Documents\\Creek\\";
    for (const char16_t* name : {u"Sum_2147483645.xml", u"Sum_2147483646.xml", u"Sum_2147483647.xml",
                                 u"Sum_2147483645.csv"})
        std::ofstream(Host(folder + name)) << "<Summary/>";
    EXPECT_EQ(DefaultSummaryName(folder, u"", u".xml", INT32_MAX - 2), folder + u"Sum_2147483646.xml");
    EXPECT_EQ(DefaultSummaryName(folder, u"", u".csv", INT32_MAX - 2), folder + u"Sum_2147483646.csv");
    EXPECT_EQ(DefaultSummaryName(folder, u"", u".csv", INT32_MAX), folder + u"Sum_2147483647.csv");
}

TEST(SummaryExportNames, TakeTheCsvExtensionInAnyCase) {
    struct Case {
        std::u16string_view chosen, base, csv, xml;
    };
    const Case cases[] = {
        {u"\\D\\Site.CSV", u"\\D\\Site", u"\\D\\Site.csv", u"\\D\\Site.xml"},
        {u"\\D\\Site.csv", u"\\D\\Site", u"\\D\\Site.csv", u"\\D\\Site.xml"},
        {u"\\D\\Site.txt", u"\\D\\Site.txt", u"\\D\\Site.txt.csv", u"\\D\\Site.txt.xml"},
    };
    for (const Case& c : cases) {
        const ExportNames names = ExportNamesOf(c.chosen);
        EXPECT_EQ(names.base, c.base);
        EXPECT_EQ(names.csv, c.csv);
        EXPECT_EQ(names.xml, c.xml);
    }
}

TEST(SummaryInstrument, FrequencyFromTheFixedLeader) {
    struct Case {
        FixedLeaderBytes leader;
        const char16_t* firmware;
        const char16_t* megahertz;
    };
    const Case cases[] = {
        {{31, 5, 4}, u"31.05", u"2.0"},   // 30 < v < 40: whatever the configuration says
        {{10, 16, 4}, u"10.16", u"1.2"},  // code 4: 1228800 Hz
        {{10, 16, 0}, u"10.16", u"0.1"},  // 76800
        {{51, 38, 3}, u"51.38", u"0.6"},  // 614400
        {{51, 38, 5}, u"51.38", u"2.5"},  // 2457600
        {{51, 38, 6}, u"51.38", u"0.0"},  // 38400
        {{51, 38, 0x7F}, u"51.38", u"0.0"},  // code 7 names no frequency
        {{30, 0, 2}, u"30.00", u"0.3"},  // 30.0 itself is not in the 2 MHz range
        {{0, 0, 0}, u"0.00", u"0.1"},    // no ensemble
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(text::ToUtf8(c.firmware));
        EXPECT_EQ(FirmwareText(c.leader), c.firmware);
        EXPECT_EQ(text::Format(u"%0.1lf", SystemFrequency(c.leader) * 0.000001), c.megahertz);
    }
}

TEST(SummaryInstrument, FixedLeaderOfTheOwnersNewestEnsemble) {
    test::TestRoot root;
    com::ComPtr<IADCP_V1> codec;
    ASSERT_EQ(com::CreateInstance(u"Dodar.ADCP_V1.2", &codec), S_OK);
    EnsembleSpec spec;
    spec.firmwareVersion = 10;
    spec.firmwareRevision = 16;
    spec.frequencyCode = 4;
    pages::fixture::FakeOwner owner;
    const FixedLeaderBytes none = NewestFixedLeader(owner, codec.Get());
    EXPECT_EQ(none.version, 0);
    owner.results.push_back(std::vector<uint8_t>(8));
    owner.raws.push_back(BuildEnsemble(spec));
    const FixedLeaderBytes leader = NewestFixedLeader(owner, codec.Get());
    EXPECT_EQ(FirmwareText(leader), u"10.16");
    EXPECT_EQ(text::Format(u"%0.1lf", SystemFrequency(leader) * 0.000001), u"1.2");
}

TEST(SummaryVersion, AsTheFileVersionReads) {
    EXPECT_EQ(ModuleVersionText(2, 5, 0, 0), u"2.05");
    EXPECT_EQ(ModuleVersionText(2, 5, 3, 1), u"2.05.03.01");
    EXPECT_EQ(ModuleVersionText(0, 1, 0, 7), u"0.01.00.07");
}

TEST(SummaryCsvText, QuotesAndDisarmsFields) {
    const std::pair<std::u16string_view, std::u16string_view> cases[] = {
        {u"Mill Creek", u"Mill Creek"},  {u"a,b", u"\"a,b\""},        {u"say \"hi\"", u"\"say \"\"hi\"\"\""},
        {u"=1+2", u"\"'=1+2\""},         {u"+1", u"\"'+1\""},         {u"-1", u"\"'-1\""},
        {u"@SUM(A1)", u"\"'@SUM(A1)\""}, {u"two\r\nlines", u"\"two\r\nlines\""}, {u"", u""},
        // A separator of another spreadsheet keeps the field one; a formula behind it is disarmed.
        {u"ok;fine", u"\"ok;fine\""},  {u"x;=3+4", u"\"x;'=3+4\""}, {u"a; \"-1", u"\"a;' \"\"-1\""},
        {u"a\t@b", u"\"a\t'@b\""},    {u"a\n+b", u"\"a\n'+b\""},   {u" =1", u"\"' =1\""},
        {u"\tx", u"\"'\tx\""},         {u"a-b;c", u"\"a-b;c\""},
        // A reader that splits at every comma, quotes or not, starts a cell behind it too.
        {u"a,=1+2", u"\"a,'=1+2\""},  {u"a, @b", u"\"a,' @b\""},  {u"x,-1,+2", u"\"x,'-1,'+2\""},
        {u"a,b-c", u"\"a,b-c\""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(CsvText(in), out) << text::ToUtf8(in);
}

TEST(SummaryStartTime, IsTheTimeOfDay) {
    EXPECT_EQ(StartTimeOf(u"06/14/2026 10:02:05"), u"10:02:05");
    EXPECT_EQ(StartTimeOf(u"06/14/26 10:02:05"), u"10:02:05");
    EXPECT_EQ(StartTimeOf(u"garbled"), u"garbled");
}

}  // namespace
}  // namespace velmora::pages::station
