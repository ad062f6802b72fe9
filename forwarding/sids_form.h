#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/conf_ini.h"
#include "core/reception_time.h"

namespace orsel {

// The station that shares its frames, and where to.
struct SidsStation {
    std::string url;  // http:// or https://
    std::uint32_t noradId = 0;
    std::string source;    // the station's callsign, case kept
    double latitude = 0;   // degrees, north positive
    double longitude = 0;  // degrees, east positive

    bool operator==(const SidsStation&) const = default;
};

// One received frame as it waits to be shared.
struct SharedFrame {
    std::int64_t rxMillis = 0;          // reception time, ms since 1970-01-01 00:00:00 UTC
    std::vector<std::uint8_t> payload;  // the frame's bytes, without the KISS command byte

    bool operator==(const SharedFrame&) const = default;
};

// The body of one post (application/x-www-form-urlencoded): noradID, source, timestamp,
// frame, locator=longLat, longitude, latitude and version.
[[nodiscard]] std::string SidsFormBody(const SidsStation& station, const SharedFrame& frame,
                                       std::string_view version);

// Whether a server can take the reception time: the instants a signed 64-bit count of
// nanoseconds since 1970 holds (1677-09-21 to 2262-04-11); others would be posted wrapped.
[[nodiscard]] constexpr bool IsPostableTime(std::int64_t rxMillis) {
    return rxMillis >= -9'223'372'036'854 && rxMillis <= 9'223'372'036'854;
}

// "yyyy-MM-ddTHH:mm:ss.fffZ" for a reception time.
[[nodiscard]] std::string SidsTimestamp(std::int64_t rxMillis);

// A coordinate as a positive decimal number followed by its hemisphere letter:
// CoordinateText(-16.4, 'E', 'W') is "16.4W". The shortest digits that read back the same.
[[nodiscard]] std::string CoordinateText(double degrees, char positive, char negative);

// A frame to share from its payload and reception time; nothing when the time has no
// readable instant (such as the empty time of frames before a log's first timestamp record).
[[nodiscard]] std::optional<SharedFrame> MakeSharedFrame(std::span<const std::uint8_t> payload,
                                                         const ReceptionTime& rxTime);

// The host part of an http:// or https:// URL; nothing when the URL is not one.
[[nodiscard]] std::optional<std::string> UrlHost(const std::string& url);

// One station setting as given, with the name it goes by where it was given ("--latitude",
// "SIDS_LATITUDE") for the messages.
struct StationText {
    std::string_view name;
    std::string_view text;
};

// A station from its five settings (URL, NORAD catalogue number, callsign, latitude,
// longitude: decimal numbers, "." as the point); nothing with `error` naming the first
// setting that cannot be used.
// A whole number from `low` to `high`; otherwise false and `error` says
// NAME: "TEXT" is not a number from LOW to HIGH.
[[nodiscard]] bool ReadWholeNumber(const StationText& setting, long long low, long long high,
                                   long long& value, std::string& error);

[[nodiscard]] std::optional<SidsStation> ReadStation(
    const StationText& url, const StationText& noradId, const StationText& source,
    const StationText& latitude, const StationText& longitude, std::string& error);

// The station that conf.ini's SIDS_* keys give. Nothing when none is set (sharing is off,
// `error` empty) or when one is missing or malformed (`error` names it).
[[nodiscard]] std::optional<SidsStation> StationFromConf(const ConfIni& conf, std::string& error);

// The longest callsign the databases take, in characters.
inline constexpr std::size_t kLongestCallsign = 45;

// Why the station cannot be used (empty when it can): the URL, a latitude outside -90..90,
// a longitude outside -180..180, a catalogue number of 0, a callsign that is empty, longer
// than kLongestCallsign or holds a control character.
[[nodiscard]] std::string StationProblem(const SidsStation& station);

}  // namespace orsel
