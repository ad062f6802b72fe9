#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/reception_time.h"

namespace orsel {

// The records' reception time texts, kept compactly and given back byte for byte. A text of
// the usual form "yyyy-MM-dd HH:nn:ss", optionally followed by ".fff" and then " UTC" (every
// d a decimal digit), that names a real date and time is packed into its code as its UTC
// instant and the form's two options, so its instant costs no reading; any other text is kept
// once in a shared text arena, and a text equal to the one kept just before it shares that
// one's place.
class ReceptionTimes {
  public:
    using Code = std::uint64_t;

    [[nodiscard]] Code intern(std::string_view text);
    // Replaces out with the text of a code that intern gave since the last clear.
    void read(Code code, std::string& out) const;
    [[nodiscard]] std::string text(Code code) const;
    // The UTC instant of a code's text (ReceptionInstant), without making the text: for a
    // packed code one addition (inline, as charts read millions of them).
    [[nodiscard]] std::optional<UtcMillis> instant(Code code) const {
        if (code & kPacked) return static_cast<UtcMillis>(code & kInstantMask) + kYearZero;
        return keptInstant(code);
    }
    void clear();

    // A packed code: this flag bit, whether ".fff" and " UTC" follow the seconds (the next
    // two bits), and the UTC instant as milliseconds since 0000-01-01 00:00:00 in the lowest
    // 49 bits (they reach past the year 9999).
    static constexpr Code kPacked = Code{1} << 63;
    static constexpr Code kHasMillis = Code{1} << 62;
    static constexpr Code kHasUtc = Code{1} << 61;
    static constexpr Code kInstantMask = (Code{1} << 49) - 1;
    static constexpr UtcMillis kYearZero = -719'528LL * 86'400'000;  // 0000-01-01 00:00 UTC

  private:
    [[nodiscard]] std::string_view keptText(Code code) const;
    [[nodiscard]] std::optional<UtcMillis> keptInstant(Code code) const;

    std::string m_arena;
    std::vector<std::size_t> m_ends;  // end of each kept text in the arena
};

}  // namespace orsel
