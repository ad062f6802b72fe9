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
    out.resize(at + 2 * bytes.size());
    for (const std::uint8_t b : bytes) {
        out[at++] = kHexDigits[b >> 4];
        out[at++] = kHexDigits[b & 0x0F];
    }
}

std::string HexByteText(std::uint8_t b) {
    std::string out;
    AppendHexByte(out, b);
    return out;
}

std::string BinaryByteText(std::uint8_t b) {
    std::string out;
    for (int mask = 128; mask > 0; mask /= 2) out.push_back((b & mask) == mask ? '1' : '0');
    return out;
}

std::int32_t ParseHex(std::string_view text) {
    if (text.size() >= 2 && IsHexPrefix(text[0], text[1])) text.remove_prefix(2);
    std::uint32_t value = 0;
    for (char c : text) {
        const int digit = HexDigitValue(c);
        if (digit < 0) break;
        value = (value << 4) | static_cast<std::uint32_t>(digit);
    }
    return static_cast<std::int32_t>(value);
}

std::string PadRight(std::string_view text, int width) {
    int length = 0;
    for (unsigned char c : text) {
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
        if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

}  // namespace orsel
