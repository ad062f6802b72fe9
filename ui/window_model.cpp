/*
 * Keeps the main window's ViewState and changes it for user commands, file loads and live frames.
 * Each change calls mark with the parts it affects. That starts a zero-interval single-shot timer,
 * and repaint then draws the form and the chart once for everything marked in that turn. Records
 * live in m_telemetry.store: the browser position chooses the record shown in the value boxes and
 * marked on the chart, and m_limits judges the values against the limits. While a load runs, live
 * frames are queued and decoded when setLoading(false) ends it. Status messages pass a ranking, so
 * that an alarm error stays on the line until another alarm error replaces it.
 */
#include "ui/window_model.h"

#include <qcustomplot.h>
#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>

#include <algorithm>
#include <chrono>

#include "config/time_services.h"

#include "core/channel_catalogue.h"
#include "export/csv_writer.h"
#include "limits/limits_file.h"
#include "ui/console_log.h"
#include "ui/number_text.h"
#include "ui/platform.h"

namespace orsel {

// Besides wiring the store's notifications into the view state, it keeps the chart's time labels
// clear of the "B" toggle. The chart's right edge is 8 + 665 - 1 = 672 px and the toggle's left
// edge is 648 px, so 672 - 648 + 12 = 36 px stay clear.
WindowModel::WindowModel(const WindowControls& controls, ConsoleLog& console,
                         const InputState& input, const Clock& clock)
    : m_form(controls, m_view),
      m_console(console),
      m_chart(controls.chart),
      m_charts(m_chart, m_telemetry.store),
      m_input(input),
      m_clock(clock) {
    // Every frame of a load comes here: the state takes it, the widgets follow once a turn.
    m_notifications.countChanged = [this](int count) { setBrowserMaximum(count); };
    m_notifications.frameText = [this](std::string_view text) {
        m_view.frameText.assign(text);
        mark(ViewPart::FrameText);
    };
    m_limits.watch(m_telemetry.store);
    m_repaintTimer.setSingleShot(true);
    // With a zero interval the timeout fires once control returns to the event loop, so every mark
    // made in one turn leads to a single repaint.
    m_repaintTimer.setInterval(0);
    QObject::connect(&m_repaintTimer, &QTimer::timeout, [this] { repaint(); });
    m_console.onChange([this] { mark(ViewPart::Console); });
    // Puts the captions and the browser on the widgets at the first repaint.
    mark(ViewPart::Captions | ViewPart::Browser);
    // No time label under the "B" box at the chart's lower right: the axis ends left of it
    // by more than half a label's height.
    m_chart.keepRightClear(controls.chart->geometry().right() -
                           controls.barsToggle->geometry().left() + 12);
}

// Sets the store's capacity before any record arrives. A read error replaces the fault check and
// returns at once. Otherwise each fault joins one warning, so faults "a" and "b" give "conf.ini:
// a; b".
void WindowModel::showSettings(const ConfIni& conf) {
    m_telemetry.store.setCapacity(StoreCapacity(conf));
    if (!conf.serverText.empty()) {
        m_view.connectionText = EngineText(conf.serverText);
        mark(ViewPart::Connection);
    }
    if (conf.screenshot) {
        m_view.screenshotButtonShown = *conf.screenshot;
        mark(ViewPart::ScreenshotButton);
    }
    if (!conf.readError.empty()) {
        setStatus(QStringLiteral("conf.ini not read: %1; the defaults are used")
                      .arg(QString::fromLocal8Bit(conf.readError.c_str())),
                  StatusLevel::Error);
        return;
    }
    QStringList complaints;
    for (const std::string& fault : ConfIniFaults(conf)) complaints << EngineText(fault);
    if (!complaints.isEmpty()) {
        setStatus(QStringLiteral("conf.ini: ") + complaints.join(QStringLiteral("; ")),
                  StatusLevel::Warning);
    }
}

void WindowModel::useLimitsFile(const std::filesystem::path& path, bool mustExist) {
    std::error_code ec;
    // An optional file that is absent leaves the present limits alone. A required one is read
    // anyway, so its absence shows as an error.
    if (!mustExist && !std::filesystem::exists(path, ec)) return;
    const LimitsResult read = ReadLimitsFile(path);
    // The store's watcher and the chart take whatever the reader returned, whether or not it
    // succeeded.
    m_limits.setLimits(read.limits, m_telemetry.store);
    m_chart.setLimits(read.limits);
    if (!read.ok())
        setStatus(QStringLiteral("Limits not used: ") + EngineText(read.error), StatusLevel::Error);
}

// A number the store does not hold (0, or any number when the store is empty) empties the boxes
// and leaves bare time labels. shownRecord 0 then removes the chart's marker.
void WindowModel::showRecord(int n) {
    const std::optional<TelemetryRecord> record = m_telemetry.store.find(n);
    m_view.shownRecord = record ? n : 0;
    if (!record) {
        m_view.valueTexts = {};
        m_view.valueLevels = {};
        m_view.obcTimeText = QStringLiteral("OBC Timestamp: ");
        m_view.rxTimeText = QStringLiteral("RX Timestamp: ");
    } else {
        const QLocale locale;
        for (std::size_t i = 0; i < m_view.valueTexts.size(); ++i) {
            m_view.valueTexts[i] = NumberText(record->values[i], locale);
            m_view.valueLevels[i] = m_limits.levelOf(static_cast<int>(i), record->values[i]);
        }
        m_view.obcTimeText = QStringLiteral("OBC Timestamp: ") + EngineText(record->obcTime);
        // Shown as the CSV's rx_time field has it: one line, whatever the source stamped.
        m_view.rxTimeText =
            QStringLiteral("RX Timestamp: ") + EngineText(RxTimeField(record->rxTime));
    }
    mark(ViewPart::Record);
}

// Unlike setBrowserPosition, it takes the position as given, without clamping, and does not mark
// the browser part. It only refreshes the navigation text and the record.
void WindowModel::moveBrowser(int position) {
    m_view.browserPosition = position;
    refreshBrowser();
}

void WindowModel::stepBrowser(BrowseStep step) {
    if (m_telemetry.store.empty()) return;  // nothing to browse
    // A page is a tenth of the records, but never fewer than 10: 250 records give 25 and 40 give
    // 10. setBrowserPosition clamps the result, so PageBack from 5 lands on 1.
    const int page = std::max(10, m_telemetry.store.count() / 10);
    const int at = m_view.browserPosition;
    switch (step) {
        case BrowseStep::Previous:
            return setBrowserPosition(at - 1);
        case BrowseStep::Next:
            return setBrowserPosition(at + 1);
        case BrowseStep::PageBack:
            return setBrowserPosition(at - page);
        case BrowseStep::PageForward:
            return setBrowserPosition(at + page);
        case BrowseStep::First:
            return setBrowserPosition(1);
        case BrowseStep::Last:
            return setBrowserPosition(m_view.browserMaximum);
    }
}

void WindowModel::showNavigation() {
    if (m_telemetry.store.empty()) {
        m_view.navigationText.clear();
    } else {
        m_view.navigationText =
            QStringLiteral("#%1 / %2").arg(m_view.browserPosition).arg(m_view.browserMaximum);
        // For example "#3 / 120 (full)" once the store is at capacity.
        if (m_telemetry.store.full()) m_view.navigationText += QStringLiteral(" (full)");
    }
    mark(ViewPart::Navigation);
}

void WindowModel::showStoreFull() {
    // Says nothing unless a frame was refused since the last reset of the count.
    if (m_refusedFrames == 0) return;
    setStatus(QStringLiteral("Record store full: %1 records kept, %2 frames not taken (raise "
                             "MAX_RECORDS in conf.ini)")
                  .arg(m_telemetry.store.capacity())
                  .arg(m_refusedFrames),
              StatusLevel::Warning);
}

void WindowModel::refreshBrowser() {
    showNavigation();
    showRecord(m_view.browserPosition);
}

// A lower maximum pulls the position down with it, and the browser then shows that record.
void WindowModel::setBrowserMaximum(int maximum) {
    m_view.browserMaximum = maximum;
    mark(ViewPart::Browser);
    // For example, at position 50 a maximum of 0 pulls the position to 1, and showRecord(1) then
    // finds nothing and empties the boxes.
    if (m_view.browserPosition > std::max(1, maximum)) {
        m_view.browserPosition = std::max(1, maximum);
        refreshBrowser();
    }
}

void WindowModel::setBrowserPosition(int position) {
    // A position that does not change after clamping returns at once, with nothing marked or
    // redrawn.
    position = std::clamp(position, 1, std::max(1, m_view.browserMaximum));
    if (position == m_view.browserPosition) return;
    m_view.browserPosition = position;
    mark(ViewPart::Browser);
    refreshBrowser();
}

// The value boxes show the record the browser points at, so that they always agree with the
// navigation text and the TLM report writes the record the user picked.
bool WindowModel::selectChannel(int index, bool group) {
    if (!IsChannel(index)) return false;
    m_view.selectedChannel = index;
    // A group chart is kept only for a channel that belongs to a group.
    m_view.chartGroup = group && GroupOf(index).has_value();
    // A marked button stays marked only if it is the channel now chosen.
    if (m_view.markedChannel != index) m_view.markedChannel = -1;
    showNavigation();
    return chooseChart();
}

// Sets the mark before selecting, so that the check in selectChannel keeps it.
void WindowModel::markChannel(int index) {
    if (!IsChannel(index) || m_view.markedChannel == index) return;
    m_view.markedChannel = index;
    (void)selectChannel(index);
}

bool WindowModel::clickChannel(int index, bool groupRequested) {
    if (!IsChannel(index)) return false;
    m_view.markedChannel = index;
    // A group is charted if the caller asks for one or if Shift or the right button is held at
    // this moment, as InputState reports.
    const bool group = groupRequested || m_input.shiftHeld() || m_input.rightButtonHeld();
    return selectChannel(index, group);
}

void WindowModel::setBars(bool bars) {
    m_view.bars = bars;
}

void WindowModel::plotSelectedChannel() {
    (void)plotChannel(m_view.selectedChannel);
}

bool WindowModel::plotChannel(int channel) {
    if (!IsChannel(channel)) return false;
    m_view.selectedChannel = channel;
    m_view.chartGroup = false;
    return chooseChart();
}

bool WindowModel::plotGroup(int channel) {
    if (!IsChannel(channel)) return false;
    m_view.selectedChannel = channel;
    m_view.chartGroup = GroupOf(channel).has_value();
    return chooseChart();
}

// A range that covers every record is stored as none, so that the view grows as records arrive. An
// empty store ignores the request.
void WindowModel::showChartRange(KeyRange range) {
    const int count = m_telemetry.store.count();
    if (count == 0) return;
    range = Clamped(range, count);
    if (ShowsAll(range, count)) {
        m_view.chartRange.reset();
    } else {
        m_view.chartRange = range;
    }
    mark(ViewPart::ChartRange);
}

void WindowModel::showAllRecords() {
    m_view.chartRange.reset();
    mark(ViewPart::ChartRange);
}

// The chart of the choice in the view state, from all records.
bool WindowModel::chooseChart() {
    m_view.chartRange.reset();
    m_view.chartShown = !m_telemetry.store.empty();
    mark(ViewPart::Channel | ViewPart::Chart);
    // The chart and channel parts are marked even without records, so the empty chart is still
    // drawn.
    if (!m_view.chartShown) return false;
    showRecord(m_view.browserPosition);
    return true;
}

// The stored stretch clamped to the present count, or the full range of all records when none is
// stored.
KeyRange WindowModel::chartRange() const {
    const int count = m_telemetry.store.count();
    return m_view.chartRange ? Clamped(*m_view.chartRange, count) : FullRange(count);
}

void WindowModel::editValue(int channel, const QString& text) {
    // Only the view state changes here: nothing is marked, so this alone starts no repaint.
    if (IsChannel(channel)) m_view.valueTexts[static_cast<std::size_t>(channel)] = text;
}

void WindowModel::clearValueBoxes() {
    m_view.valueTexts = {};
    m_view.shownRecord = 0;
    mark(ViewPart::Record);
}

namespace {
// Whether a message shown now keeps the status line from an incoming one.
bool Outranks(StatusSource shownSource, StatusLevel shownLevel, StatusSource source,
              StatusLevel level) {
    // An alarm error on the line gives way only to another alarm error. Any other error holds the
    // line against routine Info from Live or Sharing. Every other case replaces the message, so a
    // Window Error followed by Live Info keeps the error.
    const bool alarmShown = shownSource == StatusSource::Alarm && shownLevel == StatusLevel::Error;
    if (alarmShown) return !(source == StatusSource::Alarm && level == StatusLevel::Error);
    const bool routine = level == StatusLevel::Info &&
                         (source == StatusSource::Live || source == StatusSource::Sharing);
    return shownLevel == StatusLevel::Error && routine;
}
}  // namespace

void WindowModel::setStatus(const QString& text, StatusLevel level, StatusSource source) {
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now().time_since_epoch());
    // Every message goes into the history, stamped with the injected clock's time, even one that
    // Outranks keeps off the line.
    m_statusHistory.add({QDateTime::fromMSecsSinceEpoch(now.count()), level, text});
    if (Outranks(m_statusSource, m_view.statusLevel, source, level)) return;
    m_view.statusText = text;
    m_view.statusLevel = level;
    m_statusSource = source;
    mark(ViewPart::Status);
}

