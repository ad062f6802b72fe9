#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "core/frame_buffer.h"
#include "core/reception_time.h"
#include "core/record_store.h"
#include "core/telemetry_record.h"

namespace orsel {

// Length of the satellite's telemetry frame (without the KISS command byte).
inline constexpr std::size_t kFrameLength = 61;

// The decoder's state: the store and the frame being decoded.
struct TelemetryState {
    RecordStore store;
    FrameBuffer buffer;
};

// What the window learns from each decoded frame.
struct DecodeNotifications {
    std::function<void(int count)> countChanged;           // the browser's new maximum
    std::function<void(std::string_view text)> frameText;  // bytes 2..7, one char per byte
};

enum class DecodeResult { Stored, StoreFull };

// Bytes 2 to 7 of the frame (fewer when the frame is shorter), one character per byte.
[[nodiscard]] std::string_view FrameText(std::span<const std::uint8_t> frame);

// The field bytes of the frame in the buffer (positions 8 to 61), which holds every one.
[[nodiscard]] FieldSpan BufferFields(const FrameBuffer& buffer);

// Decodes a frame into `out` (reusing its storage), after loading it into the buffer. A
// frame shorter than 61 bytes is read with what earlier frames left in the buffer.
// Records in the store take the same way through DecodeFields.
void DecodeInto(TelemetryRecord& out, FrameBuffer& buffer, std::span<const std::uint8_t> frame,
                std::string_view rxTime);

// The values and on-board time of a record from its field bytes (FieldBytes: frame
// positions 8 to 61); the reception time is left as it is.
void DecodeFields(TelemetryRecord& out, FieldSpan fields);

// Appends the decoded frame to the store, stamped with its reception time, and notifies.
// A full store takes nothing: the result says so and the count stays.
[[nodiscard]] DecodeResult DecodeFrame(TelemetryState& state, std::span<const std::uint8_t> frame,
                                       const ReceptionTime& rxTime,
                                       const DecodeNotifications& notify = {});

}  // namespace orsel
