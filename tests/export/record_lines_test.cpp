/*
 * Tests how one telemetry record becomes one output line in three formats. The formats are
 * InfluxDB line protocol, JSON Lines and the CSV written elsewhere. AppendRecordLine appends to a
 * string and reports whether the record was written or why it was skipped. The InfluxTimestamps
 * object passed to every call gives each point of one source within one millisecond its own
 * nanosecond. It gives the same point the same stamp again, and mark, rollback and keep let a
 * refused batch get its stamps back. SourceLabel, InfluxTagValue, InfluxStringField and ObcIsoText
 * are checked on their own for escaping and date parsing.
 */
#include "export/record_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/channel_catalogue.h"

namespace orsel {
namespace {

TelemetryRecord Sample(std::string rxTime) {
    TelemetryRecord r;
    // Channel j gets 1000 - 100*j: 900 for current_eps_obc (j = 1), 800 for obc_bus_voltage (j =
    // 2), and -1300 for gyro_z_axis, the last one written.
    for (int j = 0; j < kChannelCount; ++j) r.values[static_cast<std::size_t>(j)] = 1000 - 100 * j;
    // A fractional value for the first channel, which appears without the integer suffix 'i',
    // unlike the whole numbers.
    r.values[0] = -12.8;
    r.rxTime = std::move(rxTime);
    r.obcTime = "2022/02/04 13:06:37";
    return r;
}

TEST(InfluxEscaping, TagValuesAndStringFields) {
    // The tag is the name's label (what influxd keeps), escaped for the line protocol.
    const struct {
        const char* text;
        const char* label;
        const char* tag;
        const char* field;
    } cases[] = {
        {"pass1.kss", "pass1.kss", "pass1.kss", "\"pass1.kss\""},
        {"a b,c=d", "a b,c=d", "a\\ b\\,c\\=d", "\"a b,c=d\""},
        {"say \"hi\"\\", "say \"hi\"\\x5C", "say\\ \"hi\"\\x5C", "\"say \\\"hi\\\"\\\\\""},
        {"x\\", "x\\x5C", "x\\x5C", "\"x\\\\\""},  // a trailing backslash, no escaped space
        {"a\tb", "a\\x09b", "a\\x09b", "\"a\tb\""},
        {"a\\x09b", "a\\x5Cx09b", "a\\x5Cx09b", "\"a\\\\x09b\""},  // not the tab's label
        {"a\\ b", "a\\x5C b", "a\\x5C\\ b", "\"a\\\\ b\""},
        {"two\nlines\x7F", "two\\x0Alines\\x7F", "two\\x0Alines\\x7F", "\"two\nlines\x7F\""},
        {"127.0.0.1:8100", "127.0.0.1:8100", "127.0.0.1:8100", "\"127.0.0.1:8100\""},
    };
    // SourceLabel turns a backslash into \x5C and control bytes (tab, newline, DEL) into \xNN. The
    // tag then backslash-escapes space, comma and '='. The string field quotes the raw text,
    // escaping only quote and backslash.
    for (const auto& c : cases) {
        EXPECT_EQ(SourceLabel(c.text), c.label) << c.text;
        EXPECT_EQ(InfluxTagValue(c.text), c.tag) << c.text;
        EXPECT_EQ(InfluxStringField(c.text), c.field) << c.text;
    }
}

TEST(RecordLines, InfluxLine) {
    std::string out;
    const LineFormat influx{LineKind::Influx, {}};
    InfluxTimestamps stamps;
    ASSERT_EQ(AppendRecordLine(out, Sample("2022-02-04 13:06:40.134 UTC"), {7, "my pass.kss"},
                               influx, stamps),
              LineOutcome::Written);
    EXPECT_TRUE(out.starts_with(
        "orsel,source=my\\ pass.kss temperature=-12.8,current_eps_obc=900i,obc_bus_voltage=800i,"))
        << out;
    // The OBC time becomes an ISO string field. The line ends with nanoseconds since the epoch:
    // 13:06:40.134 UTC gives 1643980000134 ms, followed by six zeros.
    EXPECT_TRUE(
        out.ends_with(",gyro_z_axis=-1300i,obc_time=\"2022-02-04T13:06:37Z\" "
                      "1643980000134000000\n"))
        << out;
    // Without a time that InfluxDB can hold, the record is left out, and says why.
    const struct {
        // Text that is no date, or an impossible month, gives WithoutTime. A real date beyond the
        // signed 64-bit nanosecond range, roughly years 1677 to 2262, gives OutsideInfluxRange.
        const char* rx;
        LineOutcome outcome;
    } cases[] = {
        {"", LineOutcome::WithoutTime},
        {"no time", LineOutcome::WithoutTime},
        {"2022-13-01 00:00:00", LineOutcome::WithoutTime},
        {"2263-01-01 00:00:00 UTC", LineOutcome::OutsideInfluxRange},
        {"1677-01-01 00:00:00 UTC", LineOutcome::OutsideInfluxRange},
    };
    for (const auto& c : cases) {
        std::string none;
        EXPECT_EQ(AppendRecordLine(none, Sample(c.rx), {1, "x"}, influx, stamps), c.outcome)
            << c.rx;
        // A skipped record must append nothing at all, not even a partial line.
        EXPECT_EQ(none, "");
    }
}

// The timestamp at the end of each line.
std::vector<std::string> Timestamps(const std::string& lines) {
    // Splits the text at each '\n' and keeps what follows the last space on each line.
    std::vector<std::string> stamps;
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t end = lines.find('\n', at);
        const std::string line = lines.substr(at, end - at);
        stamps.push_back(line.substr(line.rfind(' ') + 1));
        at = end + 1;
    }
    return stamps;
}

// Stamp = millisecond * 1,000,000 + the number of distinct points already seen for that source in
// that millisecond. Series "a" and "b" count separately.
TEST(RecordLines, PointsOfOneSourceAtOneMillisecondGetTheirOwnNanosecond) {
    const LineFormat influx{LineKind::Influx, {}};
    const char* t1 = "2022-02-04 13:06:40.134 UTC";
    const char* t2 = "2022-02-04 13:06:41 UTC";
    const struct {
        const char* rx;
        const char* source;
        double temperature;  // tells the points apart
        const char* stamp;
    } records[] = {
        {t1, "a", 1, "1643980000134000000"},
        {t1, "a", 2, "1643980000134000001"},
        {t1, "b", 1, "1643980000134000000"},  // another series: its own count
        {t1, "a", 3, "1643980000134000002"},
        {t2, "a", 1, "1643980001000000000"},
        {t2, "a", 2, "1643980001000000001"},
        // A clock stepping back: the millisecond goes on counting where it stopped.
        {t1, "a", 4, "1643980000134000003"},
        // The same point again (a frame read twice, a queue sent again): the same timestamp.
        {t1, "a", 2, "1643980000134000001"},
        {t2, "a", 1, "1643980001000000000"},
        {t1, "b", 1, "1643980000134000000"},
    };
    std::vector<std::string> expected;
    for (const auto& r : records) expected.emplace_back(r.stamp);
    // Two runs with fresh InfluxTimestamps objects must give identical stamps, so the numbering
    // depends only on the input order.
    for (int run = 0; run < 2; ++run) {  // the same input gives the same timestamps
        InfluxTimestamps stamps;
        std::string out;
        for (const auto& r : records) {
            TelemetryRecord record = Sample(r.rx);
            // Only the temperature changes between records, and that is what makes two points at
            // the same time distinct.
            record.values[0] = r.temperature;
            ASSERT_EQ(AppendRecordLine(out, record, {1, r.source}, influx, stamps),
                      LineOutcome::Written);
        }
        EXPECT_EQ(Timestamps(out), expected);
    }
}

// A batch sent again after a refusal gets the timestamps it got before; beyond what is
// remembered the oldest millisecond is forgotten first.
TEST(InfluxTimestamps, ABatchGivenBackComesAgainAndTheOldestIsForgottenFirst) {
    // Two milliseconds 10 seconds apart; the third argument of next() identifies the point within
    // a millisecond.
    constexpr std::int64_t t1 = 1643980000134, t2 = 1643980010134;
    InfluxTimestamps stamps;
    EXPECT_EQ(stamps.next("a", t1, 10), t1 * 1'000'000);
    // Everything handed out after mark() is provisional until keep() or rollback().
    stamps.mark();
    EXPECT_EQ(stamps.next("a", t1, 11), t1 * 1'000'000 + 1);
    EXPECT_EQ(stamps.next("a", t1, 12), t1 * 1'000'000 + 2);
    EXPECT_EQ(stamps.next("c", t2, 10), t2 * 1'000'000);
    // Point 11, point 12 and c's point 10 are given back, so only point 10 of "a" stays
    // remembered.
    stamps.rollback();
    stamps.mark();
    // After the rollback, 12 is the first new point at t1 for "a" and takes +1; 11 will come
    // later.
    EXPECT_EQ(stamps.next("a", t1, 12), t1 * 1'000'000 + 1);  // given back: 12 comes first now
    EXPECT_EQ(stamps.next("c", t2, 11), t2 * 1'000'000);
    // keep() makes the stamps given since the last mark permanent.
    stamps.keep();
    EXPECT_EQ(stamps.next("a", t1, 11), t1 * 1'000'000 + 2);
    // c's 11 repeats the stamp it got, because a point already stamped is looked up and not
    // counted again.
    EXPECT_EQ(stamps.next("c", t2, 11), t2 * 1'000'000);

    InfluxTimestamps many;
    const auto last = static_cast<std::int64_t>(InfluxTimestamps::kRemembered);
    // Fills kRemembered + 1 distinct milliseconds, one more than are kept, so millisecond 0 drops
    // out.
    for (std::int64_t ms = 0; ms <= last; ++ms) (void)many.next("a", ms, 1);
    EXPECT_EQ(many.next("a", last, 2), last * 1'000'000 + 1);
    EXPECT_EQ(many.next("a", 1, 2), 1'000'000 + 1);
    // Millisecond 0 was forgotten, so point 2 starts counting from zero again, while millisecond 1
    // is still known and gives point 2 +1.
    EXPECT_EQ(many.next("a", 0, 2), 0);  // forgotten
}

TEST(RecordLines, ObcTimeThatIsNoDateIsLeftOut) {
    EXPECT_EQ(ObcIsoText("2022/02/04 13:06:37"), "2022-02-04T13:06:37Z");
    // Out-of-range fields, 30 February, hour 24, month 13 and empty text are all rejected rather
    // than normalised.
    for (const char* text : {"2255/255/255 255:255:255", "2022/02/30 13:06:37",
                             "2022/02/04 24:00:00", "2022/13/04 13:06:37", ""}) {
        EXPECT_EQ(ObcIsoText(text), std::nullopt) << text;
    }
    TelemetryRecord r = Sample("2022-02-04 13:06:40.134 UTC");
    r.obcTime = "2255/255/255 255:255:255";
    InfluxTimestamps stamps;
    std::string influx, json;
    ASSERT_EQ(AppendRecordLine(influx, r, {1, "x"}, {LineKind::Influx, {}}, stamps),
              LineOutcome::Written);
    // An unusable OBC time drops the obc_time field from the Influx line entirely; the channel
    // fields run straight into the timestamp.
    EXPECT_EQ(influx.find("obc_time"), std::string::npos) << influx;
    EXPECT_TRUE(influx.find("gyro_z_axis=-1300i 1643980000134000000\n") != std::string::npos);
    ASSERT_EQ(AppendRecordLine(json, r, {1, "x"}, {LineKind::Jsonl, {}}, stamps),
              LineOutcome::Written);
    // In JSON the same record keeps the key, with a null value.
    EXPECT_TRUE(nlohmann::json::parse(json)["obc_time"].is_null()) << json;
}

TEST(RecordLines, JsonLine) {
    const LineFormat jsonl{LineKind::Jsonl, {}};
    std::string out;
    InfluxTimestamps stamps;
    // The source name holds a quote, a byte that is not UTF-8 and a tab, to test JSON escaping.
    ASSERT_EQ(AppendRecordLine(out, Sample("2022-02-04 13:06:40.134 UTC"), {3, "a\"b\xff\t.kss"},
                               jsonl, stamps),
              LineOutcome::Written);
    // An empty receive time still writes a JSON line, unlike Influx, with rx_time set to null.
    ASSERT_EQ(AppendRecordLine(out, Sample(""), {4, "b"}, jsonl, stamps), LineOutcome::Written);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
    const std::string first = out.substr(0, out.find('\n'));
    EXPECT_TRUE(
        first.starts_with("{\"record\":3,\"rx_time\":\"2022-02-04T13:06:40.134Z\","
                          "\"obc_time\":\"2022-02-04T13:06:37Z\",\"source\":"))
        << first;
    const auto a = nlohmann::ordered_json::parse(first);
    // The InfluxDB tag's label; a byte that is not UTF-8 replaced.
    EXPECT_EQ(a["source"], "a\"b\xEF\xBF\xBD\\x09.kss");
    EXPECT_EQ(a["temperature"], -12.8);
    EXPECT_TRUE(a["current_eps_obc"].is_number_integer());
    // Four leading keys (record, rx_time, obc_time, source) and then one key per channel.
    EXPECT_EQ(a.size(), 4u + kChannelCount);
    std::size_t j = 0;
    // ordered_json keeps the written order, so the channel keys must follow ChannelKeys() exactly.
    for (auto it = std::next(a.begin(), 4); it != a.end(); ++it, ++j) {
        EXPECT_EQ(it.key(), ChannelKeys()[j]);
    }
    const auto b = nlohmann::json::parse(out.substr(out.find('\n') + 1));
    EXPECT_TRUE(b["rx_time"].is_null());
    EXPECT_EQ(b["record"], 4);
}

TEST(RecordLines, CsvIsTheCsvOfBefore) {
    const TelemetryRecord r = Sample("2022-02-04 13:06:40 UTC");
    // CSV options: a comma as decimal separator plus the flag in the second position.
    const LineFormat csv{LineKind::Csv, {',', true}};
    std::string header, line;
    AppendLineHeader(header, csv);
    InfluxTimestamps stamps;
    ASSERT_EQ(AppendRecordLine(line, r, {1, "x"}, csv, stamps), LineOutcome::Written);
    // The CSV format must match CsvHeader and CsvRecord byte for byte.
    EXPECT_EQ(header, CsvHeader(csv.csv));
    EXPECT_EQ(line, CsvRecord(r, csv.csv));
    std::string none;
    AppendLineHeader(none, {LineKind::Jsonl, {}});
    AppendLineHeader(none, {LineKind::Influx, {}});
    // Only CSV has a header; the other two formats add nothing.
    EXPECT_EQ(none, "");
}

}  // namespace
}  // namespace orsel
