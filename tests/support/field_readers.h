#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "core/frame_buffer.h"

// Readers of the frame buffer's fields by width, byte order and sign: the straightforward
// form the tests compare the frame decoder's own reading with.
namespace orsel {

// Text shown to the user when AssembleInteger gets a range whose start lies after its end.
inline constexpr std::string_view kBadRangeMessage =
    "Start record can not be greater then End record...!";

using MessageHandler = std::function<void(std::string_view)>;

// A byte array whose first element has the index lowerBound (1 for the readers' arrays).
struct IndexedBytes {
    std::span<const std::uint8_t> bytes;
    int lowerBound = 1;
    [[nodiscard]] int upperBound() const { return lowerBound + static_cast<int>(bytes.size()) - 1; }
};

// Builds an integer from bytes[first..last], least significant first. With unsignedFlag
// false the byte at `last` (when last > first) counts as two's complement. last <= 0 means
// the array's upper bound. A range with last < first or first < 0 reports kBadRangeMessage
// to onBadRange and gives -1; an index outside the array gives 0.
[[nodiscard]] double AssembleInteger(IndexedBytes bytes, int first, int last, bool unsignedFlag,
                                     const MessageHandler& onBadRange = {});

// Readers over the frame buffer; p is the 1-based position of the field's first byte.
// The integer readers give nothing when a byte lies outside positions 1..255.
[[nodiscard]] std::optional<std::uint8_t> ReadByte(const FrameBuffer& buffer, int p);
[[nodiscard]] std::optional<std::int16_t> ReadSignedByte(const FrameBuffer& buffer, int p);
[[nodiscard]] std::optional<std::uint8_t> ReadBit(const FrameBuffer& buffer, int p, int n);
[[nodiscard]] std::optional<double> ReadUInt16LE(const FrameBuffer& buffer, int p);
[[nodiscard]] std::optional<double> ReadUInt16BE(const FrameBuffer& buffer, int p);
[[nodiscard]] std::optional<double> ReadInt16LE(const FrameBuffer& buffer, int p);
[[nodiscard]] std::optional<double> ReadInt16BE(const FrameBuffer& buffer, int p);
[[nodiscard]] std::optional<double> ReadUInt32LE(const FrameBuffer& buffer, int p);
[[nodiscard]] std::optional<double> ReadUInt32BE(const FrameBuffer& buffer, int p);
[[nodiscard]] std::optional<double> ReadInt32LE(const FrameBuffer& buffer, int p);
[[nodiscard]] std::optional<double> ReadInt32BE(const FrameBuffer& buffer, int p);
[[nodiscard]] std::optional<double> ReadUInt64LE(const FrameBuffer& buffer, int p);
[[nodiscard]] std::optional<double> ReadUInt64BE(const FrameBuffer& buffer, int p);
// Floating-point readers never fail: bytes outside the buffer count as 0.
[[nodiscard]] float ReadFloatLE(const FrameBuffer& buffer, int p);
[[nodiscard]] float ReadFloatBE(const FrameBuffer& buffer, int p);
[[nodiscard]] double ReadDoubleLE(const FrameBuffer& buffer, int p);
[[nodiscard]] double ReadDoubleBE(const FrameBuffer& buffer, int p);

}  // namespace orsel
