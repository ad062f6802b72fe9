#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <set>
#include <utility>

#include "core/record_store.h"
#include "limits/episodes.h"

namespace orsel {

// The window's judging: the limits in use, the episodes of the records loaded and which of
// them the user has seen. It listens to the store: a reset forgets the episodes, appended
// records are judged once each, in store order; a live record that makes an episode red is
// announced. Live records the full store did not keep are judged too (judgeNotKept): they
// take the numbers after the store's last record, and kept() tells them apart.
class LimitsWatch : public QObject {
    Q_OBJECT
  public:
    explicit LimitsWatch(QObject* parent = nullptr) : QObject(parent) {}

    // Judges this store's records from now on, by its change notice.
    void watch(const RecordStore& store);
    // New limits: the records are judged again by them.
    void setLimits(const LimitSet& limits, const RecordStore& store);
    [[nodiscard]] const LimitSet& limits() const { return m_finder.limits(); }
    [[nodiscard]] Level levelOf(int channel, double value) const {
        return limits().channels[static_cast<std::size_t>(channel)].levelOf(value);
    }

    // The store was emptied.
    void reset();
    // Judges the records the store gained since the last call. `live`: they came from the
    // server, so an episode they make red is announced (redEpisode).
    void judgeNew(const RecordStore& store, bool live);
    // A live record the store could not keep, judged as the next record.
    void judgeNotKept(const TelemetryRecord& record, std::optional<UtcMillis> instant);
    // Whether record number k is in the store (not a live record that was not kept).
    [[nodiscard]] bool kept(int k) const { return k >= 1 && k <= m_kept; }

    [[nodiscard]] const std::vector<Episode>& episodes() const { return m_finder.episodes(); }
    [[nodiscard]] bool seen(const Episode& e) const {
        return m_seen.contains({e.channel, e.firstRecord});
    }
    void acknowledgeAll();
    // Live records arrived (judged now, or with the load going on).
    void heard() { emit liveHeard(); }

  signals:
    void liveHeard();
    // Other limits are in force (after setLimits).
    void limitsChanged();
    // The list was made again (a reset, new limits, a load judged).
    void episodesChanged();
    // Live records changed episodes in place and put new ones at `inserted` (each position
    // as the list stood when it went in): a view updates its rows and keeps its place.
    void episodesGrew(const std::vector<int>& inserted);
    // Every episode was acknowledged.
    void acknowledged();
    // A live record made an episode of `channel` red; `time` is its UTC reception time as
    // "2022-02-04T13:45:10.123Z", empty when it has none.
    void redEpisode(int channel, double value, const QString& time);

  private:
    // Judges live record k; true when the list changed.
    bool judgeLive(int k, const std::array<double, kChannelCount>& values,
                   std::optional<UtcMillis> instant);
    [[nodiscard]] double redValue(int channel, double value) const;

    EpisodeFinder m_finder{LimitSet{}};
    RecordStore::Subscription m_storeChanges;
    int m_judged = 0;                      // records judged so far (kept or not)
    int m_kept = 0;                        // of which the store holds 1..m_kept
    std::set<std::pair<int, int>> m_seen;  // channel and first record of seen episodes
};

}  // namespace orsel