void WindowModel::clearStatus(StatusSource source) {
    // Only the source that set the message can clear it. Afterwards the line belongs to Window
    // again.
    if (m_statusSource != source || m_view.statusText.isEmpty()) return;
    m_view.statusText.clear();
    m_view.statusLevel = StatusLevel::Info;
    m_statusSource = StatusSource::Window;
    mark(ViewPart::Status);
}

void WindowModel::showLastHeard(const QString& text) {
    // The same text returns without marking, so a timer that sends an unchanged text causes no
    // repaint.
    if (m_view.lastHeardText == text) return;
    m_view.lastHeardText = text;
    mark(ViewPart::Connection);
}

DecodeResult WindowModel::decodeFrame(std::span<const std::uint8_t> frame,
                                      const ReceptionTime& rxTime) {
    const DecodeResult result = DecodeFrame(m_telemetry, frame, rxTime, m_notifications);
    // Counted over the whole load; the load's end says how many frames were not taken.
    if (result == DecodeResult::StoreFull) ++m_refusedFrames;
    return result;
}

WindowModel::LiveTake WindowModel::takeLiveFrame(std::span<const std::uint8_t> frame,
                                                 const ReceptionTime& rxTime) {
    // During a load the frame's bytes are copied and queued with their time, because the span does
    // not outlive this call.
    if (m_view.loading) {
        m_waitingLive.push_back({{frame.begin(), frame.end()}, rxTime});
        return LiveTake::Waiting;
    }
    if (DecodeFrame(m_telemetry, frame, rxTime, m_notifications) == DecodeResult::Stored)
        return LiveTake::Stored;
    // Judged after the records stored before it, as the next record.
    m_telemetry.store.announceAppended(StoreChange::Origin::Live);
    TelemetryRecord record;
    DecodeInto(record, m_telemetry.buffer, frame, rxTime.text);
    m_limits.judgeNotKept(record, rxTime.instant);
    return LiveTake::NotKept;
}

