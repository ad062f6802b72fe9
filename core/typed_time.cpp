/*
 * Parses a typed time by trimming blanks, dropping a trailing zone marker, and then walking the
 * rest with FieldReader, a cursor that consumes fixed-width digit fields, one-character separators
 * and a fraction in that order. The date is required; the time part is read only when text remains
 * after the day, and each later field only after its separator matched. Text left over at the end
 * rejects the whole input, and the civil fields go to InstantOf for the instant.
 */
#include "core/typed_time.h"

#include "core/byte_text.h"

namespace orsel {

namespace {

// Reads a typed time from its start: fields of digits and the separators between them.
class FieldReader {
  public:
    explicit FieldReader(std::string_view text) : m_text(text) {}

    // A field of exactly n digits.
    [[nodiscard]] std::optional<unsigned> number(std::size_t n) {
        // Room is checked first, so a field cut short by the end of the text fails; the cursor
        // moves only when all n digits are good, so a failed field consumes nothing.
        if (m_at + n > m_text.size()) return std::nullopt;
        unsigned value = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const char c = m_text[m_at + i];
            if (c < '0' || c > '9') return std::nullopt;
            value = value * 10 + static_cast<unsigned>(c - '0');
        }
        m_at += n;
        return value;
    }
    // True, and past it, when the next character is `a` or `b`.
    [[nodiscard]] bool separator(char a, char b = '\0') {
        if (m_at >= m_text.size() || (m_text[m_at] != a && m_text[m_at] != b)) return false;
        ++m_at;
        return true;
    }
    // The milliseconds of the 1 to 9 digits that follow; nothing when there are none or more.
    [[nodiscard]] std::optional<unsigned> fraction() {
        const std::size_t start = m_at;
        unsigned millis = 0;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9') {
            // Only the first three digits count; later ones are consumed and dropped, so ".123456"
            // gives 123.
            if (m_at - start < 3) millis = millis * 10 + static_cast<unsigned>(m_text[m_at] - '0');
            ++m_at;
        }
        const std::size_t digits = m_at - start;
        if (digits == 0 || digits > 9) return std::nullopt;
        // Fewer than three digits are scaled up: ".5" gives 500, ".05" gives 50.
        for (std::size_t d = digits; d < 3; ++d) millis *= 10;
        return millis;
    }
    [[nodiscard]] bool atEnd() const { return m_at == m_text.size(); }

  private:
    std::string_view m_text;
    std::size_t m_at = 0;
};

// The text without its "Z" or " UTC" (blanks before "UTC" too).
std::string_view WithoutZone(std::string_view text) {
    // A "Z" goes without any blank check, but "UTC" goes only when at least one blank precedes it,
    // so "13:05UTC" is left whole and later fails the end check.
    if (text.ends_with('Z') || text.ends_with('z')) return text.substr(0, text.size() - 1);
    if (text.size() > 3 && text.ends_with("UTC")) {
        const std::string_view before = text.substr(0, text.size() - 3);
        const std::string_view trimmed = TrimBlanks(before);
        if (trimmed.size() < before.size()) return trimmed;
    }
    return text;
}

}  // namespace

std::optional<UtcMillis> ParseTypedTime(std::string_view text) {
    // Blanks are trimmed before the zone is removed, so blanks after "Z" are ignored, while a
    // blank between the time and "Z" remains and fails the end check.
    FieldReader in(WithoutZone(TrimBlanks(text)));
    CivilTime t;
    const auto year = in.number(4);
    if (!year || !in.separator('-')) return std::nullopt;
    const auto month = in.number(2);
    if (!month || !in.separator('-')) return std::nullopt;
    const auto day = in.number(2);
    if (!day) return std::nullopt;
    t.year = static_cast<int>(*year);
    t.month = *month;
    t.day = *day;
    if (!in.atEnd()) {
        // Two calls because separator tests two characters at most: a space, "T" or "t".
        const bool hasTime = in.separator(' ', 'T') || in.separator('t');
        const auto hour = hasTime ? in.number(2) : std::nullopt;
        // Once a time part starts, minutes are required, so "2022-02-04 13" is rejected.
        if (!hour || !in.separator(':')) return std::nullopt;
        const auto minute = in.number(2);
        if (!minute) return std::nullopt;
        t.hour = *hour;
        t.minute = *minute;
        // Seconds are optional, and a fraction is accepted only after seconds.
        if (in.separator(':')) {
            const auto second = in.number(2);
            if (!second) return std::nullopt;
            t.second = *second;
            if (in.separator('.')) {
                const auto millis = in.fraction();
                if (!millis) return std::nullopt;
                t.millis = *millis;
            }
        }
    }
    // Catches trailing text such as "2022-02-04 13:05x".
    if (!in.atEnd()) return std::nullopt;
    // No field is range-checked here (month 13 reads fine), so rejecting impossible dates and
    // times rests on InstantOf.
    return InstantOf(t);
}

}  // namespace orsel
