// The station list in the measurement file: its layout and round trip, failed writes and saves
// that are told and keep the previous file, the reader, and the planned station positions.
#include "pages/station/measurement/station_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/fs/fs.h"
#include "platform/ui/message_box.h"
#include "tests/pages/station/fake_owner.h"
#include "tests/platform/ui/ui_test_env.h"
#include "tests/support/test_support.h"

using namespace velmora;
using namespace velmora::pages;
using namespace velmora::pages::station;

namespace {

// Checks how the list of stations is written into a measurement document, saved, read back and
// emptied, and how a site configuration becomes a table of planned distances. Most tests parse a
// small literal document, run the writer or reader on it, and compare the document, the returned
// entries or the file on disk. Entries are named Meas_ plus the station number, and the reader
// depends on those names, not on element order. Storing an entry changes the document in memory
// first and then saves it, so the two failure tests stop it at different steps and look at the
// message box and the file.
ConfigXml Loaded(std::u16string_view text) {
    auto doc = xml::Document::Create();
    EXPECT_TRUE(doc->Load(text));
    return ConfigXml(doc);
}

// Reads in binary so that the comparison sees the exact bytes. A file that cannot be opened gives
// an empty string, not an error.
std::string FileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(StationList, EntriesAsTheProcessingOfStationsWritesThem) {
    const ConfigXml config = Loaded(u"<Configuration><Discharge><Section_Distance>2</Section_Distance></Discharge>"
                                    u"</Configuration>");
    // The first entry also has to create the Stations element, which goes after the existing
    // Discharge.
    EXPECT_TRUE(WriteStationEntry(config, {1, StationDecision::kAccepted, 0, 40960, 2.0}));
    EXPECT_TRUE(WriteStationEntry(config, {2, StationDecision::kNotAccepted, 40960, 61440, 4.0}));
    // A made-up station covers no raw data here, so its begin and end offsets are equal. The two
    // trailing values, depth and velocity correction factor, are given for this kind alone, and
    // the first two entries get no elements for them.
    EXPECT_TRUE(WriteStationEntry(config, {3, StationDecision::kMadeUp, 61440, 61440, 4.25, 1.5, 0.9}));
    // Comparing the whole text pins the element order, the three decimals (4.25 becomes 4.250) and
    // that the configuration already there is left as it was.
    EXPECT_EQ(config.Document()->Xml(),
              u"<Configuration><Discharge><Section_Distance>2</Section_Distance></Discharge><Stations>"
              u"<Meas_1><Validation>Accepted</Validation><BeginFilePtr>0</BeginFilePtr><EndFilePtr>40960</EndFilePtr>"
              u"<DistanceFromIP>2.000</DistanceFromIP></Meas_1>"
              u"<Meas_2><Validation>Not_Accepted</Validation><BeginFilePtr>40960</BeginFilePtr>"
              u"<EndFilePtr>61440</EndFilePtr><DistanceFromIP>4.000</DistanceFromIP></Meas_2>"
              u"<Meas_3><Validation>MadeUp</Validation><BeginFilePtr>61440</BeginFilePtr>"
              u"<EndFilePtr>61440</EndFilePtr><DistanceFromIP>4.250</DistanceFromIP>"
              u"<MadeUpDepth>1.500</MadeUpDepth><VelCorFactor>0.900</VelCorFactor></Meas_3>"
              u"</Stations></Configuration>");

    // A key written again takes the new text in its place; no second element.
    const xml::Node stations = StationsNode(config);
    // The last argument chooses between replacing (0) and appending (1); the return value is 1
    // when the value was written.
    EXPECT_EQ(WriteStationValue(stations, u"Meas_1", u"EndFilePtr", u"-1", 0), 1);
    EXPECT_EQ(ReadStationList(config)[0].endFilePtr, -1);
    EXPECT_EQ(stations.SelectNodes(u"Meas_1/EndFilePtr").size(), 1u);
    // Append makes a new entry of the same name.
    EXPECT_EQ(WriteStationValue(stations, u"Meas_1", u"Validation", u"MadeUp", 1), 1);
    EXPECT_EQ(stations.SelectNodes(u"Meas_1").size(), 2u);
    xml::Node second;
    // The index counts from 0 among children of the same name, so 1 is the appended Meas_1 and 2,
    // with two such elements, finds nothing and returns 0.
    EXPECT_EQ(FindChildElement(stations, u"Meas_1", 1, &second), 1);
    EXPECT_EQ(second.Text(), u"MadeUp");
    EXPECT_EQ(FindChildElement(stations, u"Meas_1", 2, &second), 0);
    // An empty node is refused with 0, so a caller without a Stations element gets a failure it
    // can test for.
    EXPECT_EQ(WriteStationValue(xml::Node{}, u"Meas_1", u"Validation", u"Accepted", 0), 0);
}

TEST(StationList, RoundTripThroughTheMeasurementFile) {
    test::TestRoot root(false);
    ui::ScriptedMessageBoxes boxes;
    const ConfigXml config = Loaded(u"<Configuration><Recording/></Configuration>");
    std::filesystem::create_directories(root.path() / "Project Files");
    // The path starts at the test root and uses backslashes; the same file is opened below through
    // the host's own path.
    const std::u16string path = u"\\Project Files\\Creek007w.xml";
    // A raw data file over 2 GiB keeps its offsets whole.
    const int64_t big = 3'000'000'000;
    ASSERT_TRUE(StoreStationEntry(config, {1, StationDecision::kAccepted, 0, 40960, 2.0}, path, 0));
    // The end offset 3,000,000,000 is above 2,147,483,647, the largest signed 32-bit value, so a
    // narrower type anywhere on the way out or back would change it.
    ASSERT_TRUE(StoreStationEntry(config, {2, StationDecision::kMadeUp, 40960, big, 3.5, 0.75, 0.8}, path, 0));
    EXPECT_TRUE(boxes.Seen().empty());

    // A fresh document makes the values come from the disk; reading config again would only show
    // what memory holds.
    const ConfigXml reread(xml::Document::Create());
    ASSERT_TRUE(reread.Document()->LoadFile(root.path() / "Project Files" / "Creek007w.xml"));
    const auto list = ReadStationList(reread);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].number, 1);
    EXPECT_EQ(list[0].validation, u"Accepted");
    EXPECT_EQ(list[0].beginFilePtr, 0);
    EXPECT_EQ(list[0].endFilePtr, 40960);
    EXPECT_EQ(list[0].distanceFromIP, 2.0);
    // A value that was never written reads back as no value, which keeps it apart from a depth of
    // 0.
    EXPECT_EQ(list[0].madeUpDepth, std::nullopt);
    EXPECT_EQ(list[1].validation, u"MadeUp");
    EXPECT_EQ(list[1].beginFilePtr, 40960);
    EXPECT_EQ(list[1].endFilePtr, big);
    EXPECT_EQ(list[1].distanceFromIP, 3.5);
    EXPECT_EQ(list[1].madeUpDepth, 0.75);
    EXPECT_EQ(list[1].velCorFactor, 0.8);

    // The closing edge empties the list in memory; the saved file keeps it.
    EXPECT_EQ(ClearStationList(config), 1);
    EXPECT_TRUE(ReadStationList(config).empty());
    // Clearing removes the entries but leaves the Stations element itself in place.
    EXPECT_EQ(config.Nodes(u"Configuration/Stations").size(), 1u);
    EXPECT_EQ(ReadStationList(reread).size(), 2u);
}