void WindowModel::showNewRecords(bool follow) {
    const int count = m_telemetry.store.count();
    m_limits.heard();
    // A load going on announces its records when it ends; live frames wait for it.
    if (!m_view.loading) m_telemetry.store.announceAppended(StoreChange::Origin::Live);
    // With follow set, the browser jumps to the newest record. If it is already there, nothing
    // about the browser is marked.
    const int position = std::clamp(count, 1, m_view.browserMaximum);
    if (follow && count > 0 && position != m_view.browserPosition) {
        m_view.browserPosition = position;
        mark(ViewPart::Browser);
    }
    // New records keep the chart the user chose and the stretch of it in view.
    refreshBrowser();
    m_view.chartShown = count > 0;
    mark(ViewPart::Chart);
}

void WindowModel::showSharing(const QString& tip) {
    m_view.connectionTip = tip;
    mark(ViewPart::Connection);
}

void WindowModel::showConnection(const QString& text, const QColor& lamp) {
    m_view.connectionText = text;
    if (lamp.isValid()) m_view.lampColour = lamp;
    mark(ViewPart::Connection);
}

QImage WindowModel::takePicture() {
    // Repaints at once, so the picture shows the present state instead of waiting for the timer.
    repaint();
    return m_form.clientPicture();
}

// Sets the browser fields directly rather than through setBrowserMaximum, so no record refresh is
// triggered. Everything the old records showed is emptied before the new load.
void WindowModel::prepareForLoad() {
    clearValueBoxes();
    m_telemetry.store.reset();
    m_limits.reset();
    m_refusedFrames = 0;
    m_view.browserMaximum = 0;
    m_view.browserPosition = 1;
    m_view.chartShown = false;
    // The frame's own text (its ID) belongs to the records gone with the store.
    m_view.frameText.clear();
    showNavigation();
    // Only a file that was read is named in the title.
    m_view.loadedFile.clear();
    mark(ViewPart::Captions | ViewPart::Browser | ViewPart::Title | ViewPart::FrameText);
    m_console.clear();
}

