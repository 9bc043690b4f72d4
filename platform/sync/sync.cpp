#include "platform/sync/sync.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velmora::sync {

namespace detail {

// One waiting thread: woken through its own condition variable by any object it waits for. It
// lives in a shared block, so that a wake that comes once the state lock is let go still finds it.
struct Waiter : std::enable_shared_from_this<Waiter> {
    std::condition_variable wake;
};

class WaitAccess {
public:
    static bool IsSignalled(const Waitable& object) { return object.IsSignalledLocked(); }
    static void Take(Waitable& object) { object.TakeLocked(); }
    static void Register(Waitable& object, Waiter* waiter) { object.waiters_.push_back(waiter); }
    static void Unregister(Waitable& object, Waiter* waiter) {
        auto& list = object.waiters_;
        if (auto it = std::find(list.begin(), list.end(), waiter); it != list.end()) list.erase(it);
    }
};

}  // namespace detail

namespace {

using detail::WaitAccess;

// Guards the state and the waiter lists of every waitable object in the process. A plain
// std::mutex is constant-initialised and has no work to do at exit, so threads that outlive
// main still find it intact.
std::mutex& StateMutex() {
    static std::mutex mutex;
    return mutex;
}

// Takes the lowest signalled object (any) or all of them when all are signalled (all); called
// with the state lock held.
std::optional<size_t> TryTake(std::span<Waitable* const> objects, bool all) {
    if (all) {
        for (Waitable* object : objects)
            if (!WaitAccess::IsSignalled(*object)) return std::nullopt;
        for (Waitable* object : objects) WaitAccess::Take(*object);
        return 0;
    }
    for (size_t i = 0; i < objects.size(); ++i) {
        if (WaitAccess::IsSignalled(*objects[i])) {
            WaitAccess::Take(*objects[i]);
            return i;
        }
    }
    return std::nullopt;
}

bool Acceptable(std::span<Waitable* const> objects, bool all) {
    if (objects.empty() || objects.size() > kMaximumWaitObjects) return false;
    if (std::find(objects.begin(), objects.end(), nullptr) != objects.end()) return false;
    if (all) {
        for (size_t i = 0; i < objects.size(); ++i)
            if (std::find(objects.begin() + i + 1, objects.end(), objects[i]) != objects.end())
                return false;
    }
    return true;
}

WaitResult Wait(std::span<Waitable* const> objects, bool all, uint32_t timeoutMs) {
    using Status = WaitResult::Status;
    if (!Acceptable(objects, all)) return {Status::kFailed, 0};

    std::unique_lock lock(StateMutex());
    if (auto index = TryTake(objects, all)) return {Status::kSignalled, *index};
    if (timeoutMs == 0) return {Status::kTimedOut, 0};

    const auto waiter = std::make_shared<detail::Waiter>();
    for (Waitable* object : objects) WaitAccess::Register(*object, waiter.get());
    struct Unregister {
        std::span<Waitable* const> objects;
        detail::Waiter* waiter;
        ~Unregister() {
            for (Waitable* object : objects) WaitAccess::Unregister(*object, waiter);
        }
    } unregister{objects, waiter.get()};

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        bool timedOut = false;
        if (timeoutMs == kInfinite)
            waiter->wake.wait(lock);
        else
            timedOut = waiter->wake.wait_until(lock, deadline) == std::cv_status::timeout;
        if (auto index = TryTake(objects, all)) return {Status::kSignalled, *index};
        if (timedOut) return {Status::kTimedOut, 0};
    }
}

template <size_t N>
struct RawList {
    std::array<Waitable*, N> items{};
    size_t size = 0;
    std::span<Waitable* const> span() const { return {items.data(), size}; }
};

// The raw pointers of shared objects; one more than the limit so that an over-long list still
// fails as such.
RawList<kMaximumWaitObjects + 1> Raw(std::span<const std::shared_ptr<Waitable>> objects) {
    RawList<kMaximumWaitObjects + 1> raw;
    raw.size = std::min(objects.size(), raw.items.size());
    for (size_t i = 0; i < raw.size; ++i) raw.items[i] = objects[i].get();
    return raw;
}

}  // namespace

// --- Waitable, Event, Semaphore -------------------------------------------------------------

Waitable::~Waitable() = default;

bool Waitable::Wait(uint32_t timeoutMs) {
    Waitable* self = this;
    return sync::Wait(std::span<Waitable* const>(&self, 1), false, timeoutMs).Signalled();
}

namespace {

// The waiters that a change of state on this thread is to wake, woken once the state lock is let
// go: a thread woken while the lock is still held would at once wait for the lock, a second sleep
// and a second wake for every hand-over. A waiter looks at its objects and begins to wait under
// the lock in one step, so no wake is lost by coming after the lock.
class PendingWakes {
public:
    void Add(detail::Waiter* waiter) {
        if (count_ < inline_.size()) inline_[count_++] = waiter->shared_from_this();
        else more_.push_back(waiter->shared_from_this());
    }
    // Unlocks the state lock and wakes every waiter added meanwhile.
    void UnlockAndWake(std::unique_lock<std::mutex>& lock) {
        lock.unlock();
        for (size_t i = 0; i < count_; ++i) {
            inline_[i]->wake.notify_one();
            inline_[i].reset();
        }
        count_ = 0;
        for (const auto& waiter : more_) waiter->wake.notify_one();
        more_.clear();
    }

private:
    std::array<std::shared_ptr<detail::Waiter>, 4> inline_;
    size_t count_ = 0;
    std::vector<std::shared_ptr<detail::Waiter>> more_;
};

thread_local PendingWakes t_pendingWakes;

}  // namespace

