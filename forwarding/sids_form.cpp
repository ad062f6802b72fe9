/*
 * Turns one received frame and the station's details into a form-encoded post body, and checks
 * station settings before any use. SidsFormBody hex-encodes the payload, then joins named fields
 * percent-escaped by libcurl, formatting time with SidsTimestamp and coordinates with
 * CoordinateText. Setting text is parsed whole and range-checked by ReadNumber. ReadStation and
 * StationFromConf then apply StationProblem, whose URL check uses libcurl's URL parser through
 * UrlHost so that only http and https addresses are accepted.
 */
#include "forwarding/sids_form.h"

#include <curl/curl.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>

#include "config/time_services.h"
#include "core/byte_text.h"
#include "core/reception_times.h"

namespace orsel {

namespace {

// A form value percent-encoded by libcurl (everything but letters, digits and "-._~").
void AppendField(std::string& body, std::string_view name, std::string_view value) {
    // The '&' goes only between fields, never before the first one.
    if (!body.empty()) body += '&';
    body += name;
    body += '=';
    // The escape uses a null curl handle. When it returns null, the value is left out and the
    // field reads "name=".
    char* escaped = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
    if (escaped != nullptr) {
        body += escaped;
        curl_free(escaped);
    }
}

using CurlUrl = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

std::optional<std::string> UrlPart(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    // Gives nothing when libcurl has no such part. The text libcurl returns is copied and then
    // freed with curl_free.
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || text == nullptr) return std::nullopt;
    std::string result(text);
    curl_free(text);
    return result;
}

}  // namespace

std::string SidsTimestamp(std::int64_t rxMillis) {
    // "yyyy-MM-dd HH:nn:ss.fff" with the date and time joined by "T" and the zone "Z".
    std::string text =
        RxTimestampText(std::chrono::system_clock::time_point(std::chrono::milliseconds(rxMillis)));
    // Character 10 is the separator that follows "yyyy-MM-dd" in RxTimestampText's output.
    text[10] = 'T';
    text += 'Z';
    return text;
}

// std::fabs moves the sign into the hemisphere letter. The `degrees != 0` test gives -0.0 the
// positive letter, so it reads "0E" rather than "0W".
std::string CoordinateText(double degrees, char positive, char negative) {
    char digits[32];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, std::fabs(degrees));
    std::string text(digits, end);
    text += std::signbit(degrees) && degrees != 0 ? negative : positive;
    return text;
}

std::string SidsFormBody(const SidsStation& station, const SharedFrame& frame,
                         std::string_view version) {
    std::string hex;
    AppendHexText(hex, frame.payload);
    std::string body;
    body.reserve(hex.size() + 200);
    AppendField(body, "noradID", std::to_string(station.noradId));
    AppendField(body, "source", station.source);
    AppendField(body, "timestamp", SidsTimestamp(frame.rxMillis));
    AppendField(body, "frame", hex);
    AppendField(body, "locator", "longLat");
    AppendField(body, "longitude", CoordinateText(station.longitude, 'E', 'W'));
    AppendField(body, "latitude", CoordinateText(station.latitude, 'N', 'S'));
    AppendField(body, "version", version);
    return body;
}

std::optional<SharedFrame> MakeSharedFrame(std::span<const std::uint8_t> payload,
                                           const ReceptionTime& rxTime) {
    // A reception time with no instant yields no frame, and that frame is not shared.
    if (!rxTime.instant) return std::nullopt;
    return SharedFrame{*rxTime.instant, {payload.begin(), payload.end()}};
}

std::optional<std::string> UrlHost(const std::string& url) {
    const CurlUrl parsed(curl_url(), &curl_url_cleanup);
    // libcurl rejects text it cannot parse as a URL, and a failed allocation of the handle also
    // gives nothing.
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        return std::nullopt;
    }
    const auto scheme = UrlPart(parsed.get(), CURLUPART_SCHEME);
    if (!scheme || (*scheme != "http" && *scheme != "https")) return std::nullopt;
    // "http://host:/path": a port left out after its colon is a typing slip, not port 80.
    const std::size_t authority = url.find("://");
    if (authority != std::string::npos) {
        const std::string_view rest = std::string_view(url).substr(authority + 3);
        if (rest.substr(0, rest.find_first_of("/?#")).ends_with(':')) return std::nullopt;
    }
    return UrlPart(parsed.get(), CURLUPART_HOST);
}

namespace {

// Prints the range limits for messages in their shortest form, so -90.0 prints as "-90".
template <typename Number>
std::string NumberText(Number value) {
    char digits[32];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, end);
}

