#include "core/reception_times.h"

#include <array>

namespace orsel {

namespace {

// A packed code: the flag bit, whether ".fff" and " UTC" follow the seconds, and the digit
// groups (year 14 bits, month to second 7 bits each, milliseconds 10 bits).
constexpr std::uint64_t kPacked = std::uint64_t{1} << 63;
constexpr std::uint64_t kHasMillis = std::uint64_t{1} << 62;
constexpr std::uint64_t kHasUtc = std::uint64_t{1} << 61;
constexpr int kMillisShift = 0;
constexpr int kSecondShift = 10;
constexpr int kYearShift = kSecondShift + 5 * 7;

constexpr std::size_t kSecondsLength = 19;  // "yyyy-MM-dd HH:nn:ss"
constexpr std::string_view kUtc = " UTC";

// Where each two-digit group after the year starts: month, day, hour, minute, second.
constexpr std::array<std::size_t, 5> kGroupAt{5, 8, 11, 14, 17};
constexpr std::string_view kShape = "0000-00-00 00:00:00";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

unsigned Digits(std::string_view text, std::size_t at, std::size_t n) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + n; ++i)
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    return value;
}

bool HasSecondsShape(std::string_view text) {
    if (text.size() < kSecondsLength) return false;
    for (std::size_t i = 0; i < kSecondsLength; ++i) {
        if (kShape[i] == '0' ? !IsDigit(text[i]) : text[i] != kShape[i]) return false;
    }
    return true;
}

bool IsMillis(std::string_view rest) {
    return rest.size() >= 4 && rest[0] == '.' && IsDigit(rest[1]) && IsDigit(rest[2]) &&
           IsDigit(rest[3]);
}

std::optional<std::uint64_t> Pack(std::string_view text) {
    if (!HasSecondsShape(text)) return std::nullopt;
    std::uint64_t code = kPacked | std::uint64_t{Digits(text, 0, 4)} << kYearShift;
    for (std::size_t g = 0; g < kGroupAt.size(); ++g) {
        code |= std::uint64_t{Digits(text, kGroupAt[g], 2)}
                << (kSecondShift + 7 * static_cast<int>(kGroupAt.size() - 1 - g));
    }
    std::string_view rest = text.substr(kSecondsLength);
    if (IsMillis(rest)) {
        code |= kHasMillis | std::uint64_t{Digits(rest, 1, 3)} << kMillisShift;
        rest.remove_prefix(4);
    }
    if (rest == kUtc) {
        code |= kHasUtc;
        rest = {};
    }
    if (!rest.empty()) return std::nullopt;
    return code;
}

unsigned Field(std::uint64_t code, int shift, int bits) {
    return static_cast<unsigned>(code >> shift & ((std::uint64_t{1} << bits) - 1));
}

unsigned Group(std::uint64_t code, std::size_t g) {
    return Field(code, kSecondShift + 7 * static_cast<int>(kGroupAt.size() - 1 - g), 7);
}

char* PutDigits(char* out, unsigned value, int n) {
    for (int i = n - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + n;
}

void Unpack(std::uint64_t code, std::string& out) {
    char text[kSecondsLength + 8];
    char* p = PutDigits(text, Field(code, kYearShift, 14), 4);
    for (std::size_t g = 0; g < kGroupAt.size(); ++g) {
        *p++ = kShape[kGroupAt[g] - 1];
        p = PutDigits(p, Group(code, g), 2);
    }
    if (code & kHasMillis) {
        *p++ = '.';
        p = PutDigits(p, Field(code, kMillisShift, 10), 3);
    }
    out.assign(text, p);
    if (code & kHasUtc) out += kUtc;
}

}  // namespace

std::optional<std::int64_t> SecondsKeyOfText(std::string_view text) {
    if (!HasSecondsShape(text)) return std::nullopt;
    std::int64_t key = Digits(text, 0, 4);
    for (const std::size_t at : kGroupAt) key = key * 100 + Digits(text, at, 2);
    return key;
}

ReceptionTimes::Code ReceptionTimes::intern(std::string_view text) {
    if (const auto packed = Pack(text)) return *packed;
    if (m_ends.empty() || keptText(m_ends.size() - 1) != text) {
        m_arena.append(text);
        m_ends.push_back(m_arena.size());
    }
    return m_ends.size() - 1;
}

std::string_view ReceptionTimes::keptText(Code code) const {
    const std::size_t begin = code == 0 ? 0 : m_ends[code - 1];
    return std::string_view(m_arena).substr(begin, m_ends[code] - begin);
}

void ReceptionTimes::read(Code code, std::string& out) const {
    if (code & kPacked) {
        Unpack(code, out);
    } else {
        out.assign(keptText(code));
    }
}

std::string ReceptionTimes::text(Code code) const {
    std::string out;
    read(code, out);
    return out;
}

std::optional<std::int64_t> ReceptionTimes::secondsKey(Code code) const {
    if (!(code & kPacked)) return SecondsKeyOfText(keptText(code));
    std::int64_t key = Field(code, kYearShift, 14);
    for (std::size_t g = 0; g < kGroupAt.size(); ++g) key = key * 100 + Group(code, g);
    return key;
}

std::optional<UtcMillis> ReceptionTimes::instant(Code code) const {
    if (!(code & kPacked)) return ReceptionInstant(keptText(code));
    CivilTime t;
    t.year = static_cast<int>(Field(code, kYearShift, 14));
    t.month = Group(code, 0);
    t.day = Group(code, 1);
    t.hour = Group(code, 2);
    t.minute = Group(code, 3);
    t.second = Group(code, 4);
    if (code & kHasMillis) t.millis = Field(code, kMillisShift, 10);
    return InstantOf(t);
}

void ReceptionTimes::clear() {
    m_arena.clear();
    m_arena.shrink_to_fit();
    m_ends.clear();
    m_ends.shrink_to_fit();
}

}  // namespace orsel
