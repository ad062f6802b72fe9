/*
 * Charts the chosen channels of a record store against reception time in a top-level window,
 * alongside a channel list, a pass table, a statistics table and export commands. Store change
 * notices run takeNewRecords, which brings TrendData up to date, feeds new reception times into
 * the PassSet, refreshes the pass model and moves the view. Each view change writes into m_view
 * and calls scheduleDraw, which folds any number of changes into one later draw of the plot and
 * statistics. Plot mouse events pass through eventFilter for hover tooltips, click-to-record and
 * box zoom. Geometry and channels persist in an INI file, and closing emits the final view stamped
 * with the data generation.
 */
#include "ui/trends/trends_window.h"

#include <qcustomplot.h>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "core/channel_catalogue.h"
#include "export/csv_writer.h"
#include "export/replacing_file.h"
#include "sources/qt/file_chooser.h"
#include "sources/qt/local_path.h"
#include "trends/range_export.h"
#include "ui/chart/chart_export.h"
#include "ui/limits/level_colours.h"
#include "ui/trends/pass_list_model.h"
#include "ui/trends/trends_plot.h"

namespace orsel {

namespace {

// One hour in milliseconds; the view buttons multiply it, so a day is 86,400,000 and seven days
// 604,800,000.
constexpr UtcMillis kHour = 3'600'000;
constexpr int kDefaultChannel = 2;  // "OBC Bus Voltage"

// The length is passed explicitly because a string_view need not end in a null character.
QString Text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// exportVisibleRange relies on the leading 19 characters of this text holding date and time down
// to whole seconds.
QString TimeText(UtcMillis ms) {
    return QString::fromStdString(IsoMillisText(ms));
}

// The decimal separator here is always '.', whatever the locale; only the CSV export uses
// LocaleSeparator.
QString ValueText(int channel, double value) {
    std::string out;
    AppendStoredValue(out, channel, value, '.');
    return QString::fromStdString(out);
}

// A statistic with two decimals, as the CSV writes them ("0.00", never "-0.00").
QString Fixed2(double value) {
    std::string out;
    AppendFixed2(out, value, '.');
    return QString::fromStdString(out);
}

// The locale's decimal point is used only when it is a single ASCII character, since the CSV
// writer takes one char; any other point falls back to '.'.
char LocaleSeparator() {
    const QString point = QLocale().decimalPoint();
    return point.size() == 1 && point.front().unicode() < 0x80 ? point.front().toLatin1() : '.';
}

}  // namespace

// Members initialise in declaration order, and m_host comes first, so m_data and m_passSet read a
// store and a pass gap that are already set.
TrendsWindow::TrendsWindow(TrendsHost host, QWidget* parent)
    : QMainWindow(parent),
      m_host(std::move(host)),
      m_data(m_host.store),
      m_passSet(m_host.passGap) {
    // Makes this a separate top-level window even when a parent is given.
    setWindowFlag(Qt::Window);
    // The window is destroyed when closed; closeEvent emits the view before that happens.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("TrendsWindow"));
    setWindowTitle(QStringLiteral("Trends \u2014 ORSEL Telemetry Decoder"));
    // Widgets must exist before connectSignals wires them, and both must run before the store
    // callback can call takeNewRecords.
    buildWidgets();
    connectSignals();
    QSettings state(m_host.stateFile, QSettings::IniFormat);
    // At first, wide enough for every column of the pass list and the statistics.
    if (!restoreGeometry(state.value(QStringLiteral("geometry")).toByteArray())) resize(1200, 760);
    // The store says what changed: a reset starts the trends again, appended records join.
    m_storeChanges = m_host.store.listen([this](const StoreChange& change) {
        // After a reset, the first records taken in are shown whole instead of keeping the old
        // range.
        if (change.kind == StoreChange::Kind::Reset) {
            m_viewAllNext = true;
            // "… saved" spoke of the records before.
            if (auto* bar = findChild<QStatusBar*>()) bar->clearMessage();
        }
        // This runs for every kind of change; TrendData::update reports None when nothing needs
        // doing.
        takeNewRecords();
    });
}

TrendsWindow::~TrendsWindow() = default;

void TrendsWindow::buildWidgets() {
    // Ctrl+E exports the visible range and Ctrl+S saves the panes as a picture.
    QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
    QAction* exportAction = file->addAction(QStringLiteral("Export Visible Range\u2026"), this,
                                            &TrendsWindow::exportVisibleRange);
    exportAction->setObjectName(QStringLiteral("TrendsExport"));
    exportAction->setShortcut(Qt::CTRL | Qt::Key_E);
    QAction* picture = file->addAction(QStringLiteral("Save Panes as Picture\u2026"), this,
                                       &TrendsWindow::savePicture);
    picture->setObjectName(QStringLiteral("TrendsSavePicture"));
    picture->setShortcut(Qt::CTRL | Qt::Key_S);
    file->addSeparator();
    // Closing through QWidget::close runs closeEvent, so state is saved and closing is emitted.
    file->addAction(QStringLiteral("Close"), QKeySequence::Close, this, &QWidget::close);

    // The left side holds the channels and passes and the right side holds the plot;
    // fitPassColumns resizes both through m_sides.
    auto* splitter = new QSplitter(this);
    m_sides = splitter;
    auto* side = new QWidget(splitter);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->addWidget(new QLabel(QStringLiteral("Channels"), side));
    m_channelList = new QListWidget(side);
    m_channelList->setObjectName(QStringLiteral("TrendChannels"));
    // One row per channel in catalogue order, so row c is channel c; the itemChanged handler and
    // showChannels rely on this.
    for (int c = 0; c < kChannelCount; ++c) {
        auto* item = new QListWidgetItem(Text(kChannels[c].caption) + QStringLiteral(" (") +
                                         Text(kChannels[c].unit) + QLatin1Char(')'));
        // Items can be checked but not selected; each check change emits itemChanged.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
        // The caption takes the channel's trend colour, serving as a legend for the lines.
        item->setForeground(TrendColour(c));
        m_channelList->addItem(item);
    }
    sideLayout->addWidget(m_channelList, 3);
    sideLayout->addWidget(new QLabel(QStringLiteral("Passes"), side));
    m_passList = new PassListModel(m_passSet.passes(), this);
    m_passTable = new QTableView(side);
    m_passTable->setObjectName(QStringLiteral("TrendPasses"));
    m_passTable->setModel(m_passList);
    m_passTable->verticalHeader()->hide();
    m_passTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_passTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Fitting the columns reads the first rows only: the cells of a column have one width.
    m_passTable->horizontalHeader()->setResizeContentsPrecision(100);
    sideLayout->addWidget(m_passTable, 2);
    m_overlay = new QCheckBox(QStringLiteral("Overlay passes"), side);
    m_overlay->setObjectName(QStringLiteral("TrendOverlay"));
    sideLayout->addWidget(m_overlay);

    auto* main = new QWidget(splitter);
    auto* mainLayout = new QVBoxLayout(main);
    auto* buttons = new QHBoxLayout;
    // Each view has its key (Alt and the underlined character), named in its tooltip.
    const auto button = [&](const QString& text, const QString& tip, auto slot) {
        auto* b = new QPushButton(text, main);
        b->setObjectName(QStringLiteral("Trend") +
                         QString(text).remove(QLatin1Char(' ')).remove(QLatin1Char('&')));
        b->setToolTip(tip + QStringLiteral(" (") +
                      b->shortcut().toString(QKeySequence::NativeText) + QLatin1Char(')'));
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
    };
    button(QStringLiteral("&All"), QStringLiteral("All records"), [this] { viewAll(); });
    button(QStringLiteral("Last &hour"), QStringLiteral("The last hour of records"),
           [this] { viewLast(kHour); });
    button(QStringLiteral("Last &day"), QStringLiteral("The last day of records"),
           [this] { viewLast(24 * kHour); });
    button(QStringLiteral("Last &7 days"), QStringLiteral("The last 7 days of records"),
           [this] { viewLast(7 * 24 * kHour); });
    // Toggling is handled by setFollow, which also keeps the box and m_view.follow in step.
    m_follow = new QCheckBox(QStringLiteral("Follow"), main);
    m_follow->setObjectName(QStringLiteral("TrendFollow"));
    buttons->addWidget(m_follow);
    buttons->addStretch();
    mainLayout->addLayout(buttons);
    m_plot = new QCustomPlot(main);
    m_plot->setObjectName(QStringLiteral("TrendPlot"));
    m_plot->setMinimumHeight(200);
    // Strong focus lets the plot take focus. Mouse tracking delivers MouseMove with no button
    // held, which hover needs.
    m_plot->setFocusPolicy(Qt::StrongFocus);
    m_plot->setMouseTracking(true);
    m_plot->installEventFilter(this);
    // TrendsPlot builds its panes inside m_plot and reports pans and zooms through rangeMoved.
    m_trends = new TrendsPlot(*m_plot, this);
    mainLayout->addWidget(m_plot, 4);
    // The eight columns match the loop bound in showStatistics.
    m_stats = new QTableWidget(0, 8, main);
    m_stats->setObjectName(QStringLiteral("TrendStatistics"));
    m_stats->setHorizontalHeaderLabels({QStringLiteral("Channel"), QStringLiteral("n"),
                                        QStringLiteral("Minimum"), QStringLiteral("at (UTC)"),
                                        QStringLiteral("Maximum"), QStringLiteral("at (UTC)"),
                                        QStringLiteral("Mean"), QStringLiteral("Std. deviation")});
    m_stats->verticalHeader()->hide();
    m_stats->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_stats->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_stats->setMaximumHeight(130);
    mainLayout->addWidget(m_stats, 1);
    m_note = new QLabel(main);
    m_note->setObjectName(QStringLiteral("TrendNote"));
    mainLayout->addWidget(m_note);
    splitter->addWidget(side);
    splitter->addWidget(main);
    // Extra width goes to the plot side; the side keeps its size when the window grows.
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 900});
    setCentralWidget(splitter);
    fitPassColumns();  // to the headers, until passes come
}

