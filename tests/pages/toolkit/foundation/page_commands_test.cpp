// The page command table: commands run on the GUI thread, a worker's call is copied and posted
// without waiting, and the call of a page that has gone is dropped.
#include "pages/toolkit/foundation/page_commands.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/store/message.h"
#include "pages/toolkit/records/page_records.h"
#include "platform/text/text.h"
#include "platform/ui/application.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/platform/ui/ui_test_env.h"

namespace velmora::pages {
namespace {

using ui::test::JoinPumping;

HRESULT Send(const PageCommandTable& table, std::u16string_view name, uint32_t size1 = 0, PageValue data1 = 0,
             uint32_t size2 = 0, PageValue data2 = 0) {
    return table.Dispatch({name, size1, data1, size2, data2, nullptr});
}

TEST(PageCommands, OnTheGuiThreadAHandlerRunsAtOnceAndAnswers) {
    PageCommandTable table;
    int runs = 0;
    detail::PageTableByName::OnGui(table, u"SetStatus", [&](const PageCall& call) {
        EXPECT_TRUE(ui::IsGuiThread());
        EXPECT_EQ(call.size1, 24u);
        ++runs;
        return HRESULT(7);
    });
    EXPECT_EQ(Send(table, u"SetStatus", 24), 7);
    EXPECT_EQ(runs, 1);
    // Names are compared exactly; an unknown one runs nothing.
    EXPECT_EQ(Send(table, u"setstatus", 24), E_NOTIMPL);
    EXPECT_EQ(Send(table, u"SetStatus ", 24), E_NOTIMPL);
    EXPECT_EQ(runs, 1);
}

// A misspelt command is told, once for each name, whatever thread sends it; the notices every
// page hears and the names a table lets pass answer 0 quietly, from a page that holds none of them.
TEST(PageCommands, AnUnknownNameIsReportedOnceAndANoticePassesQuietly) {
    test::FakeErrorManager errors;
    PageCommandTable table;
    int runs = 0;
    detail::PageTableByName::OnGui(table, u"UpdateHistory", [&](const PageCall&) { return HRESULT(++runs); });
    detail::PageTableByName::Ignore(table, u"ClearHistory");
    struct Case {
        std::u16string_view name;
        HRESULT answer;
    };
    const Case cases[] = {
        {u"UpdateHistory", 1},
        {u"Clear Screen", S_OK},
        {u"UpdatePage", S_OK},
        {u"SetStatus", S_OK},
        {u"WizardData", S_OK},
        {u"Change Units", S_OK},
        {u"ClearHistory", S_OK},
        {u"UpdateHistorie", E_NOTIMPL},
        {u"Clear screen", E_NOTIMPL},
        {u"ClearHistory ", E_NOTIMPL},
        {u"", E_NOTIMPL},
    };
    for (const Case& c : cases) EXPECT_EQ(Send(table, c.name), c.answer) << text::ToUtf8(c.name);
    // Sent again, from a worker: the same answers, nothing reported a second time.
    std::thread worker([&] {
        for (const Case& c : cases)
            if (c.answer != 1) { EXPECT_EQ(Send(table, c.name), c.answer) << text::ToUtf8(c.name); }
    });
    JoinPumping(worker);
    EXPECT_EQ(runs, 1);

    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 4u);
    const std::u16string prefix = u"unknown page command ", suffix = u" (Failed in method Execute())";
    EXPECT_EQ(reports[0].message, prefix + u"\"UpdateHistorie\"" + suffix);
    EXPECT_EQ(reports[1].message, prefix + u"\"Clear screen\"" + suffix);
    EXPECT_EQ(reports[2].message, prefix + u"\"ClearHistory \"" + suffix);
    EXPECT_EQ(reports[3].message, prefix + u"\"\"" + suffix);
    for (const auto& report : reports) EXPECT_EQ(report.hr, E_NOTIMPL);
}

TEST(PageCommands, AWorkersCallIsCopiedAndPostedWithoutWaiting) {
    PageCommandTable table;
    S_UNITS received{};
    std::u16string path;
    std::vector<uint8_t> result;
    ULONG time = 0;
    PageValue averaging = 0;
    std::atomic<int> runs{0};
    detail::PageTableByName::OnGui(table, u"Change Units", [&](const PageCall& c) {
        std::memcpy(&received, PagePointer<const void>(c.data1), sizeof received);
        ++runs;
        return S_OK;
    }, {PageArg::kBytes});
    detail::PageTableByName::OnGui(table, u"SetFolderPath", [&](const PageCall& c) {
        path = PagePointer<const char16_t>(c.data1);
        ++runs;
        return S_OK;
    }, {PageArg::kText});
    detail::PageTableByName::OnGui(table, u"UpdatePage", [&](const PageCall& c) {
        const auto* message = PagePointer<const CMessage>(c.data1);
        result.assign(message->m_pData, message->m_pData + message->m_ulSize);
        time = message->m_ulTime;
        ++runs;
        return S_OK;
    }, {PageArg::kMessage});
    detail::PageTableByName::OnGui(table, u"SetAveraging", [&](const PageCall& c) {
        averaging = c.data1;
        ++runs;
        return S_OK;
    });

    std::atomic<bool> allReturned{false};
    std::thread worker([&] {
        S_UNITS units;
        InitDefaultUnits(&units);
        units.Units[eUNIT_LENGTH].Factor = 3.280839895013123;
        EXPECT_EQ(Send(table, u"Change Units", sizeof units, PageData(&units)), S_OK);
        std::u16string folder = u"\\My Documents\\River\\";
        EXPECT_EQ(Send(table, u"SetFolderPath", static_cast<uint32_t>(folder.size() * 2), PageData(folder.data())), S_OK);
        std::vector<BYTE> bytes = {1, 2, 3, 4};
        CMessage message;
        message.m_ulTime = 1234;
        message.SetData(bytes.data(), 4);
        EXPECT_EQ(Send(table, u"UpdatePage", 20, PageData(&message)), S_OK);
        EXPECT_EQ(Send(table, u"SetAveraging", 4, 10), S_OK);  // the value itself
        // What the worker lent is gone before the GUI thread runs the calls.
        std::memset(&units, 0, sizeof units);
        folder.assign(folder.size(), u'x');
        bytes.assign(4, 0);
        allReturned = runs == 0;  // nothing ran yet: the worker did not wait
    });
    worker.join();  // the GUI thread has not served anything yet
    EXPECT_TRUE(allReturned);
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return runs == 4; }));
    EXPECT_EQ(double{received.Units[eUNIT_LENGTH].Factor}, 3.280839895013123);
    EXPECT_EQ(RecordText(received.Units[eUNIT_VELOCITY].Abbreviation), u"m/s");
    EXPECT_EQ(path, u"\\My Documents\\River\\");
    EXPECT_EQ(result, (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(time, 1234u);
    EXPECT_EQ(averaging, 10u);
}

// A display of the newest values: a worker calls far faster than the GUI thread serves, and the
// GUI thread runs one call with the newest arguments (the message's own copy), never a backlog.
TEST(PageCommands, AWorkersDisplayUpdatesWaitOnceWithTheNewestArguments) {
    PageCommandTable table;
    std::vector<int> shown;
    detail::PageTableByName::OnGuiLatest(table, u"UpdatePage", [&](const PageCall& c) {
        const auto* message = PagePointer<const CMessage>(c.data1);
        shown.push_back(message && message->m_pData ? message->m_pData[0] : -1);
        return S_OK;
    }, {PageArg::kMessage});
    auto update = [&](int value) {
        BYTE byte = static_cast<BYTE>(value);
        CMessage message;
        message.SetData(&byte, 1);
        EXPECT_EQ(Send(table, u"UpdatePage", 20, PageData(&message)), S_OK);
    };
    std::thread worker([&] {
        for (int i = 1; i <= 200; ++i) update(i);
    });
    worker.join();  // the GUI thread has served nothing meanwhile
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return !shown.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, (std::vector<int>{200}));
    // The next call after that one is posted again; on the GUI thread a call runs at once.
    std::thread again([&] { update(7); });
    again.join();
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return shown.size() == 2; }));
    update(9);
    EXPECT_EQ(shown, (std::vector<int>{200, 7, 9}));
}

