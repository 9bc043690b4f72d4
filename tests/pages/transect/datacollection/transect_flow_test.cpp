#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "link/codec/ensemble_builder.h"
#include "link/include/port.h"
#include "pages/toolkit/controls/status_indicator.h"
#include "pages/toolkit/measurement/measurement_notes.h"
#include "platform/clock/clock.h"
#include "platform/ui/application.h"
#include "platform/fs/mounts.h"
#include "tests/pages/transect/datacollection/flow_fixture.h"

namespace velmora::pages::test {
namespace {

using namespace datacollection;

std::u16string U(const char* s) { return text::FromUtf8(s); }

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// --- The number choice --------------------------------------------------------------------------

TEST_F(FlowTest, TheNumberChoiceSkipsNumbersWhoseFilesAreInUse) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        int next;
        int expected;
    };
    const Case cases[] = {
        {"nothing there", {}, 1, 1},
        {"copy 001w present", {{"Data/River_001w.xml", "<x/>"}}, 1, 2},
        {"empty 002r is taken", {{"Data/River_001w.xml", "<x/>"}, {"Data/River_002r.000", ""}}, 1, 2},
        {"002r holding data is skipped", {{"Data/River_001w.xml", "<x/>"}, {"Data/River_002r.000", "0123456789"}}, 1, 3},
        {"a gap is not filled backwards", {{"Data/River_005w.xml", "<x/>"}}, 4, 4},
        // the copy could never be saved over it: the number is taken, as for a station
        {"folder named like a copy takes its number", {{"Data/River_001w.xml/inner", ""}}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(HostPath("Data"));
        std::filesystem::create_directories(HostPath("Data"));
        for (const auto& [path, bytes] : c.files) WriteFile(path, bytes);
        const TransectFiles files = ChooseTransectNumber(u"\\Data\\", u"River_", c.next);
        EXPECT_EQ(files.number, c.expected);
        EXPECT_EQ(files.configPath, text::Format(u"\\Data\\River_%03dw.xml", c.expected));
        EXPECT_EQ(files.rawPath, text::Format(u"\\Data\\River_%03dr.000", c.expected));
    }
    const TransectFiles none = ChooseTransectNumber(u"\\Data\\", std::nullopt, 7);
    EXPECT_EQ(none.number, 7);
    EXPECT_TRUE(none.configPath.empty());
    EXPECT_TRUE(none.rawPath.empty());
}

// A name whose files could not be made gives no paths and says why; a folder whose files cannot be
// looked at (a link that leads to itself) is told once, not once for every number counted on.
TEST_F(FlowTest, TheNumberChoiceEndsOnANameOrFolderThatHoldsForEveryNumber) {
    // \Data\, 241 characters and "003r.000": one character more than the file port's record holds.
    const std::u16string longName(241, u'R');
    const TransectFiles tooLong = ChooseTransectNumber(u"\\Data\\", longName, 3);
    EXPECT_EQ(tooLong.number, 3);
    EXPECT_TRUE(tooLong.configPath.empty());
    EXPECT_TRUE(tooLong.rawPath.empty());
    EXPECT_NE(tooLong.problem.find(u"would have 255 characters, and it may have at most 254"), std::u16string::npos)
        << text::ToUtf8(tooLong.problem);
    // One shorter, the files fit.
    EXPECT_TRUE(ChooseTransectNumber(u"\\Data\\", std::u16string(240, u'R'), 3).problem.empty());

    std::filesystem::create_directory_symlink("loop", HostPath("Data/loop"));
    int told = 0;
    const TransectFiles looped = ChooseTransectNumber(u"\\Data\\loop\\", u"River_", 4,
                                                      [&](const std::u16string&, int error) {
                                                          ++told;
                                                          EXPECT_EQ(error, ELOOP);
                                                      });
    EXPECT_EQ(told, 1);
    EXPECT_EQ(looped.number, 4);
    EXPECT_TRUE(looped.problem.empty());

    // A raw data file that is itself unreadable is one number's problem: it is skipped.
    std::filesystem::create_symlink("River_005r.000", HostPath("Data/River_005r.000"));
    told = 0;
    const TransectFiles skipped = ChooseTransectNumber(u"\\Data\\", u"River_", 5,
                                                       [&](const std::u16string&, int) { ++told; });
    EXPECT_EQ(told, 1);
    EXPECT_EQ(skipped.number, 6);
}

TEST(HistoryName, ThreeCharactersBeforeTheLetterOfTheRawFile) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"\\Data\\River_007r.000", u"007"}, {u"002r.000", u"002"}, {u"\\a.b\\x_123r.000", u"123"}, {u"r.000", u""},
        {u"", u""},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(HistoryName(path), name) << text::ToUtf8(path);
}

// --- The checks before a start -------------------------------------------------------------------

