/*
 * Checks the generic readers that take values from a FrameBuffer at 1-based positions. The integer
 * readers return empty outside the buffer, while the floating-point readers count missing bytes as
 * zero. It also checks AssembleInteger over an array with a chosen lower bound, and the hex,
 * binary and padding text helpers.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "core/byte_text.h"
#include "tests/support/field_readers.h"
#include "tests/support/reference_texts.h"

namespace orsel {
namespace {

using testing::BinaryByteText;
using testing::ParseHex;

// A buffer holding `bytes` from position p on (those past position 255 left out).
FrameBuffer BufferWith(int p, std::vector<std::uint8_t> bytes) {
    // Starts from an all-zero frame of kSize bytes. Index p - 1 turns the 1-based position into a
    // vector index, and valid() keeps writes inside the frame.
    std::vector<std::uint8_t> frame(FrameBuffer::kSize, 0);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (FrameBuffer::valid(p + static_cast<int>(i)))
            frame[static_cast<std::size_t>(p - 1) + i] = bytes[i];
    }
    FrameBuffer buffer;
    buffer.load(frame);
    return buffer;
}

// Wraps AppendHexByte so a single byte's text can be compared directly.
std::string HexByteText(std::uint8_t b) {
    std::string out;
    AppendHexByte(out, b);
    return out;
}

// Each byte list is placed at position 10. For example, 34 12 read little-endian is 0x1234 = 4660,
// and FE FF is -2 signed or 65534 unsigned.
TEST(FieldReaders, IntegerReadersFollowByteOrderAndSign) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::optional<double> (*reader)(const FrameBuffer&, int);
        double expected;
    };
    const Case cases[] = {
        {{0x34, 0x12}, ReadInt16LE, 4660},
        {{0xFE, 0xFF}, ReadInt16LE, -2},
        {{0xFE, 0xFF}, ReadUInt16LE, 65534},
        {{0xFF, 0xFE}, ReadInt16BE, -2},
        {{0x12, 0x34}, ReadUInt16BE, 4660},
        {{0xFF, 0xFF, 0xFF, 0xFF}, ReadInt32LE, -1},
        {{0xFF, 0xFF, 0xFF, 0xFF}, ReadUInt32LE, 4294967295.0},
        {{0x80, 0, 0, 0}, ReadInt32BE, -2147483648.0},
        {{1, 0, 0, 0, 0, 0, 0, 0}, ReadUInt64LE, 1},
        {{0, 0, 0, 0, 0, 0, 1, 0}, ReadUInt64BE, 256},
    };
    for (const auto& c : cases) {
        const auto buffer = BufferWith(10, c.bytes);
        EXPECT_EQ(c.reader(buffer, 10), c.expected);
    }
}

TEST(FieldReaders, PositionsOutsideTheBufferAreErrors) {
    FrameBuffer buffer;
    EXPECT_FALSE(ReadByte(buffer, 0));
    EXPECT_FALSE(ReadByte(buffer, 256));
    // A 16-bit read at 255 would need byte 256, so it fails; at 254 both bytes exist.
    EXPECT_FALSE(ReadInt16LE(buffer, 255));  // second byte would be 256
    EXPECT_TRUE(ReadInt16LE(buffer, 254));
    // Floating-point readers count missing bytes as zero.
    buffer = BufferWith(254, {0x80, 0x3F});
    // At 252 the float reads bytes 252..255, that is 00 00 80 3F, which is 1.0f.
    EXPECT_EQ(ReadFloatLE(buffer, 252), 1.0f);          // 00 00 80 3F
    EXPECT_EQ(ReadFloatLE(buffer, 254), 2.27795e-41f);  // 80 3F 00 00: the missing bytes are 0
    EXPECT_EQ(ReadFloatBE(BufferWith(1, {0x3F, 0x80, 0, 0}), 1), 1.0f);
    EXPECT_EQ(ReadDoubleLE(BufferWith(1, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}), 1), 1.0);
}

// 0x80 read as signed is -128. ReadBit numbers bits from 0 at the least significant end, so bit 7
// of 0x80 is 1.
TEST(FieldReaders, SignedByteAndBits) {
    const auto buffer = BufferWith(1, {0x80, 0x7F, 0xFF});
    EXPECT_EQ(ReadSignedByte(buffer, 1), -128);
    EXPECT_EQ(ReadSignedByte(buffer, 2), 127);
    EXPECT_EQ(ReadSignedByte(buffer, 3), -1);
    EXPECT_EQ(ReadBit(buffer, 1, 7), 1);
    EXPECT_EQ(ReadBit(buffer, 1, 0), 0);
}

// The array is indexed from the lower bound in the braces; with 1, index 1 is FF, 2 is 01 and 3 is
// 80. Bytes combine little-endian. With the flag false, indices 2..3 give 0x8001, read signed as 1
// - 32768 = -32767; with the flag true they stay unsigned.
TEST(AssembleInteger, RangesAndSign) {
    const std::vector<std::uint8_t> bytes{0xFF, 0x01, 0x80};
    int messages = 0;
    std::string text;
    auto onBadRange = [&](std::string_view m) {
        ++messages;
        text = m;
    };
    // A single byte is unsigned whatever the flag says.
    EXPECT_EQ(AssembleInteger({bytes, 1}, 1, 1, false, onBadRange), 255);
    EXPECT_EQ(AssembleInteger({bytes, 1}, 1, 2, false, onBadRange), 0x01FF);
    EXPECT_EQ(AssembleInteger({bytes, 1}, 2, 0, false, onBadRange),
              1 - 32768);  // last = upper bound
    EXPECT_EQ(AssembleInteger({bytes, 1}, 2, 0, true, onBadRange), 0x8001);
    EXPECT_EQ(messages, 0);
    // A start past the end returns -1 and calls onBadRange once with its message; a range outside
    // the array returns 0 silently.
    EXPECT_EQ(AssembleInteger({bytes, 1}, 3, 2, true, onBadRange), -1);
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(text, "Start record can not be greater then End record...!");
    EXPECT_EQ(AssembleInteger({bytes, 1}, 2, 5, true, onBadRange), 0);         // outside the array
    // With lower bound 0, indices 0..2 are FF 01 80, so the result is 0x8001FF.
    EXPECT_EQ(AssembleInteger({bytes, 0}, 0, 2, true, onBadRange), 0x8001FF);  // lower bound 0
    EXPECT_EQ(messages, 1);
}

// Hex text is two uppercase digits per byte. ParseHex accepts 0x, 0X, &H and &h prefixes, stops at
// the first non-hex character, gives 0 when no digit is read, and turns FFFFFFFF into -1. PadRight
// counts UTF-8 characters and never shortens.
TEST(ByteText, Helpers) {
    EXPECT_EQ(HexByteText(0), "00");
    EXPECT_EQ(HexByteText(0x0A), "0A");
    EXPECT_EQ(HexByteText(0xC0), "C0");
    EXPECT_EQ(HexByteText(255), "FF");
    std::string hex = "| ";
    const std::uint8_t bytes[] = {0x00, 0x0A, 0xC0, 0xFF};
    AppendHexText(hex, bytes);
    EXPECT_EQ(hex, "| 000AC0FF");
    // Every one of the 256 char values is checked against isxdigit, with ParseHex giving the
    // expected digit value.
    for (int c = 0; c < 256; ++c) {
        const char ch = static_cast<char>(c);
        const std::string one(1, ch);
        const bool digit = std::isxdigit(c) != 0;
        EXPECT_EQ(HexDigitValue(ch), digit ? ParseHex(one) : -1) << c;
    }
    EXPECT_EQ(BinaryByteText(0x05), "00000101");
    EXPECT_EQ(BinaryByteText(0x80), "10000000");
    for (const char* text : {"C0", "0xc0", "0XC0", "&HC0", "&hc0", "c0zz"}) {
        EXPECT_EQ(ParseHex(text), 192) << text;
    }
    EXPECT_EQ(ParseHex("7"), 7);
    EXPECT_EQ(ParseHex("ZZ"), 0);
    EXPECT_EQ(ParseHex("0x"), 0);
    EXPECT_EQ(ParseHex(""), 0);
    EXPECT_EQ(ParseHex("FFFFFFFF"), -1);
    EXPECT_EQ(PadRight("Solar Curr behind Ant", 20), "Solar Curr behind Ant");
    EXPECT_EQ(PadRight("", 8), "        ");
    EXPECT_EQ(PadRight("\u00B5T", 4), "\u00B5T  ");  // counts characters, not bytes
}

}  // namespace
}  // namespace orsel
