#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "forwarding/sids_form.h"

namespace orsel {

// The bytes of a queue journal, without any file: a sequence of records, each a magic
// number, the body's length, a CRC-32 of the length and body, and the body. A body is a
// station ('S', its settings) or a frame ('F', reception time and bytes) received by the
// last station before it in the same journal.

// Appends the record of a station or of a frame to `out`.
void AppendStationRecord(std::string& out, const SidsStation& station);
void AppendFrameRecord(std::string& out, const SharedFrame& frame);

// The size of the record of a frame of `payloadSize` bytes.
[[nodiscard]] std::size_t FrameRecordSize(std::size_t payloadSize);

// One piece of a journal, in the order of the bytes.
struct JournalItem {
    enum class Kind { Station, Frame, Damage };
    Kind kind = Kind::Damage;
    std::size_t begin = 0;  // offset of its first byte
    std::size_t end = 0;    // offset just past it
    SidsStation station;    // Station
    SharedFrame frame;      // Frame
    // Damage: bytes that hold no whole record. `frameShaped` when they begin with the head of
    // a frame's record (so no station was lost in them); `records` is how many records they
    // seem to have held (0 when they hold no record's start: a zero-filled or junk tail).
    // `stationShaped` when they begin with the head of a station's record.
    bool frameShaped = false;
    bool stationShaped = false;
    std::size_t records = 0;
};

// The records and damaged stretches of a journal's bytes, oldest first.
[[nodiscard]] std::vector<JournalItem> ReadJournalBytes(std::string_view bytes);

// The record framing alone, for journals of other bodies: appends the record of `body` (not
// empty); the body of the whole record that begins at `at`, if one does.
void AppendJournalRecord(std::string& out, const std::string& body);
[[nodiscard]] std::optional<std::string_view> JournalRecordAt(std::string_view bytes,
                                                              std::size_t at);

}  // namespace orsel