TEST_F(FlowTest, TheTransectButtonChecksConfigurationFolderAndSpaceFirst) {
    struct Case {
        const char* name;
        bool current;
        bool loaded;
        const char16_t* folder;
        std::optional<uint64_t> freeBytes;
        std::deque<int> answers;
        const char16_t* caption;  // of the first box; null: none
        bool dialogAsked;
    };
    const Case cases[] = {
        {"out of date after LoadLastXML", false, true, u"\\Data\\", 1u << 30, {}, u"Configuration Out of Date", false},
        {"nothing loaded", true, false, u"\\Data\\", 1u << 30, {}, u"No Configuration File Loaded", false},
        {"folder that does not exist", true, true, u"\\Nowhere\\", std::nullopt, {}, u"Invalid Working Folder", false},
        {"0.4 MB free, No", true, true, u"\\Data\\", 419430, {ui::IDNO}, u"Warning", false},
        {"0.4 MB free, Yes", true, true, u"\\Data\\", 419430, {ui::IDYES}, u"Warning", true},
        {"space enough", true, true, u"\\Data\\", 1u << 30, {}, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowOwner owner;
        RecordingView view;
        TransectValues values;
        TransectFlow flow(&owner, &owner, values, view, PageResources(module_));
        if (c.loaded) owner.Load(Configuration());
        flow.SetConfigurationCurrent(c.current);
        flow.SetFolderPath(std::u16string(c.folder));
        flow.SetFreeSpaceQuery([&](const std::filesystem::path&) { return c.freeBytes; });
        view.answers = c.answers;
        flow.OnTransectButton();  // the dialog is cancelled
        const auto boxes = view.Boxes();
        if (c.caption) {
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes[0].caption, c.caption);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(view.questions.size(), c.dialogAsked ? 1u : 0u);
        if (!c.dialogAsked) {
            EXPECT_TRUE(owner.Sent().empty());
        }
        EXPECT_EQ(flow.State(), kIdle);
    }
    // The question names the free space with two decimals.
    FlowOwner owner;
    owner.Load(Configuration());
    RecordingView view;
    TransectValues values;
    TransectFlow flow(&owner, &owner, values, view, PageResources(module_));
    flow.SetFolderPath(u"\\Data\\");
    flow.SetFreeSpaceQuery([](const std::filesystem::path&) { return std::optional<uint64_t>(419430); });
    view.answers = {ui::IDNO};
    flow.OnTransectButton();
    ASSERT_EQ(view.Boxes().size(), 1u);
    // Without a cell count, 100 cells: ten minutes of ensembles of 3524 bytes, one a second.
    EXPECT_EQ(view.Boxes()[0].text, u"There is only 0.40 MB of available disk space, and ten minutes of ensembles "
                                    u"take about 2.02 MB: the recording may stop before the transect ends.\nDo you "
                                    u"wish to Proceed?");
    EXPECT_EQ(view.Boxes()[0].type, ui::MB_YESNO | ui::MB_DEFBUTTON2 | ui::MB_ICONEXCLAMATION);
}

// The room asked for before a transect is what ten minutes of ensembles take with the configured
// cells and rate, not half a megabyte: 1.5 MB hold ten minutes of 20 cells a second, not of 100
// cells, nor of 20 cells twice a second.
TEST_F(FlowTest, TheSpaceAskedForIsTenMinutesOfEnsemblesAtTheConfiguredRate) {
    struct Case {
        const char* name;
        const char16_t* commands;
        bool warned;
    };
    const Case cases[] = {
        {"20 cells, one a second", u"<Commands><WN20/></Commands>", false},
        {"100 cells", u"<Commands><WN100/></Commands>", true},
        {"20 cells, two a second", u"<Commands><WN20/><TE00:00:00.50/></Commands>", true},
        {"no cell count", u"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FlowOwner owner;
        std::u16string configuration = Configuration();
        configuration.insert(configuration.rfind(u"</Configuration>"), c.commands);
        owner.Load(configuration);
        RecordingView view;
        TransectValues values;
        TransectFlow flow(&owner, &owner, values, view, PageResources(module_));
        flow.SetFolderPath(u"\\Data\\");
        flow.SetFreeSpaceQuery([](const std::filesystem::path&) { return std::optional<uint64_t>(1572864); });
        view.answers = {ui::IDNO};
        flow.OnTransectButton();
        EXPECT_EQ(view.Boxes().size(), c.warned ? 1u : 0u);
        EXPECT_EQ(view.questions.size(), c.warned ? 0u : 1u);
    }
}

// --- The start ------------------------------------------------------------------------------------

TEST_F(FlowTest, AStartWritesTheCopyPointsTheFilePortAndProgramsTheInstrument) {
    // The operator stands at the left bank: 10 m to it, 12 m estimated at the right.
    Start(0, 10.0f, 12.0f);

    const std::vector<std::string> expected = {
        "ResetTransect(0,0)",     "SetStatus(23,0)",         "SetTabStatus(2,0)",      "Clear Memory(0,0)",
        "Initialize Controls(0,0)", "ConfigureFilePort(0,4)", "ConfigureFilePort(522,5)", "SendBreak(0,1)",
        "EmptyReadBuffer(0,0)",   "LoadCmdsIntoInstrument(0,1)", "EmptyReadBuffer(0,0)", "StartPing(0,0)",
        "ConfigureSerialPort(0,2)",
    };
    EXPECT_EQ(owner_.Names(), expected);

    // The dialog was filled from the document's estimates (begun at the left: 4.5 left, 7 right).
    ASSERT_EQ(view_.questions.size(), 1u);
    EXPECT_FLOAT_EQ(view_.questions[0].left, 4.5f);
    EXPECT_FLOAT_EQ(view_.questions[0].right, 7.0f);
    EXPECT_EQ(view_.questions[0].unit, u"m");

    // The file port appends to the transect's raw data file.
    const auto port = owner_.SentNamed("ConfigureFilePort").at(1).data;
    ASSERT_EQ(port.size(), sizeof(S_FILE_PORT_CONFIG));
    S_FILE_PORT_CONFIG record;
    std::memcpy(&record, port.data(), sizeof record);
    EXPECT_EQ(std::u16string(record.m_szFileName), u"\\Data\\River_001r.000");
    EXPECT_EQ(uint32_t(record.m_dwCreationDisposition), 4u);
    EXPECT_EQ(uint32_t(record.m_dwValue1), 2560u);
    EXPECT_EQ(uint32_t(record.m_dwValue2), 0u);
    EXPECT_TRUE(std::filesystem::exists(HostPath("Data/River_001r.000")));

    // The copy holds the edge estimates as the operator gave them and the numbers moved on.
    EXPECT_EQ(KeyOfFile("\\Data\\River_001w.xml", u"Edge_Estimates", u"Begin_Left_Bank"), u"YES");
    EXPECT_EQ(KeyOfFile("\\Data\\River_001w.xml", u"Edge_Estimates", u"Begin_Shore_Distance"), u"10.000000");
    EXPECT_EQ(KeyOfFile("\\Data\\River_001w.xml", u"Edge_Estimates", u"End_Shore_Distance"), u"12.000000");
    EXPECT_EQ(KeyOfFile("\\Data\\River_001w.xml", u"Recording", u"Current_Transect_Number"), u"1");
    EXPECT_EQ(KeyOfFile("\\Data\\River_001w.xml", u"Recording", u"Next_Transect_Number"), u"2");

    EXPECT_EQ(flow_.TransectNumber(), 1);
    EXPECT_TRUE(flow_.Programmed());
    EXPECT_TRUE(flow_.Running());
    EXPECT_EQ(flow_.EdgeFlag(), 1u);  // the far edge: the right bank
    EXPECT_TRUE(view_.arrowShown);
    EXPECT_FALSE(view_.arrowLeft);
    EXPECT_FALSE(view_.buttonEnabled);
    EXPECT_EQ(view_.progressMax, 10u);
    EXPECT_EQ(view_.lines[0], (ShownLine{u"Programming instrument (Done)", LineColour::kWhite, false}));
    EXPECT_EQ(view_.lines[1].text, u"");
}

// A folder in the place of the next raw data file is told as what it is, not as a size that could
// not be read, and the transect takes the next free number.
TEST_F(FlowTest, AFolderInTheRawDataFilesPlaceIsToldAndTheNextNumberTaken) {
    std::filesystem::create_directories(HostPath("Data/River_001r.000"));
    Start(0, 10.0f, 12.0f);
    const auto boxes = view_.Boxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text,
              u"\\Data\\River_001r.000 is not a file but a folder, a named pipe or a device; the "
              u"transect takes the next free number.");
    EXPECT_EQ(flow_.TransectNumber(), 2);
    EXPECT_TRUE(flow_.Running());
}

TEST_F(FlowTest, AStartThatFailsIsAbandonedWithItsMessageAndNote) {
    struct Case {
        const char* name;
        std::function<void(FlowTest&)> arrange;
        std::deque<int> answers;
        const char* boxCaption;
        const char* boxStart;      // the start of the first box's text
        const char* note;          // a note the document holds afterwards (null: none)
        bool abandoned;
        bool programmed;
        uint64_t fileLimit = 0;    // while the transect starts, no file grows beyond this (0: none)
    };
    const Case cases[] = {
        {"copy path outside the device root",
         [](FlowTest& t) { t.owner_.Config().SetText(u"Recording", u"Filename_Prefix", u"..\\..\\escape_"); },
         {}, "Initialize Error", "Attempt to save configuration XML file \\Data\\..\\..\\escape_001w.xml failed",
         "Attempt to save configuration XML file", true, false},
        {"no room for the copy (the files' size limited to 16 bytes)", [](FlowTest&) {}, {}, "Initialize Error",
         "Attempt to save configuration XML file \\Data\\River_001w.xml failed with error = 27.\nFile too large",
         "Attempt to save configuration XML file", true, false, 16},
        {"raw data file holds data at the start",
         [](FlowTest& t) {
             t.owner_.On("ConfigureFilePort", [&t](const SentCommand& c) {
                 if (c.size2 == 5) t.WriteFile("Data/River_001r.000", "stale");
             });
         },
         {}, "Initialize Error", "Raw data file \\Data\\River_001r.000 is not empty at start of transect.",
         "Transect 1 Aborted due to Instrument Programming Error", true, false},
        {"break refused, Cancel", [](FlowTest& t) { t.owner_.Answer("SendBreak", E_FAIL); }, {ui::IDCANCEL},
         "Instrument Programming Error", "Break command was not acknowledged",
         "Transect 1 aborted due to no Break command acknowledgement", true, false},
        {"break refused, OK", [](FlowTest& t) { t.owner_.Answer("SendBreak", E_FAIL); }, {ui::IDOK},
         "Instrument Programming Error", "Break command was not acknowledged",
         "Operator ignored no acknowledgement to Break comand at begining of transect 1. Transect 1 dataset", false,
         true},
        {"programming refused", [](FlowTest& t) { t.owner_.Answer("LoadCmdsIntoInstrument", E_FAIL); }, {}, nullptr,
         nullptr, "Transect 1 Aborted due to Instrument Programming Error", true, false},
        {"programming answers another failure", [](FlowTest& t) { t.owner_.Answer("LoadCmdsIntoInstrument", E_UNEXPECTED); },
         {}, nullptr, nullptr, nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(HostPath("Data"));
        std::filesystem::create_directories(HostPath("Data"));
        owner_.Load(Configuration());
        owner_.Answer("SendBreak", S_OK);
        owner_.Answer("LoadCmdsIntoInstrument", S_OK);
        owner_.On("ConfigureFilePort", nullptr);
        owner_.Forget();
        flow_.ResetPage();
        c.arrange(*this);
        view_.boxes.clear();
        view_.answers = c.answers;
        {
            std::optional<velmora::test::FileSizeLimit> limit;
            if (c.fileLimit) limit.emplace(c.fileLimit);
            Start(0, 10.0f, 12.0f);
        }

        const auto boxes = view_.Boxes();
        if (c.boxCaption) {
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes[0].caption, U(c.boxCaption));
            EXPECT_EQ(boxes[0].text.rfind(U(c.boxStart), 0), 0u) << text::ToUtf8(boxes[0].text);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        const auto notes = owner_.Config().KeyNames(u"Notes");
        bool noted = false;
        for (const auto& key : notes) {
            const auto note = owner_.Config().Text(u"Notes", key).value_or(u"");
            if (c.note && note.find(U(c.note)) != std::u16string::npos) noted = true;
        }
        EXPECT_EQ(noted, c.note != nullptr);

        const auto names = owner_.Names();
        const bool abandoned = Contains(names, "SetTabStatus(0,0)");
        EXPECT_EQ(abandoned, c.abandoned);
        EXPECT_EQ(flow_.Programmed(), c.programmed);
        if (!c.programmed) {
            EXPECT_EQ(view_.lines[0], (ShownLine{u"Initialize Error", LineColour::kRed, true}));
        }
        if (c.abandoned) {
            EXPECT_EQ(view_.lines[1], (ShownLine{u"Tap 'Transect Start' to begin", LineColour::kWhite, true}));
            EXPECT_EQ(flow_.EdgeFlag(), 0u);  // the start edge again
            EXPECT_EQ(view_.buttonText, u"Transect Start");
            EXPECT_TRUE(view_.buttonEnabled);
        }
    }
    // Nothing was written outside the device root.
    EXPECT_FALSE(std::filesystem::exists(root_.path().parent_path() / "escape_001w.xml"));
}

TEST_F(FlowTest, CancelInTheDialogsLeavesTheTransectWhereItWas) {
    view_.edgeAnswers.push_back({ui::IDCANCEL, 0, 0, 0});
    flow_.OnTransectButton();
    EXPECT_EQ(view_.starts, 0);
    EXPECT_EQ(flow_.State(), kIdle);
    EXPECT_FALSE(flow_.Running());
    EXPECT_EQ(view_.buttonText, u"Transect Start");
    EXPECT_EQ(view_.lines[0].text, u"Tap 'Transect Start' to begin");
    EXPECT_EQ(view_.lines[1].text, u"");
    EXPECT_EQ(owner_.Names(), std::vector<std::string>{"ResetTransect(0,0)"});

    Start();
    flow_.OnSetStatus(1);
    flow_.OnSetStatus(15);
    owner_.Forget();
    view_.edgeAnswers.push_back({ui::IDCANCEL, 0, 0, 0});
    flow_.OnTransectButton();
    EXPECT_EQ(flow_.State(), kInTransect);
    EXPECT_TRUE(flow_.Running());
    EXPECT_EQ(view_.buttonText, u"Transect Stop");
    EXPECT_EQ(view_.lines[0], (ShownLine{u"Transect In Progress", LineColour::kWhite, false}));
    EXPECT_EQ(view_.lines[1], (ShownLine{u"Move to the far edge", LineColour::kWhite, true}));
    EXPECT_TRUE(owner_.Sent().empty());

    // A dialog that cannot open (-1) stops nothing: the page goes back to the running transect it
    // showed, its button "Transect Stop" (not a "Transect Start" over a transect that runs on).
    view_.edgeAnswers.push_back({-1, 0, 0, 0});
    flow_.OnTransectButton();
    EXPECT_TRUE(flow_.Running());
    EXPECT_EQ(view_.buttonText, u"Transect Stop");
    EXPECT_EQ(view_.lines[0].text, u"Transect In Progress");
    EXPECT_TRUE(owner_.Sent().empty());
}

// A data folder that keeps its files only in memory is asked about before its first transect: No
// starts nothing, Yes starts; the next transects there ask no more, until a folder is set again.
TEST_F(FlowTest, ADataFolderInMemoryIsAskedAboutBeforeItsFirstTransect) {
    const std::vector<fs::MountEntry> table{{"/", "ext4"}, {std::filesystem::canonical(HostPath("Data")), "tmpfs"}};
    const fs::MountTableReader previous = fs::SetMountTableReader([table] { return table; });
    const auto questions = [this] {
        int asked = 0;
        for (const Box& box : view_.Boxes()) asked += box.text.find(u"LOSS OF DATA") != std::u16string::npos ? 1 : 0;
        return asked;
    };
    view_.answers = {ui::IDNO};
    flow_.OnTransectButton();
    EXPECT_EQ(questions(), 1);
    EXPECT_EQ(view_.Boxes()[0].caption, u"Storage Error");
    EXPECT_EQ(view_.Boxes()[0].type, ui::MB_YESNO | ui::MB_ICONEXCLAMATION | ui::MB_DEFBUTTON2);
    EXPECT_EQ(view_.starts, 0);
    EXPECT_TRUE(view_.questions.empty()) << "no edge dialog";

    view_.answers = {ui::IDYES};
    Start();
    EXPECT_EQ(questions(), 2);
    EXPECT_EQ(view_.starts, 1);
    flow_.ResetPage();
    Start();
    EXPECT_EQ(questions(), 2) << "asked once for the folder";
    EXPECT_EQ(view_.starts, 2);

    flow_.SetFolderPath(u"\\Data\\");  // chosen again (a load, a save)
    flow_.ResetPage();
    view_.answers = {ui::IDYES};
    Start();
    EXPECT_EQ(questions(), 3);
    fs::SetMountTableReader(previous);
}

// A reset ("Settings Changed" after a load or a save) waits for the instrument while the GUI thread
// serves the operator: a tap on Transect Start meanwhile starts nothing, the button is disabled until
// the reset ends, and no transect is then taken for the one reset.
TEST_F(FlowTest, ATapDuringAResetStartsNothingAndTheButtonWaitsForIt) {
    bool tapped = false;
    owner_.On("SendBreak", [&](const SentCommand& c) {
        if (c.size2 != 0 || tapped) return;  // the reset's break
        tapped = true;
        EXPECT_FALSE(view_.buttonEnabled);
        EXPECT_EQ(view_.buttonText, u"Transect Start");
        view_.edgeAnswers.push_back({ui::IDOK, 0, 10.0f, 12.0f});
        flow_.OnTransectButton();
    });
    flow_.ResetPage();
    ASSERT_TRUE(tapped);
    EXPECT_TRUE(view_.questions.empty()) << "no edge dialog during the reset";
    EXPECT_EQ(view_.starts, 0);
    EXPECT_TRUE(view_.buttonEnabled);
    EXPECT_FALSE(flow_.Running());
    // After it, a start runs and stays.
    view_.edgeAnswers.clear();
    Start();
    flow_.OnSetStatus(1);
    EXPECT_EQ(flow_.State(), kStartEdge);
}

// Each port command of a reset waits while the GUI thread serves the operator, who may meanwhile
// load a raw file on the Playback page: the replay fills the store anew, and the reset must not
// empty it once its wait is over.
TEST_F(FlowTest, AReplayStartedDuringAResetKeepsTheStore) {
    bool replaying = false;
    owner_.On("Clear Memory", [&](const SentCommand&) {
        EXPECT_FALSE(replaying) << "the store emptied under the replay begun during the reset";
    });
    for (const char* wait : {"ConfigureSerialPort", "ConfigureFilePort", "SendBreak"}) {
        SCOPED_TRACE(wait);
        replaying = false;
        owner_.On(wait, [&](const SentCommand&) { replaying = true; });
        flow_.ResetPage();
        EXPECT_TRUE(replaying);
        EXPECT_EQ(owner_.SentNamed("Clear Memory").size(), 1u);
        owner_.On(wait, nullptr);
        owner_.Forget();
    }
}

// An abort closes the file port while the instrument pings on; what the port then says of its last
// blocks is not told as a failed recording of the abandoned transect.
TEST_F(FlowTest, TheFilePortClosedByAnAbortTellsNoFailedWrite) {
    Follow(kMovingAcross);
    owner_.On("ConfigureFilePort", [this](const SentCommand& c) {
        if (c.size2 == 4) flow_.OnRawFileWriteFailed(u"\\Data\\River_001r.000", 0);
    });
    view_.boxes.clear();
    view_.answers = {ui::IDYES};
    flow_.AbortTransect();
    ASSERT_EQ(view_.Boxes().size(), 1u);
    EXPECT_EQ(view_.Boxes()[0].text, u"Do you really want to abort this Transect?");
    EXPECT_FALSE(flow_.RawFileWriteFailed());
    EXPECT_EQ(view_.lines[0].text, u"Tap 'Transect Start' to begin");
}

// --- The watchdog's codes --------------------------------------------------------------------------

TEST_F(FlowTest, StatusCodesSetTheStateTheLinesAndTheLamp) {
    struct Case {
        uint32_t code;
        Route route;
        uint32_t stateAfter;
        const char16_t* line1;  // null: unchanged
        LineColour colour1;
        bool bold1;
        const char16_t* line2;
        std::pair<int, int> lamp;  // {-1, -1}: unchanged
    };
    const std::pair<int, int> same{-1, -1};
    const Case cases[] = {
        {1, kStartConfirmed, kStartEdge, nullptr, {}, false, nullptr, {kLampGreen, kLampDark}},
        {3, kStopConfirmed, kEndEdge, nullptr, {}, false, nullptr, same},
        {4, kMovingAcross, kInTransect, u"Error in communication", LineColour::kRed, true, u"", same},
        {5, kMovingAcross, kInTransect, u"Missing ensembles detected", LineColour::kRed, true, u"", same},
        {7, kAtRest, kIdle, nullptr, {}, false, nullptr, {kLampRed, kLampLit}},
        {8, kAtRest, kIdle, nullptr, {}, false, nullptr, {kLampYellow, kLampLit}},
        {9, kAtRest, kIdle, nullptr, {}, false, nullptr, {kLampGreen, kLampLit}},
        {10, kAtRest, kIdle, nullptr, {}, false, nullptr, {kLampRed, kLampDark}},
        {11, kAtRest, kIdle, nullptr, {}, false, nullptr, {kLampYellow, kLampDark}},
        {12, kAtRest, kIdle, nullptr, {}, false, nullptr, {kLampGreen, kLampDark}},
        {13, kMovingAcross, kInTransect, u"Transect In Progress", LineColour::kWhite, true, u"Move to the far edge",
         same},
        {14, kAtStartEdge, kStartEdge, u"Collecting Edge Data...", LineColour::kWhite, true, u"Please Hold Position",
         same},
        {15, kAtStartEdge, kInTransect, u"Transect In Progress", LineColour::kWhite, true, u"Move to the far edge",
         same},
        {17, kAtStartEdge, kStartEdge, u"Collecting Edge Data...", LineColour::kWhite, true,
         u"Nmb. Bad Data Received: 1", same},
        {18, kAtStartEdge, kIdle, u"No Valid Edge Measurement", LineColour::kRed, true,
         u"Tap 'Transect Start' to begin", same},
        {19, kAtEndEdge, kInTransect, u"No Valid Measurement, move and tap", LineColour::kYellow, true,
         u"'Transect Stop' for new edge value", same},
        {26, kMovingAcross, kIdle, u"Tap 'Transect Start' to begin", LineColour::kWhite, true, u"", same},
        {2, kMovingAcross, kInTransect, nullptr, {}, false, nullptr, same},
        {21, kMovingAcross, kInTransect, nullptr, {}, false, nullptr, same},
        {99, kMovingAcross, kInTransect, nullptr, {}, false, nullptr, same},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        flow_.ResetPage();
        Follow(c.route);
        view_.lines[0] = view_.lines[1] = {u"before", LineColour::kYellow, false};
        view_.lamp = same;
        owner_.Forget();
        flow_.OnSetStatus(c.code);
        EXPECT_EQ(flow_.State(), c.stateAfter);
        if (c.line1) {
            EXPECT_EQ(view_.lines[0], (ShownLine{c.line1, c.colour1, c.bold1}));
            EXPECT_EQ(view_.lines[1].text, c.line2);
        } else {
            EXPECT_EQ(view_.lines[0].text, u"before");
            EXPECT_EQ(view_.lines[1].text, u"before");
        }
        EXPECT_EQ(view_.lamp, c.lamp);
    }

    // Other effects: the Abort button, the progress, the tabs, the bad-data count.
    flow_.ResetPage();
    Follow(kStartConfirmed);
    flow_.OnSetStatus(1);
    EXPECT_TRUE(view_.abortEnabled);
    flow_.OnSetStatus(22);
    flow_.OnSetStatus(22);
    EXPECT_EQ(view_.progress, 2u);
    flow_.OnSetStatus(17);
    flow_.OnSetStatus(17);
    EXPECT_EQ(view_.lines[1], (ShownLine{u"Nmb. Bad Data Received: 2", LineColour::kRed, true}));
    owner_.Forget();
    flow_.OnSetStatus(15);
    EXPECT_EQ(view_.progress, 0u);
    EXPECT_TRUE(view_.buttonEnabled);
    EXPECT_EQ(owner_.Names(), std::vector<std::string>{"SetTabStatus(3,0)"});
    flow_.OnSetStatus(20);
    EXPECT_EQ(view_.flashes, std::vector<uint32_t>{100});
    Stop();
    flow_.OnSetStatus(3);
    EXPECT_EQ(flow_.BadDataCount(), 0u);
    const int cleared = view_.checkCleared;
    flow_.OnSetStatus(19);
    EXPECT_EQ(view_.buttonText, u"Transect Stop");
    EXPECT_TRUE(view_.buttonEnabled);
    EXPECT_EQ(view_.checkCleared, cleared + 1);
}

// --- The stop --------------------------------------------------------------------------------------

S_DISCHARGE_RESULT NewestResult() {
    S_DISCHARGE_RESULT r{};
    r.m_dTotalQ = 123.25;
    r.m_dTopQ = 10.5;
    r.m_dBottomQ = 8.25;
    r.m_dLeftQ = 1.5;
    r.m_dRightQ = 2.5;
    r.m_dMidQ = 100.5;
    r.m_dWidth = 52.0;
    r.m_dDistance = 41.0;
    r.m_dTotalTime = 300.5;
    r.m_dMeanRiverVel = 0.62;
    r.m_dArea = 80.0;
    r.m_dDepth = 2.4;
    r.m_dMeanWaterSpeed = 0.7;
    r.m_ulEnsembles = 600;
    r.m_ulLostEnsembles = 2;
    r.m_ulBadEnsembles = 3;
    r.m_sPercentGood = -5;
    r.m_sCellSize = 25;
    r.m_stBegTime = {2017, 5, 3, 24, 11, 50, 13, 0};
    r.m_stEndTime = {2017, 5, 3, 24, 11, 58, 41, 0};
    return r;
}

void Publish(TransectValues& values, const S_DISCHARGE_RESULT& r) {
    std::vector<uint8_t> bytes(sizeof r);
    std::memcpy(bytes.data(), &r, sizeof r);
    ASSERT_TRUE(values.Update(bytes));
}

TEST_F(FlowTest, TheEndEdgeEndsTheTransectWithItsHistoryRow) {
    Start(0, 10.0f, 12.0f);
    ASSERT_TRUE(view_.Boxes().empty());
    WriteFile("Data/River_001r.000", "ensembles");  // as the file port appends them
    RunToEndEdge(1, 10.0f, 12.0f);
    Publish(values_, NewestResult());
    owner_.Forget();
    flow_.OnSetStatus(16);

    const auto rows = owner_.SentNamed("UpdateHistory");
    ASSERT_EQ(rows.size(), 1u);
    ASSERT_EQ(rows[0].size1, 1996u);
    S_HISTORY_RECORD row;
    std::memcpy(&row, rows[0].data.data(), sizeof row);
    EXPECT_EQ(RecordText(row.Name), u"001");
    EXPECT_EQ(RecordText(row.RawDataFile), u"\\Data\\River_001r.000");
    EXPECT_EQ(RecordText(row.ConfigFile), u"\\Data\\River_001w.xml");
    EXPECT_EQ(RecordText(row.StartTime), u"05/24/2017 11:50:13");
    EXPECT_EQ(RecordText(row.EndTime), u"05/24/2017 11:58:41");
    EXPECT_EQ(double(row.TotalQ), 123.25);
    EXPECT_EQ(double(row.TopQ), 10.5);
    EXPECT_EQ(double(row.MeasuredQ), 100.5);
    EXPECT_EQ(double(row.LeftDistance), 10.0);
    EXPECT_EQ(double(row.RightDistance), 12.0);
    EXPECT_EQ(double(row.MaxDepth), 2.4);
    EXPECT_EQ(double(row.MaxWaterSpeed), 0.7);
    EXPECT_EQ(double(row.AvgVelocity), 0.62);
    EXPECT_EQ(uint32_t(row.Use), 1u);
    EXPECT_EQ(int32_t(row.PercentGoodBins), -5);
    EXPECT_EQ(uint32_t(row.BinSize), 25u);
    EXPECT_EQ(uint32_t(row.BeginLeft), 1u);
    EXPECT_EQ(uint32_t(row.TotalEnsembles), 600u);

    const std::vector<std::string> names = owner_.Names();
    const std::vector<std::string> expected = {"ConfigureSerialPort(0,3)", "ConfigureFilePort(0,4)", "SendBreak(0,0)",
                                               "UpdateHistory(1996,0)", "SetTabStatus(0,0)"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(flow_.State(), kIdle);
    EXPECT_FALSE(view_.abortEnabled);
    EXPECT_EQ(view_.lines[0].text, u"Transect Successful");
    EXPECT_EQ(KeyOfFile("\\Data\\River_001w.xml", u"Edge_Estimates", u"End_Shore_Distance"), u"12.000000");

    // The next transect takes the next number at once.
    Start(1, 10.0f, 12.0f);
    EXPECT_EQ(flow_.TransectNumber(), 2);
    EXPECT_EQ(KeyOfFile("\\Data\\River_002w.xml", u"Edge_Estimates", u"Begin_Left_Bank"), u"NO");
}

// A name whose raw data file's path would not fit the file port's record is refused at the start
// with the reason: nothing is made and no path is cut to fit (a cut one sent the ensembles to a file
// named by the prefix alone).
TEST_F(FlowTest, ANameTooLongForItsFilesIsRefusedAtTheStartAndMakesNothing) {
    owner_.Load(Configuration(std::u16string(241, u'R')));
    Start(0, 10.0f, 12.0f);
    const auto boxes = view_.Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, u"Initialize Error");
    EXPECT_EQ(boxes[0].text.rfind(u"The name \"RRRRRRRRRRRRRRRRRRRRRRRR...\" is too long", 0), 0u)
        << text::ToUtf8(boxes[0].text);
    EXPECT_FALSE(Contains(owner_.Names(), "ConfigureFilePort(522,5)"));
    EXPECT_TRUE(Contains(owner_.Names(), "SetTabStatus(0,0)"));  // abandoned
    EXPECT_TRUE(std::filesystem::is_empty(HostPath("Data")));
    EXPECT_EQ(owner_.Config().Text(u"Recording", u"Next_Transect_Number"), u"1");
    EXPECT_EQ(view_.lines[0], (ShownLine{u"Initialize Error", LineColour::kRed, true}));
}

// A raw data file that stops taking ensembles (a full card; the file deleted, replaced or gone with
// its card) is told at once, once: the lines say so whatever the watchdog reports after, a message
// names the file and what became of it and of the ensembles recorded before, a note goes into the
// measurement. The stop then keeps the transect with what its file holds; a file that holds none
// of it (another put in its place, or whatever stands where the file went) keeps no history row,
// and the stop says so. Its end is never called a success.
TEST_F(FlowTest, ARawFileThatStopsTakingEnsemblesIsToldAtOnceAndTheStopKeepsTheTransect) {
    // The message of transect n's file no longer its own: what happened, and where that leaves the
    // ensembles recorded before.
    const auto lost = [](int n, std::u16string_view happened, std::u16string_view earlier) {
        return text::Format(u"The raw data file \\Data\\River_%03dr.000 is no longer the file this transect began "
                            u"writing: %s.\n%s; the ensembles from here on are not recorded.\nEnd the transect "
                            u"with 'Transect Stop'.",
                            n, std::u16string(happened), std::u16string(earlier));
    };
    struct Case {
        int error;
        std::u16string text;
        bool kept;  // the transect has its history row
    } const cases[] = {
        {ENOSPC,
         u"The raw data file \\Data\\River_001r.000 could not be written (error = 28: No space left on "
         u"device).\nThe ensembles from here on are not recorded; those written before are kept.\nEnd the "
         u"transect with 'Transect Stop'.",
         true},
        {kRecordingFileLost,
         u"The raw data file \\Data\\River_002r.000 is no longer the file this transect began writing: it was "
         u"deleted or moved, or its card was removed.\nThe ensembles recorded before are not in the file at that "
         u"path; the ensembles from here on are not recorded.\nEnd the transect with 'Transect Stop'.",
         false},
        {RecordingFileError(RecordingFileFate::kReplaced),
         lost(3, u"another file was put in its place", u"The file at that path does not begin with the ensembles "
                                                        u"recorded before"),
         false},
        {RecordingFileError(RecordingFileFate::kNotAFile),
         lost(4, u"a folder, a named pipe or a device was put in its place",
              u"The ensembles recorded before went with the file"),
         false},
        {RecordingFileError(RecordingFileFate::kCopyInItsPlace),
         lost(5, u"a copy of it was put in its place", u"The copy at that path holds the ensembles recorded before"),
         true},
        {RecordingFileError(RecordingFileFate::kWrittenToByAnother),
         lost(6, u"something other than this recording wrote to it",
              u"The file holds the ensembles recorded before, followed by what the other wrote"),
         true},
        // Cut below its first ensemble (what stands there is no ensemble): none of it is left.
        {RecordingFileError(RecordingFileFate::kCutShort),
         lost(7, u"it was cut short", u"Part of the ensembles recorded before are gone from the file"), false},
    };
    const ShownLine stopped[2] = {{u"Raw Data Not Recorded", LineColour::kRed, true},
                                  {u"End the transect", LineColour::kWhite, true}};
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.error);
        const std::string raw = "Data/River_00" + std::to_string(i + 1) + "r.000";
        const std::u16string device = u"\\Data\\River_00" + text::FromUtf8(std::to_string(i + 1)) + u"r.000";
        const size_t boxesBefore = view_.Boxes().size();
        flow_.SetFreeSpaceQuery([](const std::filesystem::path&) { return std::optional<uint64_t>(1u << 30); });
        Start(0, 10.0f, 12.0f);
        EXPECT_FALSE(flow_.RawFileWriteFailed());
        ASSERT_EQ(view_.Boxes().size(), boxesBefore);
        WriteFile(raw, "ensembles written before");  // as the file port appends them
        flow_.OnSetStatus(1);
        flow_.OnSetStatus(15);

        flow_.OnRawFileWriteFailed(u"\\Data\\Other_001r.000", c.error);  // not this transect's file
        EXPECT_EQ(view_.Boxes().size(), boxesBefore);
        EXPECT_FALSE(flow_.RawFileWriteFailed());

        flow_.OnRawFileWriteFailed(device, c.error);
        flow_.OnRawFileWriteFailed(device, c.error);
        const auto boxes = view_.Boxes();
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        EXPECT_EQ(boxes.back().caption, u"Storage Error");
        EXPECT_EQ(boxes.back().text, c.text);
        EXPECT_EQ(boxes.back().type, ui::MB_ICONSTOP);
        EXPECT_EQ(view_.lines[0], stopped[0]);
        EXPECT_EQ(view_.lines[1], stopped[1]);
        const auto notes = ReadNotes(owner_.Config().Document()).entries;
        const std::u16string firstLine = c.text.substr(0, c.text.find(u'\n'));
        EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                                [&](const auto& n) { return n.text.find(firstLine) != std::u16string::npos; }));

        // The watchdog's "in progress" never hides it.
        flow_.OnSetStatus(13);
        EXPECT_EQ(view_.lines[0], stopped[0]);

        // The stop, on a card with no room left (no question holds it up): a raw data file that
        // holds what was written keeps the transect; its end says what became of its raw data.
        flow_.SetFreeSpaceQuery([](const std::filesystem::path&) { return std::optional<uint64_t>(0); });
        view_.edgeAnswers.push_back({ui::IDOK, 1, 10.0f, 12.0f});
        const size_t rows = owner_.SentNamed("UpdateHistory").size();
        flow_.OnTransectButton();
        flow_.OnSetStatus(3);
        Publish(values_, NewestResult());
        flow_.OnSetStatus(16);
        EXPECT_EQ(owner_.SentNamed("UpdateHistory").size(), rows + (c.kept ? 1 : 0));
        EXPECT_EQ(ReadFile(raw), "ensembles written before");
        if (c.kept) {
            EXPECT_EQ(view_.Boxes().size(), boxesBefore + 1);
            EXPECT_EQ(view_.lines[0], stopped[0]);
        } else {
            ASSERT_EQ(view_.Boxes().size(), boxesBefore + 2);
            EXPECT_EQ(view_.Boxes().back().text, u"Raw data file " + device +
                                                     u" holds none of the transect's ensembles.\nThe transect is "
                                                     u"not added to the history.");
            EXPECT_EQ(view_.lines[0], (ShownLine{u"Storage Error", LineColour::kRed, true}));
        }
    }

    // The next transect starts afresh, and ends as a success.
    flow_.SetFreeSpaceQuery([](const std::filesystem::path&) { return std::optional<uint64_t>(1u << 30); });
    Start(1, 10.0f, 12.0f);
    EXPECT_FALSE(flow_.RawFileWriteFailed());
    WriteFile("Data/River_008r.000", "ensembles");
    RunToEndEdge(0);
    Publish(values_, NewestResult());
    flow_.OnSetStatus(16);
    EXPECT_EQ(view_.lines[0], (ShownLine{u"Transect Successful", LineColour::kWhite, true}));
}