void TrendsWindow::connectSignals() {
    // The checked rows are collected in ascending order, the same sorted form that showChannels
    // stores. This makes the equality test skip changes that leave the set as it was.
    connect(m_channelList, &QListWidget::itemChanged, this, [this] {
        std::vector<int> chosen;
        for (int c = 0; c < kChannelCount; ++c) {
            if (m_channelList->item(c)->checkState() == Qt::Checked) chosen.push_back(c);
        }
        if (chosen == m_view.channels) return;
        chooseChannels(chosen);
        // The channel choice is written at once, so it survives even if the window is never closed
        // normally.
        saveState();
        scheduleDraw();
    });
    // Rows become sorted pass indices.
    connect(m_passTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        m_view.chosenPasses.clear();
        for (const QModelIndex& row : m_passTable->selectionModel()->selectedRows())
            m_view.chosenPasses.push_back(static_cast<std::size_t>(row.row()));
        std::sort(m_view.chosenPasses.begin(), m_view.chosenPasses.end());
        // Choosing exactly one pass without overlay zooms to it, at least 1000 ms wide: a pass
        // from 5000 to 5000 shows 5000 to 6000.
        if (m_view.chosenPasses.size() == 1 && !m_view.overlay) {
            const Pass& p = passes()[m_view.chosenPasses.front()];
            setRange(p.start, std::max(p.end, p.start + 1000));
        }
        // Only the overlay drawing depends on the selection; the single-pass case above already
        // scheduled a draw through setRange.
        if (m_view.overlay) scheduleDraw();
    });
    connect(m_overlay, &QCheckBox::toggled, this, [this](bool on) {
        m_view.overlay = on;
        scheduleDraw();
    });
    connect(m_follow, &QCheckBox::toggled, this, &TrendsWindow::setFollow);
    // The plot's own drag or zoom moved the axis; the range is rounded to whole UtcMillis and kept
    // at least one unit wide.
    connect(m_trends, &TrendsPlot::rangeMoved, this, [this](double from, double to) {
        m_view.from = static_cast<UtcMillis>(std::llround(from));
        m_view.to = std::max(m_view.from + 1, static_cast<UtcMillis>(std::llround(to)));
        scheduleDraw();
    });
    const auto key = [this](QKeySequence sequence, auto slot) {
        auto* shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    // Both + and = zoom in, halving the span; - doubles it. Left and Right shift the view by a
    // tenth of its width.
    key(QKeySequence(Qt::Key_Plus), [this] { zoom(0.5); });
    key(QKeySequence(Qt::Key_Equal), [this] { zoom(0.5); });
    key(QKeySequence(Qt::Key_Minus), [this] { zoom(2.0); });
    key(QKeySequence(Qt::Key_Left), [this] { pan(-0.1); });
    key(QKeySequence(Qt::Key_Right), [this] { pan(0.1); });
}

