/*
 * Turns a decoded record into one output line in the chosen format: AppendRecordLine hands off to
 * the CSV writer, or builds an InfluxDB line protocol line or a JSON line. Both of the latter take
 * channel values from ChannelLineValue, so the tenths channel stays a double and every other
 * channel becomes an integer. Influx lines need the reception instant and take their nanosecond
 * timestamps from InfluxTimestamps. It keeps fingerprints per source and millisecond so different
 * points get different timestamps and repeated points reuse theirs, and mark, keep and rollback
 * undo what a resent batch was handed. Source names go through SourceLabel, and Influx tags add
 * line-protocol escaping on top of it.
 */
#include "export/record_lines.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>

#include "core/byte_text.h"
#include "core/channel_catalogue.h"
#include "core/reception_time.h"

namespace orsel {

namespace {

bool IsDecimal(std::size_t channel) {
    return kChannels[channel].encoding == Encoding::SignedByteTenths;
}

std::int64_t WholeValue(double value) {
    // llround rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3.
    return static_cast<std::int64_t>(std::llround(value));
}

// The shortest text that reads back as the same double ("-12.8", "3").
void AppendShortest(std::string& out, double value) {
    char text[32];
    // to_chars with no precision writes the shortest text that reads back as the same double, and
    // 32 characters hold any double.
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

void AppendInteger(std::string& out, std::int64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

void AppendInfluxLine(std::string& out, const TelemetryRecord& record, const RecordPlace& place,
                      UtcMillis ms, InfluxTimestamps& stamps) {
    // start marks where this line begins in out, so the fingerprint hashes this line alone and not
    // earlier lines in the buffer.
    const std::size_t start = out.size();
    out += kInfluxMeasurement;
    out += ",source=";
    out += InfluxTagValue(place.source);
    const auto& keys = ChannelKeys();
    for (std::size_t j = 0; j < keys.size(); ++j) {
        // The first field follows the tag set after a space and later fields are separated by
        // commas, as line protocol requires.
        out += j == 0 ? ' ' : ',';
        out += keys[j];
        out += '=';
        const LineValue value = ChannelLineValue(record, j);
        if (value.whole) {
            AppendInteger(out, value.integer);
            // The 'i' suffix makes InfluxDB store an integer field; without it the number would be
            // taken as a float.
            out += 'i';
        } else {
            AppendShortest(out, value.real);
        }
    }
    if (const auto obc = ObcIsoText(record.obcTime)) {
        out += ",obc_time=";
        out += InfluxStringField(*obc);
    }
    // The point's fields tell it from another point at the same millisecond.
    const std::uint64_t fingerprint =
        std::hash<std::string_view>{}(std::string_view(out).substr(start));
    out += ' ';
    AppendInteger(out, stamps.next(place.source, ms, fingerprint));
    out += '\n';
}

// One object with every key in its place, made once per thread; each line only sets the
// values (a lookup by key would search the ordered keys for each value).
nlohmann::ordered_json& JsonTemplate() {
    // thread_local gives each thread its own object, so concurrent callers never overwrite each
    // other's values; the lambda runs once per thread.
    thread_local nlohmann::ordered_json line = [] {
        nlohmann::ordered_json made;
        for (const char* key : {"record", "rx_time", "obc_time", "source"}) made[key] = nullptr;
        for (const auto& key : ChannelKeys()) made[key] = 0;
        return made;
    }();
    return line;
}

void AppendJsonLine(std::string& out, const TelemetryRecord& record, const RecordPlace& place) {
    nlohmann::ordered_json& line = JsonTemplate();
    // The iterator walks the keys in insertion order (record, rx_time, obc_time, source, then the
    // channels), so each assignment below must keep that order.
    auto it = line.begin();
    *it++ = place.number;
    if (const auto instant = ReceptionInstant(record.rxTime)) {
        *it++ = IsoMillisText(*instant);
    } else {
        *it++ = nullptr;
    }
    if (const auto obc = ObcIsoText(record.obcTime)) {
        *it++ = *obc;
    } else {
        *it++ = nullptr;
    }
    *it++ = SourceLabel(place.source);
    // The template was filled from ChannelKeys while this loop counts kChannels; both must list
    // the same channels in the same order.
    for (std::size_t j = 0; j < kChannels.size(); ++j, ++it) {
        const LineValue value = ChannelLineValue(record, j);
        if (value.whole) {
            *it = value.integer;
        } else {
            *it = value.real;
        }
    }
    // A file name that is not UTF-8 has its stray bytes replaced (U+FFFD), never an error.
    out += line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    out += '\n';
}

}  // namespace

LineValue ChannelLineValue(const TelemetryRecord& record, std::size_t channel) {
    // A tenths channel keeps its double (-12.8 stays -12.8); any other channel is rounded, so 41.6
    // is written as 42.
    if (IsDecimal(channel)) return {false, 0, record.values[channel]};
    return {true, WholeValue(record.values[channel]), 0};
}

namespace {

// The on-board time text with '-' in its date, and its instant: exactly "yyyy-MM-dd HH:nn:ss"
// of a real date and time, or no instant.
std::optional<UtcMillis> ReadObcTime(std::string_view obcTime, std::string& text) {
    text.assign(obcTime);
    for (char& c : text) {
        // "2022/02/04 13:06:37" is read as "2022-02-04 13:06:37".
        if (c == '/') c = '-';
    }
    const std::optional<CivilText> read = ReadCivilText(text);
    // The parsed length must cover the whole text, so anything after the seconds makes the time
    // unreadable.
    if (!read || read->length != text.size()) return std::nullopt;
    return InstantOf(read->time);
}

}  // namespace

std::optional<std::string> ObcIsoText(std::string_view obcTime) {
    std::string iso;
    if (!ReadObcTime(obcTime, iso)) return std::nullopt;
    // Index 10 is the space between date and time in "yyyy-MM-dd HH:nn:ss", which becomes the ISO
    // 'T'.
    iso[10] = 'T';
    iso += 'Z';
    return iso;
}

std::optional<UtcMillis> ObcInstant(std::string_view obcTime) {
    std::string text;
    return ReadObcTime(obcTime, text);
}

std::string SourceLabel(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (const char c : name) {
        const auto u = static_cast<unsigned char>(c);
        // A backslash too: influxd refuses a tag value that ends in one, however escaped.
        if (c == '\\' || u < 0x20 || u == 0x7F) {
            out += "\\x";
            AppendHexByte(out, u);
        } else {
            out += c;
        }
    }
    return out;
}

std::string InfluxTagValue(std::string_view name) {
    std::string out;
    for (const char c : SourceLabel(name)) {
        // Backslashes are not escaped here: after SourceLabel, each one starts a "\x" escape and
        // none ends the value.
        if (c == ',' || c == '=' || c == ' ') out += '\\';
        out += c;
    }
    return out;
}

std::size_t InfluxTimestamps::KeyHash::operator()(const Key& k) const noexcept {
    // The 64-bit golden ratio multiplier spreads the small source index over all bits before it is
    // XORed with the millisecond's hash.
    return std::hash<UtcMillis>{}(k.second) ^ (std::size_t{k.first} * 0x9E3779B97F4A7C15u);
}

std::int64_t InfluxTimestamps::next(std::string_view source, UtcMillis ms,
                                    std::uint64_t fingerprint) {
    auto s = m_sources.find(source);
    // Sources are numbered in order of first appearance (0, 1, 2 …), which keeps the keys small.
    if (s == m_sources.end())
        s = m_sources.emplace(std::string(source), static_cast<std::uint32_t>(m_sources.size()))
                .first;
    const Key key{s->second, ms};
    // Milliseconds times one million are nanoseconds; the range check in AppendRecordLine keeps
    // this and the added offsets within int64.
    const std::int64_t base = ms * 1'000'000;
    // try_emplace inserts only for a new key, so fresh tells whether this is the millisecond's
    // first point.
    const auto [first, fresh] = m_first.try_emplace(key, fingerprint);
    if (fresh) {
        if (m_marked) m_since.push_back({key, true});
        m_order.push_back(key);
        // Beyond kRemembered milliseconds the oldest key is dropped from both maps; a later point
        // at that millisecond is then treated as a first point again.
        if (m_order.size() > kRemembered) {
            m_first.erase(m_order.front());
            m_more.erase(m_order.front());
            m_order.pop_front();
        }
        return base;
    }
    if (first->second == fingerprint) return base;
    std::vector<std::uint64_t>& more = m_more[key];
    const auto same = std::find(more.begin(), more.end(), fingerprint);
    // A repeated later point gets back the timestamp it was given: the one at index 0 in more is
    // again base + 1.
    if (same != more.end()) return base + 1 + (same - more.begin());
    more.push_back(fingerprint);
    if (m_marked) m_since.push_back({key, false});
    // A new later point gets base plus the count: the second different point gets base + 1 and the
    // third base + 2.
    return base + static_cast<std::int64_t>(more.size());
}

void InfluxTimestamps::mark() {
    m_since.clear();
    m_marked = true;
}

void InfluxTimestamps::keep() {
    m_since.clear();
    m_marked = false;
}

void InfluxTimestamps::rollback() {
    // Newest first: a millisecond's later points go before its first.
    for (auto added = m_since.rbegin(); added != m_since.rend(); ++added) {
        if (added->first) {
            if (m_first.erase(added->key) == 0) continue;  // forgotten meanwhile
            if (!m_order.empty() && m_order.back() == added->key) m_order.pop_back();
            continue;
        }
        const auto more = m_more.find(added->key);
        if (more == m_more.end()) continue;
        // Later points of a key are appended in order, so undoing newest first always removes that
        // key's last fingerprint.
        more->second.pop_back();
        if (more->second.empty()) m_more.erase(more);
    }
    // keep() clears the recorded additions and ends the marked state, so the next next() records
    // nothing.
    keep();
}

std::string InfluxStringField(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        // Only the quote and the backslash are escaped: a"b is written as "a\"b".
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

void AppendLineHeader(std::string& out, const LineFormat& format) {
    if (format.kind == LineKind::Csv) AppendCsvHeader(out, format.csv);
}

LineOutcome AppendRecordLine(std::string& out, const TelemetryRecord& record,
                             const RecordPlace& place, const LineFormat& format,
                             InfluxTimestamps& stamps) {
    switch (format.kind) {
        case LineKind::Csv:
            AppendCsvRecord(out, record, format.csv);
            return LineOutcome::Written;
        case LineKind::Influx: {
            // InfluxDB's nanosecond timestamps reach from 1677-09-21 to 2262-04-11; a point
            // a few nanoseconds on from the last millisecond must still fit.
            constexpr UtcMillis kReach = INT64_MAX / 1'000'000 - 1;
            const auto instant = ReceptionInstant(record.rxTime);
            // A left-out record appends nothing to out; the outcome tells the caller which
            // LeftOutRecords count to raise.
            if (!instant) return LineOutcome::WithoutTime;
            if (*instant > kReach || *instant < -kReach) return LineOutcome::OutsideInfluxRange;
            AppendInfluxLine(out, record, place, *instant, stamps);
            return LineOutcome::Written;
        }
        case LineKind::Jsonl:
            AppendJsonLine(out, record, place);
            return LineOutcome::Written;
    }
    // Reached only by a LineKind value outside its enumerators, so every path still returns an
    // outcome.
    return LineOutcome::Written;
}

}  // namespace orsel