// A clock for the stop's wait: each sleep first gives the test its turn (a result published late),
// then moves the time on at once.
class TurnClock final : public clock::Clock {
public:
    uint32_t TickCount() override { return fake_.TickCount(); }
    SYSTEMTIME LocalTime() override { return fake_.LocalTime(); }
    void Sleep(uint32_t ms) override {
        ++sleeps;
        if (onSleep) onSleep();
        fake_.Advance(ms);
    }
    std::function<void()> onSleep;
    std::atomic<int> sleeps{0};

private:
    clock::FakeClock fake_;
};

// The flow waits on a TurnClock of the fixture's own, which outlives every use the flow makes of it.
class FlowWaitTest : public FlowTest {
protected:
    FlowWaitTest() { flow_.SetClock(clock_); }
    ~FlowWaitTest() override { flow_.SetClock(clock::Default()); }
    TurnClock clock_;
};

// The result of ensemble n as the discharge behaviour publishes it, its totals growing with n.
std::vector<uint8_t> ResultOfEnsemble(uint32_t n) {
    S_DISCHARGE_RESULT r = NewestResult();
    r.m_ulEnsembleNumber = n;
    r.m_ulEnsembles = n - 40;
    r.m_dTotalQ = n * 1.5;
    std::vector<uint8_t> bytes(sizeof r);
    std::memcpy(bytes.data(), &r, sizeof r);
    return bytes;
}

