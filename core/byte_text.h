#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace orsel {

// Appends the two upper-case hexadecimal digits of b to out ("0A", "C0").
void AppendHexByte(std::string& out, std::uint8_t b);
// Appends the two digits of every byte, without separators (the hot path of console lines).
void AppendHexText(std::string& out, std::span<const std::uint8_t> bytes);

namespace detail {
constexpr std::array<std::int8_t, 256> MakeHexDigitTable() {
    std::array<std::int8_t, 256> t{};
    for (auto& v : t) v = -1;
    for (int c = '0'; c <= '9'; ++c)
        t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) {
        t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(c - 'A' + 10);
        t[static_cast<std::size_t>(c - 'A' + 'a')] = static_cast<std::int8_t>(c - 'A' + 10);
    }
    return t;
}
inline constexpr auto kHexDigitValues = MakeHexDigitTable();
}  // namespace detail

// The value of a hexadecimal digit of either case, or -1 for any other character.
[[nodiscard]] inline int HexDigitValue(char c) {
    return detail::kHexDigitValues[static_cast<unsigned char>(c)];
}

// True for "0x", "0X", "&h" and "&H".
[[nodiscard]] inline bool IsHexPrefix(char a, char b) {
    return (a == '0' && (b == 'x' || b == 'X')) || (a == '&' && (b == 'h' || b == 'H'));
}
// The byte of the one- or two-character hexadecimal text `a b` (b == '\0': `a` alone), read
// up to its first non-digit; a "0x" or "&H" prefix, or no digit, gives 0 (inline: the SatNOGS
// reader calls it for every byte).
[[nodiscard]] inline std::uint8_t ParseHexPair(char a, char b) {
    if (IsHexPrefix(a, b)) return 0;
    const int high = HexDigitValue(a);
    if (high < 0) return 0;
    const int low = HexDigitValue(b);
    return static_cast<std::uint8_t>(low < 0 ? high : high * 16 + low);
}

// "1,234,567": a count for people to read.
[[nodiscard]] std::string GroupedNumber(std::uint64_t n);
// The same followed by `one` or `many` as the count asks: "1 reception", "2 receptions".
[[nodiscard]] std::string CountedText(std::uint64_t n, std::string_view one, std::string_view many);

// The text followed by spaces up to `width` characters (UTF-8 code points); never cut.
[[nodiscard]] std::string PadRight(std::string_view text, int width);

// The text without the spaces and tabs at its start and end.
[[nodiscard]] inline std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace orsel
