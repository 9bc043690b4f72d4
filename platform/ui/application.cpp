#include "platform/ui/application.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QThread>

#include "platform/com/com_error.h"
#include "platform/sync/blocking.h"
#include "platform/text/text.h"
#include "platform/ui/failures.h"
#include "platform/ui/screen_windows.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace velmora::ui {
namespace {

void ReportPostedFailure(std::exception_ptr failure);

int g_postedDepth = 0;  // GUI thread only: posted jobs running, one inside the other

// Posted work waits in our own queue (guarded by a standard mutex, so that the hand-over between
// threads is visible to the thread checkers); Qt only carries an empty wake-up event. One wake-up
// stands for every item queued before it is taken: a post finds one waiting and adds its item
// behind the others, so a worker that posts several things at once wakes the GUI thread once.
// The GUI thread then runs the items that were queued when it took the wake-up, in order; what
// comes meanwhile has a wake-up of its own, behind the events posted before it (a paint, a tap).
class Dispatcher : public QObject {
public:
    static constexpr QEvent::Type kWake = QEvent::Type(QEvent::User + 0x5601);

    bool Enqueue(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        WakeLocked();
        return true;
    }

    // Drops whatever is still queued; run on the GUI thread when the application goes.
    void Discard() {
        std::deque<std::function<void()>> dropped;
        {
            std::lock_guard lock(mutex_);
            dropped.swap(queue_);
            taken_ = 0;
        }
    }

    // GUI thread: an event loop is about to wait (or to pump) inside posted work, a modal dialog
    // or a wait for a worker. The items behind the running one get a wake-up of their own there,
    // so that the work they stand for (a second worker's invoke, the answer the wait is for) is not
    // held up until the running item returns.
    void NestedLoop() {
        if (running_ == 0) return;
        std::lock_guard lock(mutex_);
        if (taken_ == 0) return;
        taken_ = 0;
        if (!queue_.empty()) WakeLocked();
    }

protected:
    bool event(QEvent* e) override {
        bool wake = false;
        {
            // Taken before the event is even looked at: the poster made it under this lock.
            std::lock_guard lock(mutex_);
            wake = e->type() == kWake;
            if (wake) {
                wakeQueued_ = false;
                taken_ = queue_.size();
            }
        }
        if (!wake) return QObject::event(e);
        ++running_;
        const struct Depth {
            Depth() { ++g_postedDepth; }
            ~Depth() { --g_postedDepth; }
        } depth;
        for (;;) {
            std::function<void()> work;
            {
                std::lock_guard lock(mutex_);
                if (taken_ == 0 || queue_.empty()) {
                    taken_ = 0;
                    break;
                }
                --taken_;
                work = std::move(queue_.front());
                queue_.pop_front();
            }
            try {
                work();
            } catch (...) {
                ReportPostedFailure(std::current_exception());
            }
        }
        --running_;
        return true;
    }

private:
    // With mutex_ held: one wake-up event waits for the GUI thread.
    void WakeLocked() {
        if (wakeQueued_) return;
        wakeQueued_ = true;
        QCoreApplication::postEvent(this, new QEvent(kWake));
    }

    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool wakeQueued_ = false;  // a wake-up event is posted and not yet taken
    size_t taken_ = 0;         // items at the queue's front the running wake-up still runs
    int running_ = 0;          // GUI thread only: wake-ups being served (nested ones included)
};

// Posted work has no caller to hand its failure to: it goes to the standard error and to the
// failure reporter (which the program points at the error log, as any other failure of an Execute).
void ReportPostedFailure(std::exception_ptr failure) {
    HRESULT hr = 0;  // only a ComError (or an allocation) carries a result code
    std::u16string detail;
    try {
        std::rethrow_exception(failure);
    } catch (const com::ComError& error) {
        hr = error.Result();
        std::fprintf(stderr, "velmora ui: posted work failed: 0x%08X\n", static_cast<unsigned>(hr));
    } catch (const std::bad_alloc& error) {
        hr = E_OUTOFMEMORY;
        std::fprintf(stderr, "velmora ui: posted work failed: %s\n", error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "velmora ui: posted work failed: %s\n", error.what());
        detail = text::FromUtf8(error.what());
    } catch (...) {
        std::fprintf(stderr, "velmora ui: posted work failed\n");
    }
    ReportFailure({FailureKind::kPostedWork, hr, detail});
}

std::mutex g_dispatcherMutex;
Dispatcher* g_dispatcher = nullptr;  // guarded by g_dispatcherMutex
std::atomic<std::thread::id> g_guiThread{};
std::atomic<Application*> g_instance{nullptr};

int g_noArgc = 1;
char g_programName[] = "velmora";
char* g_noArgv[] = {g_programName, nullptr};

// Signals the waiter of an Invoke when the posted job goes, whether it ran or was dropped.
struct InvokeWaiter {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    bool ran = false;
    std::exception_ptr error;
};
struct Completion {
    explicit Completion(std::shared_ptr<InvokeWaiter> w) : waiter(std::move(w)) {}
    Completion(const Completion&) = delete;
    Completion& operator=(const Completion&) = delete;
    std::shared_ptr<InvokeWaiter> waiter;
    ~Completion() {
        std::lock_guard lock(waiter->mutex);
        waiter->finished = true;
        waiter->done.notify_all();
    }
};

}  // namespace