std::vector<std::vector<uint8_t>> ResultsOfEnsembles(uint32_t first, uint32_t last) {
    std::vector<std::vector<uint8_t>> results;
    for (uint32_t n = first; n <= last; ++n) results.push_back(ResultOfEnsemble(n));
    return results;
}

// The raw data file holds ensembles 41 to 44; the history row must account for every one of them,
// whether the result of 44 is published before the stop, while it waits or never.
TEST_F(FlowWaitTest, TheHistoryRowTakesTheResultOfTheLastEnsembleInTheRawFile) {
    enum class Late { kNo, kWhileWaiting, kThroughTheGuiThread, kNever };
    struct Case {
        const char* name;
        uint32_t newestAtStop;  // results 41 to this one are published when the stop begins
        Late late;              // how the result of 44 comes, when it is not there yet
        uint32_t rowEnsemble;
        bool noted;
    };
    const Case cases[] = {
        {"published before the stop", 44, Late::kNo, 44, false},
        {"processed after the file was closed", 45, Late::kNo, 44, false},
        {"published while the stop waits", 43, Late::kWhileWaiting, 44, false},
        {"reaching the owner through the GUI thread", 43, Late::kThroughTheGuiThread, 44, false},
        {"never published", 43, Late::kNever, 43, true},
    };
    std::string raw;
    for (uint32_t n = 41; n <= 44; ++n) {
        EnsembleSpec spec;
        spec.number = n;
        spec.time.Second = static_cast<uint8_t>(n - 40);
        const std::vector<uint8_t> frame = BuildEnsemble(spec);
        raw.append(frame.begin(), frame.end());
    }
    TurnClock& clock = clock_;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Afresh();
        clock.sleeps = 0;
        clock.onSleep = nullptr;
        Start();
        RunToEndEdge();
        WriteFile("Data/River_001r.000", raw);
        owner_.SetMessages(0, ResultsOfEnsembles(41, c.newestAtStop));
        std::atomic<bool> published{false};
        const auto publish = [&] {
            owner_.SetMessages(0, ResultsOfEnsembles(41, 44));
            published = true;
        };
        if (c.late == Late::kWhileWaiting) clock.onSleep = [&] {
            if (clock.sleeps == 3) publish();
        };
        if (c.late == Late::kThroughTheGuiThread) {
            // Only a GUI thread that serves its events while the stop waits publishes it.
            ASSERT_TRUE(ui::Post(publish));
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            clock.onSleep = [&published, giveUp] {
                while (!published && std::chrono::steady_clock::now() < giveUp)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            };
        }
        owner_.Forget();
        const uint32_t before = clock.TickCount();
        flow_.OnSetStatus(16);

        const auto rows = owner_.SentNamed("UpdateHistory");
        ASSERT_EQ(rows.size(), 1u);
        S_HISTORY_RECORD row;
        std::memcpy(&row, rows[0].data.data(), sizeof row);
        EXPECT_EQ(uint32_t(row.TotalEnsembles), c.rowEnsemble - 40);
        EXPECT_EQ(double(row.TotalQ), c.rowEnsemble * 1.5);
        // The page shows the row's result until the next start, whatever comes after.
        EXPECT_EQ(values_.HeldEnsemble(), c.rowEnsemble);
        EXPECT_EQ(+values_.Result().m_dTotalQ, c.rowEnsemble * 1.5);
        EXPECT_FALSE(values_.Update(ResultsOfEnsembles(46, 46).front()));
        EXPECT_EQ(values_.Texts(DataCollectionTexts()).discharge, text::Format(u"%.02lf", c.rowEnsemble * 1.5));
        const std::optional<std::u16string> note = owner_.Config().Text(u"Notes", u"Note_0");
        if (c.noted) {
            ASSERT_TRUE(note);
            EXPECT_NE(note->find(u"Transect 1: the discharge of ensemble 44, the last one in the raw data file, was "
                                 u"not computed in time; the history row ends at ensemble 43."),
                      std::u16string::npos)
                << text::ToUtf8(*note);
            // The wait is bounded.
            EXPECT_GE(clock.TickCount() - before, TransectFlow::kResultWaitMs);
            EXPECT_LT(clock.TickCount() - before, TransectFlow::kResultWaitMs + TransectFlow::kResultPollMs + 1);
        } else {
            EXPECT_FALSE(note) << text::ToUtf8(*note);
        }
        if (c.late == Late::kNo) {
            EXPECT_EQ(clock.sleeps, 0);
        }
        EXPECT_EQ(flow_.State(), kIdle);
    }
}

