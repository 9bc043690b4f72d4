// The station flow over a stand-in control: the measurement's files at its first station, the
// acquisition's commands, the end of a station (enough pings, Stop, the timer's rule), the timer's
// question, a reconnect in the middle of a station, the raw data file's size, and whole
// measurements whose rows are checked against hand calculations (rejected and moved verticals, the
// four edge types), a station without a mean velocity, and the notes' time stamps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "framework/include/event_codes.h"
#include "framework/include/measurement_keeper.h"
#include "link/fileport/file_port.h"
#include "link/include/port.h"
#include "link/ports/generic_port.h"
#include "pages/station/measurement/station_list.h"
#include "pages/station/measurement/station_maths.h"
#include "pages/toolkit/measurement/measurement_notes.h"
#include "pages/toolkit/xml/config_xml.h"
#include "platform/fs/fs.h"
#include "platform/fs/mounts.h"
#include "platform/registry/registry.h"
#include "platform/xml/xml.h"
#include "tests/link/support/link_fakes.h"
#include "tests/pages/station/run/run_fixture.h"

using namespace velmora;
using namespace velmora::pages::station;
using namespace velmora::pages::station::runtest;
using velmora::pages::kNoValue;

namespace {

// The starting edge at 0 m and the first vertical at 2 m (next 4 m); waits until it pings.
void StartFirstVertical(RunFixture& f, Operator& op) {
    op.places.push_back({"0"});
    op.places.push_back({"2", "4"});
    f.run.OnNextStation();
    ASSERT_TRUE(f.WaitRunning());
}

// A vertical as the section-by-section discharge behaviour reports it: its distance, mean velocity
// and depth, the width of its section (half the way to each neighbour) and its discharge, velocity
// x depth x width.
struct Vertical {
    double distance, velocity, depth, width;
};

// The stand-in instrument pings at the vertical until the station ends (5 valid pings, 4 expected).
void Measure(RunFixture& f, const Vertical& v) {
    for (int i = 0; i < 5; ++i) {
        f.Record(100);
        S_DISCHARGE_RESULT r = RunFixture::Result(true, v.velocity * v.depth * v.width, v.velocity);
        r.m_dDistance = v.distance;
        r.m_dMeanRiverVel = v.velocity;
        r.m_dDepth = v.depth;
        r.m_dWidth = v.width;
        r.m_dArea = v.depth * v.width;
        r.m_dTotalQ = r.m_dMidQ;
        f.run.TakeResult(r);
        f.run.OnSetStatus(pages::WatchdogStatus::kEdgeProgress);
    }
}

// Next Stn with the operator's answers for the station dialog and the result dialog, then the
// vertical's pings; waits until the station is decided.
void TakeVertical(RunFixture& f, Operator& op, Operator::Place place, int decision, const Vertical& v) {
    op.places.push_back(place);
    op.results.push_back(decision);
    f.run.OnNextStation();
    ASSERT_TRUE(f.WaitRunning());
    Measure(f, v);
    ASSERT_TRUE(f.WaitIdle());
}

// The starting edge at 0 m and the first vertical at 2 m (next 4 m), measured and accepted: its 500
// bytes are in the raw data file.
void TakeFirstVertical(RunFixture& f, Operator& op) {
    op.places.push_back({"0"});
    TakeVertical(f, op, {"2", "4"}, kAcceptData, {2.0, 0.5, 1.0, 2.0});
}

// Then the second vertical at 4 m (next 6 m) started; waits until it pings.
void StartSecondVertical(RunFixture& f, Operator& op) {
    TakeFirstVertical(f, op);
    op.places.push_back({"4", "6"});
    f.run.OnNextStation();
    ASSERT_TRUE(f.WaitRunning());
}

// The verticals declared done in the next station dialog, and the closing edge where it is
// proposed; waits until the measurement is complete.
void CloseMeasurement(RunFixture& f, Operator& op, const char* distance, const char* next) {
    op.places.push_back({distance, next, kStationEdge});
    op.places.push_back({nullptr});
    f.run.OnNextStation();
    ASSERT_TRUE(f.WaitIdle());
}

std::vector<S_HISTORY_RECORD> Rows(const RunOwner& owner) {
    std::vector<S_HISTORY_RECORD> rows;
    for (const auto& call : owner.CallsOf(u"UpdateHistory")) rows.push_back(call.record);
    return rows;
}

std::vector<std::u16string> From(const std::vector<std::u16string>& all, std::u16string_view first) {
    auto at = std::find(all.begin(), all.end(), first);
    return {at, all.end()};
}

// The record port of the running program: the port behaviour over the real file driver, fed the
// instrument's ensembles through its subscription as the device manager feeds it, for every ping,
// whether a station records or the operator test-pings.
class RecordPort {
public:
    RecordPort() {
        registry::SetString(registry::Hive::ClassesRoot, std::u16string(kFilePortProgId) + u"\\CLSID", u"",
                            com::GuidToString(CLSID_FilePort));
        com::RegisterInProcessClass(CLSID_FilePort, [](REFIID riid, void** ppv) {
            return com::FactoryOf<link::CFilePort>()->QueryInterface(riid, ppv);
        });
        std::u16string progId = kFilePortProgId, name = u"Record Port", type = u"PORT";
        int length = static_cast<int>(progId.size());
        port_->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(progId.data()), nullptr, eCREATE_DRIVER);
        port_->Initialize(app_->AsUnknown(), name.data(), type.data(), 0, nullptr);
        app_->memory.CreateMessageArray(u"Queue", kQueue, 1000);
        std::u16string queue = kQueue;
        length = static_cast<int>(queue.size());
        port_->SendEvent(0, nullptr, &length, reinterpret_cast<BYTE*>(queue.data()), nullptr, eSET_SUBSCRIPTION);
        Run(u"Start");
    }
    ~RecordPort() {
        port_->UnInitialize();
        com::RevokeInProcessClass(CLSID_FilePort);
    }
    HRESULT Configure(uint32_t size1, PageValue data1, uint32_t size2) {
        return Run(u"ConfigurePort", size2, static_cast<LONG>(size1), PagePointer<BYTE>(data1));
    }
    // One ensemble of the instrument, written (or refused) before this returns.
    void Ensemble(size_t bytes) {
        const std::string ensemble(bytes, '\x7f');
        app_->memory.AddMessage(kQueue, store::MakeMessage(reinterpret_cast<const BYTE*>(ensemble.data()),
                                                           static_cast<ULONG>(ensemble.size()))
                                            .release());
        Run(u"ProcessTxData");
        ui::PumpEventsUntil([&] { return port_->TransmitQueueSize() == 0; }, std::chrono::seconds(10));
    }

private:
    static constexpr char16_t kQueue[] = u"RecordEnsembles";
    HRESULT Run(std::u16string method, ULONG flags = 0, LONG size = 0, BYTE* data = nullptr) {
        return port_->Execute(method.data(), nullptr, &size, data, nullptr, nullptr, 0, flags);
    }
    com::ComPtr<test::FakeAppManager> app_ = com::MakeObject<test::FakeAppManager>();
    com::ComPtr<link::CGenericPort> port_ = com::MakeObject<link::CGenericPort>();
};

// A flow whose raw data file is written by the record port of the running program.
struct RecordedRun : RunFixture {
    RecordedRun() {
        owner.onFilePort = [this](uint32_t size1, PageValue data1, uint32_t size2) {
            return record.Configure(size1, data1, size2);
        };
    }
    // The flow goes while the port it closes is there.
    ~RecordedRun() { Close(); }
    RecordPort record;
};

}  // namespace

// A section-by-section measurement's raw data file holds its verticals' pings and nothing else:
// the record port is closed when a vertical ends, at the closing edge and when the measurement is
// given up, and the test pings the operator makes then (they reach the record port as every
// ensemble does) change no byte of it. The next vertical records again.
TEST(StationRawFile, NothingReachesTheRawDataFileBetweenVerticalsAfterTheClosingEdgeOrAnAbort) {
    RecordedRun f;
    RecordPort& record = f.record;
    const auto pings = [&](int count, size_t bytes) {
        for (int i = 0; i < count; ++i) {
            record.Ensemble(bytes);
            f.run.TakeResult(RunFixture::Result(true));
            f.run.OnSetStatus(pages::WatchdogStatus::kEdgeProgress);
        }
    };
    const auto testPings = [&](int count) {
        for (int i = 0; i < count; ++i) record.Ensemble(50);
    };
    const auto size = [&] { return std::filesystem::file_size(f.RawFile()); };
    Operator op;
    ui::ScriptedMessageBoxes boxes;

    StartFirstVertical(f, op);
    op.results.push_back(kAcceptData);
    pings(5, 300);
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(size(), 1500u);
    testPings(3);  // between two verticals
    EXPECT_EQ(size(), 1500u);

    op.places.push_back({"4", "6"});
    f.run.OnNextStation();
    ASSERT_TRUE(f.WaitRunning());
    op.results.push_back(kAcceptData);
    pings(5, 200);
    ASSERT_TRUE(f.WaitIdle());
    op.places.push_back({"6", "8", kStationEdge});
    op.places.push_back({nullptr});  // the closing edge
    f.run.OnNextStation();
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_EQ(f.run.State().m_measurementState, 0u);
    const std::filesystem::path first = f.RawFile();
    testPings(4);
    EXPECT_EQ(std::filesystem::file_size(first), 2500u);

    // The next measurement, given up after its first vertical.
    StartFirstVertical(f, op);
    ASSERT_NE(f.RawFile(), first);
    op.results.push_back(kAcceptData);
    pings(5, 100);
    ASSERT_TRUE(f.WaitIdle());
    const size_t asked = boxes.Seen().size();
    f.run.OnAbortMeasurement();  // confirmed in the program's menu: nothing is asked here
    ASSERT_EQ(f.run.State().m_stationNumber, 0);
    EXPECT_EQ(boxes.Seen().size(), asked);
    EXPECT_EQ(f.view.Upper(), u"Tap 'Start' to begin");
    EXPECT_EQ(f.view.Caption(), u"Start");
    testPings(4);
    EXPECT_EQ(size(), 500u);
    EXPECT_EQ(std::filesystem::file_size(first), 2500u);
}