struct Application::State {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<Dispatcher> dispatcher;
    std::unique_ptr<WindowCare> windowCare;
};

Application::Application() : Application(g_noArgc, g_noArgv) {}

Application::Application(int& argc, char** argv) : state_(std::make_unique<State>()) {
    if (g_instance.load()) {
        std::fprintf(stderr, "velmora ui: only one Application per process\n");
        std::abort();
    }
    // A QApplication made elsewhere (a test harness, a host program) is adopted as it is.
    if (!QCoreApplication::instance()) {
        // On an X display the window's changes go to the server over its socket rather than
        // through shared memory: the pages change a few small boxes at a time, and a shared image
        // makes every paint wait for the server's word that it has read the last one (a round trip
        // per paint, ten times a second in a transect). A setting of the environment's own stays.
        if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM")) qputenv("QT_XCB_NO_MITSHM", "1");
        state_->app = std::make_unique<QApplication>(argc, argv);
    }
    Start();
}

void Application::Start() {
    g_guiThread.store(std::this_thread::get_id());
    state_->dispatcher = std::make_unique<Dispatcher>();
    if (QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance())
        QObject::connect(events, &QAbstractEventDispatcher::aboutToBlock, state_->dispatcher.get(),
                         [dispatcher = state_->dispatcher.get()] { dispatcher->NestedLoop(); });
    state_->windowCare = std::make_unique<WindowCare>();
    {
        std::lock_guard lock(g_dispatcherMutex);
        g_dispatcher = state_->dispatcher.get();
    }
    g_instance.store(this);
    // Code below the user-interface layer hands work that may block to RunBlocking: on the GUI
    // thread it runs on a helper thread while the GUI thread serves its events.
    sync::SetBlockingRunner([](const std::function<void()>& work) { RunBlockingWork(work); });
}

Application::~Application() {
    sync::SetBlockingRunner({});
    {
        std::lock_guard lock(g_dispatcherMutex);
        g_dispatcher = nullptr;
    }
    // Work still queued is dropped: its waiters are released with "did not run".
    state_->dispatcher->Discard();
    state_->dispatcher.reset();
    state_->windowCare.reset();
    state_->app.reset();
    g_instance.store(nullptr);
    g_guiThread.store(std::thread::id{});
}

Application* Application::Instance() { return g_instance.load(); }

QApplication& Application::Qt() { return *static_cast<QApplication*>(QCoreApplication::instance()); }

int Application::Run() {
    RequireGuiThread("Application::Run");
    return QApplication::exec();
}

void Application::Quit(int exitCode) {
    RunOnGui([exitCode] {
        CancelWaits();
        QCoreApplication::exit(exitCode);
    });
}

