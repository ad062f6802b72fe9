/*
 * Checks time ranges, pass grouping and the per-pass CSV table against hand-worked cases.
 * TimeRange is tested as a half-open interval. PassSet is fed reception instants in milliseconds
 * in many orders and must give the same passes each time. PassTable is fed records with every
 * channel set to one value, so each pass's minimum, maximum and mean can be read straight off its
 * CSV.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/typed_time.h"
#include "trends/pass_table.h"
#include "trends/passes.h"
#include "trends/time_bounds.h"

namespace orsel {
namespace {

// The text must parse, because value() is taken without a check.
UtcMillis At(const char* text) {
    return ParseTypedTime(text).value();
}

// A default range holds everything, even an untimed record, but std::nullopt falls outside a range
// with bounds. 11:00 is left out and 10:59:59.999 is kept, so the end is exclusive to the
// millisecond. The last case sets only an end.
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

// Reception times in seconds, in the order given; the passes as (records, start, end) in
// seconds, in time order.
struct PassCase {
    const char* name;
    // Seconds: receptions this far apart stay in one pass, so with 600 the times 0 and 600 join
    // but 0 and 601 split.
    int gap;
    std::vector<long long> seconds;
    std::vector<Pass> passes;
};

// A pass is a span of the sky: the same passes whatever order the receptions come in.
TEST(PassSet, ReceptionsInAnyOrderMakeTheSpansOfTheSky) {
    // Cases are written in seconds, and PassSet works in milliseconds.
    const auto p = [](std::int64_t n, long long start, long long end) {
        return Pass{n, start * 1000LL, end * 1000LL};
    };
    // With gap 600, the times 0 and 1000 are two passes until 500 arrives, which lies within 600
    // of both and joins them. The extreme seconds, times 1000, lie just inside the range of 64-bit
    // milliseconds.
    const PassCase cases[] = {
        {"none", 600, {}, {}},
        {"one record", 600, {5}, {p(1, 5, 5)}},
        {"exactly the gap stays", 600, {0, 600, 1200}, {p(3, 0, 1200)}},
        {"one more second splits", 600, {0, 601, 602}, {p(1, 0, 0), p(2, 601, 602)}},
        {"a later log read first", 600, {5000, 5010, 100, 110}, {p(2, 100, 110), p(2, 5000, 5010)}},
        {"a small step back stays, start is the earliest", 600, {100, 90, 120}, {p(3, 90, 120)}},
        {"gap zero: equal times stay together", 0, {7, 7, 8}, {p(2, 7, 7), p(1, 8, 8)}},
        {"three passes",
         30,
         {0, 10, 20, 100, 110, 500},
         {p(3, 0, 20), p(2, 100, 110), p(1, 500, 500)}},
        // cat later.kss earlier.kss overlapping.kss: the third overlaps the second.
        {"later, earlier, overlapping logs",
         600,
         {90000, 90060, 90120, 1000, 1060, 1120, 1030, 1090, 1150},
         {p(6, 1000, 1150), p(3, 90000, 90120)}},
        {"two stations interleaved", 60, {0, 2, 4, 1, 3, 5}, {p(6, 0, 5)}},
        {"a reception bridges two passes", 600, {0, 1000, 500}, {p(3, 0, 1000)}},
        {"a reception bridges the last two of three",
         100,
         {0, 300, 500, 400},
         {p(1, 0, 0), p(3, 300, 500)}},
        {"inside a pass changes nothing", 600, {0, 100, 50}, {p(3, 0, 100)}},
        {"extreme times stay apart",
         600,
         {-9223372036854775LL, 9223372036854775LL, 0},
         {p(1, -9223372036854775LL, -9223372036854775LL), p(1, 0, 0),
          p(1, 9223372036854775LL, 9223372036854775LL)}},
    };
    for (const PassCase& c : cases) {
        std::vector<long long> order = c.seconds;
        std::sort(order.begin(), order.end());
        // A fixed seed gives the same shuffles on every run, so a failing order can be reproduced.
        std::mt19937 shuffle(7);
        // As given, in time order, backwards and shuffled: the same passes.
        std::vector<std::vector<long long>> orders{
            c.seconds, order, {order.rbegin(), order.rend()}};
        // Each shuffle starts from the previous one, because the copy is shuffled in place.
        for (int k = 0; k < 5; ++k) {
            std::shuffle(order.begin(), order.end(), shuffle);
            orders.push_back(order);
        }
        for (const auto& seconds : orders) {
            // A fresh set for each order. The message names the case and the first reception, so
            // the failing order can be told apart.
            PassSet set(c.gap * 1000LL);
            for (const long long s : seconds) set.add(s * 1000LL);
            EXPECT_EQ(set.passes(), c.passes) << c.name << ", first " << seconds.front();
        }
    }
}

TEST(PassTable, CsvNamesEveryChannelAndGivesStatisticsPerPass) {
    // A 600'000 ms gap: the records at 0, 1 and 2 s make pass 1, and the one an hour later makes
    // pass 2.
    PassTable table(600'000);
    TelemetryRecord r;
    const UtcMillis t0 = At("2022-02-04T13:45:10.123Z");
    for (const auto& [value, offset] : std::vector<std::pair<double, UtcMillis>>{
             {1, 0}, {2, 1000}, {-4.5, 2000}, {9, 3'600'000}}) {
        // Equal channels give equal statistics. Pass 1 of 1, 2 and -4.5 gives min -4.50, max 2.00
        // and mean -1.5/3 = -0.50.
        r.values.fill(value);
        table.add(r, t0 + offset);
    }
    // ',' is only the decimal separator; ';' still separates the columns, and lines end in CRLF.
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
    // t0 plus 3,600,000 ms is 14:45:10.123.
    EXPECT_NE(rest.find("\r\n2;2022-02-04T14:45:10.123Z;2022-02-04T14:45:10.123Z;1;9,00;9,00;"
                        "9,00;"),
              std::string::npos);
    EXPECT_TRUE(csv.ends_with(";\r\n"));
}

// A reception that joins two passes joins their statistics.
TEST(PassTable, PassesJoinedByAReceptionJoinTheirStatistics) {
    PassTable table(600'000);
    TelemetryRecord r;
    for (const auto& [value, second] :
         std::vector<std::pair<double, UtcMillis>>{{1, 0}, {9, 1000}, {2, 3000}, {5, 500}}) {
        r.values.fill(value);
        table.add(r, second * 1000);
    }
    ASSERT_EQ(table.passes(), (std::vector<Pass>{{3, 0, 1'000'000}, {1, 3'000'000, 3'000'000}}));
    const std::string csv = table.csv('.');
    // 1,000,000 ms after the epoch is 00:16:40, and 3,000,000 ms is 00:50:00.
    EXPECT_NE(csv.find("\r\n1;1970-01-01T00:00:00.000Z;1970-01-01T00:16:40.000Z;3;1.00;9.00;5.00;"),
              std::string::npos)
        << csv;
    EXPECT_NE(csv.find("\r\n2;1970-01-01T00:50:00.000Z;1970-01-01T00:50:00.000Z;1;2.00;2.00;2.00;"),
              std::string::npos)
        << csv;
}

}  // namespace
}  // namespace orsel
