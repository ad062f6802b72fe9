#pragma once

#include <QAbstractTableModel>
#include <QWidget>

#include <vector>

class QTableView;

namespace orsel {

class LimitsWatch;

// The episodes as table rows: channel, level, first and last record, start and end time,
// records, minimum, maximum. Episodes not yet acknowledged are bold.
class EpisodeTable : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit EpisodeTable(const LimitsWatch& watch, QObject* parent = nullptr);
    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;
    // The list was made again.
    void refresh();
    // Live records changed rows in place and inserted these (see LimitsWatch::episodesGrew).
    void grow(const std::vector<int>& inserted);

  private:
    const LimitsWatch& m_watch;
    int m_rows = 0;
};

// "Limits…": the non-modal list of the episodes of the records loaded, updated as live
// frames arrive. A double click asks for the episode's first record.
class LimitsWindow : public QWidget {
    Q_OBJECT
  public:
    LimitsWindow(LimitsWatch& watch, QWidget* parent = nullptr);

  signals:
    void showRecordRequested(int record);

  protected:
    // Shown the first time: made as wide as its columns, as far as the screen allows.
    void showEvent(QShowEvent* event) override;

  private:
    LimitsWatch& m_watch;
    EpisodeTable* m_table = nullptr;
    QTableView* m_view = nullptr;
    bool m_widened = false;
};

}  // namespace orsel
