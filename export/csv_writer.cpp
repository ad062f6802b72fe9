#include "export/csv_writer.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/channel_catalogue.h"

namespace orsel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// Up to this magnitude a value whose tenths come out whole is within 1e-7 of those tenths,
// far from any rounding boundary of two decimals.
constexpr double kFastLimit = 1e9;

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int DigitCount(std::uint32_t v) {
    int n = 1;
    for (; v >= 100; v /= 100) n += 2;
    return v >= 10 ? n + 1 : n;
}

// Writes v's digits so that they end just before `end`.
void PutDigitsBefore(char* end, std::uint32_t v) {
    for (; v >= 100; v /= 100) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (v % 100), 2);
    }
    if (v >= 10) {
        std::memcpy(end - 2, kDigitPairs + 2 * v, 2);
    } else {
        end[-1] = static_cast<char>('0' + v);
    }
}

// The fast path for values that are whole tenths (every decoded channel value is); writes
// into `out` and returns the length, or 0 when the value needs the general path.
std::size_t FormatTenths(double value, char sep, char* out) {
    if (!(std::fabs(value) < kFastLimit)) return 0;
    const double tenths = value * 10.0;
    const auto t = static_cast<std::int64_t>(tenths);
    if (static_cast<double>(t) != tenths || (t == 0 && std::signbit(value))) return 0;
    const bool negative = t < 0;
    // Below 1e10 in magnitude: the whole part fits 32 bits.
    const auto magnitude = static_cast<std::uint64_t>(negative ? -t : t);
    const auto whole = static_cast<std::uint32_t>(magnitude / 10);
    const std::size_t n = (negative ? 1u : 0u) + static_cast<std::size_t>(DigitCount(whole)) + 3;
    out[n - 1] = '0';
    out[n - 2] = static_cast<char>('0' + magnitude % 10);
    out[n - 3] = sep;
    PutDigitsBefore(out + n - 3, whole);
    if (negative) out[0] = '-';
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