void TrendsWindow::showChannels(std::vector<int> channels) {
    std::vector<int> shown = m_view.channels;
    // Remembered channels are used only when none are charted yet; stored values that IsChannel
    // rejects are dropped.
    if (shown.empty()) {
        QSettings state(m_host.stateFile, QSettings::IniFormat);
        for (const QVariant& v : state.value(QStringLiteral("channels")).toList()) {
            if (IsChannel(v.toInt())) shown.push_back(v.toInt());
        }
    }
    shown.insert(shown.end(), channels.begin(), channels.end());
    if (shown.empty()) shown.push_back(kDefaultChannel);
    // Sorting and removing duplicates gives the sorted set needed by binary_search and by the
    // itemChanged equality test.
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
    // Signals are blocked so setting each box does not run the itemChanged handler; chooseChannels
    // runs once below instead.
    const QSignalBlocker block(m_channelList);
    for (int c = 0; c < kChannelCount; ++c) {
        const bool on = std::binary_search(shown.begin(), shown.end(), c);
        m_channelList->item(c)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    }
    chooseChannels(shown);
    saveState();
    // Brings in records already in the store and schedules the first draw.
    takeNewRecords();
}

void TrendsWindow::restoreView(const TrendsView& view) {
    // Stops the next takeNewRecords from replacing the restored range with viewAll.
    m_viewAllNext = false;
    setRange(view.from, view.to);
    // Follow is applied after the range because turning it on moves the range to the newest record
    // while keeping its width.
    setFollow(view.follow);
}