TEST(StationList, AFailedSaveIsToldAndTheFileKeepsItsPreviousContent) {
    test::TestRoot root(false);
    const auto folder = root.path() / "Project Files";
    std::filesystem::create_directories(folder);
    const auto file = folder / "Creek007w.xml";
    std::ofstream(file) << "<Configuration><Stations><Meas_1><Validation>Accepted</Validation></Meas_1>"
                           "</Stations></Configuration>";
    const std::string before = FileText(file);
    // Only the folder loses write permission, not the file, so what is refused is creating or
    // renaming something in the folder.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);

    const ConfigXml config = Loaded(u"<Configuration/>");
    // Starts as true, and bound as false, so a worker that never ran the save cannot pass the
    // checks below.
    bool stored = true;
    ui::ScriptedMessageBoxes boxes;
    // The save runs where the folder's permissions bind it; the GUI thread serves its box meanwhile.
    bool bound = false;
    std::thread worker([&] {
        bound = test::RunBoundByFilePermissions([&] {
            stored = StoreStationEntry(config, {1, StationDecision::kNotAccepted, 0, 0, 1.0},
                                       u"\\Project Files\\Creek007w.xml", 0);
        });
    });
    // A plain join would block the thread that has to serve the message box, and the worker would
    // wait for its answer forever.
    ASSERT_TRUE(ui::test::JoinPumping(worker));
    // A privileged user is not held by permission bits, so the save's result means something only
    // if it ran bound by them.
    ASSERT_TRUE(bound);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_FALSE(stored);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].caption, u"Error");
    // The file once, and the system's reason in words.
    EXPECT_EQ(boxes.Seen()[0].text,
              u"The measurement file could not be saved:\n\\Project Files\\Creek007w.xml\nPermission "
              u"denied\nThe file keeps its previous content.");
    EXPECT_EQ(FileText(file), before);
}

