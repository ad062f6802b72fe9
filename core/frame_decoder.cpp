#include "core/frame_decoder.h"

#include "core/channel_catalogue.h"

#include <array>
#include <bit>
#include <cstring>
#include <string>

namespace orsel {

namespace {

// Decimal with at least two digits ("05", "100"), as the on-board time shows its fields.
char* PutTwoDigits(char* out, unsigned value) {
    if (value >= 100) *out++ = static_cast<char>('0' + value / 100);
    *out++ = static_cast<char>('0' + value / 10 % 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

// The on-board time from frame bytes 8 to 13 (year - 2000, month, day, hour, minute,
// second), all within the buffer.
void BuildObcTime(std::string& out, const std::uint8_t* bytes) {
    const unsigned year = bytes[7], month = bytes[8], day = bytes[9];
    const unsigned hour = bytes[10], minute = bytes[11], second = bytes[12];
    // Built in a local buffer and assigned once: no allocation when `out` is reused.
    char text[32];
    const unsigned y = 2000u + year;  // 2000..2255
    char* p = text;
    *p++ = static_cast<char>('0' + y / 1000);
    *p++ = static_cast<char>('0' + y / 100 % 10);
    *p++ = static_cast<char>('0' + y / 10 % 10);
    *p++ = static_cast<char>('0' + y % 10);
    *p++ = '/';
    p = PutTwoDigits(p, month);
    *p++ = '/';
    p = PutTwoDigits(p, day);
    *p++ = ' ';
    p = PutTwoDigits(p, hour);
    *p++ = ':';
    p = PutTwoDigits(p, minute);
    *p++ = ':';
    p = PutTwoDigits(p, second);
    out.assign(text, p);
}

// Channels 1 to 23 are 16-bit little-endian fields, one after another from this position.
constexpr std::size_t kFirstInt16Position = 16;
constexpr bool Int16ChannelsAreContiguous() {
    for (std::size_t j = 1; j < kChannelCount; ++j) {
        const auto p = static_cast<std::size_t>(kChannels[j].position);
        if (kChannels[j].encoding != Encoding::Int16LE || p != kFirstInt16Position + 2 * (j - 1)) {
            return false;
        }
    }
    return kFirstInt16Position + 2 * (kChannelCount - 1) - 1 <= FrameBuffer::kSize;
}
static_assert(Int16ChannelsAreContiguous());

}  // namespace

std::string_view FrameText(std::span<const std::uint8_t> frame) {
    if (frame.size() < 2) return {};
    const std::size_t n = frame.size() - 1 < 6 ? frame.size() - 1 : 6;
    return {reinterpret_cast<const char*>(frame.data()) + 1, n};
}

void DecodeInto(TelemetryRecord& out, FrameBuffer& buffer, std::span<const std::uint8_t> frame,
                std::string_view rxTime) {
    buffer.load(frame);
    out.rxTime.assign(rxTime);
    // Every field lies inside the buffer: read straight from its bytes (the same values as
    // ReadByte, ReadSignedByte and ReadInt16LE give).
    const std::uint8_t* bytes = buffer.data();
    BuildObcTime(out.obcTime, bytes);
    out.values[0] = static_cast<std::int8_t>(bytes[13]) / 10.0;
    std::array<std::int16_t, kChannelCount - 1> raw;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(raw.data(), bytes + kFirstInt16Position - 1, sizeof raw);
    } else {
        for (std::size_t j = 0; j < raw.size(); ++j) {
            const std::size_t p = kFirstInt16Position - 1 + 2 * j;
            raw[j] =
                static_cast<std::int16_t>(static_cast<std::uint16_t>(bytes[p] | bytes[p + 1] << 8));
        }
    }
    for (std::size_t j = 0; j < raw.size(); ++j) out.values[j + 1] = raw[j];
}

DecodeResult DecodeFrame(TelemetryState& state, std::span<const std::uint8_t> frame,
                         const DecodeNotifications& notify) {
    TelemetryRecord* slot = state.store.appendSlot();
    if (slot == nullptr) return DecodeResult::StoreFull;
    // Every field lies within the buffer's 255 positions, so the slot is written whole.
    DecodeInto(*slot, state.buffer, frame, state.currentRxTime);
    if (notify.countChanged) notify.countChanged(state.store.count());
    if (notify.frameText) notify.frameText(FrameText(frame));
    return DecodeResult::Stored;
}

}  // namespace orsel
