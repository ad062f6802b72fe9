#include "export/csv_writer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "core/channel_catalogue.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orsel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
// The longest on-board time the decoder writes ("2255/255/255 255:255:255"); a longer text
// takes the general path.
constexpr std::size_t kMaxObcTime = 24;

// Up to this magnitude the tenths of a value have at most eight digits, and a value whose
// tenths come out whole is within 1e-7 of those tenths, far from any rounding boundary of two
// decimals: the fast path below writes what the general one would.
constexpr double kFastLimit = 1e7;

// Four decimal digits of each number below 10,000 as values 0..9, the most significant in
// the lowest byte (memory order on the little-endian machines the fast path runs on).
struct FourDigitTable {
    std::uint32_t digits[10000];
    constexpr FourDigitTable() : digits{} {
        for (std::uint32_t v = 0; v < 10000; ++v) {
            digits[v] = (v / 1000) | (v / 100 % 10) << 8 | (v / 10 % 10) << 16 | (v % 10) << 24;
        }
    }
};
constexpr FourDigitTable kFourDigits;

// The eight decimal digits of v < 10^8 in the same layout: two table reads instead of a
// division per digit.
std::uint64_t EightDigits(std::uint32_t v) {
    return kFourDigits.digits[v / 10000] | std::uint64_t{kFourDigits.digits[v % 10000]} << 32;
}

// The value in tenths, when it is a whole number of tenths within the fast path's limit
// (and not -0); false otherwise. Written without early exits, so that a line's 24 checks
// run side by side.
bool WholeTenths(double value, std::int32_t& tenths) {
    if constexpr (std::endian::native != std::endian::little) return false;
    const double scaled = std::fabs(value) < kFastLimit ? value * 10.0 : 0.5;
    tenths = static_cast<std::int32_t>(scaled);
    return static_cast<double>(tenths) == scaled && !(tenths == 0 && std::signbit(value));
}

// WholeTenths for every value of a record; true when all of them are whole tenths. With SSE2
// two values are checked at once (the same arithmetic, so the same answer).
bool AllWholeTenths(const std::array<double, kChannelCount>& values,
                    std::int32_t (&tenths)[kChannelCount]) {
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        static_assert(kChannelCount % 2 == 0);
        const __m128d limit = _mm_set1_pd(kFastLimit);
        const __m128d ten = _mm_set1_pd(10.0);
        const __m128d half = _mm_set1_pd(0.5);
        const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
        int bad = 0;
        for (std::size_t j = 0; j < kChannelCount; j += 2) {
            const __m128d v = _mm_loadu_pd(values.data() + j);
            const __m128d inRange = _mm_cmplt_pd(_mm_and_pd(v, magnitude), limit);
            const __m128d scaled =
                _mm_or_pd(_mm_and_pd(inRange, _mm_mul_pd(v, ten)), _mm_andnot_pd(inRange, half));
            const __m128i t = _mm_cvttpd_epi32(scaled);
            bad |= _mm_movemask_pd(_mm_cmpneq_pd(_mm_cvtepi32_pd(t), scaled));
            // -0: a zero with the sign bit set.
            const __m128i zero = _mm_cmpeq_epi32(t, _mm_setzero_si128());
            bad |= _mm_movemask_ps(_mm_castsi128_ps(zero)) & _mm_movemask_pd(v);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(tenths + j), t);
        }
        return bad == 0;
    }
#endif
    bool all = true;
    for (std::size_t j = 0; j < kChannelCount; ++j) all &= WholeTenths(values[j], tenths[j]);
    return all;
}

