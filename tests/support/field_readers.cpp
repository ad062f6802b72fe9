/*
 * Reads typed values out of a FrameBuffer at 1-based positions 1 to 255: single bytes, signed
 * bytes, bits, 16-, 32- and 64-bit integers in either byte order, and floats and doubles. The
 * integer readers copy their bytes into a small array in little-endian order, indexed from 1, and
 * pass it to AssembleInteger, which sums each byte times a power of 256 as a double and treats the
 * top byte as signed when asked. An integer reader gives nothing if any of its bytes lies outside
 * the buffer, while a floating reader puts zero for those bytes and still returns a value.
 */
#include "tests/support/field_readers.h"

#include <array>
#include <bit>
#include <cstring>

namespace orsel {

namespace {

// The byte at position p, or nothing outside positions 1..255.
std::optional<std::uint8_t> ByteAt(const FrameBuffer& buffer, int p) {
    if (!FrameBuffer::valid(p)) return std::nullopt;
    // Positions are 1-based, hence the p - 1 into the data.
    return buffer.data()[p - 1];
}

}  // namespace

double AssembleInteger(IndexedBytes bytes, int first, int last, bool unsignedFlag,
                       const MessageHandler& onBadRange) {
    // A last of zero or below means up to the top of the bytes.
    if (last <= 0) last = bytes.upperBound();
    if (last < first || first < 0) {
        if (onBadRange) onBadRange(kBadRangeMessage);
        return -1.0;
    }
    // A range within bounds but beyond the bytes gives 0 with no message, unlike the -1 and
    // message above.
    if (first < bytes.lowerBound || last > bytes.upperBound()) return 0.0;
    auto byteAt = [&](int i) {
        return bytes.bytes[static_cast<std::size_t>(i - bytes.lowerBound)];
    };

    // The first byte is always taken unsigned; with first equal to last the loop never runs, so a
    // single byte is unsigned whatever the flag.
    double result = byteAt(first);
    double weight = 1.0;
    // Little-endian weighting: bytes 0x34, 0x12 give 0x34 + 0x12 * 256 = 4660. As a double the sum
    // is exact only up to 2^53.
    for (int i = first + 1; i <= last; ++i) {
        weight *= 256.0;
        const int b = byteAt(i);
        if (i == last && b >= 128 && !unsignedFlag) {
            // Only the highest byte carries the sign: signed 0xFF, 0xFF gives 255 + (255 - 256) *
            // 256 = -1.
            result += (b - 256) * weight;
        } else {
            result += b * weight;
        }
    }
    return result;
}

namespace {

// Copies `width` bytes from p into a temporary array indexed 1..width, in little- or
// big-endian element order; nothing when a byte lies outside the buffer.
template <std::size_t Width>
std::optional<std::array<std::uint8_t, Width>> CopyField(const FrameBuffer& buffer, int p,
                                                         bool bigEndian) {
    std::array<std::uint8_t, Width> out{};
    for (std::size_t k = 0; k < Width; ++k) {
        const auto b = ByteAt(buffer, p + static_cast<int>(k));
        if (!b) return std::nullopt;
        // Big-endian fields are stored reversed, so the byte at p lands in the highest slot; for
        // width 2 it goes to out[1].
        out[bigEndian ? Width - 1 - k : k] = *b;
    }
    return out;
}

template <std::size_t Width>
std::optional<double> ReadInteger(const FrameBuffer& buffer, int p, bool bigEndian,
                                  bool unsignedFlag) {
    const auto field = CopyField<Width>(buffer, p, bigEndian);
    if (!field) return std::nullopt;
    // The array is indexed from 1, so the field spans positions 1 to Width.
    return AssembleInteger({*field, 1}, 1, static_cast<int>(Width), unsignedFlag);
}

// Missing bytes stay 0; the array is the value's little-endian memory image.
template <typename T>
T ReadFloating(const FrameBuffer& buffer, int p, bool bigEndian) {
    constexpr std::size_t width = sizeof(T);
    std::array<std::uint8_t, width> image{};
    for (std::size_t k = 0; k < width; ++k) {
        const auto b = ByteAt(buffer, p + static_cast<int>(k));
        // A byte outside the buffer leaves its slot zero, so a field cut off by the buffer's end
        // still reads.
        if (b) image[bigEndian ? width - 1 - k : k] = *b;
    }
    // image is in little-endian order; on a big-endian host it is reversed before memcpy so the
    // bytes match the native layout.
    if constexpr (std::endian::native != std::endian::little) {
        std::array<std::uint8_t, width> swapped{};
        for (std::size_t k = 0; k < width; ++k) swapped[k] = image[width - 1 - k];
        image = swapped;
    }
    T value;
    std::memcpy(&value, image.data(), width);
    return value;
}

}  // namespace

std::optional<std::uint8_t> ReadByte(const FrameBuffer& buffer, int p) {
    return ByteAt(buffer, p);
}

std::optional<std::int16_t> ReadSignedByte(const FrameBuffer& buffer, int p) {
    const auto b = ByteAt(buffer, p);
    if (!b) return std::nullopt;
    // For example 0xFF gives -1 and 0x80 gives -128.
    return static_cast<std::int16_t>(*b >= 128 ? *b - 256 : *b);
}

std::optional<std::uint8_t> ReadBit(const FrameBuffer& buffer, int p, int n) {
    const auto b = ByteAt(buffer, p);
    if (!b || n < 0 || n > 7) return std::nullopt;
    // Bit 0 is the least significant; an n outside 0 to 7 gives nothing.
    return static_cast<std::uint8_t>((*b >> n) & 1);
}

// The family differs only in width, byte order and sign: one line each.
// clang-format off
std::optional<double> ReadUInt16LE(const FrameBuffer& b, int p) { return ReadInteger<2>(b, p, false, true); }
std::optional<double> ReadUInt16BE(const FrameBuffer& b, int p) { return ReadInteger<2>(b, p, true, true); }
std::optional<double> ReadInt16LE(const FrameBuffer& b, int p) { return ReadInteger<2>(b, p, false, false); }
std::optional<double> ReadInt16BE(const FrameBuffer& b, int p) { return ReadInteger<2>(b, p, true, false); }
std::optional<double> ReadUInt32LE(const FrameBuffer& b, int p) { return ReadInteger<4>(b, p, false, true); }
std::optional<double> ReadUInt32BE(const FrameBuffer& b, int p) { return ReadInteger<4>(b, p, true, true); }
std::optional<double> ReadInt32LE(const FrameBuffer& b, int p) { return ReadInteger<4>(b, p, false, false); }
std::optional<double> ReadInt32BE(const FrameBuffer& b, int p) { return ReadInteger<4>(b, p, true, false); }
std::optional<double> ReadUInt64LE(const FrameBuffer& b, int p) { return ReadInteger<8>(b, p, false, true); }
std::optional<double> ReadUInt64BE(const FrameBuffer& b, int p) { return ReadInteger<8>(b, p, true, true); }
// The floating readers never give nothing; missing bytes only become zeros.
float ReadFloatLE(const FrameBuffer& b, int p) { return ReadFloating<float>(b, p, false); }
float ReadFloatBE(const FrameBuffer& b, int p) { return ReadFloating<float>(b, p, true); }
double ReadDoubleLE(const FrameBuffer& b, int p) { return ReadFloating<double>(b, p, false); }
double ReadDoubleBE(const FrameBuffer& b, int p) { return ReadFloating<double>(b, p, true); }
// clang-format on

}  // namespace orsel