void TrendsWindow::chooseChannels(std::vector<int> channels) {
    m_view.channels = std::move(channels);
    // The data keeps only the charted channels, and the plot rebuilds its panes. Limits are then
    // reapplied because their lines belong to panes.
    m_data.keepOnly(m_view.channels);
    m_trends->setChannels(m_view.channels);
    setLimits(m_limits);
}

void TrendsWindow::setLimits(const LimitSet& limits) {
    m_limits = limits;
    // A pane holds the lines of all its channels; those of one level share its colour.
    for (const TrendsPlot::Pane& pane : m_trends->panes()) {
        std::vector<TrendsPlot::HorizontalLine> lines;
        for (const int c : pane.channels) {
            // Limits are indexed by channel number, so c must be a valid channel.
            for (const LimitLine& l : LimitLinesOf(m_limits.channels[static_cast<std::size_t>(c)]))
                lines.push_back({l.value, LevelInk(l.level)});
        }
        // Lines are set per pane, which is keyed by its unit, so every channel sharing a unit
        // contributes to one list.
        m_trends->setHorizontalLines(pane.unit, std::move(lines));
    }
    scheduleDraw();
}

void TrendsWindow::takeNewRecords() {
    // The size before the update marks where appended points begin.
    const std::size_t before = m_data.timeline().size();
    const TrendData::Update update = m_data.update();
    if (update == TrendData::Update::None) return;
    const bool rebuilt = update == TrendData::Update::Rebuilt;
    const Timeline& timeline = m_data.timeline();
    // After a rebuild, the old pass indices and selection refer to a timeline that no longer
    // exists.
    if (rebuilt) {
        m_passSet.clear();
        m_view.chosenPasses.clear();
    }
    // Reception times are fed in timeline order, from 0 after a rebuild or from the first new
    // point otherwise.
    for (std::size_t i = rebuilt ? 0 : before; i < timeline.size(); ++i)
        m_passSet.add(timeline.time(i));
    m_passList->passesChanged(rebuilt);
    // Columns fit the first passes; afterwards they keep their width (or the user's).
    if ((rebuilt || before == 0) && !passes().empty()) fitPassColumns();
    m_note->setText(timeline.untimed() == 0
                        ? QString()
                        : QStringLiteral("%1 records without a readable reception time are left "
                                         "out.")
                              .arg(timeline.untimed()));
    // With Follow, the width is kept at no less than 1000 ms and the right edge moves to the
    // newest record: view 10000 to 70000 with last 95000 becomes 35000 to 95000.
    if (m_viewAllNext && !timeline.empty()) {
        m_viewAllNext = false;
        viewAll();
    } else if (m_view.follow && !timeline.empty()) {
        const UtcMillis width = std::max<UtcMillis>(m_view.to - m_view.from, 1000);
        m_view.to = timeline.last();
        m_view.from = m_view.to - width;
    }
    // A draw is scheduled even without a view change, because new records may fall inside the
    // current range.
    scheduleDraw();
}

