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

// Where a frame position lies in the field bytes.
constexpr std::size_t FieldIndex(int position) {
    return static_cast<std::size_t>(position - kFirstFieldPosition);
}

// The on-board time from frame bytes 8 to 13 (year - 2000, month, day, hour, minute,
// second).
void BuildObcTime(std::string& out, FieldSpan bytes) {
    const unsigned year = bytes[FieldIndex(8)], month = bytes[FieldIndex(9)];
    const unsigned day = bytes[FieldIndex(10)], hour = bytes[FieldIndex(11)];
    const unsigned minute = bytes[FieldIndex(12)], second = bytes[FieldIndex(13)];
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
constexpr int kFirstInt16Position = 16;
constexpr bool Int16ChannelsAreContiguous() {
    for (std::size_t j = 1; j < kChannelCount; ++j) {
        const int p = kChannels[j].position;
        if (kChannels[j].encoding != Encoding::Int16LE ||
            p != kFirstInt16Position + 2 * static_cast<int>(j - 1)) {
            return false;
        }
    }
    return kFirstInt16Position + 2 * (kChannelCount - 1) - 1 == kLastFieldPosition &&
           kChannels[0].position == 14 && kFirstFieldPosition == 8;
}
static_assert(Int16ChannelsAreContiguous());
static_assert(kLastFieldPosition <= FrameBuffer::kSize);

// The field bytes of the frame in the buffer, which holds every position of them.
FieldSpan BufferFields(const FrameBuffer& buffer) {
    return FieldSpan(buffer.data() + kFirstFieldPosition - 1, kFieldByteCount);
}

}  // namespace

std::string_view FrameText(std::span<const std::uint8_t> frame) {
    if (frame.size() < 2) return {};
    const std::size_t n = frame.size() - 1 < 6 ? frame.size() - 1 : 6;
    return {reinterpret_cast<const char*>(frame.data()) + 1, n};
}

double FieldValue(FieldSpan fields, int channel) {
    if (channel == 0) return static_cast<std::int8_t>(fields[FieldIndex(14)]) / 10.0;
    const std::size_t p = FieldIndex(kFirstInt16Position + 2 * (channel - 1));
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(fields[p] | fields[p + 1] << 8));
}

void DecodeFields(TelemetryRecord& out, FieldSpan fields) {
    BuildObcTime(out.obcTime, fields);
    out.values[0] = FieldValue(fields, 0);
    std::array<std::int16_t, kChannelCount - 1> raw;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(raw.data(), fields.data() + FieldIndex(kFirstInt16Position), sizeof raw);
        for (std::size_t j = 0; j < raw.size(); ++j) out.values[j + 1] = raw[j];
    } else {
        for (int j = 1; j < kChannelCount; ++j) {
            out.values[static_cast<std::size_t>(j)] = FieldValue(fields, j);
        }
    }
}

void DecodeInto(TelemetryRecord& out, FrameBuffer& buffer, std::span<const std::uint8_t> frame,
                std::string_view rxTime) {
    buffer.load(frame);
    out.rxTime.assign(rxTime);
    DecodeFields(out, BufferFields(buffer));
}

DecodeResult DecodeFrame(TelemetryState& state, std::span<const std::uint8_t> frame,
                         const DecodeNotifications& notify) {
    if (state.store.full()) return DecodeResult::StoreFull;
    state.buffer.load(frame);
    if (!state.store.append(BufferFields(state.buffer), state.currentRxTime)) {
        return DecodeResult::StoreFull;
    }
    if (notify.countChanged) notify.countChanged(state.store.count());
    if (notify.frameText) notify.frameText(FrameText(frame));
    return DecodeResult::Stored;
}

}  // namespace orsel