void WindowModel::showFileList(const QStringList& files) {
    m_view.fileList = files;
}

QString WindowModel::dialogFolder() const {
    if (m_view.lastOpenedPath.isEmpty()) return {};
    return QFileInfo(m_view.lastOpenedPath).absolutePath();
}

void WindowModel::openingFile(const QString& path) {
    m_view.lastOpenedPath = path;
    setStatus(path);
}

void WindowModel::fileRead(const QString& path) {
    m_view.loadedFile = path;
    mark(ViewPart::Title);
}

void WindowModel::showUnreadFiles(const QString& text) {
    setStatus(text, StatusLevel::Error);
}

void WindowModel::showLoadSummary(const QString& line) {
    setStatus(line, StatusLevel::Warning);
}

void WindowModel::setLoading(bool loading) {
    m_view.loading = loading;
    mark(ViewPart::Loading);
    // Starting a load only marks. Ending one announces the file's records, replays the queued live
    // frames and then refreshes the view without following.
    if (loading) return;
    // Records of a file that could not be read to its end were not announced by it.
    m_telemetry.store.announceAppended(StoreChange::Origin::File);
    if (m_waitingLive.empty()) return;
    // The frames that came during the load, in the order they came.
    for (const WaitingFrame& waiting : std::exchange(m_waitingLive, {}))
        (void)takeLiveFrame(waiting.frame, waiting.rxTime);
    showNewRecords(false);
}