// The pass list's columns fit their contents, and the side is made wide enough to show them.
void TrendsWindow::fitPassColumns() {
    m_passTable->resizeColumnsToContents();
    // Fitting reads the first rows: the number column is made wide enough for the last
    // pass's number too (and a digit more, for passes still to come).
    const int number =
        m_passTable->fontMetrics().horizontalAdvance(QString::number(passes().size() * 10)) + 12;
    if (m_passTable->columnWidth(0) < number) m_passTable->setColumnWidth(0, number);
    // Width the table needs: all columns, its frame on both sides and a vertical scroll bar.
    const int needed = m_passTable->horizontalHeader()->length() + 2 * m_passTable->frameWidth() +
                       m_passTable->verticalScrollBar()->sizeHint().width();
    // Margins of the side widget and its layout, which lie between the splitter edge and the
    // table.
    const int room = m_passTable->parentWidget()->contentsMargins().left() +
                     m_passTable->parentWidget()->contentsMargins().right() +
                     m_passTable->parentWidget()->layout()->contentsMargins().left() +
                     m_passTable->parentWidget()->layout()->contentsMargins().right();
    const QList<int> sizes = m_sides->sizes();
    // The splitter is left alone when the side is already wide enough.
    if (sizes.size() != 2 || sizes[0] >= needed + room) return;
    // Before the window is first laid out the sizes are proportions; the side does not
    // stretch, so it keeps its width.
    const int total = std::max(sizes[0] + sizes[1], 2 * (needed + room));
    // With sizes {260, 900} and needed plus room of 300, total is 1160 and the sizes become {300,
    // 860}.
    m_sides->setSizes({needed + room, total - needed - room});
}

// All records, with a margin of 1% of the span at each side: the first and last records'
// columns stand clear of the axes.
void TrendsWindow::viewAll() {
    const Timeline& t = m_data.timeline();
    if (t.empty()) return;
    const UtcMillis first = t.earliest();
    // A single record still gets a 1000 ms span: first and last are apart by at least that much.
    const UtcMillis last = std::max(t.last(), first + 1000);
    // Records from 0 to 200000 give a margin of 2000, showing -2000 to 202000; the margin is never
    // below 1.
    const UtcMillis margin = std::max<UtcMillis>((last - first) / 100, 1);
    setRange(first - margin, last + margin);
}

