/*
 * Stores reception time texts as 64-bit codes: Pack turns a text of the usual shape into a flagged
 * instant, and any other text is appended to one arena with its end recorded, its code being its
 * index there. read, text and instant check the top bit to choose between Unpack and the arena.
 */
#include "core/reception_times.h"

#include <array>
#include <cstring>

namespace orsel {

namespace {

// A time of the usual form that names no date (month 13, hour 24) is kept as text.
constexpr std::uint64_t kPacked = ReceptionTimes::kPacked;
constexpr std::uint64_t kHasMillis = ReceptionTimes::kHasMillis;
constexpr std::uint64_t kHasUtc = ReceptionTimes::kHasUtc;
constexpr UtcMillis kYearZero = ReceptionTimes::kYearZero;

constexpr std::size_t kSecondsLength = 19;  // "yyyy-MM-dd HH:nn:ss"
constexpr std::string_view kUtc = " UTC";

// Where each two-digit group after the year starts: month, day, hour, minute, second.
constexpr std::array<std::size_t, 5> kGroupAt{5, 8, 11, 14, 17};
constexpr std::string_view kShape = "0000-00-00 00:00:00";

// Returns nothing whenever the packed form could not give the text back exactly; intern then keeps
// it as text.
std::optional<std::uint64_t> Pack(std::string_view text) {
    const std::optional<CivilText> read = ReadCivilText(text);
    // Only the forms the code can give back byte for byte: no fraction, or three digits.
    if (!read || (read->length != kSecondsLength && read->length != kSecondsLength + 4))
        return std::nullopt;
    std::uint64_t code = kPacked;
    if (read->length > kSecondsLength) code |= kHasMillis;
    std::string_view rest = text.substr(read->length);
    // The only suffix allowed is exactly " UTC"; anything else, such as "Z", sends the text to the
    // arena.
    if (rest == kUtc) {
        code |= kHasUtc;
        rest = {};
    }
    if (!rest.empty()) return std::nullopt;
    const std::optional<UtcMillis> instant = InstantOf(read->time);
    if (!instant) return std::nullopt;
    // For four-digit years the instant less year zero is never negative and stays below 2^49, so
    // it sits clear of the three flag bits.
    return code | static_cast<std::uint64_t>(*instant - kYearZero);
}

UtcMillis InstantOfPacked(std::uint64_t code) {
    return static_cast<UtcMillis>(code & ReceptionTimes::kInstantMask) + kYearZero;
}

// "00" to "99", for writing two digits at once.
constexpr std::array<char, 200> kTwoDigits = [] {
    std::array<char, 200> pairs{};
    for (int i = 0; i < 100; ++i) {
        pairs[2 * i] = static_cast<char>('0' + i / 10);
        pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
    return pairs;
}();

void PutTwo(char* out, unsigned value) {
    std::memcpy(out, &kTwoDigits[2 * value], 2);
}

void Unpack(std::uint64_t code, std::string& out) {
    const CivilTime t = CivilFromMillis(InstantOfPacked(code));
    // Room for the 19 characters plus ".fff" plus " UTC": 27 exactly.
    char text[kSecondsLength + 8];
    std::memcpy(text, kShape.data(), kSecondsLength);
    const auto year = static_cast<unsigned>(t.year);
    // The year came from four digits, so it is 0 to 9999 and two pairs cover it: 2022 is "20" then
    // "22".
    PutTwo(text, year / 100);
    PutTwo(text + 2, year % 100);
    const std::array<unsigned, 5> groups{t.month, t.day, t.hour, t.minute, t.second};
    for (std::size_t g = 0; g < kGroupAt.size(); ++g) PutTwo(text + kGroupAt[g], groups[g]);
    char* p = text + kSecondsLength;
    if (code & kHasMillis) {
        p[0] = '.';
        // Hundreds digit, then the other two: 7 ms is written ".007".
        p[1] = static_cast<char>('0' + t.millis / 100);
        PutTwo(p + 2, t.millis % 100);
        p += 4;
    }
    if (code & kHasUtc) {
        std::memcpy(p, kUtc.data(), kUtc.size());
        p += kUtc.size();
    }
    out.assign(text, p);
}

}  // namespace

ReceptionTimes::Code ReceptionTimes::intern(std::string_view text) {
    if (const auto packed = Pack(text)) return *packed;
    // Only the latest kept text is compared, so consecutive repeats share one place while equal
    // texts further apart are stored again.
    if (m_ends.empty() || keptText(m_ends.size() - 1) != text) {
        m_arena.append(text);
        m_ends.push_back(m_arena.size());
    }
    // An arena index never has the top bit set, so it cannot be taken for a packed code.
    return m_ends.size() - 1;
}

std::string_view ReceptionTimes::keptText(Code code) const {
    // Text k spans from the end of text k-1 to its own end; the first starts at 0.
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

std::optional<UtcMillis> ReceptionTimes::keptInstant(Code code) const {
    return ReceptionInstant(keptText(code));
}

void ReceptionTimes::clear() {
    m_arena.clear();
    m_arena.shrink_to_fit();
    m_ends.clear();
    m_ends.shrink_to_fit();
}

}  // namespace orsel
