#pragma once

#include <QAbstractTableModel>

#include <vector>

#include "trends/passes.h"

namespace orsel {

// The pass list of the Trends window: number, start (UTC), duration and records of each pass,
// read from the passes as they stand. While frames arrive it grows: new passes are appended
// as rows and only the pass that was last before them is told to have changed.
class PassListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit PassListModel(const std::vector<Pass>& passes, QObject* parent = nullptr)
        : QAbstractTableModel(parent), m_passes(passes) {}

    // The passes have grown (or, when `restarted`, been made again from the first record).
    void passesChanged(bool restarted);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] int columnCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QVariant headerData(int section, Qt::Orientation orientation,
                                      int role) const override;

  private:
    const std::vector<Pass>& m_passes;
    int m_rows = 0;  // the rows the view knows of
};

}  // namespace orsel
