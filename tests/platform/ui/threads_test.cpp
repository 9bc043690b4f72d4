// Cross-thread work on the GUI thread: posts, invokes, message boxes from workers and backing
// stores painted by workers, under the thread checker.
#include "platform/ui/application.h"
#include "platform/ui/backing_store.h"
#include "platform/ui/message_box.h"
#include "platform/ui/resources.h"
#include "platform/ui/windows.h"
#include "platform/com/com_error.h"
#include "platform/sync/sync.h"
#include "tests/framework/include/fake_error_manager.h"
#include "tests/platform/ui/ui_test_env.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace velmora;
using namespace velmora::ui;
using velmora::ui::test::JoinPumping;

TEST(GuiThread, PostedWorkRunsOnTheGuiThreadInOrder) {
    std::vector<int> order;  // touched only on the GUI thread
    std::atomic<bool> allOnGui{true};
    std::thread worker([&] {
        EXPECT_FALSE(IsGuiThread());
        for (int i = 0; i < 200; ++i) {
            ASSERT_TRUE(Post([&, i] {
                if (!IsGuiThread()) allOnGui = false;
                order.push_back(i);
            }));
        }
    });
    ASSERT_TRUE(JoinPumping(worker));
    ASSERT_TRUE(PumpEventsUntil([&] { return order.size() == 200; }));
    EXPECT_TRUE(allOnGui);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
}

namespace {
// Counts the events of the application's own kinds (QEvent::User and up) any object receives.
class UserEventCounter : public QObject {
public:
    UserEventCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~UserEventCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() >= QEvent::User && event->type() <= QEvent::MaxUser) ++count;
        return false;
    }
};

// Posts `items` from a worker while the GUI thread is busy with a posted item that waits until
// the worker has posted them all: they wait in the queue together. Returns the worker.
std::thread PostWhileBusy(std::vector<std::function<void()>> items) {
    struct Gate {
        std::mutex mutex;
        std::condition_variable open;
        bool posted = false;
    };
    auto gate = std::make_shared<Gate>();
    EXPECT_TRUE(Post([gate] {
        std::unique_lock lock(gate->mutex);
        gate->open.wait(lock, [&] { return gate->posted; });
    }));
    return std::thread([gate, items = std::move(items)]() mutable {
        for (auto& item : items) EXPECT_TRUE(Post(std::move(item)));
        std::lock_guard lock(gate->mutex);
        gate->posted = true;
        gate->open.notify_all();
    });
}
}  // namespace

TEST(GuiThread, ABurstOfPostsWakesTheGuiThreadOnceAndRunsInOrder) {
    // A worker hands over several things at once (a result's drawing, a sound, a status) while the
    // GUI thread is busy: they reach it as one wake-up, not one per post.
    UserEventCounter events;
    std::vector<int> order;  // GUI thread only
    std::vector<std::function<void()>> items;
    for (int i = 0; i < 50; ++i) items.push_back([&order, i] { order.push_back(i); });
    std::thread worker = PostWhileBusy(std::move(items));
    ASSERT_TRUE(PumpEventsUntil([&] { return order.size() == 50; }));
    worker.join();
    for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
    // The busy item's own wake-up and the burst's.
    EXPECT_LE(events.count, 2) << "50 posts took " << events.count << " events";
}

TEST(GuiThread, WorkQueuedBehindWorkThatWaitsWithEventsRunsDuringTheWait) {
    // Two items queued together: the first waits with events (for a worker, in a modal loop)
    // until the second has run. Running the batch one item after the other would never end.
    struct Case {
        const char* name;
        std::function<bool(std::function<bool()> secondRan)> wait;
    };
    const Case cases[] = {
        {"waits with events", [](std::function<bool()> secondRan) { return PumpEventsUntil(secondRan); }},
        {"modal loop",
         [](std::function<bool()> secondRan) {
             QEventLoop loop;
             QTimer check;  // the loop ends once the second item has run (or gives up)
             const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             QObject::connect(&check, &QTimer::timeout, &loop, [&] {
                 if (secondRan() || std::chrono::steady_clock::now() > giveUp) loop.quit();
             });
             check.start(1);
             loop.exec();
             return secondRan();
         }},
        {"blocking work",
         [](std::function<bool()> secondRan) {
             std::atomic<bool> seen{false};
             RunBlockingWork([&] { seen = Invoke([&] { return secondRan(); }).value_or(false); });
             return seen.load();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool secondRan = false;
        std::optional<bool> waited;
        std::thread worker = PostWhileBusy({[&] { waited = c.wait([&] { return secondRan; }); },
                                            [&] { secondRan = true; }});
        ASSERT_TRUE(JoinPumping(worker));
        ASSERT_TRUE(PumpEventsUntil([&] { return waited.has_value(); }, std::chrono::seconds(60)));
        EXPECT_TRUE(*waited);
    }
}

TEST(GuiThread, AFailureOfPostedWorkIsReportedAndTheWorkBehindItStillRuns) {
    velmora::test::FakeErrorManager errors;
    bool after = false;
    std::thread worker([&] {
        Post([] { throw com::ComError(E_ACCESSDENIED); });
        Post([] { throw std::runtime_error("gone"); });
        Post([&] { after = true; });
    });
    ASSERT_TRUE(JoinPumping(worker));
    ASSERT_TRUE(PumpEventsUntil([&] { return after; }));
    const auto reports = errors.Reports();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].hr, E_ACCESSDENIED);
    EXPECT_EQ(reports[0].message, u"Failed in method Execute()");
    // No result code the exception did not carry: what it says is the detail.
    EXPECT_EQ(reports[1].hr, 0);
    EXPECT_EQ(reports[1].message, u"gone (Failed in method Execute())");
}