bool IsGuiThread() {
    const auto gui = g_guiThread.load();
    if (gui != std::thread::id{}) return gui == std::this_thread::get_id();
    // No Application (yet): the thread of whatever QApplication exists.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool Post(std::function<void()> work) {
    std::lock_guard lock(g_dispatcherMutex);
    if (!g_dispatcher) return false;
    return g_dispatcher->Enqueue(std::move(work));
}

struct LatestPost::State {
    std::mutex mutex;
    std::function<void()> work;  // the newest, waiting
    bool queued = false;         // a job of this object waits for the GUI thread
    bool alive = true;
};

LatestPost::LatestPost() : state_(std::make_shared<State>()) {}

LatestPost::~LatestPost() {
    std::lock_guard lock(state_->mutex);
    state_->alive = false;
    state_->work = nullptr;
}

void LatestPost::Post(std::function<void()> work) {
    {
        std::lock_guard lock(state_->mutex);
        state_->work = std::move(work);
        if (state_->queued) return;
        state_->queued = true;
    }
    const bool posted = ui::Post([state = state_] {
        std::function<void()> newest;
        {
            std::lock_guard lock(state->mutex);
            state->queued = false;
            if (!state->alive) return;
            newest = std::move(state->work);
            state->work = nullptr;
        }
        if (newest) newest();
    });
    if (!posted) {
        std::lock_guard lock(state_->mutex);
        state_->queued = false;
        state_->work = nullptr;
    }
}

void RunOnGui(std::function<void()> work) {
    if (IsGuiThread()) {
        work();
    } else {
        Post(std::move(work));
    }
}

bool detail::InvokeVoid(std::function<void()> work) {
    if (IsGuiThread()) {
        work();
        return true;
    }
    auto waiter = std::make_shared<InvokeWaiter>();
    auto completion = std::make_shared<Completion>(waiter);
    const bool posted = Post([work = std::move(work), waiter, completion] {
        try {
            work();
            std::lock_guard lock(waiter->mutex);
            waiter->ran = true;
        } catch (...) {
            std::lock_guard lock(waiter->mutex);
            waiter->error = std::current_exception();
        }
    });
    completion.reset();  // from here on only the posted job keeps it
    if (!posted) return false;
    std::unique_lock lock(waiter->mutex);
    waiter->done.wait(lock, [&] { return waiter->finished; });
    if (waiter->error) std::rethrow_exception(waiter->error);
    return waiter->ran;
}

int detail::PostedWorkDepth() { return IsGuiThread() ? g_postedDepth : 0; }

namespace {
detail::BoxTurnsHooks g_boxTurns;  // set while the program starts, before any thread asks

uint64_t TurnOfCurrentWork() { return g_boxTurns.turnOfCurrentWork ? g_boxTurns.turnOfCurrentWork() : 0; }
void InheritTurn(uint64_t turn) {
    if (g_boxTurns.inheritTurn) g_boxTurns.inheritTurn(turn);
}
bool BoxOpenBeneath() { return g_boxTurns.boxOpenBeneath && g_boxTurns.boxOpenBeneath(); }
}  // namespace

void detail::InstallBoxTurnsHooks(const BoxTurnsHooks& hooks) { g_boxTurns = hooks; }

namespace {
// Touched on the GUI thread only.
int g_waitsWithEvents = 0;
uint64_t g_outermostWaits = 0;  // outermost waits begun so far
std::vector<std::function<void()>> g_afterWaits;

// Counts a wait of the GUI thread that serves events; the outermost one, when it ends, posts what
// was held back for it.
class WaitWithEvents {
public:
    WaitWithEvents() {
        if (g_waitsWithEvents++ == 0) ++g_outermostWaits;
    }
    ~WaitWithEvents() {
        if (--g_waitsWithEvents > 0) return;
        auto held = std::exchange(g_afterWaits, {});
        for (auto& action : held) Post(std::move(action));
    }
    WaitWithEvents(const WaitWithEvents&) = delete;
    WaitWithEvents& operator=(const WaitWithEvents&) = delete;
};
}  // namespace

namespace {
std::vector<CancellableWait*> g_cancellableWaits;  // GUI thread only
}  // namespace

