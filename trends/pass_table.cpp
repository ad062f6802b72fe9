/*
 * Keeps an array of per-channel statistics beside each pass of a PassSet, and writes the passes
 * and their statistics as CSV.
 */
#include "trends/pass_table.h"

#include "core/channel_catalogue.h"
#include "export/csv_writer.h"

namespace orsel {

void PassTable::add(const TelemetryRecord& record, UtcMillis instant) {
    const PassSet::Added added = m_passes.add(instant);
    // m_stats stays index for index with the passes. A new pass gets empty stats inserted at its
    // index. When the next pass is joined, its stats are merged in as later records and then
    // removed, all before this record is added.
    const auto at = m_stats.begin() + static_cast<std::ptrdiff_t>(added.pass);
    if (added.began) m_stats.emplace(at);
    if (added.joinedNext) {
        for (int c = 0; c < kChannelCount; ++c) (*at)[c].merge((*(at + 1))[c]);
        m_stats.erase(at + 1);
    }
    auto& stats = m_stats[added.pass];
    for (int c = 0; c < kChannelCount; ++c) stats[c].add(record.values[c], instant);
}

std::string PassTable::csv(char decimalSeparator) const {
    std::string out = "pass;start;end;records;";
    for (const ChannelInfo& ch : kChannels) {
        for (const char* what : {" min;", " max;", " mean;"}) (out += ch.caption) += what;
    }
    out += "\r\n";
    const auto& all = passes();
    for (std::size_t p = 0; p < all.size(); ++p) {
        out += std::to_string(p + 1) + ";" + IsoMillisText(all[p].start) + ";" +
               IsoMillisText(all[p].end) + ";" + std::to_string(all[p].records) + ";";
        for (const RunningStats& s : m_stats[p]) {
            for (const double v : {s.min, s.max, s.mean()}) {
                AppendFixed2(out, v, decimalSeparator);
                out += ';';
            }
        }
        out += "\r\n";
    }
    return out;
}

}  // namespace orsel
