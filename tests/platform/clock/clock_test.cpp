#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

using namespace velmora::clock;

namespace {

SYSTEMTIME Make(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
                uint16_t second, uint16_t ms) {
    SYSTEMTIME t{};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    t.wMilliseconds = ms;
    return t;
}

void ExpectTime(const SYSTEMTIME& t, uint16_t year, uint16_t month, uint16_t day, uint16_t dayOfWeek,
                uint16_t hour, uint16_t minute, uint16_t second, uint16_t ms) {
    EXPECT_EQ(t.wYear, year);
    EXPECT_EQ(t.wMonth, month);
    EXPECT_EQ(t.wDay, day);
    EXPECT_EQ(t.wDayOfWeek, dayOfWeek);
    EXPECT_EQ(t.wHour, hour);
    EXPECT_EQ(t.wMinute, minute);
    EXPECT_EQ(t.wSecond, second);
    EXPECT_EQ(t.wMilliseconds, ms);
}

}  // namespace

TEST(SystemTime, IsSixteenPackedBytesInFieldOrder) {
    SYSTEMTIME t = Make(2024, 2, 29, 13, 45, 30, 250);
    t.wDayOfWeek = 4;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&t);
    const uint8_t expected[16] = {0xE8, 0x07, 2, 0, 4, 0, 29, 0, 13, 0, 45, 0, 30, 0, 0xFA, 0};
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], expected[i]) << "byte " << i;
}

TEST(FakeClock, CalendarFollowsAdvanceAcrossDaysMonthsAndYears) {
    struct Case {
        SYSTEMTIME start;
        uint32_t advance;
        uint16_t year, month, day, dayOfWeek, hour, minute, second, ms;
    };
    const Case cases[] = {
        // leap day
        {Make(2024, 2, 28, 23, 59, 59, 999), 1, 2024, 2, 29, 4, 0, 0, 0, 0},
        {Make(2024, 2, 29, 12, 0, 0, 0), 86'400'000, 2024, 3, 1, 5, 12, 0, 0, 0},
        // no leap day in a century year that is not divisible by 400
        {Make(2100, 2, 28, 23, 0, 0, 0), 3'600'000, 2100, 3, 1, 1, 0, 0, 0, 0},
        // year end
        {Make(1999, 12, 31, 23, 59, 59, 500), 500, 2000, 1, 1, 6, 0, 0, 0, 0},
        // before 1970
        {Make(1969, 12, 31, 23, 59, 59, 0), 1000, 1970, 1, 1, 4, 0, 0, 0, 0},
        {Make(1969, 7, 20, 20, 17, 0, 0), 0, 1969, 7, 20, 0, 20, 17, 0, 0},
        // a long run: 40 days and a bit
        {Make(2026, 12, 14, 8, 0, 0, 0), 40u * 86'400'000u + 61'001u, 2027, 1, 23, 6, 8, 1, 1, 1},
    };
    for (const auto& c : cases) {
        FakeClock clock;
        ASSERT_TRUE(clock.SetLocalTime(c.start));
        clock.Advance(c.advance);
        SCOPED_TRACE(testing::Message() << c.start.wYear << "-" << c.start.wMonth << "-" << c.start.wDay
                                        << " + " << c.advance);
        ExpectTime(clock.LocalTime(), c.year, c.month, c.day, c.dayOfWeek, c.hour, c.minute, c.second,
                   c.ms);
    }
}

TEST(FakeClock, RefusesTimesThatDoNotExist) {
    FakeClock clock;
    ASSERT_TRUE(clock.SetLocalTime(Make(2025, 6, 1, 10, 0, 0, 0)));
    const SYSTEMTIME bad[] = {
        Make(2025, 13, 1, 0, 0, 0, 0), Make(2025, 0, 1, 0, 0, 0, 0),   Make(2025, 2, 29, 0, 0, 0, 0),
        Make(2025, 4, 31, 0, 0, 0, 0), Make(2025, 1, 0, 0, 0, 0, 0),   Make(2025, 1, 1, 24, 0, 0, 0),
        Make(2025, 1, 1, 0, 60, 0, 0), Make(2025, 1, 1, 0, 0, 60, 0),  Make(2025, 1, 1, 0, 0, 0, 1000),
    };
    for (const auto& t : bad) EXPECT_FALSE(clock.SetLocalTime(t));
    ExpectTime(clock.LocalTime(), 2025, 6, 1, 0, 10, 0, 0, 0);
}

TEST(FakeClock, TickCountWrapsAndElapsedSurvivesTheWrap) {
    FakeClock clock;
    clock.SetTickCount(0xFFFFFF00u);
    const uint32_t start = clock.TickCount();
    clock.Advance(0x200);
    EXPECT_EQ(clock.TickCount(), 0x100u);
    EXPECT_EQ(Elapsed(start, clock.TickCount()), 0x200u);
    // the local time does not wrap with the ticks
    ExpectTime(clock.LocalTime(), 2000, 1, 1, 6, 0, 0, 0, 512);
}

TEST(FakeClock, SleepAdvancesWithoutWaiting) {
    FakeClock clock;
    const auto before = std::chrono::steady_clock::now();
    clock.Sleep(3'600'000);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(10));
    EXPECT_EQ(clock.TickCount(), 3'600'000u);
    EXPECT_EQ(clock.LocalTime().wHour, 1);
}

