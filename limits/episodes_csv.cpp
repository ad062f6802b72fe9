#include "limits/episodes_csv.h"

#include "core/channel_catalogue.h"
#include "export/csv_writer.h"

namespace orsel {

namespace {

void AppendTime(std::string& out, const std::optional<UtcMillis>& instant) {
    if (instant) out += IsoMillisText(*instant);
    out.push_back(';');
}

}  // namespace

void AppendEpisodesCsv(std::string& out, const std::vector<Episode>& episodes,
                       char decimalSeparator) {
    out += "channel;level;first_record;last_record;start;end;records;min;max;\r\n";
    for (const Episode& e : episodes) {
        out += kChannels[static_cast<std::size_t>(e.channel)].caption;
        out.push_back(';');
        out += LevelName(e.level);
        out.push_back(';');
        for (const int n : {e.firstRecord, e.lastRecord}) {
            out += std::to_string(n);
            out.push_back(';');
        }
        AppendTime(out, e.start);
        AppendTime(out, e.end);
        out += std::to_string(e.records());
        out.push_back(';');
        for (const double v : {e.min, e.max}) {
            AppendFixed2(out, v, decimalSeparator);
            out.push_back(';');
        }
        out += "\r\n";
    }
}

}  // namespace orsel
