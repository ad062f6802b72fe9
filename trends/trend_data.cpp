/*
 * Keeps a record store's timeline of reception instants and its per-channel summaries in step with
 * the store. update() first checks the store's generation and clears everything when it changed.
 * It then appends the new records' instants to the timeline. When any of them goes before the
 * latest, it sorts the timeline and empties the summaries. Last, it extends every summary still
 * kept. summary() makes a channel's summary on first use, and extend() fills any summary from the
 * first point it lacks, so each summary always covers the timeline's first size() points in
 * timeline order.
 */
#include "trends/trend_data.h"

#include <algorithm>

namespace orsel {

namespace {

// Channel 0 is summarised at a tenth of its raw value, every other channel as it is.
double ScaleOf(int channel) {
    return channel == 0 ? 0.1 : 1.0;
}

}  // namespace

void TrendData::extend(int channel, ChannelSummary& summary) const {
    // Points of consecutive records (all of them unless some had no readable time) are
    // taken from the store's column a run at a time and summed up together.
    RecordStore::ColumnScratch scratch;
    if (summary.size() == 0) summary.reserve(m_timeline.size());
    // Each pass starts at the first point the summary lacks and takes one run of records numbered
    // one after another.
    for (std::size_t p = summary.size(); p < m_timeline.size();) {
        const int first = m_timeline.record(p);
        const std::span<const std::int16_t> column = m_store.column(first, channel, scratch);
        // A run is bounded by the column slice the store hands back and by the points still
        // missing.
        const std::size_t limit = std::min(column.size(), m_timeline.size() - p);
        // When every point is record point + 1, the whole slice is one run. Otherwise the run
        // grows while record numbers stay consecutive: points holding records 5, 6, 7, 9 give a
        // run of 3 from record 5.
        std::size_t n = m_timeline.recordsFollowPoints() ? limit : 1;
        while (n < limit && m_timeline.record(p + n) == first + static_cast<int>(n)) ++n;
        summary.append(column.first(n));
        p += n;
    }
}

void TrendData::clear() {
    m_seen = 0;
    m_timeline.clear();
    for (auto& s : m_summaries) {
        if (s) s->clear();
    }
}

TrendData::Update TrendData::update() {
    Update result = Update::Appended;
    if (m_store.generation() != m_generation) {
        clear();
        m_generation = m_store.generation();
        result = Update::Rebuilt;
    }
    // A new generation is reported as Rebuilt even with no records, so that the emptied data is
    // drawn again.
    if (m_store.count() == m_seen) return result == Update::Rebuilt ? result : Update::None;
    if (m_seen == 0) m_timeline.reserve(static_cast<std::size_t>(m_store.count()));
    const std::size_t before = m_timeline.size();
    // Records are numbered from 1, so this starts at the first record not yet taken in.
    m_store.forEachRxInstant(m_seen + 1, [this](int k, std::optional<UtcMillis> instant) {
        m_timeline.append(k, instant);
    });
    m_seen = m_store.count();
    if (!m_timeline.sorted()) {
        // Points moved: the summaries are made again in the new order.
        m_timeline.sort();
        for (auto& s : m_summaries) {
            if (s) s->clear();
        }
        result = Update::Rebuilt;
    }
    for (int c = 0; c < kChannelCount; ++c) {
        if (m_summaries[c]) extend(c, *m_summaries[c]);
    }
    // New records were read, but none had a readable time, so there are no new points.
    if (result == Update::Appended && m_timeline.size() == before) return Update::None;
    return result;
}

const ChannelSummary& TrendData::summary(int channel) {
    auto& s = m_summaries[static_cast<std::size_t>(channel)];
    if (!s) {
        s = std::make_unique<ChannelSummary>(ScaleOf(channel));
        // A new summary is filled with every point the timeline holds now.
        extend(channel, *s);
    }
    return *s;
}

// Summaries dropped here are made again by summary() if their channel is asked for later.
void TrendData::keepOnly(std::span<const int> channels) {
    for (int c = 0; c < kChannelCount; ++c) {
        if (std::find(channels.begin(), channels.end(), c) == channels.end())
            m_summaries[c].reset();
    }
}

std::size_t TrendData::summaryMemory() const {
    std::size_t bytes = 0;
    for (const auto& s : m_summaries) {
        if (s) bytes += s->memory();
    }
    return bytes;
}

}  // namespace orsel