TEST(GuiThread, AWorkerRunsAModalDialogAndReadsItsFields) {
    // The station flow's pattern from its processing thread: fill, run over the owner, read.
    QWidget owner;
    owner.show();
    const Handle32 handle = WindowHandle(&owner);
    auto previous = SetDialogResponder([](QDialog& d) {
        d.findChild<QLineEdit*>()->setText(d.findChild<QLineEdit*>()->text() + "5");
        return int(QDialog::Accepted);
    });
    int result = 0;
    std::u16string read;
    std::atomic<bool> builtOnGui{false}, readOnGui{false};
    std::thread worker([&] {
        result = RunModal(
            handle,
            [&](QWidget* parent) {
                builtOnGui = IsGuiThread() && parent == &owner;
                auto dialog = std::make_unique<QDialog>(parent);
                (new QLineEdit(dialog.get()))->setText("0.2");  // owned by the dialog
                return dialog;
            },
            [&](QDialog& d, int) {
                readOnGui = IsGuiThread();
                read = d.findChild<QLineEdit*>()->text().toStdU16String();
            });
    });
    ASSERT_TRUE(JoinPumping(worker));
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(read, u"0.25");
    EXPECT_TRUE(builtOnGui);
    EXPECT_TRUE(readOnGui);
    SetDialogResponder(previous);
}

TEST(GuiThread, InvokeReturnsTheValueAndRethrowsInTheCaller) {
    std::optional<int> value;
    bool threw = false;
    std::thread worker([&] {
        value = Invoke([] { return IsGuiThread() ? 42 : -1; });
        try {
            Invoke([] { throw std::runtime_error("refused"); });
        } catch (const std::runtime_error&) {
            threw = true;
        }
    });
    ASSERT_TRUE(JoinPumping(worker));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(threw);
}

TEST(GuiThread, InvokeOnTheGuiThreadRunsInlineEvenInsidePostedWork) {
    // A blocking invoke from the GUI thread itself must not wait for the event loop.
    int ran = 0;
    EXPECT_TRUE(Invoke([&] { ++ran; }));
    EXPECT_EQ(ran, 1);
    bool nestedDone = false;
    Post([&] { nestedDone = Invoke([&] { ++ran; }); });
    ASSERT_TRUE(PumpEventsUntil([&] { return nestedDone; }));
    EXPECT_EQ(ran, 2);
}

TEST(GuiThread, StoppingAWorkerThatIsAskingAQuestionDoesNotDeadlock) {
    // The GUI thread stops a worker (flag and bounded wait) while the worker sits in a message box:
    // waiting with PumpEventsUntil serves the box, so the worker sees the flag and ends.
    ScriptedMessageBoxes boxes{IDYES};
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::atomic<bool> asking{false};
    std::thread watchdog([&] {
        while (!stop) {
            asking = true;
            MessageBox(0, u"Lost ensembles. Abort?", u"Warning", MB_YESNO);
        }
        finished = true;
    });
    while (!asking) std::this_thread::yield();
    stop = true;
    EXPECT_TRUE(PumpEventsUntil([&] { return finished.load(); }, std::chrono::seconds(10)));
    watchdog.join();
    // Off the GUI thread the same wait only waits.
    std::thread other([] { EXPECT_FALSE(PumpEventsUntil([] { return false; }, std::chrono::milliseconds(5))); });
    other.join();
}

TEST(GuiThread, WorkPostedWhileTheGuiThreadSitsInAModalLoopStillRuns) {
    // A modal loop opened by posted work (a dialog from a worker's invoke) must not hold up the
    // posts behind it, or a second worker's invoke would never return.
    std::atomic<bool> inModal{false};
    bool modalClosed = false;
    QEventLoop* modal = nullptr;
    Post([&] {
        QEventLoop loop;
        modal = &loop;
        inModal = true;
        loop.exec();
        modal = nullptr;
        modalClosed = true;
    });
    std::thread worker([&] {
        while (!inModal) std::this_thread::yield();
        const bool ran = Invoke([&] { modal->quit(); });
        EXPECT_TRUE(ran);
    });
    ASSERT_TRUE(JoinPumping(worker));
    ASSERT_TRUE(PumpEventsUntil([&] { return modalClosed; }));
}