void TrendsWindow::viewLast(UtcMillis span) {
    const Timeline& t = m_data.timeline();
    if (t.empty()) return;
    // The range ends at the newest record and may start before the earliest one.
    setRange(t.last() - span, t.last());
}

void TrendsWindow::setRange(UtcMillis from, UtcMillis to) {
    m_view.from = from;
    // The width is kept at least 1, so zoom, pan and Follow never work with an empty or reversed
    // range.
    m_view.to = std::max(to, from + 1);
    scheduleDraw();
}

void TrendsWindow::zoom(double factor) {
    // Zooming keeps the middle fixed: 0 to 1000 with factor 0.5 gives middle 500 and half-width
    // 250, so 250 to 750; the half-width never goes below 1.
    const double middle = (static_cast<double>(m_view.from) + static_cast<double>(m_view.to)) / 2;
    const double half = std::max(static_cast<double>(m_view.to - m_view.from) * factor / 2, 1.0);
    setRange(static_cast<UtcMillis>(middle - half), static_cast<UtcMillis>(middle + half));
}

void TrendsWindow::pan(double fraction) {
    // The step is a truncated fraction of the width: 0.1 of 1000 is 100. A width under 10 gives a
    // step of 0, so the view does not move.
    const auto step =
        static_cast<UtcMillis>(static_cast<double>(m_view.to - m_view.from) * fraction);
    setRange(m_view.from + step, m_view.to + step);
}

void TrendsWindow::setFollow(bool on) {
    m_view.follow = on;
    // Setting the box emits toggled, which calls setFollow again; that second call finds the box
    // already matching and sets nothing more.
    if (m_follow->isChecked() != on) m_follow->setChecked(on);
    if (on) {
        const Timeline& t = m_data.timeline();
        // Turning Follow on keeps the current width and puts the newest record at the right edge.
        if (!t.empty()) setRange(t.last() - (m_view.to - m_view.from), t.last());
    }
}

void TrendsWindow::scheduleDraw() {
    // Any number of view changes in one pass of the event loop lead to a single draw.
    if (m_drawPending) return;
    m_drawPending = true;
    // A zero timer runs the draw after the current events are handled.
    QTimer::singleShot(0, this, [this] { draw(); });
}

// The passes the overlay draws: the chosen ones, or all when none is chosen.
std::vector<std::size_t> TrendsWindow::overlaidPasses() const {
    std::vector<std::size_t> shown;
    // Chosen indices beyond the current pass count are dropped.
    for (const std::size_t p : m_view.chosenPasses) {
        if (p < passes().size()) shown.push_back(p);
    }
    if (shown.empty()) {
        shown.resize(passes().size());
        for (std::size_t p = 0; p < shown.size(); ++p) shown[p] = p;
    }
    return shown;
}

void TrendsWindow::draw() {
    // The flag is cleared first, so a change made while drawing schedules another draw.
    m_drawPending = false;
    // The overlay pass list is empty when overlay is off.
    m_trends->draw(m_data, m_view.from, m_view.to, m_host.passGap, m_view.overlay, passes(),
                   m_view.overlay ? overlaidPasses() : std::vector<std::size_t>{});
    showStatistics();
}

std::pair<std::size_t, std::size_t> TrendsWindow::visiblePoints() const {
    return m_data.timeline().span(m_view.from, m_view.to);
}