// A vertical after the first goes on only in the raw data file the measurement began, as it left it:
// one deleted, put in its place, cut short or appended to by another program between two verticals
// is told, the measurement is given up, and whatever stands at the path is left as it is.
TEST(StationRawFile, AVerticalAfterTheFileWasTakenAwayIsRefusedAndTheMeasurementGivenUp) {
    struct Case {
        const char* what;
        std::function<void(const std::filesystem::path&)> takeAway;
        std::u16string told;  // the start of the message
        std::optional<std::string> left;
    };
    // What the operator is told: what became of the file, and that the measurement ends.
    const auto lost = [](std::u16string_view what) {
        return u"The raw data file \\My Documents\\Project Files\\Site_007r.000 is no longer the file this measurement "
               u"began writing, as the measurement left it: " +
               std::u16string(what) +
               u".\nNo vertical is recorded into it any more: the measurement ends with the stations kept before.";
    };
    const Case cases[] = {
        {"replaced",
         [](const std::filesystem::path& file) {
             std::filesystem::remove(file);
             std::ofstream(file) << std::string(2000, 'x');
         },
         lost(u"another file was put in its place"), std::string(2000, 'x')},
        {"cut short", [](const std::filesystem::path& file) { std::filesystem::resize_file(file, 700); },
         lost(u"it was cut short"), std::string(700, '\x7f')},
        {"appended to by another program",
         [](const std::filesystem::path& file) { std::ofstream(file, std::ios::app) << "another's"; },
         lost(u"something other than this recording wrote to it"), std::string(1500, '\x7f') + "another's"},
        // Deleted: a later vertical makes no file of its own, and the operator is told as clearly.
        {"deleted", [](const std::filesystem::path& file) { std::filesystem::remove(file); },
         lost(u"it was deleted or moved, or its card was removed"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordedRun f;
        RecordPort& record = f.record;
        Operator op;
        ui::ScriptedMessageBoxes boxes;
        StartFirstVertical(f, op);
        op.results.push_back(kAcceptData);
        for (int i = 0; i < 5; ++i) {
            record.Ensemble(300);
            f.run.TakeResult(RunFixture::Result(true));
            f.run.OnSetStatus(pages::WatchdogStatus::kEdgeProgress);
        }
        ASSERT_TRUE(f.WaitIdle());
        const std::filesystem::path file = f.RawFile();
        ASSERT_EQ(std::filesystem::file_size(file), 1500u);
        c.takeAway(file);

        op.places.push_back({"4", "6"});
        f.run.OnNextStation();
        ASSERT_TRUE(ui::PumpEventsUntil([&] { return !boxes.Seen().empty() && f.run.Idle(); },
                                        std::chrono::seconds(30)));
        const auto seen = boxes.Seen();
        EXPECT_EQ(seen[0].caption, u"Initialize Error");
        EXPECT_EQ(seen[0].text.substr(0, c.told.size()), c.told) << text::ToUtf8(seen[0].text);
        EXPECT_EQ(f.view.Upper(), u"Tap 'Start' to begin");  // the measurement given up
        EXPECT_EQ(f.run.State().m_measurementState, 0u);
        record.Ensemble(50);  // a test ping after it
        if (c.left) {
            EXPECT_EQ(fs::ReadFile(file).value_or("(none)"), *c.left);
        } else {
            EXPECT_FALSE(std::filesystem::exists(file));
        }
    }
}

// A vertical is kept only in the file the measurement began, as the measurement left it. Its raw data
// file deleted, put in its place, appended to by another program or cut short while the vertical
// pings (the record port refuses the blocks after it, and the control tells the page so), after its
// last ping, or while its result is on the screen: Accept (or an estimate) tells the operator, keeps
// the take's entry as not accepted and ends the measurement with the verticals kept before it, never
// "Section Successful"; Reject goes on as usual and the next vertical is refused. The earlier
// vertical's rows and entry stay the measurement's.
TEST(StationRawFile, AVerticalWhoseFileWasTakenAwayIsToldAndNotKept) {
    enum class When { kWhilePinging, kAfterTheLastPing, kWhileItsResultIsShown };
    using Change = void (*)(const std::filesystem::path&);
    const Change deleted = [](const std::filesystem::path& file) { std::filesystem::remove(file); };
    const Change replaced = [](const std::filesystem::path& file) {
        std::filesystem::remove(file);
        std::ofstream(file) << std::string(3000, 'x');
    };
    const Change appended = [](const std::filesystem::path& file) {
        std::ofstream(file, std::ios::app) << "another's";
    };
    const Change cut = [](const std::filesystem::path& file) { std::filesystem::resize_file(file, 1000); };
    struct Case {
        const char* what;
        When when;
        Change change;
        int decision;
    };
    const Case cases[] = {
        {"deleted while pinging", When::kWhilePinging, deleted, kAcceptData},
        {"replaced while pinging", When::kWhilePinging, replaced, kAcceptData},
        {"appended to while pinging", When::kWhilePinging, appended, kAcceptData},
        {"cut short while pinging", When::kWhilePinging, cut, kAcceptData},
        {"deleted after the last ping", When::kAfterTheLastPing, deleted, kAcceptData},
        {"replaced after the last ping", When::kAfterTheLastPing, replaced, kAcceptData},
        {"cut short after the last ping", When::kAfterTheLastPing, cut, kAcceptData},
        {"appended to after the last ping", When::kAfterTheLastPing, appended, kAcceptData},
        {"deleted while its result is shown", When::kWhileItsResultIsShown, deleted, kAcceptData},
        {"replaced while its result is shown", When::kWhileItsResultIsShown, replaced, kAcceptData},
        {"appended to while its result is shown", When::kWhileItsResultIsShown, appended, kAcceptData},
        {"cut short while its result is shown", When::kWhileItsResultIsShown, cut, kAcceptData},
        {"replaced while pinging, estimated", When::kWhilePinging, replaced, kCreateSection},
        {"appended to while its result is shown, estimated", When::kWhileItsResultIsShown, appended, kCreateSection},
        {"appended to while pinging, rejected", When::kWhilePinging, appended, kRejectRepeat},
        {"deleted while its result is shown, rejected", When::kWhileItsResultIsShown, deleted, kRejectRepeat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordedRun f;
        RecordPort& record = f.record;
        const auto ping = [&](size_t bytes) {
            record.Ensemble(bytes);
            f.run.TakeResult(RunFixture::Result(true));
        };
        Operator op;
        ui::ScriptedMessageBoxes boxes;
        StartFirstVertical(f, op);
        op.results.push_back(kAcceptData);
        for (int i = 0; i < 5; ++i) {
            ping(300);
            f.run.OnSetStatus(pages::WatchdogStatus::kEdgeProgress);
        }
        ASSERT_TRUE(f.WaitIdle());
        ASSERT_EQ(f.view.Upper(), u"Section Successful");
        const std::vector<S_STATION> kept = f.run.StationTable();
        const std::filesystem::path file = f.RawFile();
        const std::u16string raw = f.run.State().m_rawDataFilePath;

        op.places.push_back({"4", "6"});
        f.run.OnNextStation();
        ASSERT_TRUE(f.WaitRunning());
        op.results.push_back(c.decision);
        if (c.when == When::kWhileItsResultIsShown) op.whileResultOpen = [&] { c.change(file); };
        for (int i = 0; i < 5; ++i) {
            if (i == 2 && c.when == When::kWhilePinging) c.change(file);
            ping(200);
            if (i == 4 && c.when == When::kAfterTheLastPing) c.change(file);
            f.run.OnSetStatus(pages::WatchdogStatus::kEdgeProgress);
        }
        // The control tells the page of the blocks the record port refused.
        if (c.when == When::kWhilePinging) f.run.OnRawFileWriteFailed(raw, kRecordingFileLost);
        ASSERT_TRUE(f.WaitIdle());
        ASSERT_EQ(op.shownResults.size(), 2u);

        if (c.decision == kRejectRepeat) {
            EXPECT_EQ(f.view.Upper(), u"Measurement NOT ACCEPTED");
            op.places.push_back({"4", "6"});
            f.run.OnNextStation();
            ASSERT_TRUE(ui::PumpEventsUntil(
                [&] { return f.run.Idle() && f.run.State().m_measurementState == 0; }, std::chrono::seconds(30)));
            const auto seen = boxes.Seen();
            ASSERT_FALSE(seen.empty());
            EXPECT_EQ(seen.back().caption, u"Initialize Error");
            EXPECT_EQ(f.view.Upper(), u"Tap 'Start' to begin");
        } else {
            const auto seen = boxes.Seen();
            const std::u16string told = seen.empty() ? u"" : seen.back().caption + u": " + seen.back().text;
            EXPECT_TRUE(told.starts_with(u"Storage Error: The raw data file " + raw +
                                         u" is no longer the file this measurement began writing, as the "
                                         u"measurement left it"))
                << text::ToUtf8(told);
            EXPECT_NE(told.find(u"Station 3 is not kept"), std::u16string::npos) << text::ToUtf8(told);
            // It says what became of the file, not every way a file can go.
            EXPECT_EQ(told.find(u"replaced, cut short"), std::u16string::npos) << text::ToUtf8(told);
            EXPECT_EQ(f.view.Upper(), u"Raw Data Not Recorded");
            EXPECT_EQ(f.view.Lower(), u"Tap 'Start' to begin");
            EXPECT_EQ(f.view.Caption(), u"Start");
        }
        EXPECT_EQ(f.run.State().m_measurementState, 0u);
        EXPECT_EQ(f.run.State().m_stationNumber, 0);
        const std::vector<S_STATION> table = f.run.StationTable();
        EXPECT_EQ(table.size(), kept.size());
        for (size_t i = 0; i < std::min(table.size(), kept.size()); ++i)
            EXPECT_EQ(table[i].StationQ, kept[i].StationQ);
        const auto list = ReadStationList(f.Saved());
        EXPECT_EQ(list.size(), 2u);
        if (list.size() < 2) continue;
        EXPECT_EQ(list[0].validation, u"Accepted");
        EXPECT_EQ(list[0].endFilePtr, 1500);
        EXPECT_EQ(list[1].validation, u"Not_Accepted");
        EXPECT_EQ(list[1].beginFilePtr, 1500);
    }
}

// The file system's immutable flag on a file (root on a file system that keeps it); false when it
// cannot be set.
static bool SetImmutable(const std::filesystem::path& file, bool on) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// A raw data file made unwritable while a vertical pings (immutable) is still the measurement's, as
// the measurement left it: the refused blocks are told, the vertical holds its ensembles before
// them and is kept; nothing says the file was deleted, replaced, cut short or written by another.
TEST(StationRawFile, AFileMadeUnwritableMidVerticalKeepsTheVerticalWithWhatItHolds) {
    RecordedRun f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    StartFirstVertical(f, op);
    const std::filesystem::path file = f.RawFile();
    const std::u16string raw = f.run.State().m_rawDataFilePath;
    op.results.push_back(kAcceptData);
    bool immutable = false;
    struct Mutable {
        const std::filesystem::path& file;
        bool& on;
        ~Mutable() {
            if (on) SetImmutable(file, false);
        }
    } restore{file, immutable};
    for (int i = 0; i < 5; ++i) {
        if (i == 2) {
            // The two blocks before are in the file first.
            ASSERT_TRUE(ui::PumpEventsUntil(
                [&] { return std::filesystem::file_size(file) == 600u; }, std::chrono::seconds(10)));
            immutable = SetImmutable(file, true);
            if (!immutable) GTEST_SKIP() << "the file system keeps no immutable flag here";
        }
        f.record.Ensemble(300);
        // The control tells the page of the blocks the record port refused.
        if (i >= 2) f.run.OnRawFileWriteFailed(raw, EPERM);
        f.run.TakeResult(RunFixture::Result(true));
        f.run.OnSetStatus(pages::WatchdogStatus::kEdgeProgress);
    }
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(std::filesystem::file_size(file), 600u);
    EXPECT_EQ(f.view.Upper(), u"Section Successful");
    const auto seen = boxes.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text.substr(0, seen[0].text.find(u'\n')),
              u"The raw data file " + raw + u" could not be written (error = 1: Operation not permitted).");
    EXPECT_EQ(f.run.State().m_stationNumber, 2);
}

// A vertical is kept only where its raw data are. A card full or read-only before a vertical's first
// ensemble (its blocks refused) is told at once by a box, for every vertical it happens to, the second
// and the third time in a row as the first; Accept (or an estimate) then tells that none of its
// ensembles reached the file, keeps its entry as not accepted and takes the vertical again, never
// "Section Successful". A card that fails in the middle of a vertical or after its last ensemble
// leaves the vertical its ensembles before, and it is kept.
TEST(StationRawFile, AVerticalWithoutRawDataIsToldAndNeverKept) {
    enum class When { kNever, kBeforeTheFirstEnsemble, kMidVertical, kAfterTheLastEnsemble };
    struct Vertical {
        const char* distance;
        const char* next;
        When when;
        int decision;
        bool kept;
    };
    const Vertical verticals[] = {
        {"2", "4", When::kMidVertical, kAcceptData, true},
        {"4", "6", When::kBeforeTheFirstEnsemble, kAcceptData, false},
        {"4", "6", When::kBeforeTheFirstEnsemble, kAcceptData, false},      // twice in a row
        {"4", "6", When::kBeforeTheFirstEnsemble, kCreateSection, false},   // three times, estimated
        {"4", "6", When::kAfterTheLastEnsemble, kAcceptData, true},
        {"6", "8", When::kNever, kAcceptData, true},
    };
    struct Card {
        int error;
        const char* said;
    } const cards[] = {{ENOSPC, "error = 28: No space left on device"}, {EROFS, "error = 30: Read-only file system"}};
    for (const Card& card : cards) {
        SCOPED_TRACE(card.said);
        RunFixture f;
        Operator op;
        ui::ScriptedMessageBoxes boxes;
        op.places.push_back({"0"});
        int32_t station = 1;
        for (const Vertical& v : verticals) {
            SCOPED_TRACE(std::string(v.distance) + (v.kept ? " kept" : " not kept"));
            op.places.push_back({v.distance, v.next});
            op.results.push_back(v.decision);
            f.run.OnNextStation();
            ASSERT_TRUE(f.WaitRunning());
            const std::u16string raw = f.run.State().m_rawDataFilePath;
            const size_t before = boxes.Seen().size();
            bool failed = false;
            const auto fail = [&] {
                // The record port refuses every block from here on; the control tells each refusal.
                failed = true;
                f.run.OnRawFileWriteFailed(raw, card.error);
                f.run.OnRawFileWriteFailed(raw, card.error);
            };
            for (int i = 0; i < 5; ++i) {
                if ((i == 0 && v.when == When::kBeforeTheFirstEnsemble) || (i == 2 && v.when == When::kMidVertical))
                    fail();
                f.Record(failed ? 0 : 100);
                f.run.TakeResult(RunFixture::Result(true));
                if (i == 4 && v.when == When::kAfterTheLastEnsemble) fail();
                f.run.OnSetStatus(pages::WatchdogStatus::kEdgeProgress);
            }
            ASSERT_TRUE(f.WaitIdle());
            const auto seen = boxes.Seen();
            std::vector<std::u16string> told;
            for (size_t i = before; i < seen.size(); ++i) told.push_back(seen[i].caption + u": " + seen[i].text);
            // The refused blocks are told once for this vertical, whatever was told of those before.
            const auto writeFailed = std::count_if(told.begin(), told.end(), [&](const std::u16string& t) {
                return t.starts_with(u"Storage Error: The raw data file " + raw + u" could not be written (" +
                                     text::FromUtf8(card.said) + u")");
            });
            EXPECT_EQ(writeFailed, v.when == When::kNever ? 0 : 1);
            if (v.kept) {
                ++station;
                EXPECT_EQ(f.view.Upper(), u"Section Successful");
            } else {
                const std::u16string notKept = text::Format(
                    u"Storage Error: None of the ensembles of station %d reached the raw data file %s: its blocks "
                    u"could not be written (%s).\nStation %d is not kept: tap 'Next Stn' to measure it again.",
                    station + 1, raw, text::FromUtf8(card.said), station + 1);
                EXPECT_FALSE(told.empty());
                if (!told.empty()) EXPECT_EQ(told.back(), notKept);
                EXPECT_EQ(f.view.Upper(), u"Raw Data Not Recorded");
                EXPECT_EQ(f.view.Lower(), u"Tap 'Next Stn' to continue");
                EXPECT_EQ(f.view.Caption(), u"Next Stn");
            }
            EXPECT_EQ(f.run.State().m_stationNumber, station);
            EXPECT_EQ(f.run.State().m_measurementState, 2u);
        }
        // Every take keeps its entry; none is kept without bytes of its own in the file.
        const auto list = ReadStationList(f.Saved());
        ASSERT_EQ(list.size(), std::size(verticals));
        for (size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(list[i].validation, verticals[i].kept ? u"Accepted" : u"Not_Accepted");
            ASSERT_TRUE(list[i].beginFilePtr && list[i].endFilePtr);
            EXPECT_EQ(*list[i].endFilePtr > *list[i].beginFilePtr, verticals[i].kept);
        }
        EXPECT_EQ(f.run.StationTable().size(), 4u);  // the starting edge and the three verticals kept
    }
}

TEST(StationAcquisition, TheFirstStationMakesTheMeasurementsFilesAndProgramsTheInstrumentOnce) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    StartFirstVertical(f, op);
    const MeasurementState& s = f.run.State();
    EXPECT_EQ(s.m_configCopyPath, u"\\My Documents\\Project Files\\Site_007w.xml");
    EXPECT_EQ(s.m_rawDataFilePath, u"\\My Documents\\Project Files\\Site_007r.000");
    EXPECT_EQ(s.m_measurementNumber, 7);
    EXPECT_EQ(s.m_measurementState, 2u);
    EXPECT_EQ(s.m_stationListIndex, 1);
    EXPECT_TRUE(std::filesystem::exists(f.Folder() / "Site_007w.xml"));
    EXPECT_TRUE(std::filesystem::exists(f.Folder() / "Site_007r.000"));
    EXPECT_EQ(f.owner.Config().Text(u"Recording", u"Next_Transect_Number"), u"8");
    // The measurement's number is in its own copy, not in the site's document.
    EXPECT_EQ(f.owner.Config().Text(u"Recording", u"Current_Transect_Number"), std::nullopt);
    EXPECT_EQ(f.Saved().Text(u"Recording", u"Current_Transect_Number"), u"7");
    EXPECT_EQ(f.Saved().Text(u"Recording", u"Next_Transect_Number"), u"8");
    EXPECT_EQ(f.owner.Config().Text(u"Edge_Estimates", u"Begin_Left_Bank"), u"YES");
    // The History page learns the measurement's number as it clears for its rows.
    EXPECT_EQ(From(f.owner.Commands(), u"SetTabStatus"),
              (std::vector<std::u16string>{u"SetTabStatus", u"Clear Memory", u"ClearHistory", u"*WizardData",
                                           u"Initialize Controls",
                                           u"ConfigureFilePort", u"ConfigureFilePort", u"SendBreak",
                                           u"EmptyReadBuffer", u"LoadCmdsIntoInstrument", u"SetStatus",
                                           u"ConfigureSerialPort", u"StartPing"}));
    EXPECT_EQ(f.owner.CallsOf(u"SetStatus").at(0).station, 24);
    EXPECT_EQ(f.view.Range(), 4);
    EXPECT_TRUE(f.view.StopEnabled());

    // The second vertical opens the same files, neither clears the history nor programs again.
    op.results.push_back(kAcceptData);
    f.Pings(5);
    ASSERT_TRUE(f.WaitIdle());
    f.owner.Forget();
    op.places.push_back({"4", "6"});
    f.run.OnNextStation();
    ASSERT_TRUE(f.WaitRunning());
    EXPECT_EQ(f.owner.Count(u"ClearHistory"), 0u);
    EXPECT_EQ(f.owner.Count(u"LoadCmdsIntoInstrument"), 0u);
    EXPECT_EQ(s.m_stationListIndex, 2);
    EXPECT_EQ(s.m_configCopyPath, u"\\My Documents\\Project Files\\Site_007w.xml");
    EXPECT_TRUE(boxes.Seen().empty());
}

// A number whose files hold an earlier measurement is skipped, and nothing of it is overwritten.
TEST(StationAcquisition, AReusedMeasurementNumberNeverOverwritesAnEarlierMeasurement) {
    struct Case {
        const char* name;
        bool copy;
        int rawBytes;  // -1: no raw data file
        const char16_t* expected;
    };
    const Case cases[] = {
        {"configuration copy only", true, -1, u"Site_008w.xml"},
        {"copy and raw data", true, 10, u"Site_008w.xml"},
        {"raw data only", false, 10, u"Site_008w.xml"},
        {"an empty raw data file is free", false, 0, u"Site_007w.xml"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RunFixture f;
        if (c.copy) std::ofstream(f.Folder() / "Site_007w.xml") << "<earlier/>";
        if (c.rawBytes >= 0) std::ofstream(f.Folder() / "Site_007r.000") << std::string(c.rawBytes, 'x');
        Operator op;
        ui::ScriptedMessageBoxes boxes;
        StartFirstVertical(f, op);
        EXPECT_TRUE(f.run.State().m_configCopyPath.ends_with(c.expected));
        if (c.copy) {
            std::string earlier;
            std::ifstream(f.Folder() / "Site_007w.xml") >> earlier;
            EXPECT_EQ(earlier, "<earlier/>");
        }
        if (c.rawBytes > 0) {
            EXPECT_EQ(std::filesystem::file_size(f.Folder() / "Site_007r.000"), 10u);
        }
        EXPECT_TRUE(boxes.Seen().empty());
        f.run.OnPortReconnected();  // answered by the default button: the station ends
    }
}

// A file-name prefix whose files the storage or the file port cannot take gives no files: the first
// vertical is refused with the reason, and nothing is made (no path is cut to fit).
TEST(StationAcquisition, ANameTooLongForItsFilesIsRefusedAndMakesNothing) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    f.owner.Config().SetText(u"Recording", u"Filename_Prefix", std::u16string(240, u'S'));
    op.places.push_back({"0"});
    op.places.push_back({"2", "4"});
    f.run.OnNextStation();
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return !boxes.Seen().empty() && f.run.Idle(); }, std::chrono::seconds(30)));
    const auto seen = boxes.Seen();
    EXPECT_EQ(seen[0].caption, u"Initialize Error");
    EXPECT_NE(seen[0].text.find(u"is too long for the files of its measurements"), std::u16string::npos)
        << text::ToUtf8(seen[0].text);
    for (const auto& call : f.owner.CallsOf(u"ConfigureFilePort")) EXPECT_NE(call.size2, 5u);  // no file given
    EXPECT_TRUE(std::filesystem::is_empty(f.Folder()));
    EXPECT_EQ(f.view.Upper(), u"Tap 'Start' to begin");  // the measurement given up
}