// A worker holds a lock while it calls the page, and the GUI thread waits for that lock without
// serving: the call must come back by itself.
TEST(PageCommands, AWorkerHoldingALockNeverWaitsForTheGuiThread) {
    PageCommandTable table;
    bool ran = false;
    detail::PageTableByName::OnGui(table, u"UpdatePage", [&](const PageCall&) {
        ran = true;
        return S_OK;
    });
    std::mutex engine;
    std::atomic<bool> holding{false};
    std::thread step([&] {
        std::lock_guard lock(engine);
        holding = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        Send(table, u"UpdatePage");
    });
    while (!holding) std::this_thread::yield();
    // A plain wait for the lock, without serving the GUI thread.
    bool got = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!(got = engine.try_lock()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(got) << "the page call waited for the GUI thread while its caller held the lock";
    if (got) engine.unlock();
    ASSERT_TRUE(JoinPumping(step));
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return ran; }));
}

TEST(PageCommands, ACallerCommandRunsOnTheCallersThread) {
    PageCommandTable table;
    std::atomic<bool> onGui{true};
    detail::PageTableByName::OnCaller(table, u"GetHistoryCount", [&](const PageCall&) {
        onGui = ui::IsGuiThread();
        return HRESULT(3);
    });
    HRESULT answer = 0;
    std::thread worker([&] { answer = Send(table, u"GetHistoryCount"); });
    worker.join();
    EXPECT_EQ(answer, 3);
    EXPECT_FALSE(onGui);
}

TEST(PageCommands, APostedCallOfAPageThatHasGoneIsDropped) {
    auto table = std::make_unique<PageCommandTable>();
    std::atomic<int> runs{0};
    detail::PageTableByName::OnGui(*table, u"Clear Screen", [&](const PageCall&) {
        ++runs;
        return S_OK;
    });
    std::thread worker([&] { Send(*table, u"Clear Screen"); });
    worker.join();
    table.reset();  // the page goes before the GUI thread serves the call
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0);
}

TEST(PageCommands, AHandlerThatThrowsIsReported) {
    test::FakeErrorManager errors;
    PageCommandTable table;
    detail::PageTableByName::OnGui(table, u"LoadLastXML",
                                   [](const PageCall&) -> HRESULT { throw std::runtime_error("unreadable"); });
    EXPECT_EQ(Send(table, u"LoadLastXML"), E_FAIL);
    std::thread worker([&] { EXPECT_EQ(Send(table, u"LoadLastXML"), S_OK); });
    worker.join();
    ASSERT_TRUE(ui::PumpEventsUntil([&] { return errors.Reports().size() == 2; }));
    EXPECT_EQ(errors.Reports()[0].message, u"Failed in method Execute()");
}

}  // namespace
}  // namespace velmora::pages
