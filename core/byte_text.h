#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orsel {

// "0A", "C0": two upper-case hexadecimal digits.
[[nodiscard]] std::string HexByteText(std::uint8_t b);
// Appends the two digits of HexByteText(b) to out (the hot path of console lines).
void AppendHexByte(std::string& out, std::uint8_t b);
// "00000101": eight binary digits, most significant bit first.
[[nodiscard]] std::string BinaryByteText(std::uint8_t b);
// A hexadecimal text, with or without a "0x" or "&H" prefix, read up to its first
// non-digit; no digit gives 0. Longer texts wrap modulo 2^32 (FFFFFFFF gives -1).
[[nodiscard]] std::int32_t ParseHex(std::string_view text);
// The text followed by spaces up to `width` characters (UTF-8 code points); never cut.
[[nodiscard]] std::string PadRight(std::string_view text, int width);

}  // namespace orsel
