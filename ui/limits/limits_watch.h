#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <set>
#include <utility>

#include "limits/episodes.h"

namespace orsel {

class RecordStore;

// The window's judging: the limits in use, the episodes of the records loaded and which of
// them the user has seen. Records are judged once each, in store order; a live record that
// makes an episode red is announced.
class LimitsWatch : public QObject {
    Q_OBJECT
  public:
    explicit LimitsWatch(QObject* parent = nullptr) : QObject(parent) {}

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
    void episodesChanged();
    // A live record made an episode of `channel` red; `time` is its UTC reception time as
    // "2022-02-04T13:45:10.123Z", empty when it has none.
    void redEpisode(int channel, double value, const QString& time);

  private:
    [[nodiscard]] double redValue(int channel, double value) const;

    EpisodeFinder m_finder{LimitSet{}};
    int m_judged = 0;                      // records judged so far
    std::set<std::pair<int, int>> m_seen;  // channel and first record of seen episodes
};

}  // namespace orsel
