#include "export/csv_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "core/channel_catalogue.h"

namespace orsel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Largest magnitude whose tenths fit an int64 without loss in a double.
constexpr double kFastLimit = 1e14;

// Writes v (>= 0) in decimal ending just before `end`; returns the first character.
char* WriteDigitsBackwards(char* end, std::uint64_t v) {
    do {
        *--end = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return end;
}

// The fast path for values that are whole tenths (every decoded channel value is); writes
// into `buf` and returns the length, or 0 when the value needs the general path.
std::size_t FormatTenths(double value, char sep, char* buf) {
    if (!(std::fabs(value) < kFastLimit)) return 0;
    const double tenths = value * 10.0;
    const double whole = std::nearbyint(tenths);
    if (whole != tenths) return 0;
    const auto t = static_cast<std::int64_t>(whole);
    // The product must give back the value exactly, or rounding of "k / 10" could differ.
    if (static_cast<double>(t) / 10.0 != value) return 0;
    const bool negative = t < 0;
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-t) : static_cast<std::uint64_t>(t);
    char digits[24];
    char* const end = digits + sizeof digits;
    char* p = end;
    *--p = '0';
    *--p = static_cast<char>('0' + magnitude % 10);
    *--p = sep;
    p = WriteDigitsBackwards(p, magnitude / 10);
    if (negative) *--p = '-';
    const auto n = static_cast<std::size_t>(end - p);
    std::copy(p, end, buf);
    return n;
}

}  // namespace

void AppendFixed2(std::string& out, double value, char decimalSeparator) {
    char buf[400];
    std::size_t n = FormatTenths(value, decimalSeparator, buf);
    if (n == 0) {
        // Locale-independent and correctly rounded; "." becomes the separator.
        const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
        n = static_cast<std::size_t>(r.ptr - buf);
        for (std::size_t i = 0; i < n; ++i) {
            if (buf[i] == '.') buf[i] = decimalSeparator;
        }
    }
    out.append(buf, n);
}

void AppendCsvHeader(std::string& out, const CsvFormat& format) {
    out += "obc_time;";
    for (const ChannelInfo& channel : kChannels) {
        out += channel.caption;
        out.push_back(';');
    }
    if (format.withRxTime) out += "rx_time;";
    out += kLineEnd;
}

std::string CsvHeader(const CsvFormat& format) {
    std::string out;
    AppendCsvHeader(out, format);
    return out;
}

void AppendCsvRecord(std::string& out, const TelemetryRecord& record, const CsvFormat& format) {
    // The 24 values go into one stack buffer first: one append per line on the hot path.
    char line[kChannelCount * 24];
    std::size_t used = 0;
    bool fast = true;
    for (const double v : record.values) {
        const std::size_t n = FormatTenths(v, format.decimalSeparator, line + used);
        if (n == 0) {
            fast = false;
            break;
        }
        used += n;
        line[used++] = ';';
    }
    out += record.obcTime;
    out.push_back(';');
    if (fast) {
        out.append(line, used);
    } else {
        for (const double v : record.values) {
            AppendFixed2(out, v, format.decimalSeparator);
            out.push_back(';');
        }
    }
    if (format.withRxTime) {
        out += record.rxTime;
        out.push_back(';');
    }
    out += kLineEnd;
}

std::string CsvRecord(const TelemetryRecord& record, const CsvFormat& format) {
    std::string out;
    AppendCsvRecord(out, record, format);
    return out;
}

}  // namespace orsel