CancellableWait::CancellableWait(std::function<void()> cancel) : cancel_(std::move(cancel)) {
    RequireGuiThread("CancellableWait");
    g_cancellableWaits.push_back(this);
}

CancellableWait::~CancellableWait() { std::erase(g_cancellableWaits, this); }

void CancellableWait::Cancel() {
    if (std::exchange(asked_, true) || !cancel_) return;
    cancel_();
}

void CancelWaits() {
    RequireGuiThread("CancelWaits");
    // A cancel may end a wait (and its object) or begin another: each is asked once, by a copy.
    for (CancellableWait* wait : std::vector<CancellableWait*>(g_cancellableWaits))
        if (std::find(g_cancellableWaits.begin(), g_cancellableWaits.end(), wait) != g_cancellableWaits.end())
            wait->Cancel();
}

bool WaitingWithEvents() { return IsGuiThread() && g_waitsWithEvents > 0; }

uint64_t CurrentWaitWithEvents() { return WaitingWithEvents() ? g_outermostWaits : 0; }

void AfterWaitsWithEvents(std::function<void()> action) {
    if (WaitingWithEvents()) {
        g_afterWaits.push_back(std::move(action));
    } else {
        Post(std::move(action));
    }
}

namespace {
bool PumpEvents(const std::function<bool()>& done, std::chrono::milliseconds timeout, bool takeInput);

// What a wait of the GUI thread serves: the operator's input is held back, unless the wait takes it
// or a box or dialog is open beneath the waiting work (the work came in while it was open): that box
// must be answerable, and while it is open (modal) the input reaches nothing else.
QEventLoop::ProcessEventsFlags InputFlags(bool takeInput) {
    return takeInput || BoxOpenBeneath() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
}

// Serves the GUI thread's events until `finished`, waiting for the next event in between rather
// than looking again after a pause: whoever sets `finished` wakes the GUI thread's event loop.
void ServeEventsUntilWoken(const std::atomic<bool>& finished, bool takeInput) {
    const WaitWithEvents counted;
    while (!finished.load()) {
        QCoreApplication::processEvents(InputFlags(takeInput) | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Wakes the GUI thread's event loop from any thread (a wake-up with nothing to do is passed over).
void WakeGuiThread() {
    if (QCoreApplication* app = QCoreApplication::instance())
        if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance(app->thread()))
            dispatcher->wakeUp();
}

// GUI thread: a loop that serves events begins inside whatever runs now (posted work, perhaps).
void NestedLoopBegins() {
    std::lock_guard lock(g_dispatcherMutex);
    if (g_dispatcher) g_dispatcher->NestedLoop();
}
}  // namespace

bool PumpEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return PumpEvents(done, timeout, false);
}

namespace {
bool PumpEvents(const std::function<bool()>& done, std::chrono::milliseconds timeout, bool takeInput) {
    const bool gui = IsGuiThread();
    std::optional<WaitWithEvents> counted;
    if (gui) counted.emplace();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        if (gui) {
            NestedLoopBegins();
            QCoreApplication::processEvents(InputFlags(takeInput), 10);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (!done()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
}  // namespace

void RunBlockingWork(const std::function<void()>& work, bool takeInput) {
    if (!IsGuiThread()) {
        work();
        return;
    }
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
    // A box the helper asks for, for the work of an open box, is that box's child.
    const uint64_t turn = TurnOfCurrentWork();
    std::thread helper([&] {
        InheritTurn(turn);
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        finished.store(true);
        WakeGuiThread();
    });
    // The work bounds its own waits; the GUI thread serves posts until it has ended.
    ServeEventsUntilWoken(finished, takeInput);
    helper.join();
    if (failure) std::rethrow_exception(failure);
}

void RequireGuiThread(const char* what) {
#ifndef NDEBUG
    if (!IsGuiThread()) {
        std::fprintf(stderr, "velmora ui: %s called outside the GUI thread\n", what);
        std::abort();
    }
#else
    (void)what;
#endif
}

}  // namespace velmora::ui