// A raw data file that stops taking ensembles in the middle of a vertical (a full card; the file
// deleted, replaced or gone with its card) is told at once, once: a message names the file and what
// happened, a note goes into the measurement, and the status lines say so whatever the data status
// reports after. Another file's failure is not this measurement's.
TEST(StationAcquisition, AFailedWriteOfTheRawFileIsToldAtOnce) {
    struct Case {
        int error;
        std::u16string text;
    } const cases[] = {
        {ENOSPC, u"The raw data file \\My Documents\\Project Files\\Site_007r.000 could not be written (error = 28: "
                 u"No space left on device).\nThe ensembles from here on are not recorded; those written before are "
                 u"kept.\nEnd or abort the measurement."},
        {kRecordingFileLost,
         u"The raw data file \\My Documents\\Project Files\\Site_007r.000 is no longer the file this measurement "
         u"began writing: it was deleted or moved, or its card was removed.\nThe ensembles recorded before are not "
         u"in the file at that path, and the ensembles from here on are not recorded.\nEnd or abort the "
         u"measurement."},
        // A named pipe in the file's place took the file with it: nothing is said to be kept.
        {RecordingFileError(RecordingFileFate::kNotAFile),
         u"The raw data file \\My Documents\\Project Files\\Site_007r.000 is no longer the file this measurement "
         u"began writing: a folder, a named pipe or a device was put in its place.\nThe ensembles recorded before "
         u"went with the file, and the ensembles from here on are not recorded.\nEnd or abort the measurement."},
        // A copy put back holds them: the message does not say they are gone.
        {RecordingFileError(RecordingFileFate::kCopyInItsPlace),
         u"The raw data file \\My Documents\\Project Files\\Site_007r.000 is no longer the file this measurement "
         u"began writing: a copy of it was put in its place.\nThe copy at that path holds the ensembles recorded "
         u"before, and the ensembles from here on are not recorded.\nEnd or abort the measurement."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        RunFixture f;
        Operator op;
        ui::ScriptedMessageBoxes boxes;
        StartFirstVertical(f, op);
        const std::u16string raw = f.run.State().m_rawDataFilePath;
        f.run.OnRawFileWriteFailed(u"\\My Documents\\Other_001r.000", c.error);
        EXPECT_TRUE(boxes.Seen().empty());

        f.run.OnRawFileWriteFailed(raw, c.error);
        f.run.OnRawFileWriteFailed(raw, c.error);
        // Told in its turn: the page command goes on at once, the box opens once nothing else is open.
        ASSERT_TRUE(ui::PumpEventsUntil(
            [&] { return !boxes.Seen().empty() && ui::WaitingBoxes() == 0 && ui::OpenBoxes() == 0; },
            std::chrono::seconds(10)));
        const auto seen = boxes.Seen();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].caption, u"Storage Error");
        EXPECT_EQ(seen[0].text, c.text);
        EXPECT_EQ(f.view.Upper(), u"Raw Data Not Recorded");
        EXPECT_EQ(f.view.Lower(), u"End the measurement");
        f.run.OnSetStatus(pages::WatchdogStatus::kEdgeProgress);
        EXPECT_EQ(f.view.Upper(), u"Raw Data Not Recorded");
        const auto notes = pages::ReadNotes(f.Saved().Document()).entries;
        const std::u16string firstLine = c.text.substr(0, c.text.find(u'\n'));
        EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                                [&](const auto& n) { return n.text.find(firstLine) != std::u16string::npos; }));
        f.run.OnPortReconnected();  // answered by the default button: the station ends
    }
}

// One failure is told once. A raw data file lost while the vertical pings is told as it is lost, and
// not again when the vertical ends without it (the note says it all the same); a measurement file
// that cannot be saved is told at its first failed save, not at every note and entry after it, and
// told again only once a save succeeded in between.
TEST(StationTellsOnce, ARawFileLostWhilePingingIsNotToldAgainAtTheVerticalsEnd) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes{ui::IDOK, ui::IDYES};
    StartFirstVertical(f, op);
    f.Pings(2);
    const std::u16string raw = f.run.State().m_rawDataFilePath;
    std::filesystem::remove(f.RawFile());
    f.run.OnRawFileWriteFailed(raw, kRecordingFileLost);
    op.results.push_back(kRejectRepeat);
    f.run.OnStop();
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_TRUE(ui::PumpEventsUntil([] { return ui::WaitingBoxes() == 0 && ui::OpenBoxes() == 0; }));
    std::vector<std::u16string> told;
    for (const auto& box : boxes.Seen()) told.push_back(box.caption + u": " + box.text);
    ASSERT_EQ(told.size(), 2u) << text::ToUtf8(told.back());
    EXPECT_TRUE(told[0].starts_with(u"Storage Error: The raw data file " + raw + u" is no longer the file"))
        << text::ToUtf8(told[0]);
    EXPECT_EQ(told[1], u"Abort?: Do you really want to abort this Section?");
    EXPECT_EQ(op.shownResults.size(), 1u);
    const auto notes = pages::ReadNotes(f.Saved().Document()).entries;
    EXPECT_TRUE(std::any_of(notes.begin(), notes.end(), [](const auto& n) {
        return n.text.find(u"does not exist at end of transect") != std::u16string::npos;
    }));
}

TEST(StationTellsOnce, AMeasurementFileThatCannotBeSavedIsToldOnceUntilASaveSucceeds) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    StartFirstVertical(f, op);
    const auto measurement = f.run.Measurement();
    ASSERT_TRUE(measurement);
    const auto mapped = fs::MapDevicePath(measurement->ConfigPath());
    ASSERT_TRUE(mapped);
    const std::filesystem::path file = mapped.path;
    const auto saveFailures = [&] {
        const auto seen = boxes.Seen();
        return std::count_if(seen.begin(), seen.end(), [](const auto& box) {
            return box.text.starts_with(u"The measurement file could not be saved");
        });
    };
    // A folder in the file's place: no save can replace it.
    const auto block = [&] {
        std::filesystem::remove(file);
        std::filesystem::create_directory(file);
    };
    block();
    for (int i = 0; i < 4; ++i) f.run.AddNote(u"a note that cannot be saved");
    EXPECT_EQ(saveFailures(), 1);
    std::filesystem::remove(file);
    f.run.AddNote(u"saved again");
    EXPECT_EQ(saveFailures(), 1);
    block();
    f.run.AddNote(u"fails again");
    f.run.AddNote(u"and again");
    EXPECT_EQ(saveFailures(), 2);
    std::filesystem::remove(file);
}

