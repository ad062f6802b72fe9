/*
 * Presents the watch's episodes as table rows and hosts them in a window. EpisodeTable reads every
 * cell from the watch when asked; its own m_rows is only the row count the view has been told,
 * kept in step by refresh (a full model reset, on episodesChanged) and grow (row inserts, on
 * episodesGrew). LimitsWindow builds the view and the Acknowledge button, wires them to the watch,
 * turns a double click into showRecordRequested for a kept first record, and on its first show
 * widens itself to fit its columns.
 */
#include "ui/limits/limits_window.h"

#include <QFont>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "core/channel_catalogue.h"
#include "ui/limits/level_colours.h"
#include "ui/limits/limits_watch.h"

namespace orsel {

namespace {

// Columns is the count of the enumerators before it and sizes the header names.
enum Column { Channel, LevelColumn, First, Last, Start, End, Records, Min, Max, Columns };

QString TimeText(const std::optional<UtcMillis>& instant) {
    return instant ? QString::fromStdString(IsoMillisText(*instant)) : QString();
}

// A record's number, or "not kept" for a live record the full store did not keep.
QVariant RecordText(const LimitsWatch& watch, int record) {
    return watch.kept(record) ? QVariant(record) : QVariant(QStringLiteral("not kept"));
}

}  // namespace

// Starting at the current count shows episodes found before the model existed without a reset.
EpisodeTable::EpisodeTable(const LimitsWatch& watch, QObject* parent)
    : QAbstractTableModel(parent),
      m_watch(watch),
      m_rows(static_cast<int>(watch.episodes().size())) {}

int EpisodeTable::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int EpisodeTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns;
}

QVariant EpisodeTable::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The order must follow the Column enum.
    static const char* const names[Columns] = {"Channel",     "Level",   "First record",
                                               "Last record", "Start",   "End",
                                               "Records",     "Minimum", "Maximum"};
    return section >= 0 && section < Columns ? QString::fromLatin1(names[section]) : QVariant();
}

QVariant EpisodeTable::data(const QModelIndex& index, int role) const {
    const auto& episodes = m_watch.episodes();
    // m_rows can lag the list, so a row past its end yields nothing.
    if (!index.isValid() || index.row() >= static_cast<int>(episodes.size())) return {};
    const Episode& e = episodes[static_cast<std::size_t>(index.row())];
    // The bold font applies to every column of an unseen episode's row.
    if (role == Qt::FontRole && !m_watch.seen(e)) {
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role == Qt::BackgroundRole && index.column() == LevelColumn) {
        return LevelBackground(e.level);
    }
    // First, Last, Records, Minimum and Maximum are right-aligned; the two times stay left.
    if (role == Qt::TextAlignmentRole && index.column() >= First && index.column() != Start &&
        index.column() != End) {
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role != Qt::DisplayRole) return {};
    QLocale locale;
    // Two decimals and no group separator: 1234.5 shows as 1234.50 where the locale uses a point.
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    switch (index.column()) {
        case Channel:
            return QString::fromUtf8(kChannels[static_cast<std::size_t>(e.channel)].caption);
        case LevelColumn:
            return QString::fromLatin1(LevelName(e.level));
        case First:
            return RecordText(m_watch, e.firstRecord);
        case Last:
            return RecordText(m_watch, e.lastRecord);
        case Start:
            return TimeText(e.start);
        case End:
            return TimeText(e.end);
        case Records:
            return e.records();
        case Min:
            return locale.toString(e.min, 'f', 2);
        case Max:
            return locale.toString(e.max, 'f', 2);
        default:
            return {};
    }
}

void EpisodeTable::refresh() {
    beginResetModel();
    m_rows = static_cast<int>(m_watch.episodes().size());
    endResetModel();
}

void EpisodeTable::grow(const std::vector<int>& inserted) {
    // Each position counts as the list stood when that episode went in, so rows are inserted one
    // at a time in the given order.
    for (const int at : inserted) {
        beginInsertRows({}, at, at);
        ++m_rows;
        endInsertRows();
    }
    // A count that still differs from the list means the inserts do not describe it; a full reset
    // does.
    if (m_rows != static_cast<int>(m_watch.episodes().size())) return refresh();
    // Live records also change existing episodes in place (last record, end, extremes), and
    // acknowledgeAll's empty list lands here too, so every cell is marked changed.
    if (m_rows > 0) emit dataChanged(index(0, 0), index(m_rows - 1, Columns - 1));
}

LimitsWindow::LimitsWindow(LimitsWatch& watch, QWidget* parent)
    : QWidget(parent, Qt::Window), m_watch(watch), m_table(new EpisodeTable(watch, this)) {
    setObjectName(QStringLiteral("FormLimits"));
    setWindowTitle(QStringLiteral("Limits"));
    auto* view = new QTableView(this);
    view->setObjectName(QStringLiteral("EpisodeList"));
    view->setModel(m_table);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->setVisible(false);
    view->horizontalHeader()->setStretchLastSection(true);
    auto* acknowledge = new QPushButton(QStringLiteral("Acknowledge all"), this);
    acknowledge->setObjectName(QStringLiteral("AcknowledgeAll"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view);
    layout->addWidget(acknowledge, 0, Qt::AlignRight);
    // Every column as wide as its widest text in view, whatever the episodes that come later.
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_view = view;
    resize(900, 320);

    // Connected to the model, the watch's signals update the table whether the window is shown or
    // not.
    connect(&watch, &LimitsWatch::episodesChanged, m_table, &EpisodeTable::refresh);
    connect(&watch, &LimitsWatch::episodesGrew, m_table, &EpisodeTable::grow);
    connect(acknowledge, &QPushButton::clicked, &watch, &LimitsWatch::acknowledgeAll);
    connect(view, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
        const auto& episodes = m_watch.episodes();
        // Guards against an index that outlived a row.
        if (index.row() >= static_cast<int>(episodes.size())) return;
        const Episode& e = episodes[static_cast<std::size_t>(index.row())];
        // An episode of live records the store did not keep shows its first kept record.
        if (m_watch.kept(e.firstRecord)) emit showRecordRequested(e.firstRecord);
    });
}

void LimitsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // std::exchange returns the old flag, so only the first show goes on.
    if (std::exchange(m_widened, true)) return;
    // Once laid out, the columns have the widths of the rows they show.
    QTimer::singleShot(0, this, [this] {
        const QMargins margins = layout()->contentsMargins();
        // Needed width: header length, the frame on both sides, a vertical scroll bar and the
        // layout margins; with a header of 1000, frame 1, scroll bar 16 and margins 9 each, 1038
        // exceeds the initial 900.
        const int needed = m_view->horizontalHeader()->length() + 2 * m_view->frameWidth() +
                           m_view->verticalScrollBar()->sizeHint().width() + margins.left() +
                           margins.right();
        // The window only grows, and only when it is on a screen.
        if (needed <= width() || !screen()) return;
        const QRect area = screen()->availableGeometry();
        QRect shown = geometry();
        // Capped at the screen's available width; a window that then passes the right edge moves
        // left, keeping its width.
        shown.setWidth(std::min(needed, area.width()));
        if (shown.right() > area.right()) shown.moveRight(area.right());
        setGeometry(shown);
    });
}

}  // namespace orsel