// What goes wrong with the files at the stop is told as the storage error it is (not as a failed
// start), with the file and the system's reason: a raw data file gone or empty keeps no history row;
// a configuration copy the card no longer takes (read-only, full, a folder in its place) keeps the
// row, and the message says why the copy was not written.
TEST_F(FlowTest, AStopWithoutItsFilesIsToldAsAStorageError) {
    struct Case {
        const char* name;
        const char* rawBytes;  // null: the file is gone
        bool copyTaken;        // a folder stands where the configuration copy is written
        const char* message;
        bool historyRow;
    };
    const Case cases[] = {
        {"raw data file missing", nullptr, false,
         "Raw data file \\Data\\River_001r.000 does not exist at end of transect.\nThe transect is not added to the "
         "history.",
         false},
        {"raw data file empty", "", false,
         "Raw data file \\Data\\River_001r.000 is empty at end of transect.\nThe transect is not added to the history.",
         false},
        {"configuration copy not written", "ensembles", true,
         "Attempt to save configuration XML file \\Data\\River_001w.xml failed with error = 21.\nIs a directory", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Afresh();
        Start();
        RunToEndEdge();
        if (c.rawBytes)
            WriteFile("Data/River_001r.000", c.rawBytes);  // as the file port appended them
        else
            std::filesystem::remove(HostPath("Data/River_001r.000"));
        if (c.copyTaken) {
            std::filesystem::remove(HostPath("Data/River_001w.xml"));
            std::filesystem::create_directories(HostPath("Data/River_001w.xml"));
        }
        view_.boxes.clear();
        owner_.Forget();
        // Status and box agree: the lines read the storage error while its box is open, and no
        // picture of the stop calls the transect a success.
        std::vector<ShownLine> linesAtBoxes;
        view_.onMessage = [&] {
            std::lock_guard lock(view_.mutex_);
            linesAtBoxes.push_back(view_.lines[0]);
        };
        const size_t picturesBefore = view_.pictures.size();
        flow_.OnSetStatus(16);
        view_.onMessage = nullptr;
        EXPECT_EQ(linesAtBoxes, (std::vector<ShownLine>{{u"Storage Error", LineColour::kRed, true}}));
        for (size_t i = picturesBefore; i < view_.pictures.size(); ++i)
            EXPECT_NE(view_.pictures[i].lines[0].text, u"Transect Successful") << i;

        EXPECT_EQ(owner_.SentNamed("UpdateHistory").empty(), !c.historyRow);
        const auto boxes = view_.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, u"Storage Error");
        EXPECT_EQ(boxes[0].text, U(c.message));
        EXPECT_EQ(view_.lines[0], (ShownLine{u"Storage Error", LineColour::kRed, true}));
        EXPECT_EQ(flow_.State(), kIdle);
        EXPECT_TRUE(Contains(owner_.Names(), "SetTabStatus(0,0)"));
    }
}

