// Typed page commands: a code goes out in the size argument its command names and comes back as
// the same code; a record is copied whole whatever size its sender passes; a text is cut at its
// terminator or its size; and a worker's typed call is copied before it returns and posted.
#include "pages/toolkit/foundation/typed_commands.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "framework/store/message.h"
#include "pages/toolkit/foundation/page_vocabulary.h"
#include "pages/toolkit/records/page_records.h"
#include "platform/ui/application.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/platform/ui/ui_test_env.h"

namespace velmora::pages {
namespace {

using ui::test::JoinPumping;

HRESULT Send(const PageCommandTable& table, std::u16string_view name, uint32_t size1 = 0, PageValue data1 = 0,
             uint32_t size2 = 0) {
    return table.Dispatch({name, size1, data1, size2, 0, nullptr});
}

// An owner that hands every Execute to a page's command table, as a control does.
class TableOwner final : public IPageCommand {
public:
    explicit TableOwner(const PageCommandTable& table) : m_table(table) {}
    HRESULT Broadcast(std::u16string_view, uint32_t, PageValue, const void*) override { return S_OK; }
    HRESULT Execute(std::u16string_view name, uint32_t size1, PageValue data1, uint32_t size2, PageValue data2,
                    const void* sender) override {
        m_sent.push_back({std::u16string(name), size1, size2});
        return m_table.Dispatch({name, size1, data1, size2, data2, sender});
    }
    HRESULT GetSetupXMLDoc(IUnknown**) override { return E_FAIL; }
    HRESULT GetMessageCount(uint32_t*) override { return E_FAIL; }
    HRESULT GetLastMessage(uint32_t*) override { return E_FAIL; }
    HRESULT GetMessage(uint32_t, uint32_t, uint32_t*, BYTE**) override { return E_FAIL; }

