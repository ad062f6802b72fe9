#pragma once

// Plain forms of text rules that the tests compare the program's faster or narrower ones
// with; no product code uses them.

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_text.h"
#include "sources/load_observer.h"

namespace orsel::testing {

// A hexadecimal text, with or without a "0x" or "&H" prefix, read up to its first non-digit;
// no digit gives 0. Longer texts wrap modulo 2^32 (FFFFFFFF gives -1).
[[nodiscard]] inline std::int32_t ParseHex(std::string_view text) {
    if (text.size() >= 2 && IsHexPrefix(text[0], text[1])) text.remove_prefix(2);
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0) break;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(value);
}

// "00000101": eight binary digits, most significant bit first.
[[nodiscard]] inline std::string BinaryByteText(std::uint8_t b) {
    std::string out;
    for (int mask = 128; mask > 0; mask /= 2) out.push_back((b & mask) == mask ? '1' : '0');
    return out;
}

// The date part of a reception time: everything before its first space ("2022-02-04").
[[nodiscard]] inline std::string_view DayOf(std::string_view rxTime) {
    return rxTime.substr(0, std::min(rxTime.find(' '), rxTime.size()));
}

// The lines kept from `lines` when each line equal to the one kept just before it is
// dropped; `progress` (when set) gets the index of each line compared.
[[nodiscard]] inline std::vector<std::string_view> RemoveConsecutiveDuplicates(
    const std::vector<std::string_view>& lines, LoadObserver* progress = nullptr) {
    std::vector<std::string_view> kept;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (progress != nullptr && i > 0) progress->progress(static_cast<int>(i));
        if (kept.empty() || lines[i] != kept.back()) kept.push_back(lines[i]);
    }
    return kept;
}

}  // namespace orsel::testing
