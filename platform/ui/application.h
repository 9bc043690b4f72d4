// The application object and the GUI thread.
//
// Widgets are touched only on the GUI thread: the thread that created the Application. Any other
// thread hands work to it with Post (non-blocking) or Invoke (blocking, for the few calls whose
// answer it needs: modal dialogs and message boxes). Two rules keep this free of deadlocks:
//   - a thread never holds a lock of the system while it waits for the GUI thread;
//   - the GUI thread never waits for a worker that may be waiting for it; where it must wait for a
//     worker, it pumps its events meanwhile (PumpEventsUntil).
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

class QApplication;

namespace velmora::ui {

// Owns the QApplication (or adopts one that exists already). One per process; the thread that
// constructs it becomes the GUI thread. Post and Invoke need it.
class Application {
public:
    Application();                         // no command line
    Application(int& argc, char** argv);  // argc and argv must outlive the object (Qt's rule)
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    static Application* Instance();
    QApplication& Qt();

    // Runs the event loop until Quit; returns its exit code. GUI thread only.
    int Run();
    // Ends the event loop; from any thread. Every wait the operator could cut short is cut short
    // (CancelWaits): the program ends once the work it waits for has stopped, not once that work
    // has run its course.
    static void Quit(int exitCode = 0);

private:
    void Start();
    struct State;
    std::unique_ptr<State> state_;
};

// True on the GUI thread (false when no application exists).
bool IsGuiThread();

// Queues work for the GUI thread and returns at once; work runs in the order posted. Returns false
// (and drops the work) when there is no GUI thread to run it.
bool Post(std::function<void()> work);

// Runs work on the GUI thread now when called there, else posts it.
void RunOnGui(std::function<void()> work);

// Work for the GUI thread of which only the newest counts (a display that shows the newest values
// as they come): Post queues it unless work of this object waits already, which the new work then
// replaces. So at most one job of the object waits for the GUI thread, however often and from
// however many threads Post is called. Work that has not run when the object goes is dropped.
class LatestPost {
public:
    LatestPost();
    ~LatestPost();
    LatestPost(const LatestPost&) = delete;
    LatestPost& operator=(const LatestPost&) = delete;

    void Post(std::function<void()> work);

private:
    struct State;
    std::shared_ptr<State> state_;
};

namespace detail {
// Runs work on the GUI thread and waits for it (inline on the GUI thread itself). Returns false
// when it could not run (no application, or the application went away first). An exception
// thrown by work is rethrown in the caller.
bool InvokeVoid(std::function<void()> work);
// GUI thread: how many posted jobs run now, one inside the other (0 outside posted work).
int PostedWorkDepth();
// What the GUI thread's waits and the helpers they start need of the turns the boxes and dialogs
// take (the message boxes install it; until they do, no box is open).
struct BoxTurnsHooks {
    uint64_t (*turnOfCurrentWork)() = nullptr;    // the open box whose own work runs now (0: none)
    uint64_t (*inheritTurn)(uint64_t) = nullptr;  // the thread's boxes are children of that box
    bool (*boxOpenBeneath)() = nullptr;           // a box is open beneath the work that runs now
};
void InstallBoxTurnsHooks(const BoxTurnsHooks& hooks);
}  // namespace detail

// Blocking call on the GUI thread from any thread. For work returning void: true when it ran.
// For work returning a value: the value, or nothing when it could not run.
template <typename Work>
auto Invoke(Work&& work) {
    using Result = std::invoke_result_t<Work&>;
    if constexpr (std::is_void_v<Result>) {
        return detail::InvokeVoid(std::function<void()>(std::forward<Work>(work)));
    } else {
        auto result = std::make_shared<std::optional<Result>>();
        auto call = std::make_shared<std::decay_t<Work>>(std::forward<Work>(work));
        detail::InvokeVoid([result, call] { result->emplace((*call)()); });
        return std::move(*result);
    }
}

// Waits until done() is true or the time runs out; returns done(). On the GUI thread it processes
// events (posted work included) meanwhile: this is how the GUI thread waits for a worker that may
// call Invoke (stopping a worker that may be showing a message box). Elsewhere it only waits.
// The operator's input (taps, keys) is held back meanwhile and taken once the wait has ended, as
// if the GUI thread had been busy: nothing the operator starts runs in the middle of the waiting
// caller's work. A dialog or message box opened during the wait takes its input as usual.
bool PumpEventsUntil(const std::function<bool()>& done,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));

// Whether the GUI thread is serving events while it waits (inside PumpEventsUntil or
// RunBlockingWork). Whatever runs from such a wait runs in the middle of the waiting caller's work.
bool WaitingWithEvents();

// The number of the outermost wait of the GUI thread that serves events (they are counted from 1
// as they begin); 0 while none runs or off the GUI thread. For the program's test control.
uint64_t CurrentWaitWithEvents();

// Runs action on the GUI thread once no wait of the GUI thread serves events any more: posted at
// once when none does, else posted when the outermost wait has ended. For what must not happen in
// the middle of other work, such as tearing the application down while a page waits for a worker.
void AfterWaitsWithEvents(std::function<void()> action);

// Runs work that blocks until a worker thread has done something (stopping or resetting a task
// thread, joining a worker). On the GUI thread the work runs on a helper thread while the GUI thread
// pumps its events, so a worker that invokes the GUI thread meanwhile is served; elsewhere it runs
// inline. An exception thrown by work is rethrown in the caller. The operator's input is held back
// meanwhile, as by PumpEventsUntil, unless `takeInput`: a wait the operator can cut short (a busy
// overlay with its Cancel over the area it covers) takes taps and keys as they come.
void RunBlockingWork(const std::function<void()>& work, bool takeInput = false);

// A wait of the GUI thread that the operator can cut short (a busy overlay with its Cancel), known
// for as long as the object lives: CancelWaits asks it to end through `cancel`, as its Cancel
// would, once. GUI thread only.
class CancellableWait {
public:
    explicit CancellableWait(std::function<void()> cancel);
    ~CancellableWait();
    CancellableWait(const CancellableWait&) = delete;
    CancellableWait& operator=(const CancellableWait&) = delete;

    // Asks the work to end (once; a second call does nothing).
    void Cancel();

private:
    std::function<void()> cancel_;
    bool asked_ = false;
};

// GUI thread: asks every wait the operator can cut short to end, as its Cancel would. The program
// is ending (a quit, the window closed): what it waits for stops where it is.
void CancelWaits();

// Checks that the caller is on the GUI thread; a debug build stops with a message otherwise.
void RequireGuiThread(const char* what);

}  // namespace velmora::ui
