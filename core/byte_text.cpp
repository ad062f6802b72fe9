/*
 * Formats bytes and counts as text: upper-case hexadecimal, space padding by UTF-8 code point, and
 * comma-grouped numbers.
 */
#include "core/byte_text.h"

namespace orsel {

namespace {
constexpr char kHexDigits[] = "0123456789ABCDEF";
}  // namespace

void AppendHexByte(std::string& out, std::uint8_t b) {
    out.push_back(kHexDigits[b >> 4]);
    out.push_back(kHexDigits[b & 0x0F]);
}

void AppendHexText(std::string& out, std::span<const std::uint8_t> bytes) {
    std::size_t at = out.size();
    // The string is resized once and then written by index, so it does not grow byte by byte.
    out.resize(at + 2 * bytes.size());
    for (const std::uint8_t b : bytes) {
        out[at++] = kHexDigits[b >> 4];
        out[at++] = kHexDigits[b & 0x0F];
    }
}

std::string PadRight(std::string_view text, int width) {
    int length = 0;
    for (unsigned char c : text) {
        // UTF-8 continuation bytes (10xxxxxx) are not counted, so "µT" counts as 2 although it is
        // 3 bytes.
        if ((c & 0xC0) != 0x80) ++length;
    }
    std::string out(text);
    if (length < width) out.append(static_cast<std::size_t>(width - length), ' ');
    return out;
}

std::string GroupedNumber(std::uint64_t n) {
    const std::string digits = std::to_string(n);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit that has a multiple of three digits after it; for
        // "1234567" that is before indexes 1 and 4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

std::string CountedText(std::uint64_t n, std::string_view one, std::string_view many) {
    return GroupedNumber(n) + std::string(n == 1 ? one : many);
}

}  // namespace orsel
