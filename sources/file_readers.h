#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/reception_time.h"
#include "sources/byte_input.h"
#include "sources/load_observer.h"
#include "sources/reverse_lines.h"

namespace orsel {

// Loads one KISS log. Timestamp records set currentRxTime, which keeps its last value: a
// time the reader is given (the end of the KISS log before it) is marked carried until the
// first timestamp record, so that the frames before it are known to have no time of their
// own file. A timestamp record that cannot be read (KissTimestampTime) is counted and listed
// on the console, and empties currentRxTime: the frames after it have no time until the next
// readable one. Every data frame becomes a console line
// ("<rxTime> | <payload in hex>", cut after 1 KiB of payload), and every data frame of 61
// payload bytes goes to observer.telemetryFrame; the others are counted. A piece with a
// broken escape (KissUnescapeInto) is listed, counted and refused: no frame, no time. The console
// first gets "kiss frames: N", N being the number of FEND bytes (-1 for an empty file). Reads in
// blocks, so memory stays flat for any file size (the FEND count is an extra pass, made only
// when the observer wants console lines): a piece over 1 MiB, too long for any frame, is
// skipped instead of held, counted, and said once on the console at the end.
// Never modifies the file. fileStarted and fileFinished are reported in every case.
ReadResult ReadKissLog(const std::filesystem::path& path, ReceptionTime& currentRxTime,
                       LoadObserver& observer);
ReadResult ReadKissLog(ByteInput& input, ReceptionTime& currentRxTime, LoadObserver& observer);
// The same from a stream, in one pass (with console lines the stream is kept in a temporary
// file first, for the count).
ReadResult ReadKissLog(StreamInput& input, ReceptionTime& currentRxTime, LoadObserver& observer);

// Reads the reception time of a timestamp record (`record` without its command byte) into
// `time`, reusing its storage, in the forms written by this program and by others: a text
// naming UTC that ReadSourceTime reads ("2022-02-04 13:45:12.345 UTC", kept as given), or a
// big-endian count of milliseconds since 1970-01-01 00:00:00 UTC in exactly 8 bytes, up to
// 9999-12-31 23:59:59.999 (the text "yyyy-MM-dd HH:nn:ss.fff UTC"). False, and `time` empty,
// for any other record (no "UTC", an empty or short record, a count beyond the last date):
// such a record cannot be read.
bool KissTimestampTime(std::span<const std::uint8_t> record, ReceptionTime& time);

// Loads one SatNOGS telemetry export. Each line ends at LF, CR LF or CR, whatever the other
// lines do; a UTF-8 byte order mark at the start of any line is skipped (exports joined with
// `cat`; the file is never changed). Each line is a reception time in its first 19
// characters, one separator character, and the frame in hexadecimal from the 21st character
// up to the next "|" or the line's end. A line equal to the line before it is dropped; the
// other lines are examined from the last to the first (an empty last line is not examined):
// it is listed on the console as "<time> | <hex>" (a line too long for a frame cut after its
// first 4 KiB), and a frame text of exactly 122 hexadecimal digits goes to
// observer.telemetryFrame with the line's time (ReadSourceTime) as currentRxTime, or none
// when the time cannot be read (counted); any other line counts as a line that is no frame. The
// console first gets "records from SatNOGS: N" (N = the number of line ends, -1 for an empty file)
// and "after removing duplicates: K" (K = the number of lines that will be examined, -1 for an
// empty file). Every 100th line (counting down to 1) gives progress(k). Reads backwards in blocks:
// memory stays flat for any file size. An export's times are its own: currentRxTime is empty after
// it, so no file after it goes on from them.
ReadResult ReadSatnogsCsv(const std::filesystem::path& path, ReceptionTime& currentRxTime,
                          LoadObserver& observer);
ReadResult ReadSatnogsCsv(ByteInput& input, ReceptionTime& currentRxTime, LoadObserver& observer,
                          LineReadSizes sizes = {});
// The same from a stream, read in full into a temporary file first (the lines are examined
// from the last).
ReadResult ReadSatnogsCsv(StreamInput& input, ReceptionTime& currentRxTime, LoadObserver& observer);

// A stream read by a reader that needs a file (`read(ByteInput&)`): the stream is copied to a
// temporary file first (SpoolToFile). When the copy fails, the reader runs on nothing, so its
// closing steps still run, and the result says why.
template <typename Reader>
ReadResult ReadSpooled(StreamInput& input, Reader&& read) {
    std::string error;
    if (const auto file = SpoolToFile(input, error)) return read(static_cast<ByteInput&>(*file));
    MemoryInput nothing({});
    (void)read(static_cast<ByteInput&>(nothing));
    return {false, error, {}};
}

// The frame of a SatNOGS hex text: exactly 122 hexadecimal digits (either case) give the 61
// bytes (true); any other text gives none (false).
[[nodiscard]] bool SatnogsFrameBytes(std::string_view hex, std::vector<std::uint8_t>& frame);

// Input files in load order: full paths sorted ascending without regard to case (ASCII
// letters folded; equal texts in byte order).
[[nodiscard]] std::vector<std::filesystem::path> SortForLoading(
    std::vector<std::filesystem::path> paths);
// The order of SortForLoading: true when a loads before b.
[[nodiscard]] bool LoadsBefore(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace orsel