// The data folder as a card of its own, in a mount table of the test's own (the stores forgotten
// before and after): mounted, or gone and its mount point a bare folder of the file system around.
class DataCard {
public:
    using Table = std::vector<fs::MountEntry>;
    explicit DataCard(const std::filesystem::path& data)
        : card_(std::filesystem::canonical(data)), now_(Mounted()),
          previous_(fs::SetMountTableReader([this] { return now_; })) {
        fs::ForgetStores();
    }
    ~DataCard() {
        fs::SetMountTableReader(previous_);
        fs::ForgetStores();
    }
    DataCard(const DataCard&) = delete;
    DataCard& operator=(const DataCard&) = delete;
    Table Mounted() const { return {{"/", "ext4"}, {card_, "vfat"}}; }
    static Table Gone() { return {{"/", "ext4"}}; }
    void Set(Table table) { now_ = std::move(table); }

private:
    std::filesystem::path card_;
    Table now_;
    fs::MountTableReader previous_;
};

// The data folder's card unmounted during a transect: its mount point is a bare folder of the
// file system around it, and nothing is written there. The stop does not write the transect's copy
// and says why; the next start is refused the same way and makes nothing. With the card back, a
// transect starts again.
TEST_F(FlowTest, NothingIsWrittenWhereAnUnmountedCardWas) {
    DataCard card(HostPath("Data"));
    Start();
    RunToEndEdge();
    const std::string copyAtStart = ReadFile("Data/River_001w.xml");
    ASSERT_FALSE(copyAtStart.empty());
    card.Set(DataCard::Gone());
    std::filesystem::remove(HostPath("Data/River_001r.000"));  // it went with the card
    view_.boxes.clear();
    owner_.Forget();
    flow_.OnSetStatus(16);
    const auto boxes = view_.Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, u"Attempt to save configuration XML file \\Data\\River_001w.xml failed with error = "
                             u"123.\nNo medium found");
    EXPECT_EQ(boxes[0].caption, u"Storage Error");
    EXPECT_EQ(ReadFile("Data/River_001w.xml"), copyAtStart);
    EXPECT_TRUE(owner_.SentNamed("UpdateHistory").empty());
    EXPECT_EQ(view_.lines[0], (ShownLine{u"Storage Error", LineColour::kRed, true}));

    view_.boxes.clear();
    Start();
    const auto refused = view_.Boxes();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].caption, u"Initialize Error");
    EXPECT_EQ(refused[0].text, u"Attempt to save configuration XML file \\Data\\River_002w.xml failed with error = "
                               u"123.\nNo medium found");
    EXPECT_FALSE(std::filesystem::exists(HostPath("Data/River_002w.xml")));
    EXPECT_FALSE(std::filesystem::exists(HostPath("Data/River_002r.000")));
    EXPECT_FALSE(Contains(owner_.Names(), "ConfigureFilePort(522,5)"));

    card.Set(card.Mounted());
    view_.boxes.clear();
    Start();
    EXPECT_TRUE(view_.Boxes().empty());
    EXPECT_TRUE(std::filesystem::exists(HostPath("Data/River_002w.xml")));
}

// A data folder on a card that went away is not there: the check before a start says why, and
// says it again at the next tap; with the card there the check gives no reason of its own.
TEST_F(FlowTest, TheFolderCheckSaysWhenTheFoldersCardIsGone) {
    DataCard card(HostPath("Data"));
    fs::NoteStoresIn(root_.path());
    flow_.SetFolderPath(u"\\Data\\Site\\");
    flow_.SetFreeSpaceQuery([](const std::filesystem::path&) { return std::optional<uint64_t>(); });
    const std::u16string invalid =
        u"The current working folder is invalid.\nPlease check path or re-load a configuration file in the Setup "
        u"Page if desired!";
    struct Case {
        const char* what;
        DataCard::Table table;
        std::u16string told;
    };
    const Case cases[] = {
        {"card there, folder missing", card.Mounted(), invalid},
        {"card gone", DataCard::Gone(), invalid + u"\nNo medium found"},
        {"card gone, again", DataCard::Gone(), invalid + u"\nNo medium found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        card.Set(c.table);
        view_.boxes.clear();
        flow_.OnTransectButton();
        const auto boxes = view_.Boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].caption, u"Invalid Working Folder");
        EXPECT_EQ(boxes[0].text, c.told);
        EXPECT_EQ(flow_.State(), kIdle);
    }
}

