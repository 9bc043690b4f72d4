// Threads, locks and waitable objects: a recursive critical section, events, counting semaphores,
// a wait over several objects at once, and threads that can start suspended and be joined with a
// time limit.
//
// Every waitable object keeps its state under one process-wide lock. A waiting thread registers
// a condition variable of its own on each object it waits for; setting an event or releasing a
// semaphore wakes exactly the threads registered on that object. Because the state test, the
// registration and the sleep all happen under that one lock, no wake-up can slip in between, and
// nobody polls.
#pragma once

#include "platform/handles/handle_table.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velmora::sync {

// A time-out that never ends.
inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;
// The most objects one wait covers.
inline constexpr size_t kMaximumWaitObjects = 64;

// --- Critical section -----------------------------------------------------------------------

// A recursive mutex: the thread that holds it may enter again and must leave as often.
class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void Enter() { mutex_.lock(); }
    void Leave() { mutex_.unlock(); }
    // Enters when that is possible at once; returns whether it entered.
    bool TryEnter() { return mutex_.try_lock(); }

    // Holds the section for the lifetime of the guard.
    class Guard {
    public:
        explicit Guard(CriticalSection& section) : section_(section) { section_.Enter(); }
        ~Guard() { section_.Leave(); }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        CriticalSection& section_;
    };

private:
    std::recursive_mutex mutex_;
};

// --- Waitable objects -----------------------------------------------------------------------

namespace detail {
struct Waiter;
class WaitAccess;
}  // namespace detail

// An object that threads can wait for: an Event or a Semaphore. Objects are shared (held by
// std::shared_ptr) so that they can be handed out as 32-bit handles through WaitableHandles();
// an object must stay alive while a thread waits for it.
class Waitable {
public:
    virtual ~Waitable();
    Waitable(const Waitable&) = delete;
    Waitable& operator=(const Waitable&) = delete;

    // Waits until the object is signalled and takes it (one count of a semaphore; an auto-reset
    // event resets). Returns false when the time-out passed first. 0 only tests; kInfinite waits
    // without a limit.
    bool Wait(uint32_t timeoutMs = kInfinite);

protected:
    Waitable() = default;
    // Wakes every thread that waits for this object; called with the state lock held.
    void WakeWaitersLocked();
    // The process-wide lock under which every object's state changes.
    static std::unique_lock<std::mutex> LockState();

private:
    friend class detail::WaitAccess;
    // Both are called with the state lock held.
    virtual bool IsSignalledLocked() const = 0;
    virtual void TakeLocked() = 0;

    std::vector<detail::Waiter*> waiters_;
};

enum class ResetMode { kManual, kAuto };

// A manual-reset event stays set until Reset(); an auto-reset event lets one wait through and
// resets itself.
class Event final : public Waitable {
public:
    explicit Event(ResetMode mode, bool initiallySet = false);

    void Set();
    void Reset();
    ResetMode Mode() const { return mode_; }

private:
    bool IsSignalledLocked() const override { return set_; }
    void TakeLocked() override;

    const ResetMode mode_;
    bool set_;
};

// A counting semaphore: signalled while its count is above 0; each wait takes one count.
class Semaphore final : public Waitable {
public:
    // Throws std::invalid_argument unless 0 <= initialCount <= maximumCount and maximumCount > 0.
    Semaphore(int32_t initialCount, int32_t maximumCount);

    // Adds `count` (> 0). Fails, and leaves the count unchanged, when the count would pass the
    // maximum. *previous (when given) receives the count before a successful release.
    bool Release(int32_t count = 1, int32_t* previous = nullptr);
    int32_t MaximumCount() const { return maximum_; }

private:
    bool IsSignalledLocked() const override { return count_ > 0; }
    void TakeLocked() override { --count_; }

    const int32_t maximum_;
    int32_t count_;
};

// --- Waits over several objects -------------------------------------------------------------

struct WaitResult {
    enum class Status {
        kSignalled,  // `index` is the object that was taken (for a wait for all: 0)
        kTimedOut,
        kFailed,     // no object, more than kMaximumWaitObjects, a null object, or a wait for
                     // all that names one object twice
    };
    Status status = Status::kFailed;
    size_t index = 0;

    bool Signalled() const { return status == Status::kSignalled; }
    bool TimedOut() const { return status == Status::kTimedOut; }
    bool Failed() const { return status == Status::kFailed; }
};

// Waits until at least one object is signalled. When several are, the one with the lowest index
// wins, and only that object is taken (one count of a semaphore; an auto-reset event resets; a
// manual-reset event stays set). The objects may be of both kinds and may repeat.
WaitResult WaitForAny(std::span<Waitable* const> objects, uint32_t timeoutMs = kInfinite);
WaitResult WaitForAny(std::span<const std::shared_ptr<Waitable>> objects,
                      uint32_t timeoutMs = kInfinite);

// Waits until all objects are signalled at the same moment and then takes each of them once.
// Nothing is taken while any of them is not signalled.
WaitResult WaitForAll(std::span<Waitable* const> objects, uint32_t timeoutMs = kInfinite);
WaitResult WaitForAll(std::span<const std::shared_ptr<Waitable>> objects,
                      uint32_t timeoutMs = kInfinite);

// The process-wide table through which waitable objects travel as 32-bit handles (a port hands
// its semaphore to the device manager this way). Whoever inserts an object removes it again.
HandleTable<Waitable>& WaitableHandles();

// --- Threads --------------------------------------------------------------------------------

// The calling thread's id (the kernel's thread id, as debuggers and /proc show it).
uint32_t CurrentThreadId();

// A thread that runs one function. It may start suspended: then the function runs only after
// Resume(). An exception that escapes the function ends the thread, not the process; it is
// written to standard error.
//
// Destruction:
//  - a thread that was started suspended and never resumed ends without running its function;
//  - a thread whose function has ended is joined;
//  - a thread whose function still runs (a Join that timed out) is left to finish on its own:
//    the object lets go of it, and the function, with everything it captured, is released on
//    that thread when it returns. Whatever the function uses must therefore be owned by what it
//    captured (a shared_ptr), not by the owner of the Thread object.
class Thread {
public:
    enum class Start { kRunning, kSuspended };

    // Debuggers and `top -H` show the first 15 bytes of the name.
    explicit Thread(std::function<void()> body, Start start = Start::kRunning,
                    std::string_view name = {});
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Lets a suspended thread run its function; does nothing otherwise.
    void Resume();
    // Waits up to timeoutMs for the function to end; returns whether it has ended. When it has
    // not, the thread goes on running. A thread that joins itself gets false at once.
    bool Join(uint32_t timeoutMs = kInfinite);
    uint32_t Id() const;
    const std::string& Name() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::thread thread_;
    bool resumed_;
};

}  // namespace velmora::sync
