#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace orsel {

// The source of the current time. The window and orsel-decode use SystemClock; tests pass
// a fake with a fixed instant and zone offset.
class Clock {
  public:
    virtual ~Clock() = default;
    // The current instant (UTC, as std::chrono::system_clock counts it).
    [[nodiscard]] virtual std::chrono::system_clock::time_point now() const = 0;
    // Minutes by which local time is ahead of UTC at instant t (daylight saving included).
    [[nodiscard]] virtual int localOffsetMinutes(std::chrono::system_clock::time_point t) const = 0;
};

// The machine's clock and time zone (the C library's zone data, TZ included). When the
// zone cannot be determined the offset is 0.
class SystemClock final : public Clock {
  public:
    [[nodiscard]] std::chrono::system_clock::time_point now() const override;
    [[nodiscard]] int localOffsetMinutes(std::chrono::system_clock::time_point t) const override;
};

// A calendar date with a time of day to the second, without a zone.
struct DateTime {
    int year = 1970;
    int month = 1;   // 1..12
    int day = 1;     // 1..31
    int hour = 0;    // 0..23
    int minute = 0;  // 0..59
    int second = 0;  // 0..59

    auto operator<=>(const DateTime&) const = default;
};

// The last moment a DateTime may hold: 9999-12-31 23:59:59.
inline constexpr std::int64_t kLastEpochSecond = 253402300799;

// "yyyy-MM-dd HH:nn:ss" (19 characters for years 1000 to 9999; the year has at least four digits).
[[nodiscard]] std::string DateTimeText(const DateTime& t);

// Minutes by which local time is ahead of UTC now.
[[nodiscard]] std::int16_t UtcOffsetMinutes(const Clock& clock);

// The current UTC date and time, to the second.
[[nodiscard]] DateTime UtcNow(const Clock& clock);

// The current UTC time as 23 characters: "yyyy-MM-dd HH:nn:ss.fff" (from one clock reading).
[[nodiscard]] std::string RxTimestampText(const Clock& clock);
// The same text for a given instant.
[[nodiscard]] std::string RxTimestampText(std::chrono::system_clock::time_point t);

// 1970-01-01 00:00:00 plus the given whole seconds, taken as UTC; nothing when the result
// lies outside the years 1 to 9999.
[[nodiscard]] std::optional<DateTime> EpochToDate(std::int64_t seconds);

}  // namespace orsel