TEST_F(FlowTest, AFailedEndEdgeGoesBackToTheTransectForASecondStop) {
    Start();
    RunToEndEdge();
    flow_.OnSetStatus(19);
    EXPECT_EQ(flow_.State(), kInTransect);
    EXPECT_EQ(view_.buttonText, u"Transect Stop");
    owner_.Forget();
    view_.edgeAnswers.push_back({ui::IDOK, 1, 10.0f, 15.0f});
    flow_.OnTransectButton();
    // The far edge's new distance goes to the discharge behaviour again.
    const auto ends = owner_.SentNamed("SetEndDistance");
    ASSERT_EQ(ends.size(), 1u);
    double distance = 0;
    std::memcpy(&distance, ends[0].data.data(), 8);
    EXPECT_EQ(distance, 15.0);
    EXPECT_TRUE(Contains(owner_.Names(), "SetStatus(23,0)"));
    flow_.OnSetStatus(3);
    EXPECT_EQ(flow_.State(), kEndEdge);
}

// After a failed end edge the watchdog reports every ensemble as moving across again: the failed
// edge's lines stay until the operator taps Transect Stop, and while a stop is being confirmed or
// the end edge collected no "in progress" comes over them.
TEST_F(FlowTest, AFailedEndEdgeKeepsItsLinesUntilTheNextStop) {
    const ShownLine failed[2] = {{u"No Valid Measurement, move and tap", LineColour::kYellow, true},
                                 {u"'Transect Stop' for new edge value", LineColour::kYellow, true}};
    Follow(kAtEndEdge);
    flow_.OnSetStatus(17);
    flow_.OnSetStatus(19);
    for (int i = 0; i < 5; ++i) flow_.OnSetStatus(13);
    EXPECT_EQ(view_.lines[0], failed[0]);
    EXPECT_EQ(view_.lines[1], failed[1]);
    EXPECT_EQ(view_.buttonText, u"Transect Stop");
    EXPECT_TRUE(view_.buttonEnabled);

    // The second stop: its lines, which the watchdog's codes leave while it is being confirmed.
    view_.edgeAnswers.push_back({ui::IDOK, 1, 10.0f, 12.0f});
    flow_.OnTransectButton();
    EXPECT_EQ(view_.lines[0].text, u"Collecting Edge Data...");
    flow_.OnSetStatus(13);
    EXPECT_EQ(view_.lines[0].text, u"Collecting Edge Data...");
    flow_.OnSetStatus(3);
    flow_.OnSetStatus(13);
    EXPECT_EQ(view_.lines[0].text, u"Collecting Edge Data...");
    // Failed again and moved on: the stop tapped and cancelled goes back to moving across.
    flow_.OnSetStatus(19);
    EXPECT_EQ(view_.lines[0], failed[0]);
    flow_.OnTransectButton();  // the dialog answers Cancel
    EXPECT_EQ(view_.lines[0].text, u"Transect In Progress");
    EXPECT_EQ(view_.buttonText, u"Transect Stop");
    flow_.OnSetStatus(13);
    EXPECT_EQ(view_.lines[0], (ShownLine{u"Transect In Progress", LineColour::kWhite, true}));
}