TEST(StationEnd, OnlyMoreValidPingsThanExpectedEndTheStation) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    StartFirstVertical(f, op);
    f.Record(100);
    f.run.TakeResult(RunFixture::Result(false));  // no velocity: not a valid ping
    f.run.OnSetStatus(pages::WatchdogStatus::kEdgeProgress);
    f.Pings(4);
    EXPECT_EQ(f.run.ValidPings(), 4);
    EXPECT_TRUE(f.run.StationRunning());
    EXPECT_EQ(f.view.Upper(), u"Collecting Data...");
    op.results.push_back(kAcceptData);
    f.Pings(1);
    EXPECT_FALSE(f.run.StationRunning());
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_EQ(op.shownResults.size(), 1u);
    EXPECT_EQ(op.shownResults[0].ValidPings, 5);
    EXPECT_EQ(f.view.Upper(), u"Section Successful");
    EXPECT_EQ(f.run.BeginFilePtr(), 0);
    EXPECT_EQ(f.run.EndFilePtr(), 600);
    const auto list = ReadStationList(f.Saved());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].validation, u"Accepted");
    EXPECT_EQ(list[0].endFilePtr, 600);
}

// Every ping of a station is one of its samples: the first ones, which may come before "StartPing"
// has come back, and one that comes while the station ends, after its last data status. The
// station's coefficient of variation and its discharge come from the same pings.
TEST(StationEnd, TheStationTakesEveryPingFromTheFirstToTheLast) {
    const double speeds[] = {0.4, 0.6, 0.5, 0.7, 0.5, 0.9, 0.3};
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    int q = 0;
    const auto ping = [&] {
        f.Record(100);
        ++q;
        f.run.TakeResult(RunFixture::Result(true, q, speeds[q - 1]));
    };
    // Two pings before "StartPing" has come back.
    bool started = false;
    f.owner.onStartPing = [&] {
        if (!std::exchange(started, true)) ping(), ping();
    };
    StartFirstVertical(f, op);
    EXPECT_EQ(f.run.ValidPings(), 2);
    // Three more with their data statuses end the station (more than 4); one more comes in while it ends.
    f.owner.onPortStop = [&] { ping(); };
    op.results.push_back(kAcceptData);
    for (int i = 0; i < 3; ++i) {
        ping();
        f.run.OnSetStatus(pages::WatchdogStatus::kEdgeProgress);
    }
    ASSERT_FALSE(f.run.StationRunning());
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_EQ(op.shownResults.size(), 1u);
    EXPECT_EQ(op.shownResults[0].ValidPings, 6);
    EXPECT_EQ(+f.run.State().m_latestResult.m_dMidQ, 6.0);  // the station's discharge: the last ping's
    EXPECT_EQ(op.shownResults[0].CoefOfVariation, *ComputeVelocityCV(std::span(speeds, 6)));
    EXPECT_TRUE(boxes.Seen().empty());
}

// Stop and the timer's rule end the station at once, even when the instrument has gone silent.
TEST(StationEnd, StopEndsTheStationWithoutWaitingForData) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes{ui::IDYES};
    StartFirstVertical(f, op);
    f.Pings(2);
    op.results.push_back(kRejectRepeat);
    f.run.OnStop();  // no data status follows
    EXPECT_FALSE(f.run.StationRunning());
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].text, u"Do you really want to abort this Section?");
    ASSERT_EQ(op.shownResults.size(), 1u);
    EXPECT_EQ(op.shownResults[0].ValidPings, 2);
    EXPECT_EQ(f.view.Upper(), u"Measurement NOT ACCEPTED");
    EXPECT_EQ(f.run.State().m_stationNumber, 1);
    EXPECT_EQ(f.run.State().m_programmed, 0u);
    EXPECT_EQ(ReadStationList(f.Saved()).at(0).validation, u"Not_Accepted");

    // The repeated station programs the instrument again.
    f.owner.Forget();
    op.places.push_back({"2", "4"});
    f.run.OnNextStation();
    ASSERT_TRUE(f.WaitRunning());
    EXPECT_EQ(f.owner.Count(u"LoadCmdsIntoInstrument"), 1u);
    EXPECT_EQ(f.run.State().m_stationListIndex, 2);
}

// A station whose raw data file is gone at its end is told so, as the storage error it is (not as
// a failed start), with a note; the station is still decided.
TEST(StationEnd, ARawFileGoneAtTheEndIsToldAsAStorageError) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes{ui::IDYES};
    StartFirstVertical(f, op);
    f.Pings(2);
    std::filesystem::remove(f.RawFile());
    op.results.push_back(kRejectRepeat);
    f.run.OnStop();
    ASSERT_TRUE(f.WaitIdle());
    const auto seen = boxes.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].caption, u"Storage Error");
    EXPECT_EQ(seen[1].text,
              u"Raw data file " + f.run.State().m_rawDataFilePath + u" does not exist at end of transect.");
    EXPECT_EQ(op.shownResults.size(), 1u);
}

// Sample time 2 s, 75 % of 40 expected pings: 30 end the station at the interval's end, 29 ask.
TEST(StationTimer, TheValidPingRuleAtTheEndOfTheInterval) {
    struct Case {
        int valid;
        int answer;  // to the question, when asked
        bool asked;
        bool ends;
    };
    const Case cases[] = {{30, 0, false, true}, {29, ui::IDNO, true, true}, {29, ui::IDYES, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.valid << " valid, answer " << c.answer);
        RunFixture f;
        f.owner.Config().SetText(u"Discharge", u"Shore_Pings_Avg", u"40");
        Operator op;
        if (c.asked) op.extensions.push_back(c.answer);
        ui::ScriptedMessageBoxes boxes;
        StartFirstVertical(f, op);
        for (int i = 0; i < c.valid; ++i) {
            f.Record(10);
            f.run.TakeResult(RunFixture::Result(true));
        }
        if (c.ends) op.results.push_back(kAcceptData);
        // The instrument is silent from here: only the timer ticks. The interval runs from the tick
        // at which the timer saw the collection begin, which a loaded machine may take a tick later.
        for (int tick = 0; tick < 8 && f.run.StationRunning() && op.questionsAsked == 0; ++tick) f.Tick();
        ui::PumpEventsUntil([&] { return op.questionsAsked > 0 || !f.run.StationRunning(); },
                            std::chrono::seconds(10));
        EXPECT_EQ(op.questionsAsked, c.asked ? 1 : 0);
        if (c.ends) {
            ASSERT_TRUE(f.WaitIdle());
            EXPECT_EQ(op.shownResults.size(), 1u);
        } else {
            EXPECT_TRUE(f.run.StationRunning());
            EXPECT_EQ(f.run.ElapsedSeconds(), 0);  // the interval starts again
            f.run.OnPortReconnected();
        }
    }
}

// A reconnect ends the station's threads with it: its timer never asks later, and the next station
// runs one timer.
TEST(StationReconnect, AReconnectInTheMiddleOfAStationLeavesNoTimerBehind) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes{ui::IDYES};
    StartFirstVertical(f, op);
    f.Pings(1);
    f.run.OnPortReconnected();
    EXPECT_TRUE(f.run.Idle());
    EXPECT_FALSE(f.run.StationRunning());
    EXPECT_EQ(f.run.State().m_stationNumber, 1);
    // The measurement goes on: the vertical is taken again.
    EXPECT_EQ(f.run.State().m_measurementState, 2u);
    EXPECT_EQ(f.view.Upper(), u"Tap 'Next Stn' to continue");
    EXPECT_EQ(f.view.Caption(), u"Next Stn");
    const auto notes = f.Saved().KeyNames(u"Notes");
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_TRUE(f.Saved().Text(u"Notes", notes[0])->ends_with(
        u"Measure 2 of Transect 7 Aborted due to Instrument Reconnect"));
    // The take that pinged keeps its entry, not accepted, with its bytes of the raw data file.
    RunOwner saved(u"");
    ASSERT_TRUE(saved.Config().LoadFile(u"\\My Documents\\Project Files\\Site_007w.xml"));
    const auto list = ReadStationList(saved.Config());
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].validation, u"Not_Accepted");
    EXPECT_EQ(list[0].beginFilePtr, 0);
    EXPECT_EQ(list[0].endFilePtr, 100);

    for (int tick = 0; tick < 5; ++tick) {
        f.clock.Advance(1000);
        ui::PumpEventsUntil([] { return false; }, std::chrono::milliseconds(20));
    }
    EXPECT_EQ(op.questionsAsked, 0);

    // The next station: one timer, which asks once at its own interval's end.
    op.places.push_back({"2", "4"});
    op.extensions.push_back(ui::IDYES);
    f.run.OnNextStation();
    ASSERT_TRUE(f.WaitRunning());
    // Ticks until the interval's end asks: on a loaded machine the station may start collecting a tick
    // or two after its timer began, and the interval counts from then.
    for (int tick = 0; tick < 12 && op.questionsAsked == 0; ++tick) f.Tick([&] { return op.questionsAsked > 0; });
    ui::PumpEventsUntil([&] { return op.questionsAsked > 0; }, std::chrono::seconds(10));
    EXPECT_EQ(op.questionsAsked, 1);
    f.run.OnPortReconnected();
}

// The link is lost as a vertical starts (its break waits on a line that is gone) and the operator
// reconnects meanwhile and stops the vertical: the start's exchanges, which the lost link fails
// after that, give nothing up. The vertical is taken again, and the measurement, its earlier
// vertical kept, is closed as usual.
TEST(StationReconnect, AVerticalStoppedByAReconnectWhileItStartsLeavesTheMeasurementWhole) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    op.places.push_back({"0"});
    TakeVertical(f, op, {"2", "4"}, kAcceptData, {2.0, 0.5, 1.0, 2.0});

    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> waiting{false};
    f.owner.onWaitedBreak = [&, released] {
        waiting = true;
        released.wait();
        return E_FAIL;  // no prompt on the lost line
    };
    op.places.push_back({"4", "6"});
    f.run.OnNextStation();
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return waiting.load(); }, std::chrono::seconds(30)));
    // The line comes back while the break still waits: Re-Connect!, and Yes to stopping the vertical;
    // the break then fails, and its question is answered as recommended.
    boxes.Push(ui::IDYES);
    boxes.Push(ui::IDCANCEL);
    ui::Post([&] { release.set_value(); });  // served while the reconnect waits for the start
    f.run.OnPortReconnected();
    ASSERT_TRUE(f.WaitIdle());
    f.owner.onWaitedBreak = nullptr;
    EXPECT_EQ(f.run.State().m_stationNumber, 2);
    EXPECT_EQ(f.run.State().m_measurementState, 2u);
    EXPECT_EQ(f.run.State().m_stationListIndex, 1);
    EXPECT_EQ(f.view.Caption(), u"Next Stn");
    EXPECT_EQ(f.view.Upper(), u"Tap 'Next Stn' to continue");
    const auto seen = boxes.Seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].text, u"Do you really want to stop this SECTION measurement?");
    EXPECT_EQ(seen[1].caption, u"Instrument Programming Error");

    TakeVertical(f, op, {"4", "6"}, kAcceptData, {4.0, 0.5, 1.0, 2.0});
    CloseMeasurement(f, op, "6", "8");
    EXPECT_EQ(f.run.State().m_stationNumber, 0);
    EXPECT_EQ(Rows(f.owner).size(), 4u);
    RunOwner saved(u"");
    ASSERT_TRUE(saved.Config().LoadFile(u"\\My Documents\\Project Files\\Site_007w.xml"));
    const auto list = ReadStationList(saved.Config());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].distanceFromIP, 4.0);
}

// The timer's question belongs to its station: when the station ends meanwhile, the question goes
// and its late answer cannot end the next station.
TEST(StationTimer, AnOpenQuestionIsDismissedWhenItsStationEnds) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    op.extensions.push_back(Operator::kHoldOpen);
    // Data come back and end the station while the question is open.
    op.whileQuestionOpen = [&] {
        op.results.push_back(kAcceptData);
        f.Pings(5);
    };
    StartFirstVertical(f, op);
    // Ticks until the interval's end asks: on a loaded machine the station may start collecting a tick
    // or two after its timer began, and the interval counts from then.
    for (int tick = 0; tick < 12 && op.questionsAsked == 0; ++tick) f.Tick([&] { return op.questionsAsked > 0; });
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return op.questionsAsked > 0; }, std::chrono::seconds(10)));
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(op.questionsAsked, 1);
    EXPECT_EQ(op.shownResults.size(), 1u);
    EXPECT_TRUE(f.Saved().KeyNames(u"Notes").empty());  // no "elected not to extend"

    op.places.push_back({"4", "6"});
    f.run.OnNextStation();
    ASSERT_TRUE(f.WaitRunning());
    EXPECT_FALSE(f.run.AbortRequested());
    f.run.OnPortReconnected();
}

