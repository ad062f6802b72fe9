/*
 * Adds up what file loads could not turn into records and turns one set of counts into a status
 * line. LoadSummaryText returns nothing when no undecoded count is set. Otherwise it gives the
 * file name, then a KISS-log warning when most bytes lay in no frame, then the record count and
 * each nonzero problem count, singular or plural by value.
 */
#include "core/byte_text.h"
#include "sources/load_observer.h"

namespace orsel {

namespace {

// A zero count adds nothing. Otherwise it adds "; ", the number through GroupedNumber and the
// wording for one or for many, so a count of 3 takes the plural text.
void AppendCount(std::string& text, std::uint64_t n, const char* one, const char* many) {
    if (n == 0) return;
    text += "; ";
    text += GroupedNumber(n);
    text += n == 1 ? one : many;
}

}  // namespace

// Sums field by field, so the counts of several files can be added into one total.
LoadCounts& LoadCounts::operator+=(const LoadCounts& other) {
    records += other.records;
    notFrames += other.notFrames;
    otherFrames += other.otherFrames;
    skipped += other.skipped;
    bytes += other.bytes;
    noFrameBytes += other.noFrameBytes;
    brokenEscapes += other.brokenEscapes;
    unreadableTimes += other.unreadableTimes;
    return *this;
}

std::optional<std::string> LoadSummaryText(std::string_view name, const LoadCounts& counts) {
    if (counts.allDecoded()) return std::nullopt;
    std::string text(name);
    text += ": ";
    // First, where a status line that is too short for the whole text still shows it.
    if (counts.mostlyNoFrames()) {
        // The percentage rounds down: 700 bytes outside frames of 1,000 gives 70%.
        text += "is it a KISS log? " + std::to_string(counts.noFrameBytes * 100 / counts.bytes) +
                "% of its bytes are in no KISS frame; ";
    }
    text += GroupedNumber(counts.records);
    text += counts.records == 1 ? " record" : " records";
    AppendCount(text, counts.notFrames, " line that is no frame", " lines that are no frame");
    AppendCount(text, counts.otherFrames, " KISS frame of another length than 61 bytes",
                " KISS frames of another length than 61 bytes");
    AppendCount(text, counts.skipped, " stretch of over 1 MiB without FEND skipped",
                " stretches of over 1 MiB without FEND skipped");
    AppendCount(text, counts.brokenEscapes, " KISS frame with a broken escape, refused",
                " KISS frames with a broken escape, refused");
    AppendCount(text, counts.unreadableTimes,
                " reception time that cannot be read (its frames have no time)",
                " reception times that cannot be read (their frames have no time)");
    return text;
}

}  // namespace orsel
