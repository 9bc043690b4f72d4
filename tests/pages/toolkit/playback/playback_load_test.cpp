// Loading a raw file for a replay, with the real raw-file reader and codec over files in a fresh
// device root: the commands in their order, the configuration saved beside the file, the factory
// default, a refused load that leaves the operator's configuration whole, and the insert-station
// copy of a section-by-section measurement.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>

#include "link/codec/ensemble_builder.h"
#include "pages/toolkit/playback/playback_rules.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/message_box.h"
#include "tests/pages/toolkit/playback/playback_fixture.h"
#include "tests/support/test_support.h"

using namespace velmora;
using namespace velmora::pages;
using namespace velmora::pages::test;

namespace {

// Tests call this after they have made their rig, whose root gives the mapped path its place on
// the host. The stream is a temporary, so the file is closed and complete when the statement ends.
// A failed ASSERT leaves only this helper, not the calling test.
void WriteDeviceFile(std::u16string_view devicePath, const std::string& bytes) {
    const auto mapped = fs::MapDevicePath(devicePath);
    ASSERT_TRUE(mapped) << mapped.error;
    std::filesystem::create_directories(mapped.path.parent_path());
    std::ofstream(mapped.path, std::ios::binary) << bytes;
}

// Reads in binary so that the bytes can be compared one by one with the raw data. A file that
// cannot be opened reads as an empty string, so a comparison with real content fails instead of
// passing by accident.
std::string DeviceFile(std::u16string_view devicePath) {
    const auto mapped = fs::MapDevicePath(devicePath);
    std::ifstream in(mapped.path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool DeviceFileExists(std::u16string_view devicePath) {
    return std::filesystem::exists(fs::MapDevicePath(devicePath).path);
}

// A raw file of `count` ensembles numbered from 1.
std::string RawFile(uint32_t count = 3) {
    std::string bytes;
    for (uint32_t n = 1; n <= count; ++n) {
        // The ensembles differ in nothing but their number. The tests of the ordered copy divide
        // the file's size by three to find where each ensemble begins, so all of them must have
        // the same length.
        EnsembleSpec spec;
        spec.number = n;
        const auto e = BuildEnsemble(spec);
        bytes.append(e.begin(), e.end());
    }
    return bytes;
}

std::string Utf8(std::u16string_view text) { return text::ToUtf8(text); }

// The measurement began at the right bank, so the begin distance 3.5 belongs to the right edge and
// the end distance 7 to the left. Two different numbers make a mix-up of the edges visible.
constexpr char16_t kTransectConfig[] =
    u"<Configuration><Edge_Estimates><Begin_Left_Bank>NO</Begin_Left_Bank>"
    u"<Begin_Shore_Distance>3.5</Begin_Shore_Distance><End_Shore_Distance>7</End_Shore_Distance></Edge_Estimates>"
    u"<Recording><Coordinate_System>Earth</Coordinate_System></Recording></Configuration>";
// The document the operator works with before a load. Tests compare the owner's XML with this text
// exactly, so a load that emptied or reformatted it without putting it back would fail.
constexpr char16_t kOperatorsConfig[] = u"<Configuration><Notes><Note>the operator's own</Note></Notes></Configuration>";

// Adds to the page's rig a fresh device root and an owner that already holds the operator's
// document, so that each load has something to lose.
struct LoadRig : PlaybackRig {
    explicit LoadRig(bool stationMode = false) : PlaybackRig(stationMode) {
        EXPECT_TRUE(static_cast<bool>(owner.Config().Load(kOperatorsConfig)));
    }
    void Load(const std::u16string& path) {
        // Stands for the operator's choice in the file dialog; OnLoad then runs from the dialog to
        // its end. Checking the cursor count here covers successful, refused and cancelled loads
        // alike.
        view.choice = path;
        page.OnLoad();
        EXPECT_EQ(view.waitCursor, 0) << "the wait cursor is restored on every way out";
    }
    std::u16string OwnerXml() { return owner.Config().Xml(); }

    velmora::test::TestRoot root;
};

TEST(PlaybackLoad, ALoadSendsItsCommandsInOrderAndPointsThePortAtTheFile) {
    LoadRig rig;
    WriteDeviceFile(u"\\Data\\001r.000", RawFile());
    WriteDeviceFile(u"\\Data\\001w.xml", Utf8(kTransectConfig));
    rig.Load(u"\\Data\\001r.000");

    EXPECT_TRUE(rig.view.boxes.empty());
    // The order matters: the memory is cleared and the configuration loaded before the controls
    // are initialised, and the port is set up last, when nothing can refuse the file any more. The
    // two calls of Names() return separate lists, and the coordinate system is found in the second
    // one.
    const std::vector<std::u16string> sent = {u"Clear Memory", u"LoadLastXML", u"SetTabStatus", u"Initialize Controls",
                                              u"ConfigurePlaybackPort", u"ConfigurePlaybackPort",
                                              u"ConfigurePlaybackPort"};
    EXPECT_EQ(rig.owner.Names(false), sent);
    EXPECT_EQ(rig.owner.Names(true), std::vector<std::u16string>{u"Coordinate System"});
    const auto system = rig.owner.Calls(u"Coordinate System")[0];
    // The size counts characters, not bytes, and there is no closing zero: "Earth" is 5 characters
    // in 10 bytes.
    EXPECT_EQ(system->size1, 5u);
    EXPECT_EQ(system->bytes1, BytesOf(std::array<char16_t, 5>{u'E', u'a', u'r', u't', u'h'}));
    const auto status = rig.owner.Calls(u"SetTabStatus")[0];
    // The second size tells the modes apart: 0 for this moving-boat file, 2 for a
    // section-by-section one, as the section test further down checks.
    EXPECT_EQ(status->size1, 4u);
    EXPECT_EQ(status->size2, 0u);
    // Three steps on one command, told apart by the second size: 4 first and without data, then 1
    // with the path of the raw file in its record, then 2.
    const auto port = rig.owner.Calls(u"ConfigurePlaybackPort");
    EXPECT_EQ(port[0]->size2, 4u);
    EXPECT_EQ(port[0]->size1, 0u);
    EXPECT_EQ(port[1]->size2, 1u);
    EXPECT_EQ(port[1]->bytes1, BytesOf(FilePortRecord(u"\\Data\\001r.000")));
    EXPECT_EQ(port[2]->size2, 2u);
    for (const OwnerCall& call : rig.owner.calls) EXPECT_EQ(call.sender, &rig.page);

    // The owner's document is now the one from beside the raw file; the operator's own has been
    // replaced because the load succeeded.
    EXPECT_NE(rig.OwnerXml().find(u"<End_Shore_Distance>7</End_Shore_Distance>"), std::u16string::npos);
    EXPECT_EQ(rig.page.m_strRawFile, u"\\Data\\001r.000");
    EXPECT_EQ(rig.page.m_strConfigFile, u"\\Data\\001w.xml");
    // Began at the right bank, so the end distance 7 becomes the left edge and the begin distance
    // 3.5 the right.
    EXPECT_FALSE(rig.page.m_bBeginLeftBank);
    EXPECT_EQ(rig.page.m_fLeftEdgeDistance, 7.0f);
    EXPECT_EQ(rig.page.m_fRightEdgeDistance, 3.5f);
    // After a successful load the controls are off and a replay is pending, and the file text asks
    // the operator to wait. A refused load leaves both flags the other way round.
    EXPECT_FALSE(rig.page.m_bControlsEnabled);
    EXPECT_TRUE(rig.page.m_bReplayPending);
    EXPECT_EQ(rig.page.m_fileText, (PlaybackText{u" Processing - Please Wait !", kRed, kWhite}));
    // The first load has no earlier folder to offer.
    EXPECT_EQ(rig.view.folderShown, u"");

    // The next load starts in the folder of this one; the same name from another folder keeps the
    // screen, another name clears it.
    WriteDeviceFile(u"\\Other\\001r.000", RawFile());
    WriteDeviceFile(u"\\Other\\001w.xml", Utf8(kTransectConfig));
    WriteDeviceFile(u"\\Other\\002r.000", RawFile());
    WriteDeviceFile(u"\\Other\\002w.xml", Utf8(kTransectConfig));
    // Drops the calls of the first load, so that the lookups below see only the later ones.
    rig.owner.calls.clear();
    rig.Load(u"\\Other\\001r.000");
    EXPECT_EQ(rig.view.folderShown, u"\\Data");
    EXPECT_TRUE(rig.owner.Calls(u"Clear Screen").empty());
    rig.Load(u"\\Other\\002r.000");
    EXPECT_EQ(rig.owner.Calls(u"Clear Screen").size(), 1u);
}

// The check reads the whole file before anything is loaded (a large file without an ensemble is read
// to its end): the page shows how far it has got, and Cancel ends the load with nothing changed.
TEST(PlaybackLoad, TheFileCheckShowsHowFarItHasGotAndItsCancelChangesNothing) {
    LoadRig rig;
    // One result in the owner's store serves as a marker: a load that has cleared the memory
    // removes it, a cancelled check must leave it.
    rig.owner.results.push_back(ResultBytes({}));
    const std::string raw = RawFile();
    WriteDeviceFile(u"\\Data\\001r.000", raw);
    WriteDeviceFile(u"\\Data\\001w.xml", Utf8(kTransectConfig));

    // Cancels the check at its first chance. No box follows, since the operator knows what he did,
    // and not one command has gone to the owner.
    rig.view.cancelFirst = true;
    rig.Load(u"\\Data\\001r.000");
    EXPECT_TRUE(rig.view.boxes.empty());
    EXPECT_TRUE(rig.owner.calls.empty());
    EXPECT_EQ(rig.owner.results.size(), 1u);
    EXPECT_EQ(rig.OwnerXml(), kOperatorsConfig);
    EXPECT_EQ(rig.page.m_strRawFile, u"");
    EXPECT_TRUE(rig.page.m_bControlsEnabled);
    // The first status carries only the file's name; the share read so far is added as the check
    // goes on.
    EXPECT_EQ(rig.view.statuses.front(), u"Checking 001r.000 for ensembles...");

    rig.view.cancelFirst = false;
    rig.view.statuses.clear();
    rig.Load(u"\\Data\\001r.000");
    EXPECT_TRUE(rig.view.boxes.empty());
    EXPECT_EQ(rig.page.m_strRawFile, u"\\Data\\001r.000");
    // The size is rounded up to whole kilobytes, so a file of 1025 bytes is shown as 2 KB. The
    // last status must reach 100 % even for a short file.
    EXPECT_EQ(rig.view.statuses.back(),
              text::Format(u"Checking 001r.000 for ensembles...\n100 %% of %u KB read",
                           unsigned((raw.size() + 1023) / 1024)));
}

TEST(PlaybackLoad, CancellingTheDialogChangesNothing) {
    LoadRig rig;
    // OnLoad is called directly, because the rig's Load() would put a path back into the choice.
    rig.view.choice.reset();
    rig.page.OnLoad();
    EXPECT_TRUE(rig.owner.calls.empty());
    EXPECT_EQ(rig.OwnerXml(), kOperatorsConfig);
}

TEST(PlaybackLoad, TheConfigurationOfAFileInAFolderWithADotInItsName) {
    LoadRig rig;
    WriteDeviceFile(u"\\Data.old\\004r.000", RawFile());
    WriteDeviceFile(u"\\Data.old\\004w.xml", Utf8(kTransectConfig));
    rig.Load(u"\\Data.old\\004r.000");
    // The text after << is evaluated only when the check fails, and then there is at least one
    // box, so at(0) does not throw on a good run.
    EXPECT_TRUE(rig.view.boxes.empty()) << Utf8(rig.view.boxes.at(0).text);
    // Only the file's own name may change when the configuration path is made; a search for the
    // first dot of the whole path would cut it in the folder's name.
    EXPECT_EQ(rig.page.m_strConfigFile, u"\\Data.old\\004w.xml");
    EXPECT_EQ(rig.page.m_fLeftEdgeDistance, 7.0f);
}

// Loads that end early: what the operator is told, and that the configuration document he works
// with is the one he had (the Part's load emptied it first).
TEST(PlaybackLoad, ARefusedLoadLeavesTheOperatorsConfigurationWhole) {
    struct Case {
        const char* what;
        std::u16string path;
        std::string raw;                   // empty: no raw file
        // The configuration copy goes beside the raw file under the name ConfigPathOf() gives, the
        // setup file into the Windows folder. Either one left out means that file does not exist.
        std::optional<std::u16string> config;
        std::optional<std::u16string> setup;
        std::u16string message;            // the start of the text
        std::u16string caption;
        // Separates the two stages of a load. Faults of the raw file or its path are found before
        // anything is sent; faults of the configuration show up after the memory has been cleared,
        // and then the earlier results are gone although the document is kept.
        bool memoryCleared;
    };
    // 250 characters and the five of "r.000" make a file name of 255, which can still be created
    // on the usual file systems, while the whole path of 261 is too long for the port. The file
    // therefore exists and holds ensembles, and its path is the only reason to refuse it.
    const std::u16string longName = u"\\Data\\" + std::u16string(250, u'x') + u"r.000";
    // The first raw file is 2000 bytes without a single ensemble. The two cases on the factory
    // defaults differ in the setup file, which is absent in one and present with an empty Defaults
    // element in the other; the operator reads the same message for both.
    const Case cases[] = {
        {"no readable ensemble", u"\\Data\\001r.000", std::string(2000, '\x55'), kTransectConfig, std::nullopt,
         u"Wrong file type!\nPlease select another file.", u"File Loading Error", false},
        {"no such file", u"\\Data\\009r.000", "", std::nullopt, std::nullopt, u"Failed to open \\Data\\009r.000!\nError code = 0X2\n",
         u"File Loading Error", false},
        {"a path the port cannot hold", longName, RawFile(), kTransectConfig, std::nullopt, u"The path of \\Data\\xxx",
         u"File Loading Error", false},
        {"no configuration and no factory default", u"\\Data\\001r.000", RawFile(), std::nullopt, std::nullopt,
         u"The Factory Defaults could not be loaded. Playback can not proceed with this file.", u"Warning", true},
        {"no configuration and a setup file without defaults", u"\\Data\\001r.000", RawFile(), std::nullopt,
         u"<TAVO><Defaults/></TAVO>", u"The Factory Defaults could not be loaded.", u"Warning", true},
        {"a configuration without the end distance", u"\\Data\\001r.000", RawFile(),
         u"<Configuration><Edge_Estimates><Begin_Left_Bank>YES</Begin_Left_Bank>"
         u"<Begin_Shore_Distance>3.5</Begin_Shore_Distance></Edge_Estimates></Configuration>",
         std::nullopt, u"The \\Data\\001w.xml file is corrupt!\nPlayback can not proceed", u"File Loading Error", true},
        {"a coordinate system longer than its buffer", u"\\Data\\001r.000", RawFile(),
         u"<Configuration><Edge_Estimates><Begin_Left_Bank>YES</Begin_Left_Bank><Begin_Shore_Distance>3.5"
         u"</Begin_Shore_Distance><End_Shore_Distance>7</End_Shore_Distance></Edge_Estimates><Recording>"
         u"<Coordinate_System>Instrument and then some</Coordinate_System></Recording></Configuration>",
         std::nullopt, u"The coordinate system \"Instrument and then some\"", u"File Loading Error", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadRig rig;
        // A result from an earlier file, which must survive just when the memory was not cleared.
        rig.owner.results.push_back(ResultBytes({}));
        if (!c.raw.empty()) WriteDeviceFile(c.path, c.raw);
        if (c.config) WriteDeviceFile(ConfigPathOf(c.path), Utf8(*c.config));
        if (c.setup) WriteDeviceFile(u"\\Windows\\TAVO_CE_Setup.xml", Utf8(*c.setup));
        rig.Load(c.path);
        ASSERT_EQ(rig.view.boxes.size(), 1u);
        // Only the start of the text is compared, as the table gives only that much of the longer
        // messages.
        EXPECT_EQ(rig.view.boxes[0].text.substr(0, c.message.size()), c.message);
        EXPECT_EQ(rig.view.boxes[0].caption, c.caption);
        EXPECT_EQ(rig.OwnerXml(), kOperatorsConfig);
        // No step of the port setup may have run: a port pointed at a refused file would leave the
        // owner between two files.
        EXPECT_TRUE(rig.owner.Calls(u"ConfigurePlaybackPort").empty());
        EXPECT_TRUE(rig.owner.Calls(u"Initialize Controls").empty());
        EXPECT_EQ(rig.owner.Calls(u"Clear Memory").size(), c.memoryCleared ? 1u : 0u);
        EXPECT_EQ(rig.owner.results.empty(), c.memoryCleared);
        // The page is usable again after the refusal, so the operator can choose another file
        // straight away.
        EXPECT_TRUE(rig.page.m_bControlsEnabled);
        EXPECT_FALSE(rig.page.m_bReplayPending);
    }
}

// A named pipe (or a folder) chosen as a raw file is refused at once: the load never waits for a
// writer, and the program stays free to close.
TEST(PlaybackLoad, APipeOrAFolderChosenAsARawFileIsRefusedAtOnce) {
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "a named pipe" : "a folder");
        LoadRig rig;
        // Writing the configuration also creates the Data folder, which mkfifo and mkdir need
        // because they make only the last part of a path.
        WriteDeviceFile(u"\\Data\\001w.xml", Utf8(kTransectConfig));
        const auto raw = fs::MapDevicePath(u"\\Data\\001r.000").path;
        ASSERT_EQ(pipe ? ::mkfifo(raw.c_str(), 0600) : ::mkdir(raw.c_str(), 0700), 0);
        // Opening a pipe for reading blocks until someone opens it for writing. The load therefore
        // runs on a thread of its own, and the test waits for it with a limit instead of hanging
        // along with it.
        auto loaded = std::async(std::launch::async, [&] { rig.Load(u"\\Data\\001r.000"); });
        const bool done = loaded.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        // The future's destructor waits for its thread, so a stuck load has to be released before
        // the test may leave. Opening the pipe for writing lets the reader's open return, and
        // closing it ends the data; O_NONBLOCK keeps this open from blocking in turn.
        if (!done) {
            // Let a blocked reader go, so that the test can end.
            ::close(::open(raw.c_str(), O_WRONLY | O_NONBLOCK));
            loaded.wait();
        }
        ASSERT_TRUE(done);
        ASSERT_EQ(rig.view.boxes.size(), 1u);
        EXPECT_EQ(rig.view.boxes[0].text, u"\\Data\\001r.000 is not a file but a folder, a named pipe or a device: it "
                                          u"can not be replayed.\nPlease select another file.");
        EXPECT_EQ(rig.view.boxes[0].caption, u"File Loading Error");
        // The refusal comes before the first command, so the owner's memory and document are
        // untouched.
        EXPECT_TRUE(rig.owner.calls.empty());
        EXPECT_EQ(rig.OwnerXml(), kOperatorsConfig);
    }
}

TEST(PlaybackLoad, WithoutItsReaderAFileIsNotLoaded) {
    // Takes away first the reader and then the codec by naming a component that does not exist.
    // The check of the file needs both, so either one missing ends the load before any command is
    // sent.
    for (const bool reader : {true, false}) {
        LoadRig rig;
        WriteDeviceFile(u"\\Data\\001r.000", RawFile());
        WriteDeviceFile(u"\\Data\\001w.xml", Utf8(kTransectConfig));
        (reader ? rig.page.m_readerProgId : rig.page.m_codecProgId) = u"NoSuch.Component.1";
        rig.Load(u"\\Data\\001r.000");
        ASSERT_EQ(rig.view.boxes.size(), 1u);
        EXPECT_EQ(rig.view.boxes[0].text, u"Insufficent resources to validate file!\nFile not Validated.");
        EXPECT_EQ(rig.view.boxes[0].caption, u"File Load Information");
        // The other fields repeat the message; this one records that the box is not shown over the
        // page.
        EXPECT_FALSE(rig.view.boxes[0].overPage);
        EXPECT_TRUE(rig.owner.calls.empty());
    }
}

TEST(PlaybackLoad, TheFactoryDefaultTakesTheConfigurationsPlaceWithAWarning) {
    LoadRig rig;
    WriteDeviceFile(u"\\Data\\001r.000", RawFile());
    WriteDeviceFile(u"\\Windows\\TAVO_CE_Setup.xml",
                    "<TAVO><Defaults><Application><Configuration><Edge_Estimates><Begin_Left_Bank>YES</Begin_Left_Bank>"
                    "<Begin_Shore_Distance>1</Begin_Shore_Distance><End_Shore_Distance>2</End_Shore_Distance>"
                    "</Edge_Estimates></Configuration></Application></Defaults></TAVO>");
    // A path left from an earlier file. It must be emptied, since the defaults do not belong to
    // any configuration file beside the raw data.
    rig.page.m_strConfigFile = u"\\Old\\005w.xml";
    rig.Load(u"\\Data\\001r.000");
    ASSERT_EQ(rig.view.boxes.size(), 1u);
    EXPECT_EQ(rig.view.boxes[0].text,
              u"The Configuration file could not be found! The Factory Defaults have been loaded.");
    EXPECT_EQ(rig.view.boxes[0].type, ui::MB_ICONEXCLAMATION);
    EXPECT_EQ(rig.page.m_strConfigFile, u"");
    // The begin distance 1 is found only in the setup file, which shows that its Configuration
    // element became the owner's document.
    EXPECT_NE(rig.OwnerXml().find(u"<Begin_Shore_Distance>1</Begin_Shore_Distance>"), std::u16string::npos);
    const auto system = rig.owner.Calls(u"Coordinate System");
    ASSERT_EQ(system.size(), 1u);
    EXPECT_EQ(system[0]->size1, 10u);  // "Instrument" when the configuration names none
    // The warning does not stop the load: the port gets all of its three steps.
    EXPECT_EQ(rig.owner.Calls(u"ConfigurePlaybackPort").size(), 3u);
}

// A fragment without its root element and without a station list, so that each test can add the
// stations it needs. Left and right values differ everywhere, and the measurement began at the
// right bank, so a swapped pair shows up in the checks.
constexpr char16_t kSiteConfig[] =
    u"<Edge_Estimates><Begin_Left_Bank>NO</Begin_Left_Bank></Edge_Estimates>"
    u"<SiteConfiguration><LeftEdgeDistance>30</LeftEdgeDistance><RightEdgeDistance>0</RightEdgeDistance>"
    u"<LeftEdgeDepth>0.6</LeftEdgeDepth><RightEdgeDepth>0.4</RightEdgeDepth><LeftEdgeVelCor>0.7</LeftEdgeVelCor>"
    u"<RightEdgeVelCor>0.8</RightEdgeVelCor><LeftEdgeFlowAngle>10</LeftEdgeFlowAngle>"
    u"<RightEdgeFlowAngle>20</RightEdgeFlowAngle><SpacingDistance>2</SpacingDistance>"
    u"<LastEdgeDone>YES</LastEdgeDone></SiteConfiguration>"
    u"<Discharge><Left_Edge_Slope_Coeff>0.3</Left_Edge_Slope_Coeff><Right_Edge_Slope_Coeff>0.4"
    u"</Right_Edge_Slope_Coeff><River_Left_Edge_Type>1</River_Left_Edge_Type>"
    u"<River_Right_Edge_Type>2</River_Right_Edge_Type></Discharge>";

TEST(PlaybackLoad, SectionConfigurationOrdersTheEdgesByTheBankWhereTheMeasurementBegan) {
    LoadRig rig(true);
    WriteDeviceFile(u"\\Data\\001r.000", RawFile());
    WriteDeviceFile(u"\\Data\\001w.xml",
                    Utf8(u"<Configuration>" + std::u16string(kSiteConfig) +
                         u"<Stations><Meas_1><Validation>Accepted</Validation></Meas_1><Meas_2/></Stations>"
                         u"</Configuration>"));
    rig.Load(u"\\Data\\001r.000");
    EXPECT_TRUE(rig.view.boxes.empty());
    auto& p = rig.page;
    EXPECT_FALSE(p.m_bBeginLeftBank);
    EXPECT_TRUE(p.m_bLeftEdgeFarther);  // began on the right: left >= right
    // Index 0 is the edge where the measurement began and index 1 the one where it ended. It began
    // at the right bank here, so index 0 takes the right edge's values (distance 0, depth 0.4,
    // flow angle 20, type 2) and index 1 the left's (distance 30, velocity correction 0.7, slope
    // 0.3, type 1).
    EXPECT_EQ(p.m_fEdgeDistance[0], 0.0f);
    EXPECT_EQ(p.m_fEdgeDistance[1], 30.0f);
    EXPECT_EQ(p.m_dEdgeDepth[0], 0.4);
    EXPECT_EQ(p.m_dEdgeVelCor[1], 0.7);
    EXPECT_EQ(p.m_dEdgeFlowAngle[0], 20.0);
    EXPECT_EQ(p.m_dEdgeSlopeCoeff[1], 0.3);
    EXPECT_EQ(p.m_nEdgeType[0], 2);
    EXPECT_EQ(p.m_nEdgeType[1], 1);
    EXPECT_EQ(p.m_fSpacingDistance, 2.0f);
    EXPECT_TRUE(p.m_bLastEdgeDone);
    // Both entries of the list count, the empty second one too.
    EXPECT_EQ(p.m_nStationCount, 2);
    EXPECT_EQ(rig.owner.Calls(u"SetTabStatus")[0]->size2, 2u);
    // Nothing in this list is out of order, so the raw file itself is replayed and no copy is
    // made.
    EXPECT_FALSE(p.m_bUseInsertFile);
}

// A section-by-section raw file whose configuration copy is missing is told so: the factory default
// has no station list to replay. A copy that is there but damaged is called damaged, with its
// line and column; it ends the load too.
TEST(PlaybackLoad, ASectionRawFileWithoutItsConfigurationCopyIsToldItIsMissing) {
    // A setup file with usable edge settings is present on purpose: the load has to refuse
    // although a default could be read.
    const char* setup =
        "<TAVO><Defaults><Application><Configuration><Edge_Estimates><Begin_Left_Bank>YES</Begin_Left_Bank>"
        "</Edge_Estimates></Configuration></Application></Defaults></TAVO>";
    struct Case {
        const char* what;
        const char* copy;  // null: none
        std::u16string told;  // the start of the one box
    };
    const Case cases[] = {
        {"missing", nullptr,
         u"The configuration file \\Data\\001w.xml of this raw data file is missing.\nPlayback can not proceed "
         u"with the selected raw data file."},
        {"damaged", "<Configuration>\n<Stations>",
         u"The configuration file \\Data\\001w.xml of this raw data file is damaged: line 2, column "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LoadRig rig(true);
        WriteDeviceFile(u"\\Data\\001r.000", RawFile());
        WriteDeviceFile(u"\\Windows\\TAVO_CE_Setup.xml", setup);
        if (c.copy) WriteDeviceFile(u"\\Data\\001w.xml", c.copy);
        rig.Load(u"\\Data\\001r.000");
        ASSERT_EQ(rig.view.boxes.size(), 1u);
        // rfind() with position 0 looks only at the start of the text, so the result 0 means that
        // it begins with the expected words.
        EXPECT_EQ(rig.view.boxes[0].text.rfind(c.told, 0), 0u) << text::ToUtf8(rig.view.boxes[0].text);
        EXPECT_TRUE(rig.view.boxes[0].text.ends_with(u"Playback can not proceed with the selected raw data file."));
        EXPECT_EQ(rig.view.boxes.back().caption, u"File Loading Error");
        // The document is kept in both cases, and no part of the port setup has been sent.
        EXPECT_EQ(rig.OwnerXml(), kOperatorsConfig);
        EXPECT_TRUE(rig.owner.Calls(u"ConfigurePlaybackPort").empty());
    }
}

// A moving-boat raw file whose configuration copy is damaged: the operator is told that it is
// damaged and where, and chooses. No: nothing is replayed, and the page shows no file. Yes: the
// replay runs on the factory defaults, without a second word about a missing file.
TEST(PlaybackLoad, ADamagedCopyIsCalledDamagedAndTheDefaultsAreUsedOnlyWhenTheOperatorSaysSo) {
    for (const int answer : {ui::IDNO, ui::IDYES}) {
        SCOPED_TRACE(answer);
        LoadRig rig;
        WriteDeviceFile(u"\\Data\\001r.000", RawFile());
        WriteDeviceFile(u"\\Data\\001w.xml", "<Configuration>\n  <Edge_Estimates>\n  </Configuration>");
        WriteDeviceFile(u"\\Windows\\TAVO_CE_Setup.xml",
                        "<TAVO><Defaults><Application><Configuration><Edge_Estimates><Begin_Left_Bank>YES"
                        "</Begin_Left_Bank><Begin_Shore_Distance>1</Begin_Shore_Distance><End_Shore_Distance>2"
                        "</End_Shore_Distance></Edge_Estimates></Configuration></Application></Defaults></TAVO>");
        // The text of an earlier replay. After No it must be gone with the file's name, or the
        // page would show an ensemble of a file it no longer has.
        rig.page.m_ensembleText = {u"Ensemble Nmb.42 (1-107)"};
        rig.view.answers = {answer};
        rig.Load(u"\\Data\\001r.000");
        ASSERT_EQ(rig.view.boxes.size(), 1u);
        const std::u16string& told = rig.view.boxes[0].text;
        EXPECT_EQ(told.rfind(u"The configuration file \\Data\\001w.xml of this raw data file is damaged: line 3, "
                             u"column ",
                             0),
                  0u)
            << text::ToUtf8(told);
        EXPECT_TRUE(told.ends_with(u"\nReplay the raw data file on the Factory Defaults instead?"));
        // The second button is the default, so confirming the box without reading it answers No
        // and does not replay on settings the data was not recorded with.
        EXPECT_EQ(rig.view.boxes[0].type, ui::MB_YESNO | ui::MB_ICONEXCLAMATION | ui::MB_DEFBUTTON2);
        if (answer == ui::IDNO) {
            EXPECT_TRUE(rig.owner.Calls(u"ConfigurePlaybackPort").empty());
            EXPECT_EQ(rig.OwnerXml(), kOperatorsConfig);
            EXPECT_EQ(rig.page.m_fileText.text, u"<No File Selected...>");
            EXPECT_EQ(rig.page.m_ensembleText.text, u"");
        } else {
            EXPECT_EQ(rig.owner.Calls(u"ConfigurePlaybackPort").size(), 3u);
            // After Yes the document comes from the setup file and the configuration path stays
            // empty, as when the copy is missing; the single box checked above shows that the
            // missing-file warning is not added.
            EXPECT_NE(rig.OwnerXml().find(u"<Begin_Shore_Distance>1</Begin_Shore_Distance>"), std::u16string::npos);
            EXPECT_EQ(rig.page.m_strConfigFile, u"");
        }
    }
}

// The edges and the site settings are all present, and only the station list is missing. Without
// it the sections of the raw file cannot be told apart, so the load ends as for a damaged
// configuration and the operator's document stays.
TEST(PlaybackLoad, ASectionConfigurationWithoutAStationListIsRefused) {
    LoadRig rig(true);
    WriteDeviceFile(u"\\Data\\001r.000", RawFile());
    WriteDeviceFile(u"\\Data\\001w.xml", Utf8(u"<Configuration>" + std::u16string(kSiteConfig) + u"</Configuration>"));
    rig.Load(u"\\Data\\001r.000");
    ASSERT_EQ(rig.view.boxes.size(), 1u);
    EXPECT_EQ(rig.view.boxes[0].caption, u"File Loading Error");
    EXPECT_EQ(rig.OwnerXml(), kOperatorsConfig);
}

// Begin and end are byte offsets into the raw file, and the end is the first byte after the
// station's data, so neighbouring stations share a number. They are cast because %d takes an int.
// Further elements of the entry can be passed as extra.
std::u16string StationEntry(int n, const char16_t* validation, const char16_t* distance, size_t begin, size_t end,
                            const char16_t* extra = u"") {
    return text::Format(u"<Meas_%d><Validation>%s</Validation><DistanceFromIP>%s</DistanceFromIP>"
                        u"<BeginFilePtr>%d</BeginFilePtr><EndFilePtr>%d</EndFilePtr>%s</Meas_%d>",
                        n, validation, distance, static_cast<int>(begin), static_cast<int>(end), extra, n);
}

TEST(PlaybackLoad, StationsOutOfOrderAreReplayedFromAnOrderedCopy) {
    LoadRig rig(true);
    // Three stations recorded at 2, 6 and then 4 m, one ensemble each.
    const std::string raw = RawFile(3);
    // The length of one ensemble, and so of one station's data in this file.
    const size_t one = raw.size() / 3;
    WriteDeviceFile(u"\\Data\\001r.000", raw);
    // The third station was inserted later at 4 m, between those at 2 and 6 m. The entries stand
    // in the order of recording, which is not the order of distance, and that calls for a copy.
    const std::u16string stations = StationEntry(1, u"Accepted", u"2", 0, one) +
                                    StationEntry(2, u"MadeUp", u"6", one, 2 * one) +
                                    StationEntry(3, u"Accepted", u"4", 2 * one, 3 * one, u"<SectionInserted>YES</SectionInserted>");
    WriteDeviceFile(u"\\Data\\001w.xml", Utf8(u"<Configuration>" + std::u16string(kSiteConfig) + u"<Stations>" +
                                              stations + u"</Stations></Configuration>"));
    rig.Load(u"\\Data\\001r.000");
    EXPECT_TRUE(rig.view.boxes.empty());
    EXPECT_TRUE(rig.page.m_bUseInsertFile);
    // The copy follows the distances 2, 4, 6: the first ensemble, then the third, then the second.
    // The station marked MadeUp is copied with its data like the accepted ones.
    EXPECT_EQ(DeviceFile(u"\\Data\\001_TempIns_r.000"), raw.substr(0, one) + raw.substr(2 * one) + raw.substr(one, one));
    const auto port = rig.owner.Calls(u"ConfigurePlaybackPort");
    ASSERT_EQ(port.size(), 3u);
    // The port is pointed at the ordered copy, not at the file the operator chose.
    EXPECT_EQ(port[1]->bytes1, BytesOf(FilePortRecord(u"\\Data\\001_TempIns_r.000")));
}

TEST(PlaybackLoad, WhenTheOrderedCopyCannotBeMadeTheRawFileIsReplayed) {
    LoadRig failing(true);
    const std::string raw = RawFile(3);
    const size_t one = raw.size() / 3;
    WriteDeviceFile(u"\\Data\\001r.000", raw);
    // Distance 4 after 6 again calls for an ordered copy, but the second station begins and ends
    // at the same byte and so has no data to copy.
    const std::u16string broken = StationEntry(1, u"Accepted", u"2", 0, one) +
                                  StationEntry(2, u"Accepted", u"6", one, one) + StationEntry(3, u"Accepted", u"4", 0, one);
    WriteDeviceFile(u"\\Data\\001w.xml", Utf8(u"<Configuration>" + std::u16string(kSiteConfig) + u"<Stations>" +
                                              broken + u"</Stations></Configuration>"));
    failing.Load(u"\\Data\\001r.000");
    // Two boxes come one after the other: the copying step reports its own error, then the load
    // reports that the insert process failed. Only the first 36 characters of the first box are
    // compared, up to where the details of the error begin.
    ASSERT_EQ(failing.view.boxes.size(), 2u);
    EXPECT_EQ(failing.view.boxes[0].text.substr(0, 36), u"CreateInsertPBFile() Failed with err");
    EXPECT_EQ(failing.view.boxes[1].text,
              u"The Insert Station Process failed with the following error: CreateInsertPBFile() Failed!");
    EXPECT_EQ(failing.view.boxes[1].caption, u"Insert Station Process Error");
    EXPECT_FALSE(failing.page.m_bUseInsertFile);
    // The failure does not end the load. The port gets the raw file itself, so the stations are
    // replayed in the order they were recorded.
    EXPECT_EQ(failing.owner.Calls(u"ConfigurePlaybackPort")[1]->bytes1, BytesOf(FilePortRecord(u"\\Data\\001r.000")));
    // The copy that was begun stays on the disk beside the raw file, so the file's presence does
    // not show that the copying succeeded; the flag checked above does.
    EXPECT_TRUE(DeviceFileExists(u"\\Data\\001_TempIns_r.000"));
}

}  // namespace
