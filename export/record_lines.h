#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/reception_time.h"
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

// The on-board time "2022/02/04 13:06:37" as "2022-02-04T13:06:37Z"; nothing when its
// fields name no real date and time (bytes that are no date: "2255/255/255 255:255:255").
[[nodiscard]] std::optional<std::string> ObcIsoText(std::string_view obcTime);
// The same on-board time as an instant, in UTC milliseconds (the archive keeps it so).
[[nodiscard]] std::optional<UtcMillis> ObcInstant(std::string_view obcTime);

// A source name as the dashboard formats show it, every name its own text: a control
// character and "\" are written as visible escapes ("\x09" for a tab, "\x5C"); nothing else
// changes, so every "\" of a label starts such an escape.
[[nodiscard]] std::string SourceLabel(std::string_view name);
// The tag value of a source in InfluxDB line protocol: its SourceLabel with ",", "=" and " "
// escaped with "\". influxd keeps the label as the tag (a name ending in "\" included).
[[nodiscard]] std::string InfluxTagValue(std::string_view name);
// A string field value of InfluxDB line protocol, quotes included: '"' and '\' escaped.
[[nodiscard]] std::string InfluxStringField(std::string_view text);

// InfluxDB keeps one point per series and timestamp: the different points of one source
// received at one millisecond get timestamps one nanosecond apart, in the order they first
// come (the first at the millisecond itself), wherever they lie in the run (a clock stepping
// back, two exports of a pass joined), so none replaces another. A point equal to one before
// it at that millisecond (the same frame read again, a queue sent again) gets that one's
// timestamp: it is the same point, written again rather than doubled. A run gives the same
// timestamps every time. The milliseconds used are remembered up to kRemembered of them
// (about 20 MB), the oldest forgotten first: years of passes.
class InfluxTimestamps {
  public:
    static constexpr std::size_t kRemembered = std::size_t{1} << 18;

    // The timestamp in nanoseconds of a point of `source` received at `ms`, `fingerprint`
    // telling its fields (a hash of the line without its timestamp).
    [[nodiscard]] std::int64_t next(std::string_view source, UtcMillis ms,
                                    std::uint64_t fingerprint);

    // For points that may have to be written again (a batch sent again): mark() before
    // them, then keep() them, or rollback() to give back the timestamps handed out since the
    // mark, so that they come again.
    void mark();
    void keep();
    void rollback();

  private:
    using Key = std::pair<std::uint32_t, UtcMillis>;  // source, millisecond
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };
    struct Added {  // a point given a timestamp of its own since mark()
        Key key;
        bool first;  // the millisecond's first point
    };
    std::map<std::string, std::uint32_t, std::less<>> m_sources;
    std::unordered_map<Key, std::uint64_t, KeyHash> m_first;  // the first point's fingerprint
    // The fingerprints of the second and later points of a millisecond (rare).
    std::unordered_map<Key, std::vector<std::uint64_t>, KeyHash> m_more;
    std::deque<Key> m_order;  // first use, oldest first
    std::vector<Added> m_since;
    bool m_marked = false;
};

// What became of a record's line.
enum class LineOutcome {
    Written,
    WithoutTime,        // InfluxDB lines: the reception time cannot be read
    OutsideInfluxRange  // InfluxDB lines: the time lies outside 1677-09-21 to 2262-04-11
};

// Records left out of the lines, by reason.
struct LeftOutRecords {
    std::uint64_t withoutTime = 0;
    std::uint64_t outsideRange = 0;
    void count(LineOutcome outcome) {
        if (outcome == LineOutcome::WithoutTime) ++withoutTime;
        if (outcome == LineOutcome::OutsideInfluxRange) ++outsideRange;
    }
};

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

// Appends the record's line. An InfluxDB line needs the reception time as its timestamp
// (from `stamps`): a record without one InfluxDB can hold is left out (nothing appended).
[[nodiscard]] LineOutcome AppendRecordLine(std::string& out, const TelemetryRecord& record,
                                           const RecordPlace& place, const LineFormat& format,
                                           InfluxTimestamps& stamps);

}  // namespace orsel