    struct Sent {
        std::u16string name;
        uint32_t size1, size2;
        bool operator==(const Sent&) const = default;
    };
    std::vector<Sent> m_sent;

private:
    const PageCommandTable& m_table;
};

// What goes on the line is what the controls and the port behaviour have always read; and what a
// typed handler gets back is the code that was sent, with what went beside it.
TEST(TypedCommands, ACodeTravelsInItsCommandsSizeArgumentAndComesBackTheSame) {
    PageCommandTable table;
    std::vector<std::pair<uint32_t, uint32_t>> received;  // code, other
    OnCode(table, kSetRunStatus, [&](RunStatus s) { received.emplace_back(uint32_t(s), 0u); });
    OnCode(table, kSetTabStatus, [&](TabStatus s, uint32_t other) { received.emplace_back(uint32_t(s), other); });
    OnCode(table, kConfigureSerialPort, [&](PortCode c) { received.emplace_back(uint32_t(c), 0u); });
    OnCode(table, kConfigureFilePort, [&](PortCode c, uint32_t other) { received.emplace_back(uint32_t(c), other); });
    OnCode(table, kConfigurePlaybackPort, [&](PortCode c) { return received.emplace_back(uint32_t(c), 0u), S_FALSE; });
    TableOwner owner(table);

    struct Case {
        HRESULT answer;
        TableOwner::Sent sent;
        std::pair<uint32_t, uint32_t> received;
    };
    const Case cases[] = {
        {SendCode(&owner, kSetRunStatus, RunStatus::kBeginEdge, nullptr), {u"SetStatus", 23, 0}, {23, 0}},
        {SendCode(&owner, kSetRunStatus, RunStatus::kWatching, nullptr), {u"SetStatus", 24, 0}, {24, 0}},
        {SendCode(&owner, kSetRunStatus, RunStatus::kStopped, nullptr), {u"SetStatus", 25, 0}, {25, 0}},
        {SendCode(&owner, kSetTabStatus, TabStatus::kAllTabs, nullptr), {u"SetTabStatus", 0, 0}, {0, 0}},
        {SendCode(&owner, kSetTabStatus, TabStatus::kRunStarting, nullptr), {u"SetTabStatus", 2, 0}, {2, 0}},
        {SendCode(&owner, kSetTabStatus, TabStatus::kTransectRunning, nullptr), {u"SetTabStatus", 3, 0}, {3, 0}},
        // a playback's tab status carries the stations it expects
        {SendCode(&owner, kSetTabStatus, TabStatus::kPlayback, nullptr, 7), {u"SetTabStatus", 4, 7}, {4, 7}},
        {SendCode(&owner, kSetTabStatus, TabStatus::kCompass, nullptr), {u"SetTabStatus", 5, 0}, {5, 0}},
        {SendCode(&owner, kConfigureSerialPort, PortCode::kResume, nullptr), {u"ConfigureSerialPort", 0, 2}, {2, 0}},
        {SendCode(&owner, kConfigureSerialPort, PortCode::kPause, nullptr), {u"ConfigureSerialPort", 0, 3}, {3, 0}},
        {SendCode(&owner, kConfigureFilePort, PortCode::kBreakAndClose, nullptr), {u"ConfigureFilePort", 0, 4}, {4, 0}},
        {SendCode(&owner, kConfigurePlaybackPort, PortCode::kResume, nullptr),
         {u"ConfigurePlaybackPort", 0, 2},
         {2, 0}},
    };
    ASSERT_EQ(owner.m_sent.size(), std::size(cases));
    ASSERT_EQ(received.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(owner.m_sent[i], cases[i].sent);
        EXPECT_EQ(received[i], cases[i].received);
        EXPECT_EQ(cases[i].answer, i == std::size(cases) - 1 ? S_FALSE : S_OK);  // the handler's answer
    }
    // A code the vocabulary does not name arrives as it was sent (a decoder's default takes it).
    EXPECT_EQ(Send(table, u"SetStatus", 99), S_OK);
    EXPECT_EQ(received.back().first, 99u);
    EXPECT_EQ(SendCode(static_cast<IPageCommand*>(nullptr), kSetTabStatus, TabStatus::kAllTabs, nullptr), E_FAIL);
}

// A record lent for the call, announced with any size (senders have passed 4 for a whole record):
// the handler gets all of it, even when the call is posted and the record is gone by then.
TEST(TypedCommands, ARecordIsCopiedWholeWhateverSizeItsSenderGives) {
    struct Site {
        std::u16string name;  // owned members: copied by value
        int32_t stations = 0;
    };
    constexpr PageCommand<Site> kSiteData{u"WizardData"};
    PageCommandTable table;
    std::vector<S_UNITS> units;
    std::vector<Site> sites;
    std::atomic<int> runs{0};
    OnRecord<S_UNITS>(table, kChangeUnits, [&](const S_UNITS& u) { units.push_back(u), ++runs; });
    OnRecord<Site>(table, kSiteData, [&](const Site& s) { sites.push_back(s), ++runs; });

    std::atomic<bool> returnedFirst{false};
    std::atomic<bool> sent{false};
    std::thread worker([&] {
        auto lent = std::make_unique<S_UNITS>();
        InitDefaultUnits(lent.get());
        lent->Units[eUNIT_LENGTH].Factor = 3.280839895013123;
        auto site = std::make_unique<Site>(Site{u"Upper Weir", 12});
        EXPECT_EQ(Send(table, u"Change Units", 4, PageData(lent.get())), S_OK);
        EXPECT_EQ(Send(table, u"WizardData", 4, PageData(site.get())), S_OK);
        lent.reset();  // gone before the GUI thread runs the calls
        site.reset();
        returnedFirst = runs == 0;
        sent = true;
    });
    // The GUI thread serves nothing until the worker has sent both: a send that waited for it
    // would never return (then the wait ends after a while and the pumping below frees the worker).
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!sent && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    ASSERT_TRUE(JoinPumping(worker));
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return runs == 2; }));
    EXPECT_TRUE(returnedFirst) << "the worker waited for the GUI thread";
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(double{units[0].Units[eUNIT_LENGTH].Factor}, 3.280839895013123);
    EXPECT_EQ(RecordText(units[0].Units[eUNIT_VELOCITY].Abbreviation), u"m/s");  // beyond the first 4 bytes
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].name, u"Upper Weir");
    EXPECT_EQ(sites[0].stations, 12);

    // No record: nothing is called.
    EXPECT_EQ(Send(table, u"WizardData", 4, 0), E_POINTER);
    EXPECT_EQ(runs, 2);
}