// The raw data file's size in 64 bits, through the device path, whatever its name.
TEST(RawFileSize, LargeFilesAndNamesBeyondAscii) {
    RunFixture f;
    f.run.State().m_rawDataFilePath = u"\\My Documents\\Project Files\\Stationen_Müß_001r.000";
    EXPECT_EQ(f.run.GetRawFileSize(), -1);
    const auto path = f.Folder() / "Stationen_Müß_001r.000";
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    const off_t size = (off_t{5} << 30) + 7;  // sparse: 5 GiB and 7 bytes
    const bool sized = ::ftruncate(fd, size) == 0;
    ::close(fd);
    if (!sized) GTEST_SKIP() << "the file system takes no file of 5 GiB";
    EXPECT_EQ(f.run.GetRawFileSize(), static_cast<int64_t>(size));
}

// An open measurement made whole: the starting edge, two verticals and the closing edge, each
// accepted. The station list in the saved measurement file cuts the raw data file into the
// verticals' bytes, and the history has the four rows.
TEST(StationMeasurement, AnOpenMeasurementFromEdgeToEdge) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    StartFirstVertical(f, op);
    op.results.push_back(kAcceptData);
    f.Pings(5, 300);  // 1500 bytes
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.view.Caption(), u"Next Stn");

    op.places.push_back({"4", "6"});
    f.run.OnNextStation();
    ASSERT_TRUE(f.WaitRunning());
    op.results.push_back(kAcceptData);
    f.Pings(5, 200);  // 1000 bytes more
    ASSERT_TRUE(f.WaitIdle());

    op.places.push_back({"6", "8", kStationEdge});  // the verticals are done
    op.places.push_back({nullptr});                 // the closing edge where it is proposed
    f.run.OnNextStation();
    ASSERT_TRUE(f.WaitIdle());

    const MeasurementState& s = f.run.State();
    EXPECT_EQ(s.m_stationNumber, 0);
    EXPECT_EQ(s.m_measurementState, 0u);
    EXPECT_EQ(s.m_beginLeft, 0u);  // the next measurement starts at the other bank
    EXPECT_EQ(f.view.Caption(), u"Start");
    ASSERT_EQ(s.m_stationTable.size(), 4u);
    EXPECT_EQ(op.shownResults.size(), 2u);  // the closing edge shows no result

    const auto rows = f.owner.CallsOf(u"UpdateHistory");
    ASSERT_EQ(rows.size(), 4u);
    const char16_t* names[] = {u"001", u"002", u"003", u"004"};
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(RecordText(rows[i].record.Name), names[i]);
        EXPECT_EQ(rows[i].size2, i == 3 ? 1u : 0u);
    }
    RunOwner saved(u"");
    ASSERT_TRUE(saved.Config().LoadFile(u"\\My Documents\\Project Files\\Site_007w.xml"));
    const auto list = ReadStationList(saved.Config());
    // The list and the number are the measurement's own: in its file, never in the site's document.
    EXPECT_TRUE(ReadStationList(f.owner.Config()).empty());
    EXPECT_EQ(f.owner.Config().Text(u"Recording", u"Current_Transect_Number"), std::nullopt);
    EXPECT_EQ(saved.Config().Text(u"Recording", u"Current_Transect_Number"), u"7");
    EXPECT_EQ(saved.Config().Text(u"SiteConfiguration", u"LastEdgeDone"), u"YES");  // its end, marked
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].beginFilePtr, 0);
    EXPECT_EQ(list[0].endFilePtr, 1500);
    EXPECT_EQ(list[1].beginFilePtr, 1500);
    EXPECT_EQ(list[1].endFilePtr, 2500);
    EXPECT_EQ(list[1].distanceFromIP, 4.0);
    EXPECT_EQ(std::filesystem::file_size(f.RawFile()), 2500u);
    ASSERT_EQ(boxes.Seen().size(), 1u);
    EXPECT_EQ(boxes.Seen()[0].caption, u"Info");
}

// Every dialog of a measurement is made over the page's window, so that it is fitted to the screen
// the page is on: the active window is none once a dialog has closed and no window has the focus,
// and a dialog made over none keeps its template's size, its fields on top of each other.
TEST(StationMeasurement, EveryDialogIsMadeOverThePagesWindow) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    QWidget page;
    page.resize(480, 640);
    f.view.window = ui::WindowHandle(&page);
    StartFirstVertical(f, op);
    op.results.push_back(kAcceptData);
    f.Pings(5, 300);
    ASSERT_TRUE(f.WaitIdle());
    op.places.push_back({"4", "6", kStationEdge});
    op.places.push_back({nullptr});
    f.run.OnNextStation();
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_EQ(f.run.State().m_stationNumber, 0);  // the measurement is complete

    // The starting edge, the vertical, its result, the station that turns to the edge, the closing edge.
    ASSERT_EQ(op.dialogOwners.size(), 5u);
    for (size_t i = 0; i < op.dialogOwners.size(); ++i) EXPECT_EQ(op.dialogOwners[i], &page) << "dialog " << i;
}

// A measurement as the operator makes it: a vertical accepted, the next one rejected, taken again
// somewhere else (which moves the first one's section), a last one rejected, then the closing edge.
// Every row is the mid-section hand calculation of what was accepted: the rejected takes reach
// neither the first vertical's new discharge nor the closing edge (its velocity, its place).
TEST(StationMeasurement, RejectedVerticalsLeaveNoTraceAndEveryRowIsTheHandCalculation) {
    RunFixture f;
    Operator op;
    // The moved vertical's question, then the first vertical's new discharge: both Yes.
    ui::ScriptedMessageBoxes boxes{ui::IDYES, ui::IDYES};
    // What the discharge behaviour answers from the acquisition it holds, the rejected take's.
    f.owner.recalculatedQ = 15.0;

    // The starting edge at 0 m (the operator types a depth of 0.4 m and a correction of 0.9 at
    // either edge); the vertical at 2 m, next 4 m: 0.5 m/s, 1 m deep, 2 m wide (0 to 2 to 4 m).
    op.places.push_back({"0"});
    TakeVertical(f, op, {"2", "4"}, kAcceptData, {2.0, 0.5, 1.0, 2.0});
    // At 4 m: 2 m/s, 3 m deep; rejected.
    TakeVertical(f, op, {"4", "6"}, kRejectRepeat, {4.0, 2.0, 3.0, 2.0});
    // Taken again at 5 m (next 7 m): 0.6 m/s, 1.2 m deep, 2.5 m wide (2 to 5 to 7 m). The vertical at
    // 2 m now reaches half the way to 5 m: 2.5 m wide.
    TakeVertical(f, op, {"5", "7", ui::IDOK, true}, kAcceptData, {5.0, 0.6, 1.2, 2.5});
    // At 9 m: 3 m/s; rejected.
    TakeVertical(f, op, {"9", "11"}, kRejectRepeat, {9.0, 3.0, 2.0, 3.0});
    // The verticals are done; the closing edge where it is proposed.
    op.places.push_back({"9", "11", kStationEdge});
    op.places.push_back({nullptr});
    f.run.OnNextStation();
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_EQ(f.run.State().m_stationNumber, 0);

    // The retake was proposed where the first vertical said the next one would stand, and the
    // closing edge where the last accepted vertical said it would: 4 m and 7 m, not 9 m.
    ASSERT_EQ(op.proposals.size(), 7u);
    EXPECT_EQ(op.proposals[3], u"4.00");
    EXPECT_EQ(op.proposals[6], u"7.00");

    // The first vertical: 1 m3/s over 2 m, so 1.25 m3/s over 2.5 m; asked, never the behaviour.
    ASSERT_EQ(boxes.Seen().size(), 3u);
    EXPECT_EQ(boxes.Seen()[1].text, u"The current measurement point will result in the previous discharge being "
                                    u"re-calculated from 1.000m\u00B3/s to 1.250m\u00B3/s!\nDo you wish to continue?");
    EXPECT_EQ(f.owner.Count(u"ReCalcDischgWithNewWidth"), 0u);
    const auto moved = f.owner.CallsOf(u"UpdateHistoryWithNewWidthAndDischarge");
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].station, 2);
    EXPECT_DOUBLE_EQ(moved[0].record.MeasuredQ, 1.25);
    EXPECT_DOUBLE_EQ(moved[0].record.StationWidth, 2.5);
    EXPECT_DOUBLE_EQ(moved[0].record.TotalArea, 2.5);

    struct Row {
        const char16_t* name;
        double q, velocity, area, width, depth, distance;
    };
    const Row expected[] = {
        // Starting edge: 1 m wide (half the way to 2 m) x 0.4 m; 0.9 x 0.5 m/s.
        {u"001", 0.4 * 0.45, 0.45, 0.4, 1.0, 0.4, 0.0},
        {u"002", 1.0, 0.5, 2.0, 2.0, 1.0, 2.0},
        {u"003", 0.6 * 1.2 * 2.5, 0.6, 3.0, 2.5, 1.2, 5.0},
        // Closing edge at 7 m: 1 m wide (half the way to 5 m) x 0.4 m; 0.9 x 0.6 m/s.
        {u"004", 0.4 * 0.54, 0.54, 0.4, 1.0, 0.4, 7.0},
    };
    const auto rows = Rows(f.owner);
    ASSERT_EQ(rows.size(), std::size(expected));
    double width = 0.0;
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const Row& e = expected[i];
        EXPECT_EQ(RecordText(rows[i].Name), e.name);
        EXPECT_NEAR(+rows[i].MeasuredQ, e.q, 1e-12);
        EXPECT_NEAR(+rows[i].AvgVelocity, e.velocity, 1e-12);
        EXPECT_NEAR(+rows[i].TotalArea, e.area, 1e-12);
        EXPECT_NEAR(+rows[i].StationWidth, e.width, 1e-12);
        EXPECT_NEAR(+rows[i].MaxDepth, e.depth, 1e-12);
        EXPECT_NEAR(+rows[i].DistanceTraveled, e.distance, 1e-12);
        width += i == 1 ? moved[0].record.StationWidth : rows[i].StationWidth;
    }
    // The sections, the first vertical's with its new width, cover the river from edge to edge once.
    EXPECT_DOUBLE_EQ(width, 7.0);
    // The retake's result showed the discharge so far with the first vertical's new one.
    ASSERT_EQ(op.shownResults.size(), 4u);
    EXPECT_NEAR(op.shownResults[2].PrevAccumQ, 0.18 + 1.25, 1e-6);
    EXPECT_NEAR(f.run.State().m_accumulatedQ, 0.18 + 1.25 + 1.8, 1e-6);
}

// A rejected take leaves no trace, not even its move: the previous vertical's section, which the
// operator let the move recalculate, is given back whole (its discharge, its width, its row, the
// discharge so far), the retake is proposed where the previous vertical planned it, and after a
// rejected last take the closing edge is proposed where the last accepted vertical planned it.
TEST(StationMeasurement, ARejectedTakeGivesItsMoveBack) {
    RunFixture f;
    Operator op;
    // Each move: the station dialog's question, then the previous vertical's new discharge.
    ui::ScriptedMessageBoxes boxes{ui::IDYES, ui::IDYES, ui::IDYES, ui::IDYES};
    op.places.push_back({"0"});
    TakeVertical(f, op, {"2", "4"}, kAcceptData, {2.0, 0.5, 1.0, 2.0});
    // Moved to 5 m (the vertical at 2 m would reach 3.5 m), then rejected.
    TakeVertical(f, op, {"5", "7", ui::IDOK, true}, kRejectRepeat, {5.0, 2.0, 3.0, 2.5});
    // Taken again where the vertical at 2 m planned it (4 m, next 6 m): nothing is asked.
    TakeVertical(f, op, {"4", "6"}, kAcceptData, {4.0, 0.6, 1.2, 2.0});
    // Moved to 7 m (the vertical at 4 m would reach 5.5 m), then rejected: the verticals end at 4 m.
    TakeVertical(f, op, {"7", "9", ui::IDOK, true}, kRejectRepeat, {7.0, 3.0, 2.0, 2.5});
    CloseMeasurement(f, op, "6", "8");
    ASSERT_EQ(f.run.State().m_stationNumber, 0);

    ASSERT_EQ(op.proposals.size(), 7u);
    EXPECT_EQ(op.proposals[3], u"4.00");  // the retake
    EXPECT_EQ(op.proposals[4], u"6.00");  // the last take
    EXPECT_EQ(op.proposals[6], u"6.00");  // the closing edge
    ASSERT_EQ(boxes.Seen().size(), 5u);   // two moves' two questions; the last section

    // Each move recalculated the vertical before it, and its rejection put it back as it was.
    struct Update {
        int32_t station;
        double q, width, area;
    };
    const Update updates[] = {
        {2, 1.25, 2.5, 2.5}, {2, 1.0, 2.0, 2.0}, {3, 0.6 * 1.2 * 2.5, 2.5, 3.0}, {3, 0.6 * 1.2 * 2.0, 2.0, 2.4}};
    const auto sent = f.owner.CallsOf(u"UpdateHistoryWithNewWidthAndDischarge");
    ASSERT_EQ(sent.size(), std::size(updates));
    for (size_t i = 0; i < sent.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sent[i].station, updates[i].station);
        EXPECT_NEAR(+sent[i].record.MeasuredQ, updates[i].q, 1e-12);
        EXPECT_NEAR(+sent[i].record.StationWidth, updates[i].width, 1e-12);
        EXPECT_NEAR(+sent[i].record.TotalArea, updates[i].area, 1e-12);
    }

    // The rows as sent are the hand calculation, edge to edge once: 1 + 2 + 2 + 1 m.
    const auto rows = Rows(f.owner);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_DOUBLE_EQ(rows[0].StationWidth + rows[1].StationWidth + rows[2].StationWidth + rows[3].StationWidth, 6.0);
    EXPECT_NEAR(+rows[3].DistanceTraveled, 6.0, 1e-12);
    EXPECT_NEAR(+rows[3].AvgVelocity, 0.54, 1e-12);
    // The retake's result and the discharge so far know nothing of the rejected moves.
    ASSERT_EQ(op.shownResults.size(), 4u);
    EXPECT_NEAR(op.shownResults[2].PrevAccumQ, 0.18 + 1.0, 1e-6);
    EXPECT_NEAR(f.run.State().m_accumulatedQ, 0.18 + 1.0 + 1.44, 1e-6);
}

