#include "export/record_lines.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "core/channel_catalogue.h"
#include "core/reception_time.h"

namespace orsel {

namespace {

bool IsDecimal(std::size_t channel) {
    return kChannels[channel].encoding == Encoding::SignedByteTenths;
}

std::int64_t WholeValue(double value) {
    return static_cast<std::int64_t>(std::llround(value));
}

// The shortest text that reads back as the same double ("-12.8", "3").
void AppendShortest(std::string& out, double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

void AppendInteger(std::string& out, std::int64_t value) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    out.append(text, end);
}

void AppendInfluxLine(std::string& out, const TelemetryRecord& record, const RecordPlace& place,
                      UtcMillis instant) {
    out += kInfluxMeasurement;
    out += ",source=";
    out += InfluxTagValue(place.source);
    const auto& keys = ChannelKeys();
    for (std::size_t j = 0; j < keys.size(); ++j) {
        out += j == 0 ? ' ' : ',';
        out += keys[j];
        out += '=';
        const LineValue value = ChannelLineValue(record, j);
        if (value.whole) {
            AppendInteger(out, value.integer);
            out += 'i';
        } else {
            AppendShortest(out, value.real);
        }
    }
    out += ",obc_time=";
    out += InfluxStringField(ObcIsoText(record.obcTime));
    out += ' ';
    AppendInteger(out, instant * 1'000'000);  // nanoseconds
    out += '\n';
}

// One object with every key in its place, made once per thread; each line only sets the
// values (a lookup by key would search the ordered keys for each value).
nlohmann::ordered_json& JsonTemplate() {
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
    auto it = line.begin();
    *it++ = place.number;
    if (const auto instant = ReceptionInstant(record.rxTime)) {
        *it++ = IsoMillisText(*instant);
    } else {
        *it++ = nullptr;
    }
    *it++ = ObcIsoText(record.obcTime);
    *it++ = place.source;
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
    if (IsDecimal(channel)) return {false, 0, record.values[channel]};
    return {true, WholeValue(record.values[channel]), 0};
}

std::string ObcIsoText(std::string_view obcTime) {
    std::string iso(obcTime);
    for (char& c : iso) {
        if (c == '/') c = '-';
        if (c == ' ') c = 'T';
    }
    iso += 'Z';
    return iso;
}

std::string InfluxTagValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F) {
            out += "\\ ";
            continue;
        }
        if (c == ',' || c == '=' || c == ' ') out += '\\';
        out += c;
    }
    return out;
}

std::string InfluxStringField(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

void AppendLineHeader(std::string& out, const LineFormat& format) {
    if (format.kind == LineKind::Csv) AppendCsvHeader(out, format.csv);
}

bool AppendRecordLine(std::string& out, const TelemetryRecord& record, const RecordPlace& place,
                      const LineFormat& format) {
    switch (format.kind) {
        case LineKind::Csv:
            AppendCsvRecord(out, record, format.csv);
            return true;
        case LineKind::Influx: {
            // InfluxDB's nanosecond timestamps reach from 1677 to 2262.
            constexpr UtcMillis kReach = INT64_MAX / 1'000'000;
            const auto instant = ReceptionInstant(record.rxTime);
            if (!instant || *instant > kReach || *instant < -kReach) return false;
            AppendInfluxLine(out, record, place, *instant);
            return true;
        }
        case LineKind::Jsonl:
            AppendJsonLine(out, record, place);
            return true;
    }
    return false;
}

}  // namespace orsel
