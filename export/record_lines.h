#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/telemetry_record.h"
#include "export/csv_writer.h"

namespace orsel {

// The kinds of line orsel-decode writes per record: the semicolon CSV, InfluxDB line
// protocol and JSON lines.
enum class LineKind { Csv, Influx, Jsonl };

struct LineFormat {
    LineKind kind = LineKind::Csv;
    CsvFormat csv;  // the CSV's decimal separator and rx_time field
};

// Where a record stands: its number in the decoded sequence (from 1) and its source, the
// input file's name without its folder or HOST:PORT of a live server.
struct RecordPlace {
    std::uint64_t number = 0;
    std::string_view source;
};

// The measurement of the InfluxDB lines.
inline constexpr std::string_view kInfluxMeasurement = "orsel";

// The on-board time "2022/02/04 13:06:37" as "2022-02-04T13:06:37Z".
[[nodiscard]] std::string ObcIsoText(std::string_view obcTime);

// A tag value of InfluxDB line protocol: ",", "=" and " " escaped with "\", a control
// character (which no line may hold) as an escaped space.
[[nodiscard]] std::string InfluxTagValue(std::string_view text);
// A string field value of InfluxDB line protocol, quotes included: '"' and '\' escaped.
[[nodiscard]] std::string InfluxStringField(std::string_view text);

// A channel's value as JSON lines (and the archive's columns) give it: the tenths channel as
// its double, every other channel as a whole number.
struct LineValue {
    bool whole = true;
    std::int64_t integer = 0;
    double real = 0;
};
[[nodiscard]] LineValue ChannelLineValue(const TelemetryRecord& record, std::size_t channel);

// Appends the header of the format (only the CSV has one).
void AppendLineHeader(std::string& out, const LineFormat& format);

// Appends the record's line. An InfluxDB line needs the reception time as its timestamp: a
// record whose reception time cannot be read (or lies outside 1677 to 2262) is left out (false,
// nothing appended).
[[nodiscard]] bool AppendRecordLine(std::string& out, const TelemetryRecord& record,
                                    const RecordPlace& place, const LineFormat& format);

}  // namespace orsel
