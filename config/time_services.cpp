/*
 * Converts clock instants into UTC calendar fields and fixed-width texts, and reads the local zone
 * offset. Callers pass a Clock so that tests can supply their own current time. UtcNow,
 * UtcOffsetMinutes and RxTimestampText each read clock.now() once. ToDateTime splits an instant
 * into date and time of day, and AppendDigits writes the zero-padded fields for DateTimeText.
 */
#include "config/time_services.h"

#include <ctime>

namespace orsel {

namespace {

using std::chrono::days;
using std::chrono::floor;
using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::sys_seconds;

// Seconds from 1970-01-01 to 0001-01-01 00:00:00 (negative).
constexpr std::int64_t kFirstEpochSecond = -62135596800;

DateTime ToDateTime(sys_seconds t) {
    // Flooring to days keeps the time of day non-negative before 1970: one second before the epoch
    // gives 1969-12-31 23:59:59.
    const sys_days day = floor<days>(t);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss<seconds> hms{t - day};
    return DateTime{static_cast<int>(ymd.year()),
                    static_cast<int>(static_cast<unsigned>(ymd.month())),
                    static_cast<int>(static_cast<unsigned>(ymd.day())),
                    static_cast<int>(hms.hours().count()),
                    static_cast<int>(hms.minutes().count()),
                    static_cast<int>(hms.seconds().count())};
}

void AppendDigits(std::string& out, int value, int width) {
    char digits[12];
    int n = 0;
    // A negative value is written as 0. Digits are produced lowest first into the 12-byte buffer,
    // which holds any unsigned int; zeros then pad the field to width, and the digits are copied
    // back in reverse.
    unsigned v = static_cast<unsigned>(value < 0 ? 0 : value);
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    for (int i = n; i < width; ++i) out.push_back('0');
    while (n > 0) out.push_back(digits[--n]);
}

}  // namespace

std::chrono::system_clock::time_point SystemClock::now() const {
    return std::chrono::system_clock::now();
}

int SystemClock::localOffsetMinutes(std::chrono::system_clock::time_point t) const {
    const std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm local{};
    // If localtime_r fails, the offset is 0. tm_gmtoff is in seconds east of UTC, so 7200 gives
    // 120.
    if (localtime_r(&tt, &local) == nullptr) return 0;
    return static_cast<int>(local.tm_gmtoff / 60);
}

std::string DateTimeText(const DateTime& t) {
    std::string out;
    out.reserve(19);
    AppendDigits(out, t.year, 4);
    out.push_back('-');
    AppendDigits(out, t.month, 2);
    out.push_back('-');
    AppendDigits(out, t.day, 2);
    out.push_back(' ');
    AppendDigits(out, t.hour, 2);
    out.push_back(':');
    AppendDigits(out, t.minute, 2);
    out.push_back(':');
    AppendDigits(out, t.second, 2);
    return out;
}

std::int16_t UtcOffsetMinutes(const Clock& clock) {
    return static_cast<std::int16_t>(clock.localOffsetMinutes(clock.now()));
}

DateTime UtcNow(const Clock& clock) {
    return ToDateTime(floor<seconds>(clock.now()));
}

std::string RxTimestampText(std::chrono::system_clock::time_point t) {
    // Flooring rather than truncating keeps the millisecond part in 0..999: an instant half a
    // second before the epoch gives whole = -1 s and ".500".
    const auto ms = floor<std::chrono::milliseconds>(t);
    const sys_seconds whole = floor<seconds>(ms);
    std::string out = DateTimeText(ToDateTime(whole));
    out.push_back('.');
    AppendDigits(out, static_cast<int>((ms - whole).count()), 3);
    return out;
}

std::string RxTimestampText(const Clock& clock) {
    return RxTimestampText(clock.now());
}

std::optional<DateTime> EpochToDate(std::int64_t secondsSince1970) {
    // The range keeps the year from 1 to 9999.
    if (secondsSince1970 < kFirstEpochSecond || secondsSince1970 > kLastEpochSecond) {
        return std::nullopt;
    }
    return ToDateTime(sys_seconds{seconds{secondsSince1970}});
}

}  // namespace orsel
