// Time: a millisecond tick count, the local calendar time and sleeping, behind one interface so
// that time-outs and polling can be tested with a fake clock instead of waiting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

// A calendar time as records and files hold it: 16 bytes, little-endian 16-bit fields.
#pragma pack(push, 1)
struct SYSTEMTIME {
    uint16_t wYear;
    uint16_t wMonth;      // 1..12
    uint16_t wDayOfWeek;  // 0 = Sunday
    uint16_t wDay;        // 1..31
    uint16_t wHour;
    uint16_t wMinute;
    uint16_t wSecond;
    uint16_t wMilliseconds;
};
#pragma pack(pop)
static_assert(sizeof(SYSTEMTIME) == 16);
static_assert(offsetof(SYSTEMTIME, wDayOfWeek) == 4);
static_assert(offsetof(SYSTEMTIME, wMilliseconds) == 14);

namespace velmora::clock {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps after 2^32 ms (about 49.7 days), so compare
    // tick counts only through their difference (Elapsed).
    virtual uint32_t TickCount() = 0;
    virtual SYSTEMTIME LocalTime() = 0;
    virtual void Sleep(uint32_t ms) = 0;
};

// Milliseconds since 1970-01-01 00:00 of a calendar time taken as it stands (no time zone; the
// day of the week is not read), and the calendar time of such a count.
int64_t CalendarMilliseconds(const SYSTEMTIME& time);
SYSTEMTIME CalendarTime(int64_t milliseconds);

// Milliseconds from tick count `from` to tick count `to`, right across a wrap.
constexpr uint32_t Elapsed(uint32_t from, uint32_t to) {
    return to - from;
}

// The machine's clocks: a monotonic tick count, the local time zone, real sleeping.
class RealClock final : public Clock {
public:
    uint32_t TickCount() override;
    SYSTEMTIME LocalTime() override;
    void Sleep(uint32_t ms) override;
};

// A clock that moves only when told: Advance() and Sleep() move the tick count and the local
// time together, at once and without waiting. Safe to use from several threads.
class FakeClock final : public Clock {
public:
    // Starts at tick 0 and at 2000-01-01 00:00:00.000 (a Saturday).
    FakeClock();

    uint32_t TickCount() override;
    SYSTEMTIME LocalTime() override;
    void Sleep(uint32_t ms) override;

    void Advance(uint32_t ms);
    void SetTickCount(uint32_t ticks);
    // Takes year, month, day, hour, minute, second and milliseconds (the day of the week is
    // computed). Returns false, changing nothing, for a time that does not exist.
    bool SetLocalTime(const SYSTEMTIME& time);

private:
    std::mutex mutex_;
    uint32_t ticks_ = 0;
    int64_t msSinceEpoch_ = 0;  // local time, in milliseconds since 1970-01-01 00:00
};

// The clock the process uses: the real one unless a test put another in its place.
Clock& Default();
// Puts `clock` in place of the default (null: the real clock again); returns the one before.
// The clock must outlive its use as the default.
Clock* SetDefault(Clock* clock);

// Puts a clock in place of the default for its lifetime, then restores the one before.
class ScopedDefault {
public:
    explicit ScopedDefault(Clock& clock) : previous_(SetDefault(&clock)) {}
    ~ScopedDefault() { SetDefault(previous_); }
    ScopedDefault(const ScopedDefault&) = delete;
    ScopedDefault& operator=(const ScopedDefault&) = delete;

private:
    Clock* previous_;
};

}  // namespace velmora::clock
