// The measurement configuration's rules: cell settings read from the command lists and written
// back with the replace rule, unit marks in names, and the factory default of the shipped setup
// file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pages/toolkit/measurement/measurement_config.h"
#include "platform/text/text.h"
#include "platform/xml/xml.h"
#include "tests/support/test_support.h"

namespace velmora::pages {
namespace {

// Wraps the given sections in a Configuration root, so a case spells out only the lists it is
// about. The load is checked with EXPECT rather than ASSERT because ASSERT cannot be used in a
// function that returns a value: a malformed fragment marks the test failed, and the test still
// runs on.
ConfigXml Load(std::u16string_view sections) {
    auto doc = xml::Document::Create();
    EXPECT_TRUE(doc->Load(std::u16string(u"<Configuration>") + std::u16string(sections) + u"</Configuration>"));
    return ConfigXml(doc);
}

// Joins the names in document order, with a comma only between two of them, so that one string
// comparison covers the order, the case and the number of the commands. An empty list gives an
// empty string.
std::u16string Names(const ConfigXml& config, std::u16string_view list) {
    std::u16string all;
    for (const auto& name : config.KeyNames(list)) all += (all.empty() ? u"" : u",") + name;
    return all;
}

TEST(MeasurementConfig, CellSettingsComeFromTheFirstListThatHoldsThem) {
    struct Case {
        std::u16string_view lists;
        SCellSettings expected;
    };
    // Taken together the cases fix the search order as Commands, then Wizard_Commands, then
    // Fixed_Commands, with WS and WN each looked up on its own. In the second case Commands has no
    // WS, so the wizard's WS10 gives 0.10 m ahead of the fixed WS50, while the WN0 found in
    // Commands counts as an answer although it is 0.
    const Case cases[] = {
        {u"<Commands><WS25/><WN12/></Commands>", {0.25, 12, false}},
        // WN0 in Commands wins over WN20 in Wizard_Commands; WS from the wizard's list.
        {u"<Fixed_Commands><WS50/></Fixed_Commands><Wizard_Commands><WN20/><WS10/></Wizard_Commands>"
         u"<Commands><WN0/></Commands>",
         {0.10, 0, false}},
        {u"<Fixed_Commands><WS50/><WN30/></Fixed_Commands>", {0.50, 30, false}},
        {u"<Commands><BP1/><WM13/><WP1/></Commands>", {0.0, 0, true}},  // nothing found reads as 0
        {u"<Fixed_Commands><WM13/></Fixed_Commands><Commands><WM12/></Commands>", {0.0, 0, false}},
        {u"<Wizard_Commands><WM13/></Wizard_Commands>", {0.0, 0, false}},  // the mode only from Commands
        {u"<Commands><XWS8/></Commands>", {0.0, 0, false}},  // "WS" anywhere; the number after two characters
        {u"", {0.0, 0, false}},
    };
    for (const Case& c : cases) {
        const auto read = ReadCellSettings(Load(c.lists));
        // The size is worked out from whole centimetres, so it is compared with a tolerance of a
        // few rounding steps; the other two fields must match exactly.
        EXPECT_DOUBLE_EQ(read.cellSize, c.expected.cellSize) << text::ToUtf8(c.lists);
        EXPECT_EQ(read.cells, c.expected.cells) << text::ToUtf8(c.lists);
        EXPECT_EQ(read.lowNoise, c.expected.lowNoise) << text::ToUtf8(c.lists);
    }
}

// The room a recording needs: ensembles of 1024 bytes and 25 per cell (100 cells when none are
// given), one a second unless a TE command gives the time between them.
TEST(MeasurementConfig, TheRoomOfARecordingFollowsTheCellsAndTheEnsembleTime) {
    struct Case {
        std::u16string_view lists;
        uint32_t seconds;
        uint64_t bytes;
    };
    // With WN20 an ensemble takes 1024 + 20 x 25 = 1524 bytes, so 600 seconds at one a second need
    // 914400. A TE of two seconds halves the ensembles to 300, and one of half a second doubles
    // them to 1200. Where two lists hold a TE, the ten seconds in Commands beat the minute in
    // Fixed_Commands, which leaves 60. The time is part of the element name, so Load has to accept
    // names with colons in them.
    const Case cases[] = {
        {u"<Commands><WN20/></Commands>", 600, 600u * (1024 + 20 * 25)},
        {u"", 600, 600u * (1024 + 100 * 25)},
        {u"<Commands><WN20/><TE00:00:02.00/></Commands>", 600, 300u * (1024 + 20 * 25)},
        {u"<Commands><WN20/><TE00:00:00.50/></Commands>", 600, 1200u * (1024 + 20 * 25)},
        // The rule of WS and WN: the first list that holds one decides.
        {u"<Fixed_Commands><TE00:01:00/></Fixed_Commands><Commands><WN20/><TE00:00:10.00/></Commands>", 600,
         60u * (1024 + 20 * 25)},
        // A time that is no time, or none at all, counts as one a second.
        {u"<Commands><WN20/><TEsoon/></Commands>", 600, 600u * (1024 + 20 * 25)},
        {u"<Commands><WN20/><TE00:00:00.00/></Commands>", 10, 10u * (1024 + 20 * 25)},
    };
    for (const Case& c : cases) EXPECT_EQ(RecordingBytes(Load(c.lists), c.seconds), c.bytes) << text::ToUtf8(c.lists);
}

TEST(MeasurementConfig, WritingTheSettingsReplacesTheirCommandsOrAppendsThem) {
    struct Case {
        std::u16string_view commands;
        SCellSettings settings;
        std::u16string_view after;
    };
    // A command is matched by its letters whatever their case and replaced where it stands, so BP1
    // keeps its place and its value. Commands not found are appended in the order WS, WN, WM, WP.
    // Low noise is written as WM13 with WP1, otherwise as WM12 with WP6. The size 0.0449 becomes
    // (0.0449 + 0.005) x 100 = 4.99, cut to WS4.
    const Case cases[] = {
        {u"<BP1/><wm12/><WS10/><WN5/><WP6/>", {0.25, 20, true}, u"BP1,WM13,WS25,WN20,WP1"},  // wm12 -> WM13
        {u"<BP1/>", {0.25, 20, false}, u"BP1,WS25,WN20,WM12,WP6"},                        // none there: appended
        {u"<WS50/><wn3/>", {0.0449, 7, false}, u"WS4,WN7,WM12,WP6"},  // the stored names upper-cased
    };
    for (const Case& c : cases) {
        auto config = Load(u"<Commands>" + std::u16string(c.commands) + u"</Commands>");
        ASSERT_TRUE(WriteCellSettings(config, c.settings));
        EXPECT_EQ(Names(config, u"Commands"), c.after) << text::ToUtf8(c.commands);
        // Only the cell count is read back, since the size may lose digits on the way: 0.0449 is
        // stored as WS4 and would read as 0.04.
        EXPECT_EQ(ReadCellSettings(config).cells, c.settings.cells);
    }
    // The cell size in centimetres is the integer part of (metres + 0.005) x 100.
    EXPECT_EQ(CellCommands({0.25, 20, false}).front(), u"WS25");
    // 0.1249 gives 12.99 and is cut to 12, while 0.1251 below gives 13.01 and so 13. Taking the
    // front element relies on WS being the first command returned.
    EXPECT_EQ(CellCommands({0.1249, 20, false}).front(), u"WS12");
    EXPECT_EQ(CellCommands({0.1251, 20, false}).front(), u"WS13");
}

TEST(MeasurementConfig, AKeyWrittenForTheFirstTimeGoesAfterTheOthers) {
    // There is no Recording section here, so the SetText below has to create the section as well
    // as its key.
    auto config = Load(u"<Offsets><Max_Stream_Velocity>1.0</Max_Stream_Velocity></Offsets>");
    ASSERT_TRUE(config.SetNumber(keys::kOffsets, keys::kTransducerDepth, 0.25, u"%.03lf"));
    ASSERT_TRUE(config.SetText(keys::kRecording, keys::kCoordinateSystem, keys::kShip));
    EXPECT_EQ(config.KeyNames(keys::kOffsets),
              (std::vector<std::u16string>{u"Max_Stream_Velocity", u"ADCP_Transducer_Depth_Q4HmH4Q"}));
    EXPECT_EQ(config.Text(keys::kOffsets, keys::kTransducerDepth), u"0.250");
    // Comparing the whole text also shows that the new section follows Offsets and that no white
    // space is added.
    EXPECT_EQ(config.Document()->Xml(),
              u"<Configuration><Offsets><Max_Stream_Velocity>1.0</Max_Stream_Velocity><ADCP_Transducer_Depth_Q4HmH4Q>"
              u"0.250</ADCP_Transducer_Depth_Q4HmH4Q></Offsets><Recording><Coordinate_System>Ship</Coordinate_System>"
              u"</Recording></Configuration>");
}

TEST(MeasurementConfig, UnitMarksInElementNames) {
    struct Case {
        std::u16string_view element, readable;
    };
    // Brackets, slashes and spaces are not allowed in XML element names. The marks stand in for
    // them: Q4H for the opening bracket, H4Q for the closing one, K8Z for the slash and an
    // underscore for a space. Each pair is checked in both directions, so a change to one function
    // needs its counterpart in the other.
    for (const Case& c : {Case{u"ADCP_Transducer_Depth_Q4HmH4Q", u"ADCP Transducer Depth (m)"},
                          Case{u"Magnetic_Variation_Q4HdegH4Q", u"Magnetic Variation (deg)"},
                          Case{u"WT_Up_Velocity_Threshold_Q4HmK8ZsH4Q", u"WT Up Velocity Threshold (m/s)"},
                          Case{u"Max_Stream_Velocity", u"Max Stream Velocity"}}) {
        EXPECT_EQ(ReadableName(c.element), c.readable);
        EXPECT_EQ(ElementName(c.readable), c.element);
    }
}

TEST(MeasurementConfig, TheShippedFactoryDefaultHoldsEverySettingTheFileOnlyKeysIncluded) {
    test::TestRoot root(false);
    const auto setup = root.path() / "Windows" / "TAVO_CE_Setup.xml";
    std::filesystem::create_directories(setup.parent_path());
    // The test works on a copy under the test root because it overwrites the setup file further
    // down.
    std::filesystem::copy_file(test::SourceDir() / "config" / "TAVO_CE_Setup.xml", setup);

    // The document starts with another root and a note, so the checks after the load can tell
    // replacing from merging.
    ConfigXml config(xml::Document::Create());
    config.Document()->Load(u"<Old><Notes><Note_0>gone</Note_0></Notes></Old>");
    ASSERT_TRUE(LoadFactoryDefault(config, u"\\Windows\\TAVO_CE_Setup.xml"));
    EXPECT_EQ(config.Document()->DocumentElement().Name(), keys::kConfiguration);
    EXPECT_EQ(config.Text(keys::kNotes, u"Note_0"), std::nullopt);

    const std::pair<std::u16string_view, std::u16string_view> keysThere[] = {
        {keys::kRecording, keys::kOutputDirectory},      {keys::kRecording, keys::kFilenamePrefix},
        {keys::kRecording, keys::kNextTransectNumber},   {keys::kOffsets, keys::kTransducerDepth},
        {keys::kOffsets, keys::kMaxStreamDepth},         {keys::kOffsets, keys::kMaxStreamVelocity},
        {keys::kOffsets, keys::kMagneticVariation},      {keys::kDischarge, keys::kShorePingsAvg},
        {keys::kDischarge, keys::kCutTopBins},           {keys::kDischarge, keys::kCutBinsAboveSidelobe},
        {keys::kDischarge, keys::kLeftEdgeSlopeCoeff},   {keys::kDischarge, keys::kRightEdgeSlopeCoeff},
        {keys::kDischarge, keys::kRiverLeftEdgeType},    {keys::kDischarge, keys::kRiverRightEdgeType},
        {keys::kDischarge, keys::kPowerCurveCoef},       {keys::kDischarge, keys::kTopDischargeEstimate},
        {keys::kDischarge, keys::kBottomDischargeEstimate}, {keys::kEdgeEstimates, keys::kBeginLeftBank},
        {keys::kEdgeEstimates, keys::kBeginShoreDistance}, {keys::kEdgeEstimates, keys::kEndShoreDistance},
        {keys::kProcessing, keys::kCrossAreaType},       {keys::kProcessing, keys::kProjectionAngle},
        {keys::kProcessing, keys::kUse3BeamSolutionForWT}, {keys::kProcessing, keys::kUse3BeamSolutionForBT},
        {keys::kProcessing, keys::kWTUpVelocityThreshold}, {keys::kProcessing, keys::kWTErrorVelocityThreshold},
        {keys::kProcessing, keys::kBTUpVelocityThreshold}, {keys::kProcessing, keys::kBTErrorVelocityThreshold},
        {keys::kDepthSounder, keys::kUseDepthSounderInProcessing}, {keys::kVelmora, keys::kVersion},
    };
    // Only the presence of each key is tested, so the shipped values can change without touching
    // this list.
    for (const auto& [section, key] : keysThere)
        EXPECT_TRUE(config.Text(section, key)) << text::ToUtf8(section) << "/" << text::ToUtf8(key);
    const SCellSettings cells = ReadCellSettings(config);
    // A command that is not found reads as 0, so a value above 0 shows that the default really
    // holds a WS and a WN.
    EXPECT_GT(cells.cellSize, 0.0);
    EXPECT_GT(cells.cells, 0);
    EXPECT_FALSE(config.KeyNames(keys::kFixedCommands).empty());

    // A setup file without one leaves the document empty.
    std::ofstream(setup) << "<TAVO/>";
    // The temporary stream is closed at the end of its own statement, so the new content is on
    // disk before this load. The document still holds the default loaded earlier, and a failed
    // load must clear that too.
    EXPECT_FALSE(LoadFactoryDefault(config, u"\\Windows\\TAVO_CE_Setup.xml"));
    EXPECT_TRUE(config.IsEmpty());
}

}  // namespace
}  // namespace velmora::pages