TEST(GuiThread, WorkerMessageBoxAndBackingStorePaintingRunSideBySide) {
    ScriptedMessageBoxes boxes{IDNO};
    auto store = std::make_shared<BackingStore>(QSize(64, 48), Qt::white);
    BackingStoreWidget view(store);
    view.resize(64, 48);
    view.show();
    const Handle32 owner = WindowHandle(&view);

    int answer = 0;
    bool continuedAfterBox = false;
    std::thread asker([&] {
        answer = MessageBox(owner, u"Too many ensembles lost. Abort the transect?", u"Warning",
                            MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
        continuedAfterBox = true;
    });
    std::thread painter([&] {
        for (int row = 0; row < 48; ++row) {
            store->Paint([row](QPainter& p) { p.fillRect(0, row, 64, 1, QColor(row * 5, 0, 255 - row * 5)); });
        }
    });
    ASSERT_TRUE(JoinPumping(asker));
    ASSERT_TRUE(JoinPumping(painter));

    EXPECT_EQ(answer, IDNO);
    EXPECT_TRUE(continuedAfterBox);
    const auto seen = boxes.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, u"Too many ensembles lost. Abort the transect?");
    EXPECT_EQ(seen[0].caption, u"Warning");
    EXPECT_EQ(seen[0].owner, owner);
    EXPECT_EQ(seen[0].buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(seen[0].defaultAnswer, IDNO);
    EXPECT_EQ(seen[0].icon, MessageBoxIcon::Question);

    const QImage shown = view.grab().toImage();
    EXPECT_EQ(shown.pixelColor(10, 0), QColor(0, 0, 255));
    EXPECT_EQ(shown.pixelColor(10, 47), QColor(235, 0, 20));
}

TEST(GuiThread, ManyWorkersAskAndPaintAtOnce) {
    // Several workers each ask one question while others paint: every answer comes back to the
    // worker that asked, in any interleaving.
    ScriptedMessageBoxes boxes;  // default button every time
    auto store = std::make_shared<BackingStore>(QSize(32, 32));
    BackingStoreWidget view(store);
    std::vector<std::thread> workers;
    std::vector<int> answers(6, 0);
    for (int i = 0; i < 6; ++i) {
        workers.emplace_back([&, i] {
            const uint32_t type = (i % 2) ? (MB_OKCANCEL | MB_DEFBUTTON2) : MB_OK;
            // Each its own question: the same question asked while it waits would be folded into it.
            answers[i] =
                MessageBox(0, u"question " + std::u16string(1, static_cast<char16_t>(u'0' + i)), u"caption", type);
            store->Paint([i](QPainter& p) { p.fillRect(i * 5, 0, 5, 32, Qt::green); });
        });
    }
    for (auto& worker : workers) ASSERT_TRUE(JoinPumping(worker));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(answers[i], (i % 2) ? IDCANCEL : IDOK) << i;
    EXPECT_EQ(boxes.Seen().size(), 6u);
    EXPECT_EQ(store->Snapshot().pixelColor(27, 5), QColor(Qt::green));
}

TEST(GuiThread, ResourcesAreReadFromWorkersWhileRegistered) {
    auto module = ResourceModule::Register(u"ThreadedResources");
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char16_t buffer[64];
        while (!stop) {
            module->LoadString(7, buffer);
            (void)module->Bitmap(1);
            (void)ResourceModule::Find(module->Handle());
        }
    });
    for (int i = 0; i < 200; ++i) {
        module->SetString(7, u"text " + std::u16string(i % 10, u'x'));
        QImage image(4, 4, QImage::Format_ARGB32);
        image.fill(Qt::red);
        module->SetBitmap(1, image);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(module->String(7), u"text xxxxxxxxx");
    ResourceModule::Unregister(module->Handle());
}

namespace {
// The voluntary context switches of the calling thread so far.
long VoluntarySwitches() {
    FILE* status = std::fopen("/proc/thread-self/status", "r");
    if (!status) return -1;
    long switches = -1;
    char line[256];
    while (std::fgets(line, sizeof line, status))
        if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &switches) == 1) break;
    std::fclose(status);
    return switches;
}
}  // namespace

TEST(GuiThread, WaitingForBlockingWorkTheGuiThreadSleepsUntilAnEventComesNotInPauses) {
    // The work has the GUI thread do a few things, then waits in vain for an answer, as an
    // exchange with a silent instrument does until its time limit. The GUI thread wakes for those
    // things and for the work's end: a wait that looked again every millisecond would wake a
    // hundred times and more, and drain a handheld's battery while the instrument is set up.
    const long before = VoluntarySwitches();
    ASSERT_GE(before, 0);
    int served = 0;  // GUI thread only
    velmora::sync::Event answer(velmora::sync::ResetMode::kManual);  // never given
    RunBlockingWork([&] {
        for (int i = 0; i < 3; ++i) EXPECT_TRUE(Invoke([&] { ++served; }));
        EXPECT_FALSE(answer.Wait(200));
    });
    const long woken = VoluntarySwitches() - before;
    EXPECT_EQ(served, 3);
    EXPECT_LT(woken, 40) << "the GUI thread woke " << woken << " times while the work ran";
}
