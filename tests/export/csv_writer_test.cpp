/*
 * Tests how CSV text is built. CsvHeader and CsvRecord take options: the decimal separator and
 * whether the reception time is appended. AppendFixed2's two-decimal output is checked against
 * printf's "%.2f". RxTimeField's cleaning of the reception time into a single field is checked
 * too. Each field, the last one included, is followed by ';', and each line ends in CRLF.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "export/csv_writer.h"

namespace orsel {
namespace {

TEST(CsvWriter, Header) {
    const std::string header = CsvHeader();
    EXPECT_EQ(header.rfind("obc_time;Temperature;Current EPS -> OBC;OBC Bus Voltage;", 0), 0u);
    EXPECT_TRUE(header.ends_with(";Gyro X Axis;Gyro Y Axis;Gyro Z Axis;\r\n"));
    // 25 separators means obc_time plus 24 channel columns, each closed by ';'.
    EXPECT_EQ(std::count(header.begin(), header.end(), ';'), 25);
    // The first option is the decimal separator and the second adds the rx_time column after the
    // last channel.
    const std::string withRx = CsvHeader({',', true});
    EXPECT_TRUE(withRx.ends_with(";Gyro Z Axis;rx_time;\r\n"));
}

TEST(CsvWriter, RecordLine) {
    TelemetryRecord record;
    record.obcTime = "2022/02/04 13:05:09";
    record.rxTime = "2022-02-04 13:45:12.345 UTC";
    // Unset channels stay 0 and print as 0.00; 2.3 prints as 2.30.
    record.values[0] = 23 / 10.0;
    record.values[1] = 120;
    record.values[2] = 3300;
    const std::string line = CsvRecord(record);
    EXPECT_EQ(line.rfind("2022/02/04 13:05:09;2.30;120.00;3300.00;0.00;", 0), 0u);
    EXPECT_TRUE(line.ends_with(";0.00;0.00;\r\n"));
    EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 25);

    // With the reception time requested, its text is written last, unchanged, after the final
    // channel value.
    const std::string german = CsvRecord(record, {',', true});
    EXPECT_EQ(german.rfind("2022/02/04 13:05:09;2,30;120,00;3300,00;0,00;", 0), 0u);
    EXPECT_TRUE(german.ends_with(";0,00;2022-02-04 13:45:12.345 UTC;\r\n"));
}

TEST(CsvWriter, ValueFormat) {
    struct Case {
        double value;
        const char* text;
    };
    // Ties round on the binary value, as printf does. For example, 0.125 is exact and goes to
    // 0.12, while 2.675 is stored slightly below and goes to 2.67.
    const Case cases[] = {
        {-128 / 10.0, "-12.80"},
        {127 / 10.0, "12.70"},
        {-1 / 10.0, "-0.10"},
        {-25 / 10.0, "-2.50"},
        {0.0, "0.00"},
        // A mean that rounds to zero is zero, without a sign.
        {-0.0, "0.00"},
        {-1.0 / 300, "0.00"},
        {-0.005, "-0.01"},
        {-32768, "-32768.00"},
        {32767, "32767.00"},
        {1e6, "1000000.00"},
        {0.005, "0.01"},
        {0.125, "0.12"},
        {-0.375, "-0.38"},
        {1.0 / 3, "0.33"},
        {2.675, "2.67"},
        {123456.789, "123456.79"},
        {1e20, "100000000000000000000.00"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendFixed2(out, c.value, '.');
        EXPECT_EQ(out, c.text) << c.value;
    }
    auto expectLikePrintf = [](double v) {
        std::string fast;
        AppendFixed2(fast, v, ',');
        char buf[400];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        std::string slow = buf;
        std::replace(slow.begin(), slow.end(), '.', ',');
        // printf writes "-0,00" for negatives that round to zero; AppendFixed2 must write "0,00".
        if (slow == "-0,00") slow = "0,00";  // the one difference: zero has no sign
        ASSERT_EQ(fast, slow) << v;
    };
    // Every value a frame can give, against the general formatter.
    for (int raw = -32768; raw <= 32767; ++raw) {
        expectLikePrintf(raw);
        expectLikePrintf(raw / 10.0);
    }
    // Every digit count of whole tenths up to the fast path's limit and past it.
    for (double tenths = 1; tenths < 1e11; tenths *= 10) {
        for (const double t : {tenths - 1, tenths, tenths + 1, tenths * 3.7 + 9}) {
            expectLikePrintf(t / 10.0);
            expectLikePrintf(-t / 10.0);
            // floor(t)/10 + 0.05 produces values ending in 5 in the hundredths, whose rounding
            // depends on the binary value.
            expectLikePrintf(std::floor(t) / 10.0 + 0.05);
        }
    }
    // 5e-324 is the smallest subnormal double, and 1e7 - 0.1 sits just below an added digit.
    for (const double v : {9999999.9, -9999999.9, 1e7, 1e7 - 0.1, 0.1, -0.1, 5e-324}) {
        expectLikePrintf(v);
    }
}

TEST(CsvWriter, LineIsTheValuesAsAppendFixed2WritesThem) {
    // Whatever mix of values a record holds (the line checks them all at once), each field is
    // what the single-value formatter writes.
    const double edge[] = {-0.0, 0.0,  0.05,  -12.8,        32767,   -32768, 9999999.9, -9999999.9,
                           1e7,  1e20, 0.125, std::nan(""), 1.0 / 3, 5e-324, -1e-300};
    // Each pass shifts the edge values one channel along, so each lands in different columns. NaN
    // is among them, so CsvRecord must write it as AppendFixed2 does.
    for (std::size_t shift = 0; shift < std::size(edge); ++shift) {
        TelemetryRecord record;
        // An odd obc time text is expected in the line unchanged.
        record.obcTime = shift % 2 ? "2022/02/04 13:05:09" : "2255/255/255 255:255:255 and more";
        for (std::size_t j = 0; j < record.values.size(); ++j) {
            record.values[j] = j % 3 == 0 ? edge[(j + shift) % std::size(edge)]
                                          : static_cast<double>(j * 1000 + shift) / 10.0;
        }
        std::string expected = record.obcTime + ";";
        for (const double v : record.values) {
            AppendFixed2(expected, v, ',');
            expected += ';';
        }
        EXPECT_EQ(CsvRecord(record, {',', false}), expected + "\r\n") << shift;
    }
}

std::string Repeat(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD

TEST(CsvWriter, RxTimeIsAlwaysOneFieldOfOneLine) {
    struct Case {
        std::string rx;
        std::string field;
    };
    const std::string mu = "\xC2\xB5";  // two bytes, one character
    // Per the table, ';', CR, LF, tab, DEL and C0 controls become spaces. The field is cut at 64
    // characters, not bytes, so the two-byte mu survives whole. Each invalid byte, including
    // overlong, surrogate and truncated sequences, becomes one U+FFFD. NBSP is kept.
    const Case cases[] = {
        {"2022-02-04 13:45:12.345 UTC", "2022-02-04 13:45:12.345 UTC"},
        {"a;b\r\nc\td\x7F\x01", "a b  c d  "},
        {std::string(100, 'x'), std::string(64, 'x')},
        {std::string(63, 'x') + mu + "yz", std::string(63, 'x') + mu},
        // Bytes that are not valid UTF-8 become U+FFFD, one character each: the field stays
        // short.
        {mu + std::string(300, '\xAB'), mu + Repeat(kReplacement, 63)},
        {"a\xFF"
         "b\xC0\xAF"
         "c\xED\xA0\x80"
         "d\xE2\x82",
         "a" + kReplacement + "b" + Repeat(kReplacement, 2) + "c" + Repeat(kReplacement, 3) + "d" +
             Repeat(kReplacement, 2)},
        // C1 controls and the line and paragraph separators break lines for some readers.
        {"a\xC2\x85"
         "b\xC2\x9F"
         "c\xE2\x80\xA8"
         "d\xE2\x80\xA9"
         "e\xC2\xA0",
         "a b c d e\xC2\xA0"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RxTimeField(c.rx), c.field);
        TelemetryRecord record;
        record.obcTime = "2022/02/04 13:05:09";
        record.rxTime = c.rx;
        const std::string line = CsvRecord(record, {'.', true});
        // 26 separators with the rx field: nothing in the cleaned field adds a ';', and CR or LF
        // appears only at the line's end.
        EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 26);
        EXPECT_EQ(line.find_first_of("\r\n"), line.size() - 2);
        EXPECT_TRUE(line.ends_with(";" + c.field + ";\r\n"));
    }
}

}  // namespace
}  // namespace orsel
