#pragma once

#include <array>
#include <memory>
#include <span>

#include "core/record_store.h"
#include "trends/channel_summary.h"
#include "trends/timeline.h"

namespace orsel {

// The trends of a record store: its timeline and, for each channel asked for, its summary.
// update() takes in what was appended since; a store of another generation (emptied or
// reloaded, however many records it holds) starts again.
class TrendData {
  public:
    explicit TrendData(const RecordStore& store) : m_store(store) {}

    // What update() did: nothing, points added after the last, or the points made again
    // (a new generation of the store, or a record whose time goes before the latest).
    enum class Update { None, Appended, Rebuilt };
    // Takes in the records appended since the last call.
    Update update();
    [[nodiscard]] const Timeline& timeline() const { return m_timeline; }
    // Channel c's summary, made on first use (then kept up with the store).
    [[nodiscard]] const ChannelSummary& summary(int channel);
    // Forgets the summaries of channels no longer charted.
    void keepOnly(std::span<const int> channels);
    [[nodiscard]] const RecordStore& store() const { return m_store; }
    // The store's generation whose records were taken in (0 before any).
    [[nodiscard]] std::uint64_t generation() const { return m_generation; }
    [[nodiscard]] std::size_t summaryMemory() const;

  private:
    void extend(int channel, ChannelSummary& summary) const;

    void clear();

    const RecordStore& m_store;
    std::uint64_t m_generation = 0;  // of the store, when records were taken in
    int m_seen = 0;                  // records taken in
    Timeline m_timeline;
    std::array<std::unique_ptr<ChannelSummary>, kChannelCount> m_summaries;
};

}  // namespace orsel