void TrendsWindow::showStatistics() {
    // Index pair of the timeline points between m_view.from and m_view.to.
    const auto [begin, end] = visiblePoints();
    // They describe what is drawn: the records in view, or the overlaid passes whole.
    const std::vector<std::size_t> overlaid =
        m_view.overlay ? overlaidPasses() : std::vector<std::size_t>{};
    m_stats->setRowCount(static_cast<int>(m_view.channels.size()));
    for (std::size_t r = 0; r < m_view.channels.size(); ++r) {
        const int c = m_view.channels[r];
        const ChannelSummary& summary = m_data.summary(c);
        RunningStats s;
        // With overlay on, each shown pass's whole span is merged into one result, whatever the
        // visible range.
        if (m_view.overlay) {
            for (const std::size_t p : overlaid) {
                const auto [first, past] =
                    m_data.timeline().span(passes()[p].start, passes()[p].end);
                s.merge(summary.stats(first, past, m_data.timeline()));
            }
        } else {
            s = summary.stats(begin, end, m_data.timeline());
        }
        // With no values only the name and count are filled, and the loop below blanks the
        // remaining six cells.
        QStringList cells{Text(kChannels[c].caption), QString::number(s.n)};
        if (s.n > 0) {
            cells << ValueText(c, s.min) << TimeText(s.minAt) << ValueText(c, s.max)
                  << TimeText(s.maxAt) << Fixed2(s.mean()) << Fixed2(s.deviation());
        }
        for (int col = 0; col < 8; ++col) {
            // Cells are written in place: a redraw per live poll need not lay the table out.
            const QString text = col < cells.size() ? cells[col] : QString();
            if (QTableWidgetItem* item = m_stats->item(static_cast<int>(r), col)) {
                item->setText(text);
            } else {
                m_stats->setItem(static_cast<int>(r), col, new QTableWidgetItem(text));
            }
        }
    }
}

std::string TrendsWindow::visibleCsv() const {
    // The export covers the same points as the statistics, with the locale's decimal separator.
    const auto [begin, end] = visiblePoints();
    return RangeCsv(m_host.store, m_data.timeline(), begin, end, m_view.channels,
                    LocaleSeparator());
}

void TrendsWindow::exportVisibleRange() {
    // Colons in the time are replaced with '-' because colons are not allowed in Windows file
    // names.
    const QString proposed = m_host.folder + QStringLiteral("/trends_") +
                             TimeText(m_view.from).left(19).replace(QLatin1Char(':'), '-') +
                             QStringLiteral(".csv");
    const auto choice = m_host.files.chooseSaveFile(
        {QStringLiteral("Export Visible Range"), proposed, {QStringLiteral("CSV files (*.csv)")}});
    // Returns on a cancelled dialog or an empty path.
    if (!choice || choice->path.isEmpty()) return;
    // The result of the write and any error text are shown in the status bar.
    const FileResult r = WriteFileReplacing(LocalPath(choice->path), visibleCsv());
    statusBar()->showMessage(r.ok() ? choice->path + QStringLiteral(" has been written")
                                    : choice->path + QStringLiteral(" could not be written: ") +
                                          QString::fromLocal8Bit(r.error.c_str()));
}

void TrendsWindow::savePicture() {
    const auto choice = m_host.files.chooseSaveFile({QStringLiteral("Save Panes as Picture"),
                                                     m_host.folder + QStringLiteral("/trends.png"),
                                                     ChartFileFilters()});
    if (!choice || choice->path.isEmpty()) return;
    const ChartFile file = ChartFileFor(choice->path, choice->filterIndex);
    // The picture names the loaded file and the range it shows; the panes' legends are in it.
    m_plot->plotLayout()->insertRow(0);
    auto* title = new QCPTextElement(m_plot, pictureTitle());
    m_plot->plotLayout()->addElement(0, 0, title);
    // A tiny stretch keeps the title row at its minimum height.
    m_plot->plotLayout()->setRowStretchFactor(0, 0.001);
    m_plot->replot();
    const std::optional<QString> error = SaveChart(*m_plot, file);
    m_plot->plotLayout()->remove(title);
    m_plot->plotLayout()->simplify();
    m_plot->replot();
    statusBar()->showMessage(error ? file.path + QStringLiteral(" could not be saved: ") + *error
                                   : file.path + QStringLiteral(" saved"));
}

