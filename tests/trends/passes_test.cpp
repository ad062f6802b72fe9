#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/typed_time.h"
#include "trends/pass_table.h"
#include "trends/passes.h"
#include "trends/time_bounds.h"

namespace orsel {
namespace {

UtcMillis At(const char* text) {
    return ParseTypedTime(text).value();
}

TEST(TimeBounds, RangeIsHalfOpenAndLeavesOutUntimedRecordsOnlyWhenLimited) {
    const TimeRange all;
    EXPECT_TRUE(all.contains(std::nullopt));
    const TimeRange r{At("2022-02-04 10:00"), At("2022-02-04 11:00")};
    EXPECT_TRUE(r.contains(At("2022-02-04 10:00")));
    EXPECT_TRUE(r.contains(At("2022-02-04T10:59:59.999")));
    EXPECT_FALSE(r.contains(At("2022-02-04 11:00")));
    EXPECT_FALSE(r.contains(At("2022-02-04T09:59:59.999")));
    EXPECT_FALSE(r.contains(std::nullopt));
    EXPECT_TRUE((TimeRange{{}, At("2022-02-05")}.contains(At("1999-01-01"))));
}

// Times in seconds from a start; the passes as (first record, last record, records, start,
// end) in seconds.
struct SplitCase {
    const char* name;
    int gap;
    std::vector<int> seconds;
    std::vector<Pass> passes;
};

TEST(PassSplit, GapsInEitherDirectionBeginAPass) {
    const auto p = [](std::int64_t first, std::int64_t last, std::int64_t n, int start, int end) {
        return Pass{first, last, n, start * 1000LL, end * 1000LL};
    };
    const SplitCase cases[] = {
        {"none", 600, {}, {}},
        {"one record", 600, {5}, {p(0, 0, 1, 5, 5)}},
        {"exactly the gap stays", 600, {0, 600, 1200}, {p(0, 2, 3, 0, 1200)}},
        {"one more second splits", 600, {0, 601, 602}, {p(0, 0, 1, 0, 0), p(1, 2, 2, 601, 602)}},
        {"backwards beyond the gap splits",
         600,
         {5000, 5010, 100, 110},
         {p(0, 1, 2, 5000, 5010), p(2, 3, 2, 100, 110)}},
        {"small step back stays, start is the earliest",
         600,
         {100, 90, 120},
         {p(0, 2, 3, 90, 120)}},
        {"gap zero: equal times stay together", 0, {7, 7, 8}, {p(0, 1, 2, 7, 7), p(2, 2, 1, 8, 8)}},
        {"three passes",
         30,
         {0, 10, 20, 100, 110, 500},
         {p(0, 2, 3, 0, 20), p(3, 4, 2, 100, 110), p(5, 5, 1, 500, 500)}},
    };
    for (const SplitCase& c : cases) {
        PassSplitter split(c.gap * 1000LL);
        for (std::size_t k = 0; k < c.seconds.size(); ++k)
            split.add(static_cast<std::int64_t>(k), c.seconds[k] * 1000LL);
        EXPECT_EQ(split.passes(), c.passes) << c.name;
    }
}

TEST(PassTable, CsvNamesEveryChannelAndGivesStatisticsPerPass) {
    PassTable table(600'000);
    TelemetryRecord r;
    const UtcMillis t0 = At("2022-02-04T13:45:10.123Z");
    for (const auto& [value, offset] : std::vector<std::pair<double, UtcMillis>>{
             {1, 0}, {2, 1000}, {-4.5, 2000}, {9, 3'600'000}}) {
        r.values.fill(value);
        table.add(r, t0 + offset);
    }
    const std::string csv = table.csv(',');
    const auto lineEnd = csv.find("\r\n");
    const std::string header = csv.substr(0, lineEnd);
    EXPECT_TRUE(
        header.starts_with("pass;start;end;records;Temperature min;Temperature max;"
                           "Temperature mean;Current EPS -> OBC min;"));
    EXPECT_TRUE(header.ends_with("Gyro Z Axis min;Gyro Z Axis max;Gyro Z Axis mean;"));
    const std::string rest = csv.substr(lineEnd + 2);
    EXPECT_TRUE(
        rest.starts_with("1;2022-02-04T13:45:10.123Z;2022-02-04T13:45:12.123Z;3;"
                         "-4,50;2,00;-0,50;-4,50;"))
        << rest;
    EXPECT_NE(rest.find("\r\n2;2022-02-04T14:45:10.123Z;2022-02-04T14:45:10.123Z;1;9,00;9,00;"
                        "9,00;"),
              std::string::npos);
    EXPECT_TRUE(csv.ends_with(";\r\n"));
}

}  // namespace
}  // namespace orsel
