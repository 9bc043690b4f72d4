// Window timers: callbacks on the GUI thread after an interval, once or repeatedly. Timers come
// from a timer service, the real one (Qt timers) or a fake that tests advance by hand, so that
// timed behaviour is tested without sleeping.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace velmora::ui {

// How closely a timer keeps its interval. A coarse timer may fire up to a twentieth of its
// interval early or late, so that timers due near each other wake the program once; an exact one
// never fires before its interval has passed.
enum class TimerPrecision { kCoarse, kExact };

class TimerService {
public:
    using TimerId = uint64_t;
    virtual ~TimerService() = default;
    // Starts a timer; fire runs on the GUI thread after interval (and every interval when repeat).
    virtual TimerId Start(std::chrono::milliseconds interval, bool repeat, TimerPrecision precision,
                          std::function<void()> fire) = 0;
    // Stops a timer; unknown or finished ids are ignored.
    virtual void Stop(TimerId id) = 0;
};

// The service that new Timer objects use: the real one unless a test installed another.
TimerService& CurrentTimerService();
// Installs a service (null restores the real one); returns the previous one (null for the real).
TimerService* SetTimerService(TimerService* service);

// A fake service: time moves only with Advance, which fires due timers in time order.
class FakeTimerService : public TimerService {
public:
    TimerId Start(std::chrono::milliseconds interval, bool repeat, TimerPrecision precision,
                  std::function<void()> fire) override;
    void Stop(TimerId id) override;
    void Advance(std::chrono::milliseconds step);
    size_t ActiveCount() const { return timers_.size(); }

private:
    struct Entry {
        std::chrono::milliseconds due;
        std::chrono::milliseconds interval;
        bool repeat;
        std::shared_ptr<std::function<void()>> fire;
    };
    std::chrono::milliseconds now_{0};
    TimerId next_ = 0;
    std::map<TimerId, Entry> timers_;
};

// Installs a fake service for its lifetime.
class ScopedFakeTimers : public FakeTimerService {
public:
    ScopedFakeTimers() : previous_(SetTimerService(this)) {}
    ~ScopedFakeTimers() override { SetTimerService(previous_); }

private:
    TimerService* previous_;
};

// One timer of a window (what SetTimer/KillTimer give a window). GUI thread only. Starting a
// running timer restarts it; the destructor stops it.
class Timer {
public:
    explicit Timer(std::function<void()> onFire, TimerService* service = nullptr);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    void Start(std::chrono::milliseconds interval, bool singleShot = false,
               TimerPrecision precision = TimerPrecision::kCoarse);
    void Stop();
    bool IsActive() const { return id_ != 0; }

private:
    std::function<void()> onFire_;
    TimerService* service_;
    TimerService::TimerId id_ = 0;
    bool singleShot_ = false;
};

}  // namespace velmora::ui