// A measurement's stations are its own, from its starting edge to its files, whatever comes
// between two measurements (the earlier one's file taken back into the document, as a replay does,
// and the change of settings that follows): the second measurement's file lists only its own
// stations and the first one's file keeps all of its own.
TEST(StationMeasurement, ASecondMeasurementHoldsOnlyItsOwnStations) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    op.places.push_back({"0"});
    TakeVertical(f, op, {"2", "4"}, kAcceptData, {2.0, 0.5, 1.0, 2.0});
    TakeVertical(f, op, {"4", "6"}, kRejectRepeat, {4.0, 0.5, 1.0, 2.0});
    TakeVertical(f, op, {"4", "6"}, kAcceptData, {4.0, 0.5, 1.0, 2.0});
    TakeVertical(f, op, {"6", "8"}, kAcceptData, {6.0, 0.5, 1.0, 2.0});
    CloseMeasurement(f, op, "8", "10");
    const std::u16string first = u"\\My Documents\\Project Files\\Site_007w.xml";
    EXPECT_EQ(f.owner.Config().Text(u"SiteConfiguration", u"LastEdgeDone"), u"YES");

    // The first measurement's file is taken back into the document, and the settings change.
    ASSERT_TRUE(f.owner.Config().LoadFile(first));
    f.run.OnSettingsChanged();

    // The second measurement's starting edge: the document keeps nothing of the first.
    op.places.push_back({"10"});
    op.places.push_back({"8", "6", ui::IDCANCEL});
    f.run.OnNextStation();
    ASSERT_EQ(f.run.State().m_stationNumber, 1);
    EXPECT_TRUE(ReadStationList(f.owner.Config()).empty());
    EXPECT_EQ(f.owner.Config().Text(u"SiteConfiguration", u"LastEdgeDone"), u"NO");
    EXPECT_EQ(f.owner.Config().Text(u"Recording", u"Current_Transect_Number"), std::nullopt);

    TakeVertical(f, op, {"8", "6"}, kAcceptData, {8.0, 0.5, 1.0, 2.0});
    CloseMeasurement(f, op, "6", "4");

    RunOwner saved(u"");
    ASSERT_TRUE(saved.Config().LoadFile(u"\\My Documents\\Project Files\\Site_008w.xml"));
    const auto second = ReadStationList(saved.Config());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0].validation, u"Accepted");
    EXPECT_EQ(second[0].distanceFromIP, 8.0);
    EXPECT_EQ(second[0].beginFilePtr, 0);
    EXPECT_EQ(second[0].endFilePtr, 500);
    ASSERT_TRUE(saved.Config().LoadFile(first));
    EXPECT_EQ(ReadStationList(saved.Config()).size(), 4u);
}

// A change of settings while a measurement is under way (after its first vertical, or while a
// vertical pings) leaves it as it stands: the next Next Stn takes the next vertical, not the
// starting edge again. Between measurements it returns the page to its start; that return waits for
// the instrument's break while the GUI thread serves the operator (the end of a site wizard, the
// program's start), so Start and the other tabs stay locked until it is done and no measurement or
// replay begins for it to come down on.
TEST(StationMeasurement, ASettingsChangeLeavesAMeasurementUnderWayAsItStands) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    op.places.push_back({"0"});
    TakeVertical(f, op, {"2", "4"}, kAcceptData, {2.0, 0.5, 1.0, 2.0});
    f.run.OnSettingsChanged();
    EXPECT_EQ(f.run.State().m_stationNumber, 2);
    EXPECT_EQ(f.run.State().m_measurementState, 2u);

    op.places.push_back({"4", "6"});
    op.results.push_back(kAcceptData);
    f.run.OnNextStation();
    ASSERT_TRUE(f.WaitRunning());
    f.run.OnSettingsChanged();  // while the vertical pings
    EXPECT_TRUE(f.run.StationRunning());
    Measure(f, {4.0, 0.5, 1.0, 2.0});
    ASSERT_TRUE(f.WaitIdle());
    EXPECT_EQ(f.run.State().m_stationNumber, 3);
    EXPECT_EQ(f.run.State().m_stationListIndex, 2);
    // Two station dialogs and the starting edge, never a second starting edge.
    EXPECT_EQ(op.proposals.size(), 3u);
    EXPECT_EQ(Rows(f.owner).size(), 3u);

    CloseMeasurement(f, op, "6", "8");
    ASSERT_EQ(f.run.State().m_stationNumber, 0);
    std::optional<bool> startDuringBreak;
    std::optional<int32_t> tabsDuringBreak;
    f.owner.onBreak = [&] {
        startDuringBreak = f.view.StartEnabled();
        tabsDuringBreak = f.owner.CallsOf(u"SetTabStatus").back().station;
    };
    f.run.OnSettingsChanged();
    EXPECT_EQ(startDuringBreak, false);
    // Nor can another tab be taken meanwhile (a replay would lose its results to the memory the
    // return to idle clears): the tabs come back once the memory is cleared.
    EXPECT_EQ(tabsDuringBreak, 2);
    const auto commands = f.owner.Commands();
    const auto cleared = std::find(commands.rbegin(), commands.rend(), u"Clear Memory");
    ASSERT_NE(cleared, commands.rend());
    EXPECT_EQ(*std::prev(cleared), u"SetTabStatus");
    EXPECT_EQ(f.owner.CallsOf(u"SetTabStatus").back().station, 0);
    EXPECT_TRUE(f.view.StartEnabled());
    EXPECT_EQ(f.view.Upper(), u"Tap 'Start' to begin");
    EXPECT_EQ(f.view.Caption(), u"Start");
}

// The return to idle (a change of settings between measurements) waits in each of its port commands
// and in the break while the GUI thread serves the operator, who may load a raw file on the
// Playback page meanwhile: the store is emptied before the first of them, never after, so that
// the replay keeps its ensembles and results.
TEST(StationMeasurement, TheReturnToIdleEmptiesTheStoreBeforeItWaits) {
    RunFixture f;
    f.owner.Forget();
    f.run.OnSettingsChanged();
    const std::vector<std::u16string> commands = f.owner.Commands();
    const auto at = [&](std::u16string_view name) {
        return std::find(commands.begin(), commands.end(), name) - commands.begin();
    };
    ASSERT_LT(at(u"Clear Memory"), static_cast<std::ptrdiff_t>(commands.size()));
    for (std::u16string_view wait : {u"ConfigureSerialPort", u"ConfigureFilePort", u"SendBreak"}) {
        SCOPED_TRACE(text::ToUtf8(wait));
        ASSERT_LT(at(wait), static_cast<std::ptrdiff_t>(commands.size()));
        EXPECT_LT(at(u"Clear Memory"), at(wait));
    }
    EXPECT_EQ(std::count(commands.begin(), commands.end(), u"Clear Memory"), 1);
}

// Every edge type shares the section with the verticals: edges at 0 and 6 m, verticals at 2 and
// 4 m, each vertical's section 2 m wide. The strips are 1 m wide at either edge, whatever their
// shape, and the widths add up to the 6 m between the edges.
TEST(StationMeasurement, EveryEdgeTypeSharesTheSectionWithTheVerticals) {
    struct Case {
        int32_t type;
        float coefficient;
        double area;  // 1 m x 0.4 m by the edge type's rule
    };
    const Case cases[] = {
        {0, 0.0f, 0.4},
        {1, 0.0f, 0.2},
        {2, 0.0f, 0.4},
        {3, 0.7f, (0.7 + std::sqrt(0.7)) * 0.4 * 0.5325},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        RunFixture f;
        Operator op;
        ui::ScriptedMessageBoxes boxes;
        S_WIZARD_DATA& site = f.run.State().m_wizard;
        site.LeftEdgeType = site.RightEdgeType = c.type;
        site.LeftEdgeCoeff = site.RightEdgeCoeff = c.coefficient;
        op.places.push_back({"0"});
        TakeVertical(f, op, {"2", "4"}, kAcceptData, {2.0, 0.5, 1.0, 2.0});
        TakeVertical(f, op, {"4", "6"}, kAcceptData, {4.0, 0.5, 1.0, 2.0});
        op.places.push_back({"6", "8", kStationEdge});
        op.places.push_back({nullptr});
        f.run.OnNextStation();
        ASSERT_TRUE(f.WaitIdle());
        ASSERT_EQ(op.proposals.back(), u"6.00");

        const auto rows = Rows(f.owner);
        ASSERT_EQ(rows.size(), 4u);
        double width = 0.0;
        for (const auto& row : rows) width += row.StationWidth;
        EXPECT_DOUBLE_EQ(width, 6.0);
        for (const size_t edge : {size_t{0}, size_t{3}}) {
            EXPECT_DOUBLE_EQ(+rows[edge].StationWidth, 1.0) << edge;
            EXPECT_NEAR(+rows[edge].TotalArea, c.area, 1e-12) << edge;
            EXPECT_NEAR(+rows[edge].MeasuredQ, c.area * 0.45, 1e-12) << edge;
        }
    }
}

// Water that flows back and forth at a station has no mean to take a coefficient of variation of:
// the page, the result and the station's row say there is none instead of 0.0.
TEST(StationMeasurement, AStationWithoutAMeanVelocityHasNoCoefficientOfVariation) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes{ui::IDYES};  // Stop: abort the section
    StartFirstVertical(f, op);
    op.results.push_back(kAcceptData);
    for (int i = 0; i < 4; ++i) {
        f.Record(100);
        f.run.TakeResult(RunFixture::Result(true, 1.0, i % 2 ? -0.5 : 0.5));
        f.run.OnSetStatus(pages::WatchdogStatus::kEdgeProgress);
    }
    EXPECT_EQ(f.run.Live().cv, kNoValue);
    f.run.OnStop();
    ASSERT_TRUE(f.WaitIdle());
    ASSERT_EQ(op.shownResults.size(), 1u);
    EXPECT_EQ(op.shownResults[0].CoefOfVariation, kNoValue);
    const auto rows = Rows(f.owner);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(+rows[1].VelocityCV, kNoValue);
}

