/*
 * Writes a range of timeline points as semicolon-separated text, with each value formatted as
 * stored.
 */
#include "trends/range_export.h"

#include <cstdio>

#include "core/channel_catalogue.h"

namespace orsel {

void AppendStoredValue(std::string& out, int channel, double value, char decimalSeparator) {
    char text[32];
    // Copies only the n characters written and replaces every '.', so a ',' separator turns a
    // channel-0 value of 21.5 into "21,5".
    const int n = std::snprintf(text, sizeof text, channel == 0 ? "%.1f" : "%.0f", value);
    for (int i = 0; i < n; ++i) out += text[i] == '.' ? decimalSeparator : text[i];
}

std::string RangeCsv(const RecordStore& store, const Timeline& timeline, std::size_t begin,
                     std::size_t end, std::span<const int> channels, char decimalSeparator) {
    std::string out = "time_utc;record;";
    for (const int c : channels) {
        const ChannelInfo& info = kChannels[static_cast<std::size_t>(c)];
        ((((out += info.caption) += " (") += info.unit) += ");");
    }
    out += "\r\n";
    // Only end is clamped, so a begin at or past it writes the header alone.
    end = std::min(end, timeline.size());
    for (std::size_t i = begin; i < end; ++i) {
        const int k = timeline.record(i);
        ((out += IsoMillisText(timeline.time(i))) += ';') += std::to_string(k) + ';';
        for (const int c : channels) {
            AppendStoredValue(out, c, store.value(k, c), decimalSeparator);
            out += ';';
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace orsel
