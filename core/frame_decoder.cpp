#include "core/frame_decoder.h"

#include "core/channel_catalogue.h"
#include "core/field_readers.h"

#include <string>

namespace orsel {

namespace {

// Decimal with at least two digits ("05", "100"), as the on-board time shows its fields.
void AppendTwoDigits(std::string& out, unsigned value) {
    if (value >= 100) out.push_back(static_cast<char>('0' + value / 100));
    out.push_back(static_cast<char>('0' + value / 10 % 10));
    out.push_back(static_cast<char>('0' + value % 10));
}

void BuildObcTime(std::string& out, const FrameBuffer& buffer) {
    const auto year = ReadByte(buffer, 8);
    const auto month = ReadByte(buffer, 9);
    const auto day = ReadByte(buffer, 10);
    const auto hour = ReadByte(buffer, 11);
    const auto minute = ReadByte(buffer, 12);
    const auto second = ReadByte(buffer, 13);
    if (!year || !month || !day || !hour || !minute || !second) return;
    out.clear();
    out += std::to_string(2000u + *year);  // 2000..2255
    out.push_back('/');
    AppendTwoDigits(out, *month);
    out.push_back('/');
    AppendTwoDigits(out, *day);
    out.push_back(' ');
    AppendTwoDigits(out, *hour);
    out.push_back(':');
    AppendTwoDigits(out, *minute);
    out.push_back(':');
    AppendTwoDigits(out, *second);
}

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
    BuildObcTime(out.obcTime, buffer);
    if (const auto t = ReadSignedByte(buffer, 14)) out.values[0] = *t / 10.0;
    for (int j = 1; j < kChannelCount; ++j) {
        const int p = kChannels[static_cast<std::size_t>(j)].position;
        const auto lo = buffer.at(p);
        const auto hi = buffer.at(p + 1);
        // Same value as ReadInt16LE, without the generic assembly on the hot path.
        if (lo && hi) {
            out.values[static_cast<std::size_t>(j)] =
                static_cast<std::int16_t>(static_cast<std::uint16_t>(*lo | (*hi << 8)));
        }
    }
}

DecodeResult DecodeFrame(TelemetryState& state, std::span<const std::uint8_t> frame,
                         const DecodeNotifications& notify) {
    if (state.store.full()) return DecodeResult::StoreFull;
    TelemetryRecord record;
    // A fresh record: channels whose bytes are missing stay 0, as in a never-written slot.
    DecodeInto(record, state.buffer, frame, state.currentRxTime);
    (void)state.store.append(std::move(record));
    if (notify.countChanged) notify.countChanged(state.store.count());
    if (notify.frameText) notify.frameText(FrameText(frame));
    return DecodeResult::Stored;
}

}  // namespace orsel
