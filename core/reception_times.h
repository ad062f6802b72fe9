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
    // The time as the number yyyyMMddHHnnss when the text begins "yyyy-MM-dd HH:nn:ss"
    // (digits); texts of that form compare in the order of these numbers.
    [[nodiscard]] std::optional<std::int64_t> secondsKey(Code code) const;
    // The UTC instant of a code's text (ReceptionInstant), without making the text.
    [[nodiscard]] std::optional<UtcMillis> instant(Code code) const;
    void clear();

  private:
    [[nodiscard]] std::string_view keptText(Code code) const;

    std::string m_arena;
    std::vector<std::size_t> m_ends;  // end of each kept text in the arena
};

// yyyyMMddHHnnss of a text that begins "yyyy-MM-dd HH:nn:ss" (decimal digits); nothing
// for any other text.
[[nodiscard]] std::optional<std::int64_t> SecondsKeyOfText(std::string_view text);

}  // namespace orsel