TEST(StationList, AnEntryThatCannotBeWrittenIsToldAndNothingIsSaved) {
    test::TestRoot root(false);
    const auto file = root.path() / "Creek007w.xml";
    // The temporary stream is closed at the end of this statement, so the content is on disk
    // before the store runs.
    std::ofstream(file) << "<Configuration/>";
    // A document whose root is not a measurement configuration holds no station list.
    const ConfigXml config = Loaded(u"<Settings/>");
    ui::ScriptedMessageBoxes boxes;
    EXPECT_FALSE(StoreStationEntry(config, {4, StationDecision::kAccepted, 0, 0, 1.0}, u"\\Creek007w.xml", 0));
    ASSERT_EQ(boxes.Seen().size(), 1u);
    // The message must name the entry that failed, here station 4; the rest of its wording is left
    // open.
    EXPECT_NE(boxes.Seen()[0].text.find(u"Meas_4"), std::u16string::npos);
    EXPECT_EQ(FileText(file), "<Configuration/>");
    EXPECT_EQ(ClearStationList(config), 0);
}

// The reader asks for Meas_1, Meas_2 and so on, and stops at the first number that is missing or
// has no Validation. With Meas_1 and Meas_3 present it returns one entry, because the search ends
// at 2.
TEST(StationList, TheReaderTakesOnlyTheValues) {
    struct Case {
        const char* what;
        std::u16string_view xml;
        std::vector<std::u16string> validations;
    };
    const std::vector<Case> cases = {
        {"no list", u"<Configuration/>", {}},
        {"entries in any order", u"<Configuration><Stations><Meas_2><Validation>MadeUp</Validation></Meas_2>"
                                 u"<Meas_1><Validation>Accepted</Validation></Meas_1></Stations></Configuration>",
         {u"Accepted", u"MadeUp"}},
        {"a gap ends the list", u"<Configuration><Stations><Meas_1><Validation>A</Validation></Meas_1>"
                                u"<Meas_3><Validation>B</Validation></Meas_3></Stations></Configuration>",
         {u"A"}},
        {"an entry without Validation ends it", u"<Configuration><Stations><Meas_1><Validation>A</Validation></Meas_1>"
                                                u"<Meas_2/><Meas_3><Validation>B</Validation></Meas_3></Stations></Configuration>",
         {u"A"}},
        {"the first entry of a name counts", u"<Configuration><Stations><Meas_1><Validation>A</Validation></Meas_1>"
                                             u"<Meas_1><Validation>B</Validation></Meas_1></Stations></Configuration>",
         {u"A"}},
        {"another root", u"<Settings><Stations><Meas_1><Validation>A</Validation></Meas_1></Stations></Settings>", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::u16string> validations;
        for (const auto& e : ReadStationList(Loaded(c.xml))) validations.push_back(e.validation);
        EXPECT_EQ(validations, c.validations) << c.what;
    }
    const auto list = ReadStationList(Loaded(
        u"<Configuration><Stations><Meas_1><Validation>Accepted</Validation><BeginFilePtr> 12x</BeginFilePtr>"
        u"<EndFilePtr>lots</EndFilePtr><DistanceFromIP>-</DistanceFromIP><SectionInserted>YES</SectionInserted>"
        u"</Meas_1></Stations></Configuration>"));
    ASSERT_EQ(list.size(), 1u);
    // Leading blanks are skipped and digits are taken up to the first other character, so " 12x"
    // gives 12. Text without any digits gives no value instead of 0, and the entry still stays in
    // the list.
    EXPECT_EQ(list[0].beginFilePtr, 12);
    EXPECT_EQ(list[0].endFilePtr, std::nullopt);
    EXPECT_EQ(list[0].distanceFromIP, std::nullopt);
    EXPECT_TRUE(list[0].sectionInserted);
}

TEST(PlannedPositions, FromTheSiteConfiguration) {
    // The expected last is the configured count as it stands: 0 when the key is missing, and -3 is
    // passed on although the table is then empty.
    struct Case {
        const char* what;
        std::u16string keys;  // inside SiteConfiguration
        std::vector<float> table;
        int32_t last;
    };
    // The table runs from the smaller edge distance to the larger, whichever bank each belongs to.
    // Edges 10 and 2 with spacing 2 and five stations give 2, then 1*2+2=4, 6 and 8, and the last
    // entry is the larger edge itself. The comparison is exact, so the steps have to be computed
    // in float, as in the single precision case.
    const std::vector<Case> cases = {
        {"five from the larger side", u"<MaxNmbMeasurements>5</MaxNmbMeasurements><LeftDistance>10</LeftDistance>"
                                      u"<RightDistance>2</RightDistance><SpacingDistance>2</SpacingDistance>",
         {2, 4, 6, 8, 10}, 5},
        {"two: the ends only", u"<MaxNmbMeasurements>2</MaxNmbMeasurements><LeftDistance>3</LeftDistance>"
                               u"<RightDistance>9</RightDistance><SpacingDistance>2</SpacingDistance>",
         {3, 9}, 2},
        {"one: the larger", u"<MaxNmbMeasurements>1</MaxNmbMeasurements><LeftDistance>3</LeftDistance>"
                            u"<RightDistance>9</RightDistance>",
         {9}, 1},
        {"single precision", u"<MaxNmbMeasurements>4</MaxNmbMeasurements><LeftDistance>0.1</LeftDistance>"
                             u"<RightDistance>1</RightDistance><SpacingDistance>0.3</SpacingDistance>",
         {0.1f, 1.0f * 0.3f + 0.1f, 2.0f * 0.3f + 0.1f, 1.0f}, 4},
        {"no count", u"<LeftDistance>3</LeftDistance>", {}, 0},
        {"a count below 1", u"<MaxNmbMeasurements>-3</MaxNmbMeasurements>", {}, -3},
    };
    for (const auto& c : cases) {
        MeasurementState state;
        state.m_measurementType = 1;
        // A leftover entry shows that the old table is replaced, even when the new one is empty.
        state.m_distanceTable = {7.0f};
        ReadSiteConfiguration(state, Loaded(u"<Configuration><SiteConfiguration>" + c.keys +
                                            u"</SiteConfiguration></Configuration>"));
        EXPECT_EQ(state.m_distanceTable, c.table) << c.what;
        EXPECT_EQ(state.m_lastStationNumber, c.last) << c.what;
    }

    // An open number of stations grows the table one past the station, keeping what it holds.
    MeasurementState open;
    open.m_measurementType = 0;
    open.m_distanceTable = {0.0f, 2.0f};
    // Station 3 needs index 3, so the table grows from two entries to four, the new ones 0.
    open.m_stationNumber = 3;
    const ConfigXml config = Loaded(u"<Configuration><SiteConfiguration/></Configuration>");
    ReadSiteConfiguration(open, config);
    EXPECT_EQ(open.m_distanceTable, (std::vector<float>{0.0f, 2.0f, 0.0f, 0.0f}));
    // Going back to station 0 would need a single entry, but the table does not shrink and entered
    // distances are not lost.
    open.m_stationNumber = 0;
    ReadSiteConfiguration(open, config);
    EXPECT_EQ(open.m_distanceTable.size(), 4u);
    // Without a document nothing is read; a planned table is gone all the same.
    MeasurementState planned;
    planned.m_measurementType = 2;
    planned.m_distanceTable = {1.0f};
    ReadSiteConfiguration(planned, ConfigXml());
    EXPECT_TRUE(planned.m_distanceTable.empty());
}

}  // namespace