// The text of a number of tenths with two decimals, followed by ';' ("-12.80;"): written to
// `out` (12 bytes of room: whole words are stored), the length returned. Branch-free but for
// the sign, so values of varying lengths cost the same.
std::size_t PutTenths(std::int32_t tenths, char sep, char* out) {
    const bool negative = tenths < 0;
    const std::uint32_t magnitude =
        negative ? 0u - static_cast<std::uint32_t>(tenths) : static_cast<std::uint32_t>(tenths);
    const std::uint32_t whole = magnitude / 10;
    const std::uint64_t digits = EightDigits(whole);
    // Leading zeros are dropped; "0" stays for a value below 1.
    const int zeros = digits == 0 ? 7 : std::countr_zero(digits) / 8;
    const std::uint64_t text = (digits + 0x3030303030303030ULL) >> (8 * zeros);
    char* p = out;
    *p = '-';
    p += negative;
    std::memcpy(p, &text, 8);
    p += 8 - zeros;
    const std::uint32_t tail = static_cast<unsigned char>(sep) |
                               ('0' + (magnitude - 10 * whole)) << 8 | std::uint32_t{'0'} << 16 |
                               std::uint32_t{';'} << 24;
    std::memcpy(p, &tail, 4);
    return static_cast<std::size_t>(p + 4 - out);
}

// The fast path for one value, ';' included; 0 when the value needs the general path.
std::size_t FormatTenths(double value, char sep, char* out) {
    std::int32_t t;
    if (!WholeTenths(value, t)) return 0;
    return PutTenths(t, sep, out);
}

// The code point of the valid UTF-8 sequence at text[i] and its length, or nothing for a
// byte that does not start one (a stray continuation, an overlong form, a surrogate, beyond
// U+10FFFF, a cut sequence).
std::optional<std::pair<char32_t, std::size_t>> Utf8At(std::string_view text, std::size_t i) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) return std::pair{char32_t(lead), std::size_t(1)};
    const std::size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
                          : lead >= 0xE0 && lead <= 0xEF ? 3
                          : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                         : 0;
    if (n == 0 || i + n > text.size()) return std::nullopt;
    char32_t cp = lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) return std::nullopt;
        cp = (cp << 6) | (c & 0x3F);
    }
    const char32_t least = n == 2 ? 0x80 : n == 3 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
    return std::pair{cp, n};
}

// Characters that break a line or a field for some reader: C0 and C1 controls, DEL, the
// line and paragraph separators, and the field separator.
bool BreaksTheField(char32_t cp) {
    return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029 || cp == ';';
}

void AppendRxTimeField(std::string& out, std::string_view rxTime) {
    std::size_t at = 0;
    for (std::size_t characters = 0; at < rxTime.size() && characters < kRxTimeFieldLength;
         ++characters) {
        const auto character = Utf8At(rxTime, at);
        if (!character) {
            out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not valid UTF-8
            ++at;
        } else if (BreaksTheField(character->first)) {
            out += ' ';
            at += character->second;
        } else {
            out.append(rxTime.substr(at, character->second));
            at += character->second;
        }
    }
}

}  // namespace

std::string RxTimeField(std::string_view rxTime) {
    std::string out;
    AppendRxTimeField(out, rxTime);
    return out;
}

void AppendFixed2(std::string& out, double value, char decimalSeparator) {
    if (value > -0.005 && value <= 0) value = 0.0;  // no "-0.00" (nor "-0,00")
    char buf[400];
    std::size_t n = FormatTenths(value, decimalSeparator, buf);
    if (n != 0) --n;  // without its ';'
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
    // Every decoded value is a whole number of tenths: checked for all values first, then the
    // line up to its last value is put together in a stack buffer and appended at once.
    std::int32_t tenths[kChannelCount];
    const bool fast = record.obcTime.size() <= kMaxObcTime && AllWholeTenths(record.values, tenths);
    if (fast) {
        char line[kMaxObcTime + 1 + kChannelCount * 12 + 4];
        char* p = line;
        std::memcpy(p, record.obcTime.data(), record.obcTime.size());
        p += record.obcTime.size();
        *p++ = ';';
        for (const std::int32_t t : tenths) p += PutTenths(t, format.decimalSeparator, p);
        out.append(line, static_cast<std::size_t>(p - line));
    } else {
        out += record.obcTime;
        out.push_back(';');
        for (const double v : record.values) {
            AppendFixed2(out, v, format.decimalSeparator);
            out.push_back(';');
        }
    }
    if (format.withRxTime) {
        AppendRxTimeField(out, record.rxTime);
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