// Codes that come after their transect was stopped, abandoned or reset (the watchdog's queue, a
// reconnect, an abort) change nothing: the button and the lines follow the page's state only.
TEST_F(FlowTest, LateCodesLeaveTheStateTheButtonAndTheLinesAsTheyAre) {
    struct Case {
        const char* name;
        std::function<void(FlowTest&)> bring;  // to rest, by way of a transect
    };
    const Case cases[] = {
        {"never started", [](FlowTest&) {}},
        {"abandoned by a reconnect",
         [](FlowTest& t) {
             t.Follow(kMovingAcross);
             t.flow_.OnPortReconnected();
         }},
        {"aborted at the start edge",
         [](FlowTest& t) {
             t.Follow(kAtStartEdge);
             t.view_.answers = {ui::IDYES};
             t.flow_.AbortTransect();
         }},
        {"ended at the far edge",
         [](FlowTest& t) {
             t.Follow(kAtEndEdge);
             t.WriteFile("Data/River_001r.000", "ensembles");
             t.flow_.OnSetStatus(16);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Afresh();
        c.bring(*this);
        ASSERT_EQ(flow_.State(), kIdle);
        const ShownLine lines[2] = {view_.lines[0], view_.lines[1]};
        owner_.Forget();
        view_.boxes.clear();
        for (const uint32_t code : {1u, 4u, 5u, 13u, 14u, 15u, 17u, 22u, 3u, 16u, 18u, 19u, 26u, 13u}) {
            flow_.OnSetStatus(code);
            EXPECT_EQ(flow_.State(), kIdle) << "code " << code;
        }
        EXPECT_EQ(view_.lines[0], lines[0]);
        EXPECT_EQ(view_.lines[1], lines[1]);
        EXPECT_EQ(view_.buttonText, u"Transect Start");
        EXPECT_TRUE(view_.buttonEnabled);
        EXPECT_TRUE(owner_.Sent().empty()) << owner_.Names().front();
        EXPECT_TRUE(view_.Boxes().empty());
    }
}

// A reconnect that abandons a transect shows the abandoned state before its message tells why.
TEST_F(FlowTest, AReconnectShowsTheIdlePageUnderItsMessage) {
    Follow(kMovingAcross);
    flow_.OnSetStatus(13);
    struct Seen {
        ShownLine line;
        std::u16string button;
    } seen;
    // The message box's moment: what the page shows then.
    view_.onMessage = [&] { seen = {view_.lines[0], view_.buttonText}; };
    flow_.OnPortReconnected();
    EXPECT_EQ(seen.line.text, u"Tap 'Transect Start' to begin");
    EXPECT_EQ(seen.button, u"Transect Start");
}

// --- Abandoning ---------------------------------------------------------------------------------

TEST_F(FlowTest, AbortAndReconnectMarkTheCopyAndReturnToTheStartEdge) {
    struct Case {
        const char* name;
        std::function<void(TransectFlow&, RecordingView&)> abandon;
        const char* note;
        const char* box;  // the box after the abandon (null: none beyond the question)
    };
    const Case cases[] = {
        {"abort, Yes",
         [](TransectFlow& f, RecordingView& v) {
             v.answers = {ui::IDYES};
             f.AbortTransect();
         },
         "Transect 1 Aborted by User", "Do you really want to abort this Transect?"},
        {"instrument reconnected", [](TransectFlow& f, RecordingView&) { f.OnPortReconnected(); },
         "Transect 1 Aborted due to Instrument Reconnect", "Transect 1 Aborted due to Instrument Reconnect"},
        {"lost ensembles, the watchdog's 26", [](TransectFlow& f, RecordingView&) { f.OnSetStatus(26); }, nullptr,
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Afresh();
        Start(0, 10.0f, 12.0f);
        flow_.OnSetStatus(1);
        ASSERT_EQ(flow_.EdgeFlag(), 1u);
        view_.boxes.clear();
        c.abandon(flow_, view_);

        EXPECT_EQ(flow_.State(), kIdle);
        EXPECT_EQ(flow_.EdgeFlag(), 0u);
        EXPECT_EQ(KeyOfFile("\\Data\\River_001w.xml", u"Edge_Estimates", u"Begin_Shore_Distance"), u"-1");
        EXPECT_EQ(KeyOfFile("\\Data\\River_001w.xml", u"Edge_Estimates", u"End_Shore_Distance"), u"-1");
        // The document keeps the operator's distances for the next start.
        EXPECT_EQ(owner_.Config().Text(u"Edge_Estimates", u"Begin_Shore_Distance"), u"10.000000");
        EXPECT_EQ(view_.lines[0].text, u"Tap 'Transect Start' to begin");
        EXPECT_EQ(view_.lines[1].text, u"");
        const auto boxes = view_.Boxes();
        if (c.box) {
            ASSERT_FALSE(boxes.empty());
            EXPECT_EQ(boxes.back().text, U(c.box));
        }
        if (c.note) {
            const auto notes = owner_.Config().KeyNames(u"Notes");
            ASSERT_FALSE(notes.empty());
            const std::u16string last = owner_.Config().Text(u"Notes", notes.back()).value_or(u"");
            EXPECT_NE(last.find(U(c.note)), std::u16string::npos) << text::ToUtf8(last);
        }
    }
    // Idle, neither reconnect nor Abort does anything; Abort answered No neither.
    owner_.Forget();
    view_.boxes.clear();
    flow_.OnPortReconnected();
    flow_.AbortTransect();
    EXPECT_TRUE(owner_.Sent().empty());
    EXPECT_TRUE(view_.Boxes().empty());
    Start();
    flow_.OnSetStatus(1);
    owner_.Forget();
    view_.answers = {ui::IDNO};
    flow_.AbortTransect();
    EXPECT_EQ(flow_.State(), kStartEdge);
    EXPECT_TRUE(owner_.Sent().empty());
}

// What a picture of the page says of the transect, where its lines and its Transect button disagree
// (empty when they agree): a running transect's lines beside a button that offers a start, the idle
// line beside one that reads "Transect Stop", "Transect In Progress" beside anything but "Transect
// Stop".
std::string Disagreement(const TransectPanel& p) {
    static const std::u16string_view running[] = {u"Transect In Progress",
                                                  u"Move to the far edge",
                                                  u"Collecting Edge Data...",
                                                  u"Please Hold Position",
                                                  u"Programming instrument...",
                                                  u"Initializing...",
                                                  u"(Please wait)",
                                                  u"No Valid Measurement, move and tap",
                                                  u"'Transect Stop' for new edge value"};
    const auto shows = [&](std::u16string_view text) { return p.lines[0].text == text || p.lines[1].text == text; };
    const std::string picture = "\"" + text::ToUtf8(p.lines[0].text) + "\" / \"" + text::ToUtf8(p.lines[1].text) +
                                "\" beside " + (p.buttonEnabled ? "an enabled " : "a disabled ") + "\"" +
                                text::ToUtf8(p.button) + "\"";
    for (const std::u16string_view line : running)
        if (shows(line) && p.buttonEnabled && p.button == u"Transect Start") return picture;
    if (shows(u"Tap 'Transect Start' to begin") && p.button != u"Transect Start") return picture;
    if (shows(u"Transect In Progress") && p.button != u"Transect Stop") return picture;
    return {};
}

// Every picture the page shows on the way through a transect's ends, its dialogs and the resets
// that put it at rest: the status lines and the Transect button say the same, the lines changing
// in the picture in which the button does (after Abort or a reconnect, the port commands of the
// reset took seconds under "Transect In Progress" beside "Transect Start"; behind the stop's edge
// dialog the button read an enabled "Transect Start").
TEST_F(FlowTest, TheLinesAndTheButtonAgreeInEveryPicture) {
    struct Case {
        const char* name;
        Route route;
        std::function<void(FlowTest&)> end;
        const char16_t* first;  // line 1 at the end
    };
    const auto abortYes = [](FlowTest& t) {
        t.view_.answers = {ui::IDYES};
        t.flow_.AbortTransect();
    };
    const auto reconnect = [](FlowTest& t) { t.flow_.OnPortReconnected(); };
    const Case cases[] = {
        {"Abort while moving across", kMovingAcross, abortYes, u"Tap 'Transect Start' to begin"},
        {"Abort at the start edge", kAtStartEdge, abortYes, u"Tap 'Transect Start' to begin"},
        {"Abort at the end edge", kAtEndEdge, abortYes, u"Tap 'Transect Start' to begin"},
        {"Re-Connect! while moving across", kMovingAcross, reconnect, u"Tap 'Transect Start' to begin"},
        {"Re-Connect! at the end edge", kAtEndEdge, reconnect, u"Tap 'Transect Start' to begin"},
        {"lost ensembles, Yes", kMovingAcross, [](FlowTest& t) { t.flow_.OnSetStatus(26); },
         u"Tap 'Transect Start' to begin"},
        {"no valid start edge", kAtStartEdge, [](FlowTest& t) { t.flow_.OnSetStatus(18); },
         u"No Valid Edge Measurement"},
        {"programming refused", kAtRest,
         [](FlowTest& t) {
             t.owner_.Answer("LoadCmdsIntoInstrument", E_FAIL);
             t.Start();
             t.owner_.Answer("LoadCmdsIntoInstrument", S_OK);
         },
         u"Initialize Error"},
        {"the end edge failed, stopped again and done", kAtEndEdge,
         [](FlowTest& t) {
             t.flow_.OnSetStatus(19);
             t.Stop();
             t.flow_.OnSetStatus(3);
             t.WriteFile("Data/River_001r.000", "ensembles");
             t.flow_.OnSetStatus(16);
         },
         u"Transect Successful"},
        {"the stop's dialog cancelled, then the transect aborted", kMovingAcross,
         [](FlowTest& t) {
             t.flow_.OnTransectButton();  // the dialog answers Cancel
             t.flow_.OnSetStatus(13);
             t.view_.answers = {ui::IDYES};
             t.flow_.AbortTransect();
         },
         u"Tap 'Transect Start' to begin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Afresh();
        view_.pictures.clear();
        Follow(c.route);
        if (c.route >= kMovingAcross) flow_.OnSetStatus(13);
        c.end(*this);
        EXPECT_EQ(flow_.State(), kIdle);
        EXPECT_EQ(view_.lines[0].text, c.first);
        EXPECT_EQ(view_.buttonText, u"Transect Start");
        EXPECT_TRUE(view_.buttonEnabled);
        ASSERT_GT(view_.pictures.size(), 2u);
        for (size_t i = 0; i < view_.pictures.size(); ++i)
            EXPECT_EQ(Disagreement(view_.pictures[i]), "") << "picture " << i;
    }
    // Behind the edge dialogs the button offers nothing.
    Afresh();
    std::vector<TransectPanel> behind;
    view_.onAsk = [&] { behind.push_back(view_.pictures.back()); };
    Follow(kStopConfirmed);
    ASSERT_EQ(behind.size(), 2u);
    EXPECT_EQ(behind[0].button, u"Transect Stop");
    EXPECT_EQ(behind[1].button, u"Transect Start");
    EXPECT_EQ(behind[1].lines[0].text, u"Collecting Edge Data...");
    for (const TransectPanel& p : behind) EXPECT_FALSE(p.buttonEnabled);
}

// An abandon marks only the running transect's copy: one that came to its end or was abandoned
// already keeps what it was closed with, whatever comes late from the watchdog or the operator.
TEST_F(FlowTest, AnAbandonWithoutARunningTransectLeavesTheLastCopyAlone) {
    struct Case {
        const char* name;
        std::function<void(FlowTest&)> close;  // ends transect 1 and leaves the flow idle
        const char* begin;                      // the copy's distances as the transect was closed
        const char* end;
    };
    const Case cases[] = {
        {"ended at the far edge",
         [](FlowTest& t) {
             t.WriteFile("Data/River_001r.000", "ensembles");
             t.RunToEndEdge(1, 10.0f, 12.0f);
             t.flow_.OnSetStatus(16);
         },
         "10.000000", "12.000000"},
        {"abandoned by the operator",
         [](FlowTest& t) {
             t.flow_.OnSetStatus(1);
             t.view_.answers = {ui::IDYES};
             t.flow_.AbortTransect();
         },
         "-1", "-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Afresh();
        Start(0, 10.0f, 12.0f);
        c.close(*this);
        ASSERT_EQ(flow_.State(), kIdle);
        ASSERT_EQ(KeyOfFile("\\Data\\River_001w.xml", u"Edge_Estimates", u"Begin_Shore_Distance"), U(c.begin));
        const std::string closed = ReadFile("Data/River_001w.xml");
        owner_.Config().SetText(u"Edge_Estimates", u"Begin_Shore_Distance", u"3");  // the next transect's

        flow_.OnSetStatus(26);  // a late code of the closed transect
        flow_.AbandonTransect();
        EXPECT_EQ(ReadFile("Data/River_001w.xml"), closed);
        EXPECT_EQ(KeyOfFile("\\Data\\River_001w.xml", u"Edge_Estimates", u"Begin_Shore_Distance"), U(c.begin));
        EXPECT_EQ(KeyOfFile("\\Data\\River_001w.xml", u"Edge_Estimates", u"End_Shore_Distance"), U(c.end));
        EXPECT_FALSE(std::filesystem::exists(HostPath("Data/River_002w.xml")));
    }
}

TEST_F(FlowTest, NotesAreStampedNumberedAndSavedToTheTransectsCopy) {
    clock::FakeClock clock;
    clock.SetLocalTime({2024, 7, 0, 9, 14, 5, 0, 0});
    clock::ScopedDefault useClock(clock);
    owner_.Config().SetText(u"Recording", u"Current_Transect_Number", u"3");
    flow_.AddNote(u"first");
    clock.SetLocalTime({2024, 7, 0, 9, 9, 30, 0, 0});
    flow_.AddNote(u"second");
    clock.SetLocalTime({2024, 7, 0, 9, 12, 0, 0, 0});
    flow_.AddNote(u"noon");
    ConfigXml config = owner_.Config();
    EXPECT_EQ(config.Text(u"Notes", u"Note_0"), u"[07/09/2024 02:05 PM]\r\nfirst");
    EXPECT_EQ(config.Text(u"Notes", u"Note_1"), u"[07/09/2024 09:30 AM]\r\nsecond");
    EXPECT_EQ(config.Text(u"Notes", u"Note_2"), u"[07/09/2024 12:00 PM]\r\nnoon");
    // Read back from the file, the note is as it was written, carriage return and all.
    EXPECT_EQ(KeyOfFile("\\Data\\River_003w.xml", u"Notes", u"Note_1"), u"[07/09/2024 09:30 AM]\r\nsecond");
}

// The start runs on its own thread while the watchdog's codes and the operator's Abort arrive on
// others; nothing is shared without the flow's lock.
TEST_F(FlowTest, TheStartThreadRunsBesideTheWatchdogsCodes) {
    view_.threaded = true;
    view_.edgeAnswers.push_back({ui::IDOK, 0, 10.0f, 12.0f});
    flow_.OnTransectButton();
    std::thread watchdog([this] {
        for (uint32_t code : {7u, 9u, 1u, 20u, 22u, 14u, 22u, 15u, 13u}) flow_.OnSetStatus(code);
    });
    watchdog.join();
    view_.Join();
    EXPECT_EQ(flow_.State(), kInTransect);
    EXPECT_TRUE(flow_.Programmed());
    EXPECT_EQ(flow_.TransectNumber(), 1);
}

}  // namespace
}  // namespace velmora::pages::test
