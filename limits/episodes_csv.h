#pragma once

#include <string>
#include <vector>

#include "limits/episodes.h"

namespace orsel {

// The episode list as CSV, as the records' CSV is written (";" after every field, CR LF):
// "channel;level;first_record;last_record;start;end;records;min;max;", then one line per
// episode: caption, "yellow" or "red", record numbers, reception times as
// "2022-02-04T13:45:10.123Z" (empty when not readable), the count, min and max to two
// decimals with `decimalSeparator`.
void AppendEpisodesCsv(std::string& out, const std::vector<Episode>& episodes,
                       char decimalSeparator);
// Its header line, and one episode's line (to write a long list in blocks).
void AppendEpisodesCsvHeader(std::string& out);
void AppendEpisodeCsvLine(std::string& out, const Episode& episode, char decimalSeparator);

}  // namespace orsel