void Waitable::WakeWaitersLocked() {
    for (detail::Waiter* waiter : waiters_) t_pendingWakes.Add(waiter);
}

std::unique_lock<std::mutex> Waitable::LockState() {
    return std::unique_lock(StateMutex());
}

Event::Event(ResetMode mode, bool initiallySet) : mode_(mode), set_(initiallySet) {}

void Event::Set() {
    auto lock = LockState();
    set_ = true;
    WakeWaitersLocked();
    t_pendingWakes.UnlockAndWake(lock);
}

void Event::Reset() {
    auto lock = LockState();
    set_ = false;
}

void Event::TakeLocked() {
    if (mode_ == ResetMode::kAuto) set_ = false;
}

Semaphore::Semaphore(int32_t initialCount, int32_t maximumCount)
    : maximum_(maximumCount), count_(initialCount) {
    if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount)
        throw std::invalid_argument("semaphore counts out of range");
}

bool Semaphore::Release(int32_t count, int32_t* previous) {
    if (count <= 0) return false;
    auto lock = LockState();
    if (count > maximum_ - count_) return false;
    if (previous) *previous = count_;
    count_ += count;
    WakeWaitersLocked();
    t_pendingWakes.UnlockAndWake(lock);
    return true;
}

// --- Waits ----------------------------------------------------------------------------------

WaitResult WaitForAny(std::span<Waitable* const> objects, uint32_t timeoutMs) {
    return Wait(objects, false, timeoutMs);
}

WaitResult WaitForAny(std::span<const std::shared_ptr<Waitable>> objects, uint32_t timeoutMs) {
    return Wait(Raw(objects).span(), false, timeoutMs);
}

WaitResult WaitForAll(std::span<Waitable* const> objects, uint32_t timeoutMs) {
    return Wait(objects, true, timeoutMs);
}

WaitResult WaitForAll(std::span<const std::shared_ptr<Waitable>> objects, uint32_t timeoutMs) {
    return Wait(Raw(objects).span(), true, timeoutMs);
}

HandleTable<Waitable>& WaitableHandles() {
    static HandleTable<Waitable> table;
    return table;
}

// --- Threads --------------------------------------------------------------------------------

uint32_t CurrentThreadId() {
    return static_cast<uint32_t>(gettid());
}

struct Thread::State {
    std::function<void()> body;
    std::string name;
    Event started{ResetMode::kManual};
    Event go{ResetMode::kManual};
    Event ended{ResetMode::kManual};
    std::atomic<bool> cancelled{false};
    std::atomic<uint32_t> id{0};
};

namespace {

// The kernel keeps 15 bytes of a thread's name; cut at a character boundary.
std::string KernelThreadName(const std::string& name) {
    size_t length = std::min<size_t>(name.size(), 15);
    while (length > 0 && length < name.size() && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
        --length;
    return name.substr(0, length);
}

}  // namespace

Thread::Thread(std::function<void()> body, Start start, std::string_view name)
    : state_(std::make_shared<State>()), resumed_(start == Start::kRunning) {
    state_->body = std::move(body);
    state_->name = std::string(name);
    if (resumed_) state_->go.Set();
    thread_ = std::thread([state = state_] {
        state->id = CurrentThreadId();
        if (!state->name.empty())
            pthread_setname_np(pthread_self(), KernelThreadName(state->name).c_str());
        state->started.Set();
        state->go.Wait();
        if (!state->cancelled) {
            // The function and what it captured go before the end is announced.
            auto run = std::move(state->body);
            try {
                if (run) run();
            } catch (const std::exception& e) {
                std::fprintf(stderr, "thread %s ended by an exception: %s\n", state->name.c_str(), e.what());
            } catch (...) {
                std::fprintf(stderr, "thread %s ended by an exception\n", state->name.c_str());
            }
        }
        state->ended.Set();
    });
    state_->started.Wait();
}

Thread::~Thread() {
    if (!thread_.joinable()) return;
    if (!resumed_) {
        state_->cancelled = true;
        state_->go.Set();
        thread_.join();
    } else if (state_->ended.Wait(0)) {
        thread_.join();
    } else {
        thread_.detach();
    }
}

void Thread::Resume() {
    resumed_ = true;
    state_->go.Set();
}

bool Thread::Join(uint32_t timeoutMs) {
    if (!thread_.joinable()) return true;
    if (CurrentThreadId() == state_->id) return false;
    if (!state_->ended.Wait(timeoutMs)) return false;
    thread_.join();
    return true;
}

uint32_t Thread::Id() const {
    return state_->id;
}

const std::string& Thread::Name() const {
    return state_->name;
}

}  // namespace velmora::sync