TEST(TypedCommands, ATextEndsAtItsTerminatorOrItsSize) {
    PageCommandTable table;
    std::vector<std::optional<std::u16string>> texts;
    OnText(table, kSetFolderPath, [&](const std::optional<std::u16string>& t) { texts.push_back(t); });
    const char16_t unterminated[] = {u'R', u'i', u'v', u'e', u'r', u'X'};
    const std::u16string terminated = u"\\My Documents\\";
    struct Case {
        uint32_t size;
        PageValue data;
        std::optional<std::u16string> expected;
    };
    const Case cases[] = {
        {0, PageData(terminated.c_str()), terminated},    // 0: up to the terminator
        {200, PageData(terminated.c_str()), terminated},  // a size beyond it
        {10, PageData(unterminated), u"River"},           // the size ends it (bytes)
        {11, PageData(unterminated), u"River"},           // half a character is not one
        {4, PageData(u"ab\0cd"), u"ab"},
        {8, 0, std::nullopt},  // no text at all
    };
    for (const Case& c : cases) EXPECT_EQ(Send(table, u"SetFolderPath", c.size, c.data), S_OK);
    ASSERT_EQ(texts.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(texts[i], cases[i].expected) << i;
}

// A text whose size counts characters (the playback's "Coordinate System", the Setup page's
// "SetFileNamePrefix") is read whole; a handler that takes the whole call gets the size its sender
// gave and the number beside the text ("RawFileWriteFailed": the path and the error).
TEST(TypedCommands, ATextSizedInCharactersIsReadWholeAndAWholeCallKeepsItsNumbers) {
    PageCommandTable table;
    std::vector<std::optional<std::u16string>> systems;
    std::vector<TextCall> failures;
    OnText(
        table, kCoordinateSystemChanged, [&](const std::optional<std::u16string>& t) { systems.push_back(t); },
        PageThread::kGui, TextCount::kCharacters);
    OnText(table, kRawFileWriteFailed, [&](const TextCall& call) { failures.push_back(call); });
    const std::u16string earth = u"Earth";
    EXPECT_EQ(Send(table, u"Coordinate System", 5, PageData(earth.c_str())), S_OK);
    EXPECT_EQ(Send(table, u"Coordinate System", 3, PageData(earth.c_str())), S_OK);
    EXPECT_EQ(table.Dispatch({u"RawFileWriteFailed", 0, PageData(u"\\Data\\R_001r.000"), 0, 28, nullptr}), S_OK);
    EXPECT_EQ(table.Dispatch({u"RawFileWriteFailed", 0, 0, 0, 5, nullptr}), S_OK);
    EXPECT_EQ(systems, (std::vector<std::optional<std::u16string>>{u"Earth", u"Ear"}));
    ASSERT_EQ(failures.size(), 2u);
    EXPECT_EQ(failures[0].text, u"\\Data\\R_001r.000");
    EXPECT_EQ(failures[0].data2, 28u);
    EXPECT_EQ(failures[1].text, std::nullopt);
    EXPECT_EQ(failures[1].data2, 5u);
}

// Numbers, lent bytes and the store's messages reach their handlers as their senders gave them:
// a number from either argument, as many bytes as the size says (none without a pointer), a
// record read from them only when there are enough, both messages of "UpdatePage". A worker's
// call is copied before it returns: its buffers may go before the GUI thread runs it.
TEST(TypedCommands, NumbersBytesAndMessagesComeDecodedEvenWhenTheirSenderHasGone) {
    PageCommandTable table;
    std::vector<std::string> heard;
    std::atomic<int> runs{0};
    const auto hear = [&](std::string line) { heard.push_back(std::move(line)), ++runs; };
    constexpr PageCommand<S_HISTORY_RECORD> kNewWidths{u"UpdateHistoryWithNewWidthAndDischarge"};
    OnSignal(table, kClearScreen, [&] { hear("clear"); });
    OnValue<int32_t>(table, kChangeRuler, [&](int32_t position) { hear("ruler " + std::to_string(position)); });
    OnValue<uint32_t>(
        table, kInitPlaybackControls, [&](uint32_t lastEdge) { hear("init " + std::to_string(lastEdge)); },
        PageThread::kGui, ValueIn::kSize1);
    OnBytes(table, kMaxStreamDepthChanged, [&](std::span<const uint8_t> bytes) {
        const auto depth = RecordOf<float>(bytes);
        hear("depth " + std::to_string(bytes.size()) + " " + (depth ? std::to_string(*depth) : "none"));
    });
    OnBytes(table, kUpdateHistory, [&](std::span<const uint8_t> bytes, uint32_t complete) {
        const auto row = ExactRecordOf<int16_t>(bytes);
        hear("row " + (row ? std::to_string(*row) : "none") + " " + std::to_string(complete));
    });
    OnBytes(table, kNewWidths, [&](std::span<const uint8_t> row, std::span<const uint8_t> station) {
        hear("widths " + std::to_string(row.size()) + " " + std::to_string(RecordOf<int32_t>(station).value_or(-1)));
    });
    OnMessage(table, kUpdatePage, [&](std::span<const uint8_t> first, std::span<const uint8_t> second) {
        hear("page " + std::string(first.begin(), first.end()) + " " + std::string(second.begin(), second.end()));
    });

    const std::vector<std::string> expected = {
        "clear",   "ruler -3",   "init 1",     "depth 4 2.500000", "depth 2 none", "depth 0 none",
        "row 7 1", "row none 0", "widths 2 9", "page ab cde",      "page  ",
    };
    const auto sendAll = [&] {
        auto depth = std::make_unique<float>(2.5f);
        auto row = std::make_unique<int32_t>(7);  // a two-byte row in four bytes, little-endian
        auto station = std::make_unique<int32_t>(9);
        BYTE first[] = {'a', 'b'}, second[] = {'c', 'd', 'e'};
        auto message1 = std::make_unique<CMessage>(), message2 = std::make_unique<CMessage>();
        message1->SetData(first, sizeof first);
        message2->SetData(second, sizeof second);
        Send(table, u"Clear Screen");
        Send(table, u"Change Ruler", 0, static_cast<PageValue>(intptr_t{-3}));
        Send(table, u"InitPlaybackControls", 1);
        Send(table, u"MaxStreamDepth", 4, PageData(depth.get()));
        Send(table, u"MaxStreamDepth", 2, PageData(depth.get()));
        Send(table, u"MaxStreamDepth", 4, 0);
        Send(table, u"UpdateHistory", 2, PageData(row.get()), 1);
        Send(table, u"UpdateHistory", 4, PageData(row.get()));
        table.Dispatch({u"UpdateHistoryWithNewWidthAndDischarge", 2, PageData(row.get()), 4, PageData(station.get())});
        table.Dispatch({u"UpdatePage", 20, PageData(message1.get()), 20, PageData(message2.get())});
        table.Dispatch({u"UpdatePage", 20, 0, 20, 0});
    };
    sendAll();
    EXPECT_EQ(heard, expected);

    heard.clear();
    runs = 0;
    std::thread worker(sendAll);
    ASSERT_TRUE(JoinPumping(worker));
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return runs == static_cast<int>(expected.size()); }));
    EXPECT_EQ(heard, expected);
}