void WindowModel::yieldToEvents() {
    // The widgets show how the load stands (and its commands disabled) before any input.
    repaint();
    QCoreApplication::processEvents();
}

void WindowModel::showProgress(int number) {
    m_view.navigationText = QString::number(number);
    mark(ViewPart::Navigation);
}

// The override cursor is a stack in which every set needs one restore. The guard keeps them paired
// when busy is set twice in a row.
void WindowModel::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void WindowModel::finishLoad() {
    m_telemetry.store.announceAppended(StoreChange::Origin::File);
    setBusy(false);
    // Channel 0 is marked and charted after every load. If the store is empty, selectChannel fails
    // and refreshBrowser still brings the navigation text and the boxes up to date.
    m_view.markedChannel = 0;
    if (!selectChannel(0)) refreshBrowser();
    showStoreFull();
}

void WindowModel::mark(ViewParts parts) {
    // Parts collect until the next repaint. The timer is started only if it is not running, so
    // there is at most one repaint pending.
    m_marked |= parts;
    if (!m_repaintTimer.isActive()) m_repaintTimer.start();
}

void WindowModel::repaint() {
    // Stopping the timer keeps a direct call, as from takePicture or yieldToEvents, from being
    // followed by an empty repaint. Taking the marks before drawing means a mark made while
    // drawing schedules the next repaint.
    m_repaintTimer.stop();
    const ViewParts parts = std::exchange(m_marked, {});
    m_form.draw(parts);
    drawChart(parts);
    if (parts & ViewPart::Console) m_console.flush();
}

void WindowModel::drawChart(ViewParts parts) {
    // Chart rebuilds the whole chart for the current choice and range. ChartRange alone only moves
    // the stretch in view. The record marker is drawn again after either Record or Chart.
    if (parts & ViewPart::Chart) {
        (void)m_charts.chooseChart(m_view.selectedChannel, m_view.chartGroup, singleKind(),
                                   m_view.chartRange);
    } else if (parts & ViewPart::ChartRange) {
        m_chart.showRange(chartRange());
    }
    if (parts & (ViewPart::Record | ViewPart::Chart)) m_chart.markRecord(m_view.shownRecord);
}

}  // namespace orsel