// The notes of a measurement carry the time on the twelve-hour clock: midnight is 12 AM and noon
// 12 PM, as in the moving-boat notes (one note writer for both).
TEST(StationNotes, TimeStampsOnTheTwelveHourClock) {
    struct Case {
        uint16_t hour;
        const char16_t* stamp;
    };
    const Case cases[] = {
        {0, u"[01/01/2000 12:30 AM]\r\n"},
        {9, u"[01/01/2000 09:30 AM]\r\n"},
        {12, u"[01/01/2000 12:30 PM]\r\n"},
        {13, u"[01/01/2000 01:30 PM]\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hour);
        RunFixture f;
        Operator op;
        ui::ScriptedMessageBoxes boxes{ui::IDYES};  // the link came back: abort the measurement
        StartFirstVertical(f, op);
        op.results.push_back(kAcceptData);
        f.Pings(5);
        ASSERT_TRUE(f.WaitIdle());
        ASSERT_TRUE(f.clock.SetLocalTime(SYSTEMTIME{2000, 1, 0, 1, c.hour, 30, 0, 0}));
        f.run.OnPortReconnected();
        const auto names = f.Saved().KeyNames(u"Notes");
        ASSERT_EQ(names.size(), 1u);
        EXPECT_EQ(f.Saved().Text(u"Notes", names[0]),
                  std::u16string(c.stamp) + u"Transect 7 Aborted due to Instrument Reconnect");
    }
}

namespace {

// What the program's menu holds of the flow (Edit Notes, Abort Measurement).
com::ComPtr<IMeasurementKeeper> KeeperOf(StationRun& run) {
    com::ComPtr<IMeasurementKeeper> keeper;
    if (IUnknown* unknown = run.Keeper()) {
        unknown->QueryInterface(IID_IMeasurementKeeper, keeper.PutVoid());
        unknown->Release();
    }
    return keeper;
}

// Edit Notes through the keeper: S_OK in the file, S_FALSE no measurement to take it.
HRESULT Note(const com::ComPtr<IMeasurementKeeper>& keeper, const std::u16string& text) {
    LPWSTR problem = nullptr;
    const HRESULT added = keeper->AddNote(text.c_str(), &problem);
    CoTaskMemFree(problem);
    return added;
}

// The notes of a file, without their time stamps.
std::vector<std::u16string> NoteTexts(const pages::ConfigXml& config) {
    std::vector<std::u16string> texts;
    for (const auto& note : pages::ReadNotes(config.Document()).entries) {
        const size_t stamp = note.text.find(u"]\r\n");
        texts.push_back(stamp == std::u16string::npos ? note.text : note.text.substr(stamp + 3));
    }
    return texts;
}

std::string Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A measurement owns its file, its notes and its stations from its starting edge on: a note made
// before its first vertical, between verticals and after its end goes into its file alone (the
// instrument's answers only while it is under way, not a test ping's after its end); the next
// measurement (a note before its vertical, a closing edge asked for straight after its starting
// edge) changes no byte of it; and the site's configuration file is never written, nor is what the
// site's document holds (its own notes, a list a replay left) ever a measurement's.
TEST(StationMeasurement, EachMeasurementKeepsItsOwnFileNotesAndStations) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    pages::ConfigXml site = f.owner.Config();
    site.SetText(u"Notes", u"Note_0", u"the site's own");
    WriteStationEntry(site, {1, StationDecision::kAccepted, 0, 10, 9.0, 0.0, 0.0});
    ASSERT_TRUE(site.Save(u"\\My Documents\\Project Files\\Site_.xml"));
    const std::string siteBytes = Bytes(f.Folder() / "Site_.xml");

    const auto keeper = KeeperOf(f.run);
    ASSERT_TRUE(keeper);
    LPWSTR shown = nullptr;
    EXPECT_EQ(keeper->GetNotes(&shown), S_FALSE);  // before the first measurement there is none
    EXPECT_EQ(Note(keeper, u"too early"), S_FALSE);
    EXPECT_EQ(keeper->IsUnderWay(), S_FALSE);
    int32_t number = -1;
    EXPECT_EQ(keeper->GetNumber(&number), S_FALSE);

    // Measurement 7: its starting edge, the station dialog cancelled, a note; then its verticals.
    op.places.push_back({"0"});
    op.places.push_back({"2", "4", ui::IDCANCEL});
    f.run.OnNextStation();
    EXPECT_EQ(keeper->IsUnderWay(), S_OK);
    EXPECT_EQ(Note(keeper, u"before"), S_OK);
    TakeVertical(f, op, {"2", "4"}, kAcceptData, {2.0, 0.5, 1.0, 2.0});
    EXPECT_EQ(Note(keeper, u"between"), S_OK);
    TakeVertical(f, op, {"4", "6"}, kAcceptData, {4.0, 0.5, 1.0, 2.0});
    CloseMeasurement(f, op, "6", "8");
    EXPECT_EQ(keeper->IsUnderWay(), S_FALSE);
    // The note after the end goes to the measurement ended last, which the notes dialog names.
    ASSERT_EQ(keeper->GetNumber(&number), S_OK);
    EXPECT_EQ(number, 7);
    EXPECT_EQ(Note(keeper, u"after"), S_OK);
    ASSERT_EQ(keeper->GetNotes(&shown), S_OK);
    EXPECT_NE(std::u16string(shown).find(u"after\r\n\r\n"), std::u16string::npos);
    CoTaskMemFree(shown);

    const std::u16string first = u"\\My Documents\\Project Files\\Site_007w.xml";
    EXPECT_EQ(NoteTexts(f.Saved(first)), (std::vector<std::u16string>{u"before", u"between", u"after"}));
    const auto firstList = ReadStationList(f.Saved(first));
    ASSERT_EQ(firstList.size(), 2u);
    EXPECT_EQ(firstList[0].distanceFromIP, 2.0);
    EXPECT_EQ(firstList[1].distanceFromIP, 4.0);
    const std::string firstBytes = Bytes(f.Folder() / "Site_007w.xml");
    // What the instrument answers a test ping now is no measurement's.
    f.run.AddControlNote(u"a test ping's");

    // Measurement 8: a note before its first vertical; a closing edge asked for at once is refused.
    op.places.push_back({"10"});
    op.places.push_back({"8", "6", kStationEdge});
    f.run.OnNextStation();
    EXPECT_EQ(f.run.State().m_stationNumber, 1);
    ASSERT_FALSE(boxes.Seen().empty());
    EXPECT_EQ(boxes.Seen().back().caption, u"Closing Edge");
    EXPECT_EQ(Note(keeper, u"second"), S_OK);
    ASSERT_EQ(keeper->GetNumber(&number), S_OK);
    EXPECT_EQ(number, 8);
    f.run.AddControlNote(u"the instrument's");  // while the measurement is under way: its own
    TakeVertical(f, op, {"8", "6"}, kAcceptData, {8.0, 0.5, 1.0, 2.0});
    CloseMeasurement(f, op, "6", "4");

    const std::u16string second = u"\\My Documents\\Project Files\\Site_008w.xml";
    EXPECT_EQ(NoteTexts(f.Saved(second)), (std::vector<std::u16string>{u"second", u"the instrument's"}));
    ASSERT_EQ(ReadStationList(f.Saved(second)).size(), 1u);
    EXPECT_EQ(Bytes(f.Folder() / "Site_007w.xml"), firstBytes);
    EXPECT_EQ(Bytes(f.Folder() / "Site_.xml"), siteBytes);
    EXPECT_EQ(NoteTexts(f.owner.Config()), std::vector<std::u16string>{u"the site's own"});
    EXPECT_EQ(FilesIn(f.Folder()), (std::vector<std::string>{"Site_.xml", "Site_007r.000", "Site_007w.xml",
                                                             "Site_008r.000", "Site_008w.xml"}));
}

// The closing edge takes its velocity from the vertical beside it: asked for before any vertical
// was kept (straight after the starting edge, or after a rejected take) it is refused with the
// reason, and the measurement goes on; its first vertical and then its closing edge are taken as
// usual.
TEST(StationMeasurement, AClosingEdgeWithoutAVerticalIsRefused) {
    for (const bool rejectedFirst : {false, true}) {
        SCOPED_TRACE(rejectedFirst ? "after a rejected take" : "after the starting edge");
        RunFixture f;
        Operator op;
        ui::ScriptedMessageBoxes boxes;
        op.places.push_back({"0"});
        if (rejectedFirst) {
            op.places.push_back({"2", "4"});
            op.results.push_back(kRejectRepeat);
            f.run.OnNextStation();
            ASSERT_TRUE(f.WaitRunning());
            Measure(f, {2.0, 0.5, 1.0, 2.0});
            ASSERT_TRUE(f.WaitIdle());
            op.places.push_back({"2", "4", kStationEdge});
            f.run.OnNextStation();
        } else {
            op.places.push_back({"2", "4", kStationEdge});
            f.run.OnNextStation();
        }
        ASSERT_EQ(boxes.Seen().size(), 1u);
        EXPECT_EQ(boxes.Seen()[0].text, u"This measurement has no vertical yet: its closing edge needs one beside it.\n"
                                        u"Measure a vertical first, or end the measurement with Tools > Abort "
                                        u"Measurement.");
        EXPECT_EQ(f.run.State().m_stationNumber, 1);
        EXPECT_TRUE(f.run.MeasurementUnderWay());
        EXPECT_EQ(f.view.Caption(), u"Next Stn");
        EXPECT_EQ(f.view.Upper(), u"Tap 'Next Stn' to continue");
        EXPECT_TRUE(Rows(f.owner).empty());
        EXPECT_EQ(op.proposals.size(), rejectedFirst ? 3u : 2u);  // no edge dialog

        TakeVertical(f, op, {"2", "4"}, kAcceptData, {2.0, 0.5, 1.0, 2.0});
        CloseMeasurement(f, op, "4", "6");
        EXPECT_EQ(Rows(f.owner).size(), 3u);
        EXPECT_EQ(f.run.State().m_stationNumber, 0);
    }
}

// After Cancel in a station dialog the measurement goes on, and the button says so as the status
// line does, whichever vertical it was.
TEST(StationMeasurement, ACancelledStationDialogLeavesTheButtonAndTheStatusAgreeing) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    op.places.push_back({"0"});
    op.places.push_back({"2", "4", ui::IDCANCEL});  // the first vertical's
    f.run.OnNextStation();
    EXPECT_EQ(f.view.Caption(), u"Next Stn");
    EXPECT_EQ(f.view.Upper(), u"Tap 'Next Stn' to continue");
    for (int taken = 0; taken < 2; ++taken) {
        SCOPED_TRACE(taken);
        const double distance = 2.0 + 2.0 * taken;
        const std::string at = std::to_string(static_cast<int>(distance)), next = std::to_string(static_cast<int>(distance) + 2);
        TakeVertical(f, op, {at.c_str(), next.c_str()}, kAcceptData, {distance, 0.5, 1.0, 2.0});
        op.places.push_back({next.c_str(), "9", ui::IDCANCEL});
        f.run.OnNextStation();
        EXPECT_EQ(f.run.State().m_stationNumber, 2 + taken);
        EXPECT_EQ(f.view.Caption(), u"Next Stn");
        EXPECT_EQ(f.view.Upper(), u"Tap 'Next Stn' to continue");
    }
}

// Abort Measurement (confirmed in the program's menu) ends the measurement wherever it stands: a
// vertical that pings ends with it, no result is asked for, and its take keeps its entry, not
// accepted, with the bytes it recorded; the page is back at its start. The file of a measurement
// without its closing edge places the far edge where its last vertical kept planned the next
// station (its section reaches half the way, as the page showed it), and its end is not marked.
// Once it is over, nothing is under way and a second abort does nothing.
TEST(StationAbort, AbortEndsTheMeasurementAndAVerticalUnderWay) {
    struct Case {
        const char* name;
        bool pinging;  // a second vertical pings as the measurement is aborted
    };
    for (const Case c : {Case{"between verticals", false}, Case{"while a vertical pings", true}}) {
        SCOPED_TRACE(c.name);
        RunFixture f;
        Operator op;
        ui::ScriptedMessageBoxes boxes;
        op.places.push_back({"0"});
        TakeVertical(f, op, {"2", "4"}, kAcceptData, {2.0, 0.5, 1.0, 2.0});
        if (c.pinging) {
            op.places.push_back({"4", "6"});
            f.run.OnNextStation();
            ASSERT_TRUE(f.WaitRunning());
            f.Pings(2, 100);
        }
        const size_t rows = Rows(f.owner).size();
        f.owner.Forget();
        EXPECT_TRUE(f.run.MeasurementUnderWay());
        f.run.OnAbortMeasurement();
        EXPECT_TRUE(f.run.Idle());
        EXPECT_FALSE(f.run.StationRunning());
        EXPECT_EQ(f.run.State().m_stationNumber, 0);
        EXPECT_FALSE(f.run.MeasurementUnderWay());
        EXPECT_EQ(f.view.Upper(), u"Tap 'Start' to begin");
        EXPECT_EQ(f.view.Caption(), u"Start");
        EXPECT_EQ(op.shownResults.size(), 1u);  // the first vertical's only
        EXPECT_EQ(Rows(f.owner).size(), 0u);
        EXPECT_EQ(rows, 2u);
        EXPECT_EQ(f.owner.Count(u"SendBreak"), 1u);

        const pages::ConfigXml saved = f.Saved();
        const auto list = ReadStationList(saved);
        ASSERT_EQ(list.size(), c.pinging ? 2u : 1u);
        EXPECT_EQ(list[0].validation, u"Accepted");
        if (c.pinging) {
            EXPECT_EQ(list[1].validation, u"Not_Accepted");
            EXPECT_EQ(list[1].beginFilePtr, 500);
            EXPECT_EQ(list[1].endFilePtr, 700);
        }
        EXPECT_EQ(saved.Text(u"SiteConfiguration", u"RightEdgeDistance"), u"4.000");
        EXPECT_NE(saved.Text(u"SiteConfiguration", u"LastEdgeDone"), u"YES");
        EXPECT_NE(saved.Text(u"Discharge", u"Last_Edge_Measurement"), u"YES");
        // The measurement is over: a late ping changes nothing, and a second abort does nothing.
        f.owner.Forget();
        f.run.OnAbortMeasurement();
        EXPECT_EQ(f.owner.Count(u"SendBreak"), 0u);
    }
}