// A display command from a worker waits at most once for the GUI thread, with the newest values.
TEST(TypedCommands, ALatestCommandFromAWorkerRunsOnceWithTheNewestValue) {
    PageCommandTable table;
    std::vector<int32_t> shown;
    OnValue<int32_t>(
        table, kChangeRuler, [&](int32_t position) { shown.push_back(position); }, PageThread::kGuiLatest);
    // The GUI thread serves nothing while the worker sends: its sends never wait for it.
    std::thread worker([&] {
        for (int32_t position = 1; position <= 5; ++position) Send(table, u"Change Ruler", 0, position);
    });
    worker.join();
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return !shown.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, std::vector<int32_t>{5});
}

TEST(TypedCommands, ACallerHandlerRunsOnTheCallersThreadAndAGuiOneIsPosted) {
    PageCommandTable table;
    std::atomic<int> callerOnGui{-1}, guiOnGui{-1};
    OnCode(
        table, kSetRunStatus, [&](RunStatus) { callerOnGui = ui::IsGuiThread(); }, PageThread::kCaller);
    OnCode(table, kSetTabStatus, [&](TabStatus) { guiOnGui = ui::IsGuiThread(); });
    std::thread worker([&] {
        Send(table, u"SetStatus", 24);
        Send(table, u"SetTabStatus", 1);
    });
    ASSERT_TRUE(JoinPumping(worker));
    EXPECT_EQ(callerOnGui, 0);
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return guiOnGui != -1; }));
    EXPECT_EQ(guiOnGui, 1);
}

TEST(TypedCommands, APostedCallOfATableThatHasGoneIsDroppedAndAThrowIsReported) {
    test::FakeErrorManager errors;
    auto table = std::make_unique<PageCommandTable>();
    std::atomic<int> runs{0};
    OnCode(*table, kShowStatus, [&](WatchdogStatus) { ++runs; });
    std::thread gone([&] { Send(*table, u"SetStatus", 20); });
    gone.join();
    table.reset();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);

    PageCommandTable throwing;
    OnText(throwing, kSetProductVersion,
           [](const std::optional<std::u16string>&) -> HRESULT { throw std::runtime_error("unreadable"); });
    EXPECT_EQ(Send(throwing, u"SetProductVersion", 0, PageData(u"1.0")), E_FAIL);
    std::thread worker([&] { EXPECT_EQ(Send(throwing, u"SetProductVersion", 0, PageData(u"1.0")), S_OK); });
    ASSERT_TRUE(JoinPumping(worker));
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return errors.Reports().size() == 2; }));
    EXPECT_EQ(errors.Reports()[1].message, u"Failed in method Execute()");
}

}  // namespace
}  // namespace velmora::pages
