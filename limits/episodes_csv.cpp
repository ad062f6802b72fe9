/*
 * Writes episodes as CSV lines: each field, the last included, ends with ';', and each line ends
 * with CR LF.
 */
#include "limits/episodes_csv.h"

#include <charconv>

#include "core/channel_catalogue.h"
#include "export/csv_writer.h"

namespace orsel {

namespace {

// A missing instant leaves the field empty but still writes its separator, so the columns stay
// aligned.
void AppendTime(std::string& out, const std::optional<UtcMillis>& instant) {
    if (instant) AppendIsoMillis(out, *instant);
    out.push_back(';');
}

void AppendInt(std::string& out, int n) {
    // Sixteen chars hold any 32-bit int with its sign (at most 11), so to_chars does not run out
    // of room.
    char digits[16];
    const auto r = std::to_chars(digits, digits + sizeof digits, n);
    out.append(digits, r.ptr);
    out.push_back(';');
}

}  // namespace

void AppendEpisodesCsvHeader(std::string& out) {
    out += "channel;level;first_record;last_record;start;end;records;min;max;\r\n";
}

void AppendEpisodeCsvLine(std::string& out, const Episode& e, char decimalSeparator) {
    out += kChannels[static_cast<std::size_t>(e.channel)].caption;
    out.push_back(';');
    out += LevelName(e.level);
    out.push_back(';');
    AppendInt(out, e.firstRecord);
    AppendInt(out, e.lastRecord);
    AppendTime(out, e.start);
    AppendTime(out, e.end);
    // Counts both ends: first record 5 and last record 7 give 3.
    AppendInt(out, e.records());
    for (const double v : {e.min, e.max}) {
        AppendFixed2(out, v, decimalSeparator);
        out.push_back(';');
    }
    out += "\r\n";
}

void AppendEpisodesCsv(std::string& out, const std::vector<Episode>& episodes,
                       char decimalSeparator) {
    AppendEpisodesCsvHeader(out);
    for (const Episode& e : episodes) AppendEpisodeCsvLine(out, e, decimalSeparator);
}

}  // namespace orsel
