/*
 * Checks the time helpers against a FakeClock whose instant and UTC offset in minutes are set
 * directly. Results derived from the instant stay in UTC, while UtcOffsetMinutes reports the
 * offset. EpochToDate is checked at the edges of its range, and SystemClock is checked as it
 * follows the TZ environment variable.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "config/time_services.h"
#include "tests/support/fake_clock.h"

namespace orsel {
namespace {

using testing::FakeClock;
using testing::UtcInstant;

TEST(TimeServices, UtcNowIsTheInstantInUtcWhateverTheZone) {
    FakeClock clock;
    // Local 2022-07-01 01:30 two hours ahead of UTC (one hour plus daylight saving).
    clock.instant = UtcInstant(2022, 6, 30, 23, 30, 0, 999);
    // The offset is in minutes, positive east of UTC, and does not move UtcNow.
    clock.offset = 120;
    EXPECT_EQ(UtcNow(clock), (DateTime{2022, 6, 30, 23, 30, 0}));
    EXPECT_EQ(UtcOffsetMinutes(clock), 120);
    // The reception stamp is UTC, not local time; only the seconds part is compared here.
    EXPECT_EQ(RxTimestampText(clock).substr(0, 19), "2022-06-30 23:30:00");

    // Local 2022-03-01 20:00 five hours behind UTC.
    clock.instant = UtcInstant(2022, 3, 2, 1, 0, 0);
    clock.offset = -300;
    EXPECT_EQ(UtcNow(clock), (DateTime{2022, 3, 2, 1, 0, 0}));
    EXPECT_EQ(UtcOffsetMinutes(clock), -300);
}

// The stamp is zero-padded "YYYY-MM-DD HH:MM:SS.mmm", and sub-millisecond time is cut, not
// rounded.
TEST(TimeServices, RxTimestampTextIsAlways23Characters) {
    struct Case {
        std::chrono::system_clock::time_point t;
        const char* text;
    };
    const Case cases[] = {
        {UtcInstant(2022, 2, 4, 13, 45, 12, 345), "2022-02-04 13:45:12.345"},
        {UtcInstant(2022, 2, 4, 13, 45, 12, 7), "2022-02-04 13:45:12.007"},
        {UtcInstant(2021, 12, 31, 23, 59, 59, 999), "2021-12-31 23:59:59.999"},
        {UtcInstant(1970, 1, 1, 0, 0, 0, 0), "1970-01-01 00:00:00.000"},
        {UtcInstant(2024, 2, 29, 9, 5, 3, 10), "2024-02-29 09:05:03.010"},
    };
    for (const auto& c : cases) {
        FakeClock clock;
        // Adding 999 µs must not carry into the next millisecond: 12.345 s plus 999 µs still
        // prints .345.
        clock.instant = c.t + std::chrono::microseconds(999);  // sub-millisecond part is cut
        const std::string text = RxTimestampText(clock);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(text.size(), 23u);
    }
}

// EpochToDate returns an empty result outside the years it can print. Negative seconds reach back
// before 1970, and 951782400 lands on the leap day 2000-02-29.
TEST(TimeServices, EpochToDate) {
    EXPECT_EQ(EpochToDate(0), (DateTime{1970, 1, 1, 0, 0, 0}));
    EXPECT_EQ(EpochToDate(1643982312), (DateTime{2022, 2, 4, 13, 45, 12}));
    EXPECT_EQ(EpochToDate(kLastEpochSecond), (DateTime{9999, 12, 31, 23, 59, 59}));
    EXPECT_FALSE(EpochToDate(kLastEpochSecond + 1));
    EXPECT_FALSE(EpochToDate(INT64_MAX));
    EXPECT_EQ(EpochToDate(-1), (DateTime{1969, 12, 31, 23, 59, 59}));
    EXPECT_FALSE(EpochToDate(INT64_MIN));
    EXPECT_EQ(DateTimeText(*EpochToDate(951782400)), "2000-02-29 00:00:00");
}

// Offsets follow TZ only after tzset. In a POSIX TZ string the sign is inverted, so CET-1 means
// UTC+1 and EST5 means UTC-5. The original TZ is restored so later tests see the usual zone.
TEST(TimeServices, SystemClockFollowsTheZone) {
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    const SystemClock clock;
    const auto winter = UtcInstant(2022, 1, 15, 12, 0, 0);
    const auto summer = UtcInstant(2022, 7, 15, 12, 0, 0);

    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
    EXPECT_EQ(clock.localOffsetMinutes(winter), 60);
    EXPECT_EQ(clock.localOffsetMinutes(summer), 120);
    setenv("TZ", "EST5", 1);
    tzset();
    EXPECT_EQ(clock.localOffsetMinutes(summer), -300);

    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
    const auto before = std::chrono::system_clock::now();
    const auto t = clock.now();
    EXPECT_LE(before, t);
    // now() must match std::chrono::system_clock within a few seconds.
    EXPECT_LE(t - before, std::chrono::seconds(5));
}

}  // namespace
}  // namespace orsel