TEST(FakeClock, SleepsFromManyThreadsAddUp) {
    FakeClock clock;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&clock] {
            for (int i = 0; i < 1000; ++i) {
                clock.Sleep(1);
                (void)clock.LocalTime();
            }
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(clock.TickCount(), 8000u);
    ExpectTime(clock.LocalTime(), 2000, 1, 1, 6, 0, 0, 8, 0);
}

TEST(DefaultClock, TestsCanPutAFakeInPlaceAndRestoreTheRealOne) {
    Clock& real = Default();
    EXPECT_NE(dynamic_cast<RealClock*>(&real), nullptr);
    FakeClock fake;
    {
        ScopedDefault scoped(fake);
        EXPECT_EQ(&Default(), &fake);
        Default().Sleep(5000);  // no real wait
        EXPECT_EQ(fake.TickCount(), 5000u);
    }
    EXPECT_EQ(&Default(), &real);

    Clock* previous = SetDefault(&fake);
    EXPECT_EQ(previous, &real);
    EXPECT_EQ(SetDefault(nullptr), &fake);
    EXPECT_EQ(&Default(), &real);
}

TEST(RealClock, GivesAPlausibleTimeAndTicksThatMove) {
    RealClock clock;
    const SYSTEMTIME now = clock.LocalTime();
    EXPECT_GE(now.wYear, 2020);
    EXPECT_GE(now.wMonth, 1);
    EXPECT_LE(now.wMonth, 12);
    EXPECT_GE(now.wDay, 1);
    EXPECT_LE(now.wDay, 31);
    EXPECT_LE(now.wDayOfWeek, 6);
    EXPECT_LE(now.wHour, 23);
    EXPECT_LE(now.wMilliseconds, 999);

    const uint32_t start = clock.TickCount();
    clock.Sleep(20);
    const uint32_t elapsed = Elapsed(start, clock.TickCount());
    EXPECT_GE(elapsed, 20u);
    EXPECT_LT(elapsed, 60'000u);
}

TEST(CalendarTime, MillisecondsRoundTripAcrossLeapDaysAndCenturies) {
    const SYSTEMTIME cases[] = {Make(1970, 1, 1, 0, 0, 0, 0), Make(2000, 2, 29, 23, 59, 59, 999),
                                Make(2026, 12, 14, 8, 27, 46, 10), Make(2100, 3, 1, 12, 0, 1, 0)};
    for (const auto& t : cases) {
        const auto back = CalendarTime(CalendarMilliseconds(t));
        ExpectTime(back, t.wYear, t.wMonth, t.wDay, back.wDayOfWeek, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    }
    EXPECT_EQ(CalendarMilliseconds(Make(1970, 1, 2, 0, 0, 1, 0)), 86'401'000);
    EXPECT_EQ(CalendarTime(0).wDayOfWeek, 4);  // a Thursday
    EXPECT_EQ(CalendarTime(-1).wYear, 1969);
}