// The whole text must parse. "12abc" fails because `at` stops short of `end`, and "nan" parses for
// doubles but fails both comparisons. For example, "91" given for --latitude yields --latitude:
// "91" is not a number from -90 to 90.
template <typename Number>
bool ReadNumber(const StationText& setting, Number low, Number high, Number& value,
                std::string& error) {
    const char* end = setting.text.data() + setting.text.size();
    const auto [at, ec] = std::from_chars(setting.text.data(), end, value);
    if (ec == std::errc() && at == end && value >= low && value <= high) return true;
    error = std::string(setting.name) + ": \"" + std::string(setting.text) +
            "\" is not a number from " + NumberText(low) + " to " + NumberText(high);
    return false;
}

}  // namespace

bool ReadWholeNumber(const StationText& setting, long long low, long long high, long long& value,
                     std::string& error) {
    return ReadNumber(setting, low, high, value, error);
}

std::optional<SidsStation> ReadStation(const StationText& url, const StationText& noradId,
                                       const StationText& source, const StationText& latitude,
                                       const StationText& longitude, std::string& error) {
    SidsStation s;
    s.url = url.text;
    s.source = source.text;
    // The checks short-circuit, so `error` names the first setting that fails. The NORAD number
    // must lie between 1 and 999999999.
    if (!ReadNumber<std::uint32_t>(noradId, 1, 999'999'999, s.noradId, error) ||
        !ReadNumber(latitude, -90.0, 90.0, s.latitude, error) ||
        !ReadNumber(longitude, -180.0, 180.0, s.longitude, error)) {
        return std::nullopt;
    }
    if (s.source.empty()) {
        error = std::string(source.name) + " is empty";
        return std::nullopt;
    }
    // StationProblem still checks the URL and the callsign's control characters and length. Its
    // callsign messages begin with "the callsign", which sends the blame to the source setting;
    // every other problem is charged to the URL.
    if (const std::string problem = StationProblem(s); !problem.empty()) {
        const bool ofCallsign = problem.starts_with("the callsign");
        error = ofCallsign ? std::string(source.name) + ": " + problem
                           : std::string(url.name) + " " + s.url + ": " + problem;
        return std::nullopt;
    }
    return s;
}

std::optional<SidsStation> StationFromConf(const ConfIni& conf, std::string& error) {
    // `error` is cleared first, so a conf.ini with no SIDS key set returns nothing with an empty
    // error.
    error.clear();
    std::string missing;
    bool any = false;
    for (const SidsKey& key : kSidsKeys) {
        // Each kSidsKeys entry names a member of ConfIni through a pointer to member. The names of
        // missing keys are joined with ", ".
        const std::optional<std::string>& value = conf.*key.setting;
        any = any || value.has_value();
        if (!value) missing += std::string(missing.empty() ? "" : ", ") + key.name;
    }
    if (!any) return std::nullopt;
    if (!missing.empty()) {
        error = "conf.ini lacks " + missing;
        return std::nullopt;
    }
    auto text = [&](const SidsKey& key) { return StationText{key.name, *(conf.*key.setting)}; };
    // The keys are passed in index order as URL, NORAD number, callsign, latitude and longitude,
    // so kSidsKeys must list them in that order.
    auto station = ReadStation(text(kSidsKeys[0]), text(kSidsKeys[1]), text(kSidsKeys[2]),
                               text(kSidsKeys[3]), text(kSidsKeys[4]), error);
    if (!station) error = "conf.ini: " + error;
    return station;
}

std::string StationProblem(const SidsStation& station) {
    if (!UrlHost(station.url)) return "the address is not an http:// or https:// URL";
    if (station.noradId == 0) return "the NORAD catalogue number must be a positive whole number";
    if (station.source.empty()) return "the callsign is empty";
    std::size_t characters = 0;
    for (const char c : station.source) {
        const auto byte = static_cast<unsigned char>(c);
        // Only bytes below 0x20 and 0x7F count as control characters here.
        if (byte < 0x20 || byte == 0x7F) return "the callsign holds a control character";
        // Counts characters, not bytes: a UTF-8 continuation byte (10xxxxxx) is skipped, so a
        // two-byte "é" counts once.
        if ((byte & 0xC0) != 0x80) ++characters;  // not a UTF-8 continuation byte
    }
    if (characters > kLongestCallsign)
        return "the callsign has more than " + std::to_string(kLongestCallsign) + " characters";
    // Writing the test as a negated <= makes NaN fail it too, since every comparison with NaN is
    // false.
    if (!(std::fabs(station.latitude) <= 90)) return "the latitude must lie between -90 and 90";
    if (!(std::fabs(station.longitude) <= 180))
        return "the longitude must lie between -180 and 180";
    return {};
}

}  // namespace orsel
