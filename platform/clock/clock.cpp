/*
 * Turns calendar dates into day and millisecond counts and back, and serves the time through a
 * replaceable process-wide clock. DaysFromCivil and FromMilliseconds are inverse integer
 * calculations, and the fake clock and the public calendar functions both rest on them, while the
 * real clock asks the system instead. The fake clock keeps its ticks and its calendar time under
 * one mutex. Callers reach the current clock through an atomic pointer that is never null, since a
 * null replacement becomes the real clock.
 */
#include "platform/clock/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace velmora::clock {

namespace {

constexpr int64_t kMsPerDay = 86'400'000;

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, unsigned month, unsigned day) {
    // Years are counted from March, so that a leap day falls at the end of its year; January and
    // February belong to the year before.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // Adding -3 to an unsigned month wraps modulo 2^32 and still gives the right result, 0 for
    // March to 11 for February. The term 153 * m + 2 over 5 yields the days before month m: for
    // January, m = 10 gives 306.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // An era is 400 years or 146097 days. For 1970-01-01 the era is 4 and dayOfEra 135080, so
    // 584388 + 135080 - 719468 gives 0.
    return era * 146097 + static_cast<int64_t>(dayOfEra) - 719468;
}

SYSTEMTIME FromMilliseconds(int64_t ms) {
    int64_t days = ms / kMsPerDay;
    int64_t inDay = ms % kMsPerDay;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 ms becomes day -1 and
    // 86399999 ms in the day, which is 1969-12-31 23:59:59.999.
    if (inDay < 0) {
        inDay += kMsPerDay;
        --days;
    }
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned dayOfEra = static_cast<unsigned>(z - era * 146097);
    // Leap days are taken out before dividing by 365. On the last day of an era, 146096 - 100 + 4
    // - 1 = 145999 gives year 399; without the last term it would give 400.
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned mp = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yearOfEra + era * 400 + (month <= 2);

    SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    // Adding 11 keeps the sum positive for negative days: day 0 gives 4 (Thursday), day -1 gives 3
    // (Wednesday).
    t.wDayOfWeek = static_cast<uint16_t>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    t.wHour = static_cast<uint16_t>(inDay / 3'600'000);
    t.wMinute = static_cast<uint16_t>(inDay / 60'000 % 60);
    t.wSecond = static_cast<uint16_t>(inDay / 1000 % 60);
    t.wMilliseconds = static_cast<uint16_t>(inDay % 1000);
    return t;
}

bool IsLeapYear(unsigned year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must be 1 to 12, as it indexes the table unchecked.
unsigned DaysInMonth(unsigned year, unsigned month) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The machine's clock is never destroyed: a worker thread still ending while the process exits
// (one of a singleton that outlives main's statics) may still ask it the time.
union ImmortalRealClock {
    RealClock clock;
    ImmortalRealClock() : clock() {}
    // A union does not destroy its members by itself, so this empty body is what keeps the clock
    // alive.
    ~ImmortalRealClock() {}
};
ImmortalRealClock g_realClockStorage;
RealClock& g_realClock = g_realClockStorage.clock;
std::atomic<Clock*> g_default{&g_realClock};

}  // namespace

int64_t CalendarMilliseconds(const SYSTEMTIME& time) {
    // Fields are not range-checked here, unlike in SetLocalTime; hour 24 simply counts into the
    // next day.
    return DaysFromCivil(time.wYear, time.wMonth, time.wDay) * kMsPerDay + time.wHour * 3'600'000LL +
           time.wMinute * 60'000LL + time.wSecond * 1000LL + time.wMilliseconds;
}

SYSTEMTIME CalendarTime(int64_t milliseconds) {
    return FromMilliseconds(milliseconds);
}

// --- Real clock -----------------------------------------------------------------------------

uint32_t RealClock::TickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // Keeping the low 32 bits makes the count wrap, which Elapsed undoes: from 0xFFFFFFF0 to 0x10
    // is 32 ms.
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

SYSTEMTIME RealClock::LocalTime() {
    const auto now = std::chrono::system_clock::now();
    // Seconds and milliseconds come from this one reading, so they cannot straddle a second
    // boundary.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(ms / 1000);
    std::tm local{};
    localtime_r(&seconds, &local);
    SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(local.tm_year + 1900);
    t.wMonth = static_cast<uint16_t>(local.tm_mon + 1);
    t.wDayOfWeek = static_cast<uint16_t>(local.tm_wday);
    t.wDay = static_cast<uint16_t>(local.tm_mday);
    t.wHour = static_cast<uint16_t>(local.tm_hour);
    t.wMinute = static_cast<uint16_t>(local.tm_min);
    // A leap second shows as the 59th second.
    t.wSecond = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
    t.wMilliseconds = static_cast<uint16_t>(ms % 1000);
    return t;
}

void RealClock::Sleep(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// --- Fake clock -----------------------------------------------------------------------------

FakeClock::FakeClock() : msSinceEpoch_(DaysFromCivil(2000, 1, 1) * kMsPerDay) {}

uint32_t FakeClock::TickCount() {
    std::lock_guard lock(mutex_);
    return ticks_;
}

SYSTEMTIME FakeClock::LocalTime() {
    std::lock_guard lock(mutex_);
    return FromMilliseconds(msSinceEpoch_);
}

void FakeClock::Sleep(uint32_t ms) {
    // Advance takes the mutex itself, and the mutex is not recursive, so it must not be held here.
    Advance(ms);
    // Let the threads that poll this clock see the new time.
    std::this_thread::yield();
}

void FakeClock::Advance(uint32_t ms) {
    std::lock_guard lock(mutex_);
    // The ticks wrap at 2^32 while the 64-bit calendar time runs on.
    ticks_ += ms;
    msSinceEpoch_ += ms;
}

void FakeClock::SetTickCount(uint32_t ticks) {
    std::lock_guard lock(mutex_);
    ticks_ = ticks;
}

bool FakeClock::SetLocalTime(const SYSTEMTIME& time) {
    // The month is tested before DaysInMonth uses it as an index; the short-circuit order matters.
    if (time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1 ||
        time.wDay > DaysInMonth(time.wYear, time.wMonth) || time.wHour > 23 || time.wMinute > 59 ||
        time.wSecond > 59 || time.wMilliseconds > 999)
        return false;
    const int64_t ms = DaysFromCivil(time.wYear, time.wMonth, time.wDay) * kMsPerDay +
                       time.wHour * 3'600'000LL + time.wMinute * 60'000LL + time.wSecond * 1000LL +
                       time.wMilliseconds;
    std::lock_guard lock(mutex_);
    msSinceEpoch_ = ms;
    return true;
}

// --- Default clock --------------------------------------------------------------------------

Clock& Default() {
    return *g_default.load();
}

Clock* SetDefault(Clock* clock) {
    // The exchange swaps and returns the old pointer in one step. Nested replacements must be
    // undone in reverse order, or an earlier clock comes back too soon.
    return g_default.exchange(clock ? clock : &g_realClock);
}

}  // namespace velmora::clock
