#include "core/frame_decoder.h"

#include "core/channel_catalogue.h"

#include <array>
#include <cstring>
#include <string>
#include <utility>

namespace orsel {

namespace {

// Every byte value as decimal with at least two digits ("05", "100"), as the on-board time
// shows its fields: the digits, and their count in the last of the four bytes.
struct FieldDigits {
    char text[256][4];
    constexpr FieldDigits() : text{} {
        for (unsigned v = 0; v < 256; ++v) {
            unsigned n = 0;
            if (v >= 100) text[v][n++] = static_cast<char>('0' + v / 100);
            text[v][n++] = static_cast<char>('0' + v / 10 % 10);
            text[v][n++] = static_cast<char>('0' + v % 10);
            text[v][3] = static_cast<char>(n);
        }
    }
};
constexpr FieldDigits kFieldDigits;

// Writes the digits of `value` (all four bytes of its entry: the caller's next character
// goes over the count) and returns the end of the digits.
char* PutTwoDigits(char* out, unsigned value) {
    std::memcpy(out, kFieldDigits.text[value], 4);
    return out + kFieldDigits.text[value][3];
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
    *p++ = '2';
    *p++ = static_cast<char>('0' + y / 100 % 10);
    p = PutTwoDigits(p, y % 100);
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

// The value of a field that lies within the field bytes, read as its encoding says.
template <Encoding E>
double ReadField(FieldSpan fields, std::size_t at) {
    if constexpr (E == Encoding::SignedByteTenths) {
        return TemperatureValue(fields[at]);
    } else {
        return Int16Field(fields[at], fields[at + 1]);
    }
}

constexpr int FieldWidth(Encoding e) {
    return e == Encoding::SignedByteTenths ? 1 : 2;
}

constexpr bool ChannelsLieInTheFieldBytes() {
    for (const ChannelInfo& c : kChannels) {
        if (c.position < kFirstFieldPosition ||
            c.position + FieldWidth(c.encoding) - 1 > kLastFieldPosition) {
            return false;
        }
    }
    return true;
}
static_assert(ChannelsLieInTheFieldBytes());
static_assert(kLastFieldPosition <= FrameBuffer::kSize);

// Every channel as the catalogue describes it, expanded at compile time so that each one is
// a fixed load and conversion.
template <std::size_t... J>
void ReadChannels(std::array<double, kChannelCount>& values, FieldSpan fields,
                  std::index_sequence<J...>) {
    ((values[J] = ReadField<kChannels[J].encoding>(fields, FieldIndex(kChannels[J].position))),
     ...);
}

}  // namespace

FieldSpan BufferFields(const FrameBuffer& buffer) {
    return FieldSpan(buffer.data() + kFirstFieldPosition - 1, kFieldByteCount);
}

std::string_view FrameText(std::span<const std::uint8_t> frame) {
    if (frame.size() < 2) return {};
    const std::size_t n = frame.size() - 1 < 6 ? frame.size() - 1 : 6;
    return {reinterpret_cast<const char*>(frame.data()) + 1, n};
}

void DecodeFields(TelemetryRecord& out, FieldSpan fields) {
    BuildObcTime(out.obcTime, fields);
    ReadChannels(out.values, fields, std::make_index_sequence<kChannelCount>{});
}

void DecodeInto(TelemetryRecord& out, FrameBuffer& buffer, std::span<const std::uint8_t> frame,
                std::string_view rxTime) {
    buffer.load(frame);
    out.rxTime.assign(rxTime);
    DecodeFields(out, BufferFields(buffer));
}

DecodeResult DecodeFrame(TelemetryState& state, std::span<const std::uint8_t> frame,
                         const ReceptionTime& rxTime, const DecodeNotifications& notify) {
    if (state.store.full()) return DecodeResult::StoreFull;
    state.buffer.load(frame);
    if (!state.store.append(BufferFields(state.buffer), rxTime)) {
        return DecodeResult::StoreFull;
    }
    if (notify.countChanged) notify.countChanged(state.store.count());
    if (notify.frameText) notify.frameText(FrameText(frame));
    return DecodeResult::Stored;
}

}  // namespace orsel
