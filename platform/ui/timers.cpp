#include "platform/ui/timers.h"

#include "platform/ui/application.h"

#include <QTimer>

#include <atomic>
#include <vector>

namespace velmora::ui {
namespace {

// Qt timers, one QTimer per running timer; GUI thread. Finished QTimers are kept for reuse rather
// than deleted, since a timer often finishes inside its own timeout.
class QtTimerService : public TimerService {
public:
    TimerId Start(std::chrono::milliseconds interval, bool repeat, TimerPrecision precision,
                  std::function<void()> fire) override {
        RequireGuiThread("Timer start");
        const TimerId id = ++next_;
        Running running;
        if (idle_.empty()) {
            running.timer = std::make_unique<QTimer>();
        } else {
            running.timer = std::move(idle_.back());
            idle_.pop_back();
        }
        running.timer->setSingleShot(!repeat);
        running.timer->setInterval(interval);
        running.timer->setTimerType(precision == TimerPrecision::kExact ? Qt::PreciseTimer : Qt::CoarseTimer);
        // Qt keeps the slot alive while it runs, so finishing the timer first is safe.
        running.connection = QObject::connect(running.timer.get(), &QTimer::timeout,
                                              [this, id, repeat, fire = std::move(fire)] {
                                                  if (!repeat) Stop(id);
                                                  fire();
                                              });
        running.timer->start();
        running_.emplace(id, std::move(running));
        return id;
    }
    void Stop(TimerId id) override {
        auto it = running_.find(id);
        if (it == running_.end()) return;
        it->second.timer->stop();
        QObject::disconnect(it->second.connection);
        idle_.push_back(std::move(it->second.timer));
        running_.erase(it);
    }

private:
    struct Running {
        std::unique_ptr<QTimer> timer;
        QMetaObject::Connection connection;
    };
    TimerId next_ = 0;
    std::map<TimerId, Running> running_;
    std::vector<std::unique_ptr<QTimer>> idle_;
};

QtTimerService& RealTimers() {
    static QtTimerService service;
    return service;
}

std::atomic<TimerService*> g_service{nullptr};

}  // namespace

TimerService& CurrentTimerService() {
    TimerService* service = g_service.load();
    return service ? *service : RealTimers();
}

TimerService* SetTimerService(TimerService* service) { return g_service.exchange(service); }

// The fake's time is exact: a timer fires when its interval has passed, whatever its precision.
TimerService::TimerId FakeTimerService::Start(std::chrono::milliseconds interval, bool repeat, TimerPrecision,
                                              std::function<void()> fire) {
    const TimerId id = ++next_;
    timers_[id] = Entry{now_ + interval, interval, repeat, std::make_shared<std::function<void()>>(std::move(fire))};
    return id;
}

void FakeTimerService::Stop(TimerId id) { timers_.erase(id); }

void FakeTimerService::Advance(std::chrono::milliseconds step) {
    const auto target = now_ + step;
    for (;;) {
        auto next = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
            if (it->second.due <= target && (next == timers_.end() || it->second.due < next->second.due)) next = it;
        }
        if (next == timers_.end()) break;
        now_ = next->second.due;
        auto fire = next->second.fire;  // the callback may stop or restart its own timer
        if (next->second.repeat) {
            next->second.due += std::max(next->second.interval, std::chrono::milliseconds(1));
        } else {
            timers_.erase(next);
        }
        (*fire)();
    }
    now_ = target;
}

Timer::Timer(std::function<void()> onFire, TimerService* service)
    : onFire_(std::move(onFire)), service_(service ? service : &CurrentTimerService()) {}

Timer::~Timer() { Stop(); }

void Timer::Start(std::chrono::milliseconds interval, bool singleShot, TimerPrecision precision) {
    Stop();
    singleShot_ = singleShot;
    id_ = service_->Start(interval, !singleShot, precision, [this] {
        if (singleShot_) id_ = 0;
        onFire_();
    });
}

void Timer::Stop() {
    if (id_ == 0) return;
    service_->Stop(id_);
    id_ = 0;
}

}  // namespace velmora::ui