// Tools > Abort Measurement's question stays open while the vertical goes on: its instrument may
// still be programmed (or its break go unanswered), it pings, takes its last ping, reaches its result
// or the end of its interval with too few pings. Meanwhile the vertical opens nothing of its own (one
// dialog at a time). Yes ends the measurement there, wherever the vertical got to: nothing more is
// asked, and a take that pinged keeps its entry, not accepted, with its bytes. No lets the vertical go
// on to what it held back (the break's question, its result, the question to extend it).
TEST(StationAbort, TheAnswerTakesTheVerticalWhereverItGotTo) {
    enum class At { kProgramming, kBreakUnanswered, kPinging, kLastPing, kResult, kExtension };
    struct Case {
        const char* name;
        At at;
        bool yes;
        int64_t takeEnd;  // where the cut take ends in the raw data file (0: it never pinged)
    };
    const Case cases[] = {
        {"programming, Yes", At::kProgramming, true, 0},
        {"programming, No", At::kProgramming, false, 0},
        {"break unanswered, Yes", At::kBreakUnanswered, true, 0},
        {"break unanswered, No", At::kBreakUnanswered, false, 0},
        {"pinging, Yes", At::kPinging, true, 700},
        {"pinging, No", At::kPinging, false, 0},
        {"last ping, Yes", At::kLastPing, true, 1000},
        {"last ping, No", At::kLastPing, false, 0},
        {"result, Yes", At::kResult, true, 1000},
        {"result, No", At::kResult, false, 0},
        {"extension, Yes", At::kExtension, true, 600},
        {"extension, No", At::kExtension, false, 0},
    };
    // Each case on its own: one that stops early leaves the others to run.
    const auto walk = [](const Case& c) {
        RunFixture f;
        Operator op;
        ui::ScriptedMessageBoxes boxes;
        TakeFirstVertical(f, op);
        const size_t rows = Rows(f.owner).size();

        // The instrument answers the second vertical's break late (or not at all): its start takes a
        // while.
        const bool starting = c.at == At::kProgramming || c.at == At::kBreakUnanswered;
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> breaking{false};
        if (starting)
            f.owner.onWaitedBreak = [&, released, answer = c.at == At::kProgramming ? S_OK : E_FAIL] {
                breaking = true;
                released.wait();
                return answer;
            };
        op.places.push_back({"4", "6"});
        f.run.OnNextStation();
        if (starting) {
            ASSERT_TRUE(ui::PumpEventsUntil([&] { return breaking.load(); }, std::chrono::seconds(30)));
        } else {
            ASSERT_TRUE(f.WaitRunning());
        }

        // The program asks; the vertical goes on meanwhile, until what it would open next waits (or,
        // were it not held back, opens over the question).
        f.run.OnAbortQuestion(true);
        const auto heldOrShown = [&] {
            return f.run.ThreadsWaitingForTurn() == 1 || op.shownResults.size() > 1 || op.questionsAsked > 0 ||
                   !boxes.Seen().empty();
        };
        switch (c.at) {
            case At::kProgramming: break;
            case At::kBreakUnanswered:
                // The break's wait ends without an answer: its question is due.
                release.set_value();
                ASSERT_TRUE(ui::PumpEventsUntil(heldOrShown, std::chrono::seconds(10)));
                break;
            case At::kPinging: f.Pings(2); break;
            case At::kLastPing: f.Pings(5); break;  // its fifth valid ping ends it
            case At::kResult:
                f.Pings(5);
                ASSERT_TRUE(ui::PumpEventsUntil(heldOrShown, std::chrono::seconds(10)));
                break;
            case At::kExtension:
                f.Pings(1);
                // The interval ends (2 s) with one valid ping of the 3 wanted: its question is due.
                for (int tick = 0; tick < 12 && !heldOrShown(); ++tick) f.Tick(heldOrShown);
                ASSERT_TRUE(ui::PumpEventsUntil(heldOrShown, std::chrono::seconds(10)));
                break;
        }
        // Nothing of the vertical's opened over the question.
        EXPECT_EQ(op.shownResults.size(), 1u);
        EXPECT_EQ(op.questionsAsked, 0);
        EXPECT_TRUE(boxes.Seen().empty());

        if (c.yes) {
            if (c.at == At::kProgramming) ui::Post([&] { release.set_value(); });  // served while the abort waits
            f.run.OnAbortMeasurement();
            f.run.OnAbortQuestion(false);
            ASSERT_TRUE(f.WaitIdle());
            EXPECT_EQ(f.run.State().m_stationNumber, 0);
            EXPECT_FALSE(f.run.MeasurementUnderWay());
            EXPECT_EQ(f.view.Upper(), u"Tap 'Start' to begin");
            EXPECT_EQ(f.view.Caption(), u"Start");
            EXPECT_TRUE(f.view.StartEnabled());
            EXPECT_EQ(op.shownResults.size(), 1u);  // the first vertical's only
            EXPECT_EQ(op.questionsAsked, 0);
            EXPECT_TRUE(boxes.Seen().empty());
            EXPECT_EQ(Rows(f.owner).size(), rows);
            const auto list = ReadStationList(f.Saved());
            ASSERT_EQ(list.size(), c.takeEnd ? 2u : 1u);
            EXPECT_EQ(list[0].validation, u"Accepted");
            if (c.takeEnd) {
                EXPECT_EQ(list[1].validation, u"Not_Accepted");
                EXPECT_EQ(list[1].beginFilePtr, 500);
                EXPECT_EQ(list[1].endFilePtr, c.takeEnd);
            }
        } else {
            // What the vertical held back comes now: its result (after the question to extend it,
            // answered No); a vertical that still pings ends with its pings.
            op.results.push_back(kAcceptData);
            if (c.at == At::kExtension) op.extensions.push_back(ui::IDNO);
            if (c.at == At::kBreakUnanswered) boxes.Push(ui::IDOK);  // the vertical goes on all the same
            if (c.at == At::kProgramming) release.set_value();
            f.run.OnAbortQuestion(false);
            if (starting) {
                ASSERT_TRUE(f.WaitRunning());
                f.Pings(5);
            } else if (c.at == At::kPinging) {
                f.Pings(3);
            }
            ASSERT_TRUE(f.WaitIdle());
            EXPECT_EQ(op.shownResults.size(), 2u);
            EXPECT_EQ(op.questionsAsked, c.at == At::kExtension ? 1 : 0);
            ASSERT_EQ(boxes.Seen().size(), c.at == At::kBreakUnanswered ? 1u : 0u);
            if (c.at == At::kBreakUnanswered) EXPECT_EQ(boxes.Seen()[0].caption, u"Instrument Programming Error");
            EXPECT_EQ(f.run.State().m_stationNumber, 3);
            EXPECT_TRUE(f.run.MeasurementUnderWay());
            EXPECT_EQ(f.view.Upper(), u"Section Successful");
            const auto list = ReadStationList(f.Saved());
            ASSERT_EQ(list.size(), 2u);
            EXPECT_EQ(list[1].validation, u"Accepted");
        }
        f.owner.onWaitedBreak = nullptr;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        walk(c);
    }
}

// The flow's own questions about a vertical hold its end back too, and their answer takes it as it
// stands then: Re-Connect!'s Yes gives up a vertical whose pings ended while it was asked (it is taken
// again, its take kept, not accepted); Stop's Yes, once the pings ended by themselves, brings the result
// the vertical held back, as Yes would have.
TEST(StationAbort, TheFlowsOwnQuestionsHoldTheVerticalsEndBack) {
    for (const bool reconnect : {true, false}) {
        SCOPED_TRACE(reconnect ? "Re-Connect!" : "Stop");
        RunFixture f;
        Operator op;
        ui::ScriptedMessageBoxes boxes;
        StartSecondVertical(f, op);
        f.Pings(2);
        // The operator reads the question while the vertical takes its last pings, and answers Yes.
        int asked = 0;
        const ui::MessageBoxResponder previous = ui::SetMessageBoxResponder([&](const ui::MessageBoxRequest&) {
            if (asked++ > 0) return ui::kPressDefault;
            f.Pings(3);
            EXPECT_TRUE(
                ui::PumpEventsUntil([&] { return f.run.ThreadsWaitingForTurn() == 1; }, std::chrono::seconds(10)));
            EXPECT_EQ(op.shownResults.size(), 1u);
            return ui::IDYES;
        });
        if (!reconnect) op.results.push_back(kRejectRepeat);
        if (reconnect) f.run.OnPortReconnected();
        else f.run.OnStop();
        ui::SetMessageBoxResponder(previous);
        ASSERT_TRUE(f.WaitIdle());
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(f.run.State().m_stationNumber, 2);
        EXPECT_EQ(f.view.Upper(), reconnect ? u"Tap 'Next Stn' to continue" : u"Measurement NOT ACCEPTED");
        EXPECT_EQ(op.shownResults.size(), reconnect ? 1u : 2u);
        const auto list = ReadStationList(f.Saved());
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[1].validation, u"Not_Accepted");
        EXPECT_EQ(list[1].endFilePtr, 1000);
        // The measurement goes on: the vertical is taken again.
        TakeVertical(f, op, {"4", "6"}, kAcceptData, {4.0, 0.5, 1.0, 2.0});
        EXPECT_EQ(f.run.State().m_stationNumber, 3);
    }
}

// An abort that reaches the page from within the result dialog on the screen (the menu is out of
// the operator's reach then, a command is not) cannot wait there for the dialog's thread: it leaves
// the vertical to the dialog and follows its decision, the vertical kept as decided and the
// measurement ended after it.
TEST(StationAbort, AnAbortFromWithinTheResultDialogFollowsItsDecision) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    StartSecondVertical(f, op);
    op.whileResultOpen = [&] { f.run.OnAbortMeasurement(); };
    op.results.push_back(kAcceptData);
    f.Pings(5);
    ASSERT_TRUE(
        ui::PumpEventsUntil([&] { return f.run.Idle() && !f.run.MeasurementUnderWay(); }, std::chrono::seconds(10)));
    EXPECT_EQ(f.run.State().m_stationNumber, 0);
    EXPECT_EQ(f.view.Upper(), u"Tap 'Start' to begin");
    EXPECT_EQ(f.view.Caption(), u"Start");
    EXPECT_EQ(op.shownResults.size(), 2u);
    EXPECT_EQ(Rows(f.owner).size(), 3u);  // the starting edge and both verticals
    const auto list = ReadStationList(f.Saved());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].validation, u"Accepted");
}

// A measurement interrupted by closing the program in the middle of a vertical keeps that take's
// entry, not accepted, with the bytes it recorded: its entries still cut the raw data file.
TEST(StationAbort, AVerticalCutShortByAClosePassesItsEntryOn) {
    RunFixture f;
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    StartSecondVertical(f, op);
    f.Pings(3, 100);
    const std::u16string copy = f.run.State().m_configCopyPath;
    f.Close();
    const auto list = ReadStationList(f.Saved(copy));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].validation, u"Not_Accepted");
    EXPECT_EQ(list[1].beginFilePtr, 500);
    EXPECT_EQ(list[1].endFilePtr, 800);
    EXPECT_EQ(f.Saved(copy).Text(u"SiteConfiguration", u"RightEdgeDistance"), u"4.000");
}

// A card unmounted while a measurement is under way is gone: its folder left bare takes nothing,
// neither the measurement's copy when it is aborted nor the next measurement's files, until the
// card is mounted there again.
TEST(StationStore, NothingIsWrittenWhereAnUnmountedCardWas) {
    using Table = std::vector<fs::MountEntry>;
    RunFixture f;
    const std::filesystem::path card = std::filesystem::canonical(f.Folder());
    const Table mounted{{"/", "ext4"}, {card, "vfat"}};
    Table now = mounted;
    const auto previous = fs::SetMountTableReader([&] { return now; });
    fs::ForgetStores();
    Operator op;
    ui::ScriptedMessageBoxes boxes;
    op.places.push_back({"0"});
    TakeVertical(f, op, {"2", "4"}, kAcceptData, {2.0, 0.5, 1.0, 2.0});
    const std::filesystem::path copy = fs::MapDevicePath(f.run.State().m_configCopyPath).path;
    const std::string copyBefore = fs::ReadFile(copy).value_or("");
    ASSERT_FALSE(copyBefore.empty());

    now = {{"/", "ext4"}};
    f.run.OnAbortMeasurement();
    EXPECT_EQ(fs::ReadFile(copy).value_or(""), copyBefore);  // nothing of the abort under the bare folder

    const auto filesBefore = std::distance(std::filesystem::directory_iterator(card), {});
    const size_t told = boxes.Seen().size();
    op.places.push_back({"0"});
    op.places.push_back({"2", "4"});
    f.run.OnNextStation();
    ASSERT_TRUE(
        ui::PumpEventsUntil([&] { return boxes.Seen().size() > told && f.run.Idle(); }, std::chrono::seconds(30)));
    const auto seen = boxes.Seen();
    EXPECT_EQ(seen[told].caption, u"Initialize Error");
    EXPECT_NE(seen[told].text.find(u"No medium found"), std::u16string::npos) << text::ToUtf8(seen[told].text);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(card), {}), filesBefore);
    EXPECT_EQ(f.run.State().m_measurementState, 0u);

    now = mounted;  // the card is back: the next start goes on as usual
    const size_t refused = boxes.Seen().size();
    StartFirstVertical(f, op);
    EXPECT_EQ(boxes.Seen().size(), refused);
    fs::SetMountTableReader(previous);
    fs::ForgetStores();
}
