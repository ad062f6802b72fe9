/*
 * Shows passes as a four-column table of number, start, duration and record count. m_rows is the
 * row count the views were last told about, and passesChanged brings it in line with m_passes, by
 * a reset or by growing the last row and inserting new ones. data reads m_passes directly for each
 * shown row.
 */
#include "ui/trends/pass_list_model.h"

#include <QColor>

#include <array>

#include "core/reception_time.h"
#include "ui/trends/trends_plot.h"

namespace orsel {

namespace {

constexpr int kColumns = 4;

// 3,725,000 ms becomes 3725 s and so "1:02:05"; hours are neither padded nor wrapped at 24.
QString DurationText(UtcMillis ms) {
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

void PassListModel::passesChanged(bool restarted) {
    const int rows = static_cast<int>(m_passes.size());
    // A restart or fewer passes cannot be shown as an insertion, so the views are reset.
    if (restarted || rows < m_rows) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    // The pass that was last may have grown; those after it are new.
    if (m_rows > 0) emit dataChanged(index(m_rows - 1, 2), index(m_rows - 1, kColumns - 1));
    if (rows > m_rows) {
        beginInsertRows({}, m_rows, rows - 1);
        m_rows = rows;
        endInsertRows();
    }
}

int PassListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int PassListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant PassListModel::data(const QModelIndex& index, int role) const {
    // Rows in m_passes that are not yet announced are not shown.
    if (!index.isValid() || index.row() >= m_rows) return {};
    const auto p = static_cast<std::size_t>(index.row());
    const Pass& pass = m_passes[p];
    if (role == Qt::ForegroundRole && index.column() == 0) return PassColour(p);
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case 0:
            // Passes are numbered from 1, and column 0 takes the pass's colour as its foreground.
            return QString::number(p + 1);
        case 1:
            return QString::fromStdString(IsoSecondsText(pass.start)).left(19);
        case 2:
            return DurationText(pass.duration());
        default:
            return QString::number(pass.records);
    }
}

QVariant PassListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    static const std::array<QString, kColumns> kHeaders{
        QStringLiteral("Pass"), QStringLiteral("Start (UTC)"), QStringLiteral("Duration"),
        QStringLiteral("Records")};
    return section >= 0 && section < kColumns ? kHeaders[static_cast<std::size_t>(section)]
                                              : QVariant();
}

}  // namespace orsel
