#include "export/record_lines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string>

#include "core/channel_catalogue.h"

namespace orsel {
namespace {

TelemetryRecord Sample(std::string rxTime) {
    TelemetryRecord r;
    for (int j = 0; j < kChannelCount; ++j) r.values[static_cast<std::size_t>(j)] = 1000 - 100 * j;
    r.values[0] = -12.8;
    r.rxTime = std::move(rxTime);
    r.obcTime = "2022/02/04 13:06:37";
    return r;
}

TEST(InfluxEscaping, TagValuesAndStringFields) {
    const struct {
        const char* text;
        const char* tag;
        const char* field;
    } cases[] = {
        {"pass1.kss", "pass1.kss", "\"pass1.kss\""},
        {"a b,c=d", "a\\ b\\,c\\=d", "\"a b,c=d\""},
        {"say \"hi\"\\", "say\\ \"hi\"\\", "\"say \\\"hi\\\"\\\\\""},
        {"two\nlines\t", "two\\ lines\\ ", "\"two\nlines\t\""},
        {"127.0.0.1:8100", "127.0.0.1:8100", "\"127.0.0.1:8100\""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InfluxTagValue(c.text), c.tag) << c.text;
        EXPECT_EQ(InfluxStringField(c.text), c.field) << c.text;
    }
}

TEST(RecordLines, InfluxLine) {
    std::string out;
    const LineFormat influx{LineKind::Influx, {}};
    ASSERT_TRUE(
        AppendRecordLine(out, Sample("2022-02-04 13:06:40.134 UTC"), {7, "my pass.kss"}, influx));
    EXPECT_TRUE(out.starts_with(
        "orsel,source=my\\ pass.kss temperature=-12.8,current_eps_obc=900i,obc_bus_voltage=800i,"))
        << out;
    EXPECT_TRUE(
        out.ends_with(",gyro_z_axis=-1300i,obc_time=\"2022-02-04T13:06:37Z\" "
                      "1643980000134000000\n"))
        << out;
    // Without a time that InfluxDB can hold, the record is left out.
    for (const char* rx : {"", "no time", "2022-13-01 00:00:00", "2263-01-01 00:00:00 UTC"}) {
        std::string none;
        EXPECT_FALSE(AppendRecordLine(none, Sample(rx), {1, "x"}, influx)) << rx;
        EXPECT_EQ(none, "");
    }
}

TEST(RecordLines, JsonLine) {
    const LineFormat jsonl{LineKind::Jsonl, {}};
    std::string out;
    ASSERT_TRUE(
        AppendRecordLine(out, Sample("2022-02-04 13:06:40.134 UTC"), {3, "a\"b\xff.kss"}, jsonl));
    ASSERT_TRUE(AppendRecordLine(out, Sample(""), {4, "b"}, jsonl));
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
    const std::string first = out.substr(0, out.find('\n'));
    EXPECT_TRUE(
        first.starts_with("{\"record\":3,\"rx_time\":\"2022-02-04T13:06:40.134Z\","
                          "\"obc_time\":\"2022-02-04T13:06:37Z\",\"source\":"))
        << first;
    const auto a = nlohmann::ordered_json::parse(first);
    EXPECT_EQ(a["source"], "a\"b\xEF\xBF\xBD.kss");  // a byte that is not UTF-8 replaced
    EXPECT_EQ(a["temperature"], -12.8);
    EXPECT_TRUE(a["current_eps_obc"].is_number_integer());
    EXPECT_EQ(a.size(), 4u + kChannelCount);
    std::size_t j = 0;
    for (auto it = std::next(a.begin(), 4); it != a.end(); ++it, ++j) {
        EXPECT_EQ(it.key(), ChannelKeys()[j]);
    }
    const auto b = nlohmann::json::parse(out.substr(out.find('\n') + 1));
    EXPECT_TRUE(b["rx_time"].is_null());
    EXPECT_EQ(b["record"], 4);
}

TEST(RecordLines, CsvIsTheCsvOfBefore) {
    const TelemetryRecord r = Sample("2022-02-04 13:06:40 UTC");
    const LineFormat csv{LineKind::Csv, {',', true}};
    std::string header, line;
    AppendLineHeader(header, csv);
    ASSERT_TRUE(AppendRecordLine(line, r, {1, "x"}, csv));
    EXPECT_EQ(header, CsvHeader(csv.csv));
    EXPECT_EQ(line, CsvRecord(r, csv.csv));
    std::string none;
    AppendLineHeader(none, {LineKind::Jsonl, {}});
    AppendLineHeader(none, {LineKind::Influx, {}});
    EXPECT_EQ(none, "");
}

}  // namespace
}  // namespace orsel