QString TrendsWindow::pictureTitle() const {
    // The source callback is optional; without it the title is just the range.
    const QString source = m_host.source ? QFileInfo(m_host.source()).fileName() : QString();
    const QString range =
        m_view.overlay ? QStringLiteral("%1 passes overlaid").arg(overlaidPasses().size())
                       : TimeText(m_view.from) + QStringLiteral(" to ") + TimeText(m_view.to);
    return source.isEmpty() ? range : source + QStringLiteral(": ") + range;
}

void TrendsWindow::hover(QPoint pos) {
    const Timeline& t = m_data.timeline();
    // No tooltip is shown while overlaid, with no records or when no pane exists.
    if (t.empty() || m_view.overlay || !m_trends->paneRect(0)) return;
    // Pixels map to axis coordinates, which the next line multiplies by 1000 to get milliseconds.
    const double x = m_trends->paneRect(0)->axis(QCPAxis::atBottom)->pixelToCoord(pos.x());
    const std::size_t i = t.nearest(static_cast<UtcMillis>(std::llround(x * 1000)));
    // The cursor snaps to the nearest record, and the tooltip lists that record's values for every
    // charted channel.
    m_trends->setCursor(t.time(i));
    QString text = TimeText(t.time(i)) + QStringLiteral("  #") + QString::number(t.record(i));
    for (const int c : m_view.channels) {
        text += QLatin1Char('\n') + Text(kChannels[c].caption) + QStringLiteral(": ") +
                ValueText(c, m_data.summary(c).value(i)) + QLatin1Char(' ') +
                Text(kChannels[c].unit);
    }
    QToolTip::showText(m_plot->mapToGlobal(pos), text, m_plot);
}

bool TrendsWindow::eventFilter(QObject* watched, QEvent* event) {
    // Only the plot's events are examined here.
    if (watched != m_plot) return QMainWindow::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // The press point is kept so the release can tell a click from a drag.
            m_pressAt = mouse->position().toPoint();
            // A drag with the right button or with Shift zooms into a box; a plain drag pans.
            const bool box = mouse->button() == Qt::RightButton ||
                             mouse->modifiers().testFlag(Qt::ShiftModifier);
            // Box zoom or plain panning is chosen afresh at each press.
            m_plot->setSelectionRectMode(box ? QCP::srmZoom : QCP::srmNone);
            break;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            const Timeline& t = m_data.timeline();
            // A click is a left-button release within 4 pixels of the press: the nearest record is
            // then shown in the main window.
            if ((mouse->position().toPoint() - m_pressAt).manhattanLength() < 4 && !t.empty() &&
                mouse->button() == Qt::LeftButton && !m_view.overlay && m_trends->paneRect(0)) {
                const double x =
                    m_trends->paneRect(0)->axis(QCPAxis::atBottom)->pixelToCoord(m_pressAt.x());
                m_host.showRecord(t.record(t.nearest(static_cast<UtcMillis>(x * 1000))));
            }
            break;
        }
        case QEvent::MouseMove:
            hover(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        case QEvent::Leave:
            // Leaving the plot hides the cursor line.
            m_trends->setCursor(std::nullopt);
            break;
        case QEvent::Resize:
            // A resize schedules a redraw so the plot is drawn again at its new size.
            scheduleDraw();
            break;
        default:
            break;
    }
    // Returning false lets QCustomPlot handle every event itself as well, including its drags and
    // box zoom.
    return false;
}

void TrendsWindow::saveState() const {
    QSettings state(m_host.stateFile, QSettings::IniFormat);
    // Geometry is written with the channels, so closing or changing channels both record the size
    // and place.
    state.setValue(QStringLiteral("geometry"), saveGeometry());
    QVariantList channels;
    for (const int c : m_view.channels) channels << c;
    state.setValue(QStringLiteral("channels"), channels);
}

void TrendsWindow::closeEvent(QCloseEvent* event) {
    saveState();
    // The view is stamped with the data generation, tying it to the records it showed.
    m_view.generation = m_data.generation();
    emit closing(m_view);
    QMainWindow::closeEvent(event);
}

}  // namespace orsel
