// The site record and the configuration document: what reading a document gives, what writing
// puts back (a write then a read gives the same record), the cell size in centimetres, the
// recording names, and the two mends: a picked file that does not load is reported and never
// written over, and reading neither makes folders nor follows a path out of the device root.
#include "pages/station/wizard/wizard_config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "pages/station/wizard/wizard_resources.h"
#include "pages/toolkit/dialogs/dialog_resources.h"
#include "pages/toolkit/units/units.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "platform/xml/xml.h"
#include "tests/support/test_support.h"

namespace velmora::pages::station {
namespace {

namespace fsys = std::filesystem;

// Each test gets its own registered module: the fixture's module_ member calls this once per test,
// and TearDown unregisters it by handle. The three Add calls supply the resources that resources_
// hands to the writing and loading functions.
std::shared_ptr<ui::ResourceModule> Module() {
    auto module = ui::ResourceModule::Register(u"WizardConfigTest");
    AddWizardResources(*module);
    AddDialogResources(*module);
    AddUnitsResources(*module);
    return module;
}

// The device path is mapped to a host file under the test's root, and its parent folders are made
// first because an ofstream makes none. The stream is a temporary, so the file is flushed and
// closed at the end of the statement, before the code being tested opens it.
void Put(std::u16string_view devicePath, std::string_view bytes) {
    const fsys::path file = fs::MapDevicePath(devicePath).path;
    fsys::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}
// The bytes are read in binary mode, so they can be compared with what Put wrote without any
// change of line endings. A file that cannot be opened gives an empty string rather than an error.
std::string Get(std::u16string_view devicePath) {
    std::ifstream in(fs::MapDevicePath(devicePath).path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
// The path must begin with its separator, since substr(1) drops that character before the rest is
// joined to the device root. The error_code overload turns a path that is not there into false
// instead of an exception.
bool FolderExists(std::u16string_view devicePath) {
    std::error_code ec;
    return fsys::is_directory(fs::DeviceRoot() / text::ToUtf8(devicePath.substr(1)), ec);
}

class WizardConfig : public ::testing::Test {
protected:
    void TearDown() override { ui::ResourceModule::Unregister(module_->Handle()); }
    // The default is a document with a bare root element, ready to be written to. Empty content
    // skips the load altogether and leaves a document for a test to fill through LoadFile or
    // LoadPickedConfiguration.
    ConfigXml Config(std::u16string_view content = u"<Configuration/>") {
        auto doc = xml::Document::Create();
        if (!content.empty()) doc->Load(content);
        return ConfigXml(doc);
    }
    // For tests that need only the record: the document is dropped on return. With setFileName
    // left true, ConfigFile is also built from the Recording section.
    S_WIZARD_DATA Read(std::u16string_view content, bool setFileName = true) {
        ConfigXml config = Config(content);
        S_WIZARD_DATA data;
        ReadConfiguration(config, data, setFileName);
        return data;
    }
    // The marker "<missing>" keeps an absent key apart from one that is present with empty text,
    // which a plain empty default would hide.
    std::u16string Key(ConfigXml& config, std::u16string_view section, std::u16string_view key) {
        return config.Text(section, key).value_or(u"<missing>");
    }

    // The order of these members matters: root_ is built first and destroyed last, so it is there
    // as long as the other two, and resources_ is built from module_, which therefore has to come
    // before it.
    test::TestRoot root_{false};
    std::shared_ptr<ui::ResourceModule> module_ = Module();
    PageResources resources_{module_};
};

// A record with a value of its own in every field a key holds.
S_WIZARD_DATA Distinct() {
    S_WIZARD_DATA d;
    d.ConfigFile = u"\\Data\\Creek.xml";
    d.Agency = u"Agency A";
    d.Country = u"Country C";
    d.State = u"State S";
    d.County = u"County Y";
    d.District = u"District D";
    d.HydrologicUnit = u"HU 7";
    // The leading zero shows that the number is carried as text; a trip through an integer would
    // give 815 and fail the comparison.
    d.StationNumber = u"0815";
    d.StationName = u"Mill Creek";
    d.MeasurementNumber = u"4";
    d.MeasurementDate = u"10/19/2009";
    d.Party = u"AB, CD";
    d.BoatMotorUsed = u"none";
    d.CreateUser = u"ab";
    d.MeterNumber = u"SN1234";
    d.LocationDescription = u"below the bridge";
    d.StationStage = u"1.250";
    d.MaxNmbMeasurements = 12;
    d.NumberOfCells = 25;
    // This is what the sampling page would store for the two values below it: 45 seconds at 2
    // pings per sample is 45 / 2 = 22 in whole numbers.
    d.ShorePingsAvg = 22;
    d.CutTopBins = 1;
    d.CutBinsAboveSidelobe = 2;
    d.SectionSampleTime = 45;
    d.PingPerSample = 2;
    d.MinPingPercent = 60;
    d.InitialPoint = 0.5f;
    d.LeftEdgeDistance = 1.5f;
    d.RightEdgeDistance = 20.25f;
    d.LeftDistance = 2.0f;
    d.RightDistance = 19.5f;
    d.MeasurementType = 2;
    // Reading a document sets both flow types to the same value, so both are given here; otherwise
    // the comparison after a read would fail on one of them.
    d.FlowType = d.FlowTypeRead = 3;
    d.SpacingDistance = 1.5f;
    d.CellSize = 0.06f;
    d.TransducerDepth = 0.1f;
    d.MaxStreamDepth = 1.75f;
    d.MaxStreamVelocity = 0.8f;
    d.LeftEdgeType = 3;
    d.RightEdgeType = 1;
    d.LeftEdgeCoeff = 0.45f;
    d.RightEdgeCoeff = 0.35f;
    d.StationRatedQ = 12.5f;
    d.MeasurementAngle = 10.0f;
    d.SIUnits = 0;
    d.IPOnLeftBank = 0;
    // Zero differs from the 1 that a record has before reading, so the round trip fails if the
    // water mode is not written or not read back.
    d.LowNoise = 0;
    d.MagneticVariation = -3.5f;
    return d;
}

// Every field that a key holds.
auto KeyFields(const S_WIZARD_DATA& a) {
    // The tuple holds references, so it is valid only as long as the record it was made from.
    // Comparing two of them compares field by field, floats exactly. A field that is missing here
    // goes unchecked in the round trip, so a new key needs an entry here and a value in Distinct.
    return std::tie(a.ConfigFile, a.Agency, a.Country, a.State, a.County, a.District, a.HydrologicUnit,
                        a.StationNumber, a.StationName, a.MeasurementNumber, a.MeasurementDate, a.Party,
                        a.BoatMotorUsed, a.CreateUser, a.MeterNumber, a.LocationDescription, a.StationStage,
                        a.MaxNmbMeasurements, a.NumberOfCells, a.ShorePingsAvg, a.CutTopBins, a.CutBinsAboveSidelobe,
                        a.SectionSampleTime, a.PingPerSample, a.MinPingPercent, a.InitialPoint, a.LeftEdgeDistance,
                        a.RightEdgeDistance, a.LeftDistance, a.RightDistance, a.MeasurementType, a.FlowTypeRead,
                        a.FlowType, a.SpacingDistance, a.CellSize, a.TransducerDepth, a.MaxStreamDepth,
                        a.MaxStreamVelocity, a.LeftEdgeType, a.RightEdgeType, a.LeftEdgeCoeff, a.RightEdgeCoeff,
                        a.StationRatedQ, a.MeasurementAngle, a.SIUnits, a.IPOnLeftBank, a.LowNoise,
                        a.MagneticVariation);
}

TEST_F(WizardConfig, WritingThenReadingGivesTheSameRecord) {
    ConfigXml config = Config();
    const S_WIZARD_DATA written = Distinct();
    // No answers are scripted, because a write that succeeds is expected to show no box; Seen() is
    // checked for that right after the call.
    ui::ScriptedMessageBoxes boxes;
    ASSERT_TRUE(WriteConfiguration(config, written, resources_, 0));
    EXPECT_TRUE(boxes.Seen().empty());
    EXPECT_TRUE(FolderExists(u"\\Data"));  // made at the commit

    // The record is read first from the document in memory and further down from the saved file,
    // so a failure tells whether the keys or the saving went wrong.
    S_WIZARD_DATA read;
    ReadConfiguration(config, read, true);
    // Next_Transect_Number was written as the MeasurementNumber, and is read back as it.
    const auto same = [](const S_WIZARD_DATA& a, const S_WIZARD_DATA& b) { return KeyFields(a) == KeyFields(b); };
    // This yields only true or false for all the fields together. The checks on single fields
    // below it print their values when they differ.
    EXPECT_TRUE(same(read, written));
    EXPECT_EQ(read.ConfigFile, u"\\Data\\Creek.xml");
    EXPECT_FLOAT_EQ(read.CellSize, 0.06f);
    EXPECT_EQ(read.StationStage, u"1.250");

    // The saved file holds the same document.
    ConfigXml saved = Config(u"");
    ASSERT_TRUE(saved.LoadFile(u"\\Data\\Creek.xml"));
    S_WIZARD_DATA fromFile;
    ReadConfiguration(saved, fromFile, true);
    EXPECT_TRUE(same(fromFile, written));
    EXPECT_EQ(Key(saved, u"ADCPSettings", u"BlankingDistance"), u"3");
    // The depth is written with three decimals, so 0.1f becomes "0.100", and the edge coefficient
    // with two, so 0.45f becomes "0.45".
    EXPECT_EQ(Key(saved, u"ADCPSettings", u"ADCPDepth"), u"0.100");
    EXPECT_EQ(Key(saved, u"LeftEdgeCoefficient", u"Encoding"), u"0.45");
    // ConfigFile is stored in two parts, split after the last "\": "\Data\Creek.xml" gives the
    // folder "\Data\" with its final separator and the prefix "Creek" without the ".xml". Reading
    // joins them again.
    EXPECT_EQ(Key(saved, u"Recording", u"Output_Directory"), u"\\Data\\");
    EXPECT_EQ(Key(saved, u"Recording", u"Filename_Prefix"), u"Creek");
}

TEST_F(WizardConfig, KeysOfANewDocumentComeInTheOrderTheyAreWritten) {
    ConfigXml config = Config();
    ASSERT_TRUE(WriteConfiguration(config, Distinct(), resources_, 0));
    const std::u16string xml = text::FromUtf8(Get(u"\\Data\\Creek.xml"));
    // The closing ">" belongs to each search text: without it "<ADCP" would already match
    // "<ADCPMeasurement>" and "<Site" would match "<SiteConfiguration>". Each tag is searched from
    // the start of the file, so a section that comes too early is found there and fails the
    // comparison.
    const std::u16string_view order[] = {u"<Site>", u"<Location>", u"<ADCPMeasurement>", u"<History>", u"<ADCP>",
                                         u"<SiteConfiguration>", u"<Offsets>", u"<LeftEdgeCoefficient>",
                                         u"<Recording>", u"<ADCPSettings>", u"<Commands>", u"<Discharge>"};
    size_t at = 0;
    for (std::u16string_view tag : order) {
        const size_t found = xml.find(tag);
        // The test has to stop here when a tag is absent: npos would become the new position, and
        // the tags after it would fail too although they are in place.
        ASSERT_NE(found, std::u16string::npos) << text::ToUtf8(tag);
        EXPECT_GT(found, at) << text::ToUtf8(tag);
        at = found;
    }
    // The names carry the values: 0.06 m gives WS6, 25 cells give WN25, and LowNoise 0 gives the
    // pair WM12 and WP6, where low noise gives WM13 and WP1.
    EXPECT_EQ(config.KeyNames(u"Commands"), (std::vector<std::u16string>{u"WS6", u"WN25", u"WM12", u"WP6"}));
}

TEST_F(WizardConfig, CellSizeIsWrittenInWholeCentimetresFromTheFloat) {
    struct Case {
        float cellSize;
        const char16_t* ws;
        const char16_t* depthCellSize;
    };
    // The size is rounded to the nearest centimetre: 12.6 becomes 13 and 12.4 becomes 12. The last
    // row guards the precision: 0.015f times 100 is 1.49999997 and gives 1, but a product rounded
    // to float would be exactly 1.5 and could give 2.
    const Case cases[] = {
        {0.25f, u"WS25", u"25"}, {0.1f, u"WS10", u"10"},   {0.126f, u"WS13", u"13"},
        {0.124f, u"WS12", u"12"}, {0.015f, u"WS1", u"1"},  // the float lies just below 0.015
    };
    for (const Case& c : cases) {
        // The document already has a WS50, so finding the new name at the front shows that the old
        // command was replaced and not left standing before an added one.
        ConfigXml config = Config(u"<Configuration><Commands><WS50/><WN30/></Commands></Configuration>");
        S_WIZARD_DATA data = Distinct();
        data.CellSize = c.cellSize;
        ASSERT_TRUE(WriteConfiguration(config, data, resources_, 0));
        EXPECT_EQ(config.KeyNames(u"Commands").front(), c.ws) << c.cellSize;
        EXPECT_EQ(Key(config, u"ADCPSettings", u"DepthCellSize"), c.depthCellSize) << c.cellSize;
    }
}

TEST_F(WizardConfig, ReadingTheCommandListsAndTheWaterMode) {
    struct Case {
        const char16_t* commands;
        float cellSize;
        int32_t cells;
        int32_t lowNoise;  // before reading it is 1
    };
    // The third row shows how the lists rank. Commands has neither size nor count, so WS5 from
    // Wizard_Commands gives 0.05 and wins over WS50 in Fixed_Commands, while the count 40 comes
    // from Fixed_Commands because only that list has one. With no size and no count anywhere, as
    // in the last row, both are 0.
    const Case cases[] = {
        {u"<Commands><WS25/><WN30/></Commands>", 0.25f, 30, 1},  // no water mode: the default stays
        {u"<Commands><WS25/><WN30/><WM12/><WP6/></Commands>", 0.25f, 30, 0},
        {u"<Commands><WM13/></Commands><Wizard_Commands><WS5/></Wizard_Commands>"
         u"<Fixed_Commands><WS50/><WN40/></Fixed_Commands>",
         0.05f, 40, 1},
        {u"<Wizard_Commands><WM12/></Wizard_Commands>", 0.0f, 0, 1},  // the mode counts in Commands only
    };
    for (const Case& c : cases) {
        const S_WIZARD_DATA data = Read(u"<Configuration>" + std::u16string(c.commands) + u"</Configuration>");
        EXPECT_FLOAT_EQ(data.CellSize, c.cellSize) << text::ToUtf8(c.commands);
        EXPECT_EQ(data.NumberOfCells, c.cells) << text::ToUtf8(c.commands);
        EXPECT_EQ(data.LowNoise, c.lowNoise) << text::ToUtf8(c.commands);
    }
    // Without a water mode the default low-noise mode is written.
    ConfigXml config = Config(u"<Configuration><Commands><WS25/><WN30/></Commands></Configuration>");
    S_WIZARD_DATA data;
    // With false the read does not set the file name, and this document has no Recording section
    // to take one from. The test sets ConfigFile itself, because a write with an empty name saves
    // nothing.
    ReadConfiguration(config, data, false);
    data.ConfigFile = u"\\Data\\a.xml";
    ASSERT_TRUE(WriteConfiguration(config, data, resources_, 0));
    // The size and the count come back as they were read, and the mode pair that the document
    // lacked is added after them.
    EXPECT_EQ(config.KeyNames(u"Commands"), (std::vector<std::u16string>{u"WS25", u"WN30", u"WM13", u"WP1"}));
}

TEST_F(WizardConfig, ExtrapolationCodesReadAndWritten) {
    struct Case {
        int top, bottom, flowType;
        const char16_t *writtenTop, *writtenBottom;
    };
    // The two codes become one flow type: 3 with 2 gives 3, and 2 with 2 gives 2. A pair that does
    // not match, such as 3 with 0, gives 0, and writing then puts 0 in both keys, so such a pair
    // does not survive a read and a write.
    const Case cases[] = {{3, 2, 3, u"3", u"2"}, {2, 2, 2, u"2", u"2"}, {3, 0, 0, u"0", u"0"}, {0, 2, 0, u"0", u"0"}};
    for (const Case& c : cases) {
        ConfigXml config = Config(text::Format(u"<Configuration><Discharge><Top_Discharge_Estimate>%d</Top_Discharge_"
                                               u"Estimate><Bottom_Discharge_Estimate>%d</Bottom_Discharge_Estimate>"
                                               u"</Discharge></Configuration>",
                                               c.top, c.bottom));
        S_WIZARD_DATA data;
        ReadConfiguration(config, data, false);
        EXPECT_EQ(data.FlowType, c.flowType) << c.top << c.bottom;
        EXPECT_EQ(data.FlowTypeRead, c.flowType);
        data.ConfigFile = u"\\Data\\a.xml";
        ASSERT_TRUE(WriteConfiguration(config, data, resources_, 0));
        EXPECT_EQ(Key(config, u"Discharge", u"Top_Discharge_Estimate"), c.writtenTop);
        EXPECT_EQ(Key(config, u"Discharge", u"Bottom_Discharge_Estimate"), c.writtenBottom);
    }
}

// The measurement number is the one the next measurement's files, notes and summary carry: the
// number the start takes (Next_Transect_Number, or the first free one after it), never below 0,
// and the number the operator gives is the one the start takes.
TEST_F(WizardConfig, RecordingNamesGiveTheFileAndTheMeasurementNumber) {
    ConfigXml config = Config(
        u"<Configuration><Recording><Output_Directory>\\My Documents\\Project Files\\</Output_Directory>"
        u"<Filename_Prefix>Creek</Filename_Prefix><Next_Transect_Number>7</Next_Transect_Number></Recording>"
        u"<SiteConfiguration><SIUnits>yes</SIUnits></SiteConfiguration><Notes><Note_0>one\ntwo&#13;\nthree</Note_0></Notes>"
        u"</Configuration>");
    S_WIZARD_DATA data;
    ReadConfiguration(config, data, true);
    EXPECT_EQ(data.ConfigFile, u"\\My Documents\\Project Files\\Creek.xml");
    EXPECT_EQ(data.MeasurementNumber, u"7");
    // Nothing lies in the folder yet, so 7 is free and stays. The key is checked as well as the
    // record because reading can change the number in the document too, as the cases further down
    // show.
    EXPECT_EQ(Key(config, u"Recording", u"Next_Transect_Number"), u"7");
    EXPECT_EQ(data.SIUnits, 0);  // only "YES" is yes
    // A lone line feed and a carriage return with line feed both end up as "\r\n". The carriage
    // return is given as "&#13;" because an XML parser turns a literal "\r\n" into "\n" before the
    // program sees it.
    EXPECT_EQ(data.FirstNote, u"one\r\ntwo\r\nthree");
    EXPECT_FALSE(FolderExists(u"\\My Documents\\Project Files"));  // reading makes no folder

    // The number the operator enters lands in Next_Transect_Number, while the folder and prefix
    // come back unchanged from splitting the same ConfigFile.
    data.MeasurementNumber = u"12";
    ASSERT_TRUE(WriteConfiguration(config, data, resources_, 0));
    EXPECT_EQ(Key(config, u"Recording", u"Next_Transect_Number"), u"12");
    EXPECT_EQ(Key(config, u"Recording", u"Filename_Prefix"), u"Creek");
    EXPECT_EQ(Key(config, u"Recording", u"Output_Directory"), u"\\My Documents\\Project Files\\");

    struct Case {
        const char* name;
        const char16_t* next;  // Next_Transect_Number's element, or none
        const char16_t* expected;
    };
    // Number 7's configuration copy is there (a measurement given up before its first vertical),
    // number 8's raw data file holds data: the start would take 9, and so does the wizard.
    Put(u"\\My Documents\\Project Files\\Creek007w.xml", "<Configuration/>");
    // The one byte matters, as it makes this a raw data file that holds data. Number 7 is taken by
    // its configuration copy and 8 by this file, so the search that begins at 7 ends at 9.
    Put(u"\\My Documents\\Project Files\\Creek008r.000", "x");
    const Case cases[] = {
        {"numbers taken", u"<Next_Transect_Number>7</Next_Transect_Number>", u"9"},
        {"a new site", u"<Next_Transect_Number>0</Next_Transect_Number>", u"0"},
        {"no number", u"", u"0"},
        {"a number below 0", u"<Next_Transect_Number>-3</Next_Transect_Number>", u"0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ConfigXml again = Config(
            u"<Configuration><Recording><Output_Directory>\\My Documents\\Project Files\\</Output_Directory>"
            u"<Filename_Prefix>Creek</Filename_Prefix>" +
            std::u16string(c.next) + u"</Recording></Configuration>");
        // A new record for each case keeps a number read in one row from passing for the result of
        // the next.
        S_WIZARD_DATA next;
        ReadConfiguration(again, next, true);
        EXPECT_EQ(next.MeasurementNumber, c.expected);
        // Reading also puts the number it settled on into the document in memory, so a missing key
        // or one of -3 holds "0" afterwards.
        EXPECT_EQ(Key(again, u"Recording", u"Next_Transect_Number"), c.expected);
    }
}

TEST_F(WizardConfig, FolderAndPrefixFromTheFileStayInsideTheDeviceRoot) {
    struct Case {
        const char16_t* directory;
        const char16_t* prefix;
        const char16_t* configFile;
    };
    // A folder is used only if it starts with "\" and does not climb out with "..". Otherwise "\My
    // Documents\Project Files\" takes its place and the prefix is kept. A refused prefix leaves
    // ConfigFile as the bare folder. "Creek" has no dot and gets ".xml", while "v1.2" has one and
    // gets nothing.
    const Case cases[] = {
        // Without a final "\" the last folder name is taken for the file's.
        {u"\\My Documents\\Project Files", u"Creek", u"\\My Documents\\Creek.xml"},
        {u"", u"Creek", u"\\My Documents\\Project Files\\Creek.xml"},
        {u"\\Data\\..\\..\\etc\\", u"Creek", u"\\My Documents\\Project Files\\Creek.xml"},
        {u"/etc/", u"Creek", u"\\My Documents\\Project Files\\Creek.xml"},
        {u"C:\\Windows\\", u"Creek", u"\\My Documents\\Project Files\\Creek.xml"},
        {u"..\\outside\\", u"Creek", u"\\My Documents\\Project Files\\Creek.xml"},
        {u"\\Data\\", u"..\\..\\evil", u"\\Data\\"},  // a prefix that is no plain name counts as missing
        {u"\\Data\\", u"a/b", u"\\Data\\"},
        {u"\\Data\\", u"v1.2", u"\\Data\\v1.2"},  // a name with a dot keeps it
    };
    for (const Case& c : cases) {
        const S_WIZARD_DATA data = Read(text::Format(u"<Configuration><Recording><Output_Directory>%s</Output_"
                                                     u"Directory><Filename_Prefix>%s</Filename_Prefix></Recording>"
                                                     u"</Configuration>",
                                                     std::u16string(c.directory), std::u16string(c.prefix)));
        EXPECT_EQ(data.ConfigFile, c.configFile) << text::ToUtf8(c.directory) << " " << text::ToUtf8(c.prefix);
    }
    std::error_code ec;
    // This is where the third row would lead if it were followed: from "\Data" one ".." reaches
    // the device root, the second its parent, and "etc" would be made there.
    EXPECT_FALSE(fsys::exists(fs::DeviceRoot().parent_path() / "etc", ec));
}

TEST_F(WizardConfig, APickedFileThatDoesNotLoadIsReportedAndChangesNothing) {
    Put(u"\\Data\\Good.xml", "<Configuration><Location><Name>Good</Name></Location></Configuration>");
    // The text stops in the middle of an element, so it is not well-formed XML and cannot be
    // parsed.
    Put(u"\\Data\\Broken.xml", "<Configuration><Location><Name>Bro");
    ConfigXml config = Config(u"");
    S_WIZARD_DATA data;
    {
        // The block ends the life of this message box script before the next one is made, so the
        // later count of one box covers the failed load alone.
        ui::ScriptedMessageBoxes boxes;
        ASSERT_TRUE(LoadPickedConfiguration(config, data, u"\\Data\\Good.xml", resources_, 0));
        EXPECT_TRUE(boxes.Seen().empty());
    }
    EXPECT_EQ(data.StationName, u"Good");
    EXPECT_EQ(data.ConfigFile, u"\\Data\\Good.xml");
    // This value is in no file and not in the document either. Finding it after the failed load
    // shows that the record was not even read again from the configuration still held.
    data.StationNumber = u"typed";

    ui::ScriptedMessageBoxes boxes;
    EXPECT_FALSE(LoadPickedConfiguration(config, data, u"\\Data\\Broken.xml", resources_, 0));
    // The count is asserted because the next lines index the first box, which must exist.
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_NE(boxes.Seen()[0].text.find(u"could not be loaded"), std::u16string::npos);
    EXPECT_EQ(boxes.Seen()[0].caption, u"Error");
    // The record and the document are as before the failed load.
    EXPECT_EQ(data.ConfigFile, u"\\Data\\Good.xml");
    EXPECT_EQ(data.StationNumber, u"typed");
    EXPECT_EQ(Key(config, u"Location", u"Name"), u"Good");

    // Finish writes the configuration it has, never the file that failed.
    ASSERT_TRUE(WriteConfiguration(config, data, resources_, 0));
    EXPECT_EQ(Get(u"\\Data\\Broken.xml"), "<Configuration><Location><Name>Bro");
}

TEST_F(WizardConfig, FactoryDefaultAndTheStartingRecord) {
    S_UNITS english{};
    InitDefaultUnits(&english);
    // The unit flag of a new record follows the table it is given: 1 for the default table and 0
    // once SetEnglishTable has changed that table.
    EXPECT_EQ(NewWizardData(english).SIUnits, 1);
    SetEnglishTable(english, resources_);
    const S_WIZARD_DATA start = NewWizardData(english);
    EXPECT_EQ(start.SIUnits, 0);
    EXPECT_EQ(start.LowNoise, 1);
    EXPECT_EQ(start.NumberOfCells, 20);

    ConfigXml config = Config();
    S_WIZARD_DATA data = Distinct();
    // Without a path there is nothing to load, so the call returns false and leaves the record as
    // it was.
    EXPECT_FALSE(LoadFactoryConfiguration(config, data, std::nullopt));
    EXPECT_EQ(data.StationName, u"Mill Creek");  // nothing happened

    // The settings sit inside Defaults and Application, so the loader has to find the inner
    // Configuration element; the root of this file is not one.
    Put(u"\\Windows\\Setup.xml",
        "<TAVO><Defaults><Application><Configuration><Discharge><Section_Sample_Time>30</Section_Sample_Time>"
        "</Discharge></Configuration></Application></Defaults></TAVO>");
    ASSERT_TRUE(LoadFactoryConfiguration(config, data, u"\\Windows\\Setup.xml"));
    EXPECT_EQ(data.SectionSampleTime, 30);
    // The factory file has no key for these two numbers, so they fall back to their defaults, 12
    // to 2 and 0.5 to 0. The station name below has no key there either but is kept.
    EXPECT_EQ(data.MaxNmbMeasurements, 2);  // reset
    EXPECT_FLOAT_EQ(data.InitialPoint, 0.0f);
    EXPECT_EQ(data.StationName, u"Mill Creek");  // no key holds it, so it stays
    EXPECT_EQ(Key(config, u"Location", u"Name"), u"<missing>");
}

TEST_F(WizardConfig, NoFileNameSavesNothingWithoutAWord) {
    ConfigXml config = Config();
    S_WIZARD_DATA data = Distinct();
    data.ConfigFile.clear();
    ui::ScriptedMessageBoxes boxes;
    // The false result is the only sign that nothing was saved. The wizard's file page asks for
    // the name beforehand: SaveFile refuses an empty one with a message of its own.
    EXPECT_FALSE(WriteConfiguration(config, data, resources_, 0));
    EXPECT_TRUE(boxes.Seen().empty());
}

}  // namespace
}  // namespace velmora::pages::station
