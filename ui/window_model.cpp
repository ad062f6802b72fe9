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

WindowModel::WindowModel(const Form1Controls& controls, ConsoleLog& console,
                         const InputState& input, const Clock& clock)
    : m_form(controls, m_view),
      m_console(console),
      m_chart(controls.chart),
      m_charts(m_chart, m_telemetry.store),
      m_input(input),
      m_clock(clock) {
    m_notifications.countChanged = [this](int count) { setBrowserMaximum(count); };
    m_notifications.frameText = [this](std::string_view text) {
        m_pendingFrameText.assign(text);
        m_frameTextPending = true;
        if (!m_view.loading) showPendingFrames();
    };
    m_form.showCaptions();
    m_form.showBrowser();
    // No time label under the "B" box at the chart's lower right: the axis ends left of it
    // by more than half a label's height.
    m_chart.keepRightClear(controls.chart->geometry().right() -
                           controls.barsToggle->geometry().left() + 12);
}

void WindowModel::showSettings(const ConfIni& conf) {
    m_telemetry.store.setCapacity(StoreCapacity(conf));
    if (!conf.serverText.empty()) {
        m_view.connectionText = EngineText(conf.serverText);
        m_form.showConnection();
    }
    if (conf.screenshot) {
        m_view.screenshotButtonShown = *conf.screenshot;
        m_form.showScreenshotButton();
    }
    QStringList complaints;
    if (conf.lfLineEnds) {
        complaints << QStringLiteral(
            "not read, its lines end in LF alone (save it with CR LF "
            "line ends)");
    }
    if (conf.badPort) {
        complaints
            << QStringLiteral("TCP_PORT %1 is not a port number").arg(EngineText(*conf.badPort));
    }
    if (conf.badMaxRecords) {
        complaints << QStringLiteral(
                          "MAX_RECORDS %1 is not a number from 1 to %2; the store "
                          "keeps %3 records")
                          .arg(EngineText(*conf.badMaxRecords))
                          .arg(RecordStore::kMaxCapacity)
                          .arg(RecordStore::kDefaultCapacity);
    }
    if (conf.badSilenceMinutes) {
        complaints << QStringLiteral("SILENCE_MINUTES %1 is not a number from 0 to %2")
                          .arg(EngineText(*conf.badSilenceMinutes))
                          .arg(ConfIni::kMaxSilenceMinutes);
    }
    if (!complaints.isEmpty()) {
        setStatus(QStringLiteral("conf.ini: ") + complaints.join(QStringLiteral("; ")),
                  StatusLevel::Warning);
    }
}

void WindowModel::useLimitsFile(const std::filesystem::path& path, bool mustExist) {
    std::error_code ec;
    if (!mustExist && !std::filesystem::exists(path, ec)) return;
    const LimitsResult read = ReadLimitsFile(path);
    m_limits.setLimits(read.limits, m_telemetry.store);
    m_chart.setLimits(read.limits);
    if (!read.ok())
        setStatus(QStringLiteral("Limits not used: ") + EngineText(read.error), StatusLevel::Error);
}

void WindowModel::showRecord(int n) {
    const std::optional<TelemetryRecord> record = m_telemetry.store.find(n);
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
    m_form.showRecord();
    m_chart.markRecord(n);
}

void WindowModel::moveBrowser(int position) {
    m_view.browserPosition = position;
    refreshBrowser();
}

void WindowModel::stepBrowser(BrowseStep step) {
    if (m_telemetry.store.empty()) return;  // nothing to browse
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
        if (m_telemetry.store.full()) m_view.navigationText += QStringLiteral(" (full)");
    }
    m_form.showNavigation();
}

void WindowModel::showStoreFull() {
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
// While files load, the widgets follow at the next turn of the event loop (or the load's
// end): drawing them for every frame would cost more than decoding it.
void WindowModel::setBrowserMaximum(int maximum) {
    m_view.browserMaximum = maximum;
    const bool pulled = m_view.browserPosition > std::max(1, maximum);
    if (pulled) m_view.browserPosition = std::max(1, maximum);
    m_browserPending = true;
    m_pulledPending = m_pulledPending || pulled;
    if (!m_view.loading) showPendingFrames();
}

void WindowModel::showPendingFrames() {
    if (m_frameTextPending) {
        m_frameTextPending = false;
        m_view.frameText = QString::fromLatin1(m_pendingFrameText.data(),
                                               static_cast<qsizetype>(m_pendingFrameText.size()));
        m_form.showFrameText();
    }
    if (m_browserPending) {
        m_browserPending = false;
        m_form.showBrowser();
        if (m_pulledPending) {
            m_pulledPending = false;
            refreshBrowser();
        }
    }
}

void WindowModel::setBrowserPosition(int position) {
    position = std::clamp(position, 1, std::max(1, m_view.browserMaximum));
    if (position == m_view.browserPosition) return;
    m_view.browserPosition = position;
    m_form.showBrowser();
    refreshBrowser();
}

void WindowModel::showBrowserRecord() {
    // The value boxes show the record the browser points at, so that they always agree
    // with the navigation text and the TLM report writes the record the user picked.
    showRecord(m_view.browserPosition);
}

bool WindowModel::selectChannel(int index, bool group, ChartStart start) {
    if (!IsChannel(index)) return false;
    m_view.selectedChannel = index;
    m_view.chartGroup = group && GroupOf(index).has_value();
    if (m_view.markedChannel != index) m_view.markedChannel = -1;
    showNavigation();
    m_form.showChannel();
    const ChartKind kind = m_view.bars ? ChartKind::Bars : ChartKind::Lines;
    if (!m_charts.chooseChart(index, m_view.chartGroup, kind, start)) return false;
    showBrowserRecord();
    return true;
}

void WindowModel::markChannel(int index) {
    if (!IsChannel(index) || m_view.markedChannel == index) return;
    m_view.markedChannel = index;
    (void)selectChannel(index);
}

bool WindowModel::clickChannel(int index, bool groupRequested) {
    if (!IsChannel(index)) return false;
    m_view.markedChannel = index;
    const bool group = groupRequested || m_input.shiftHeld() || m_input.rightButtonHeld();
    return selectChannel(index, group);
}

void WindowModel::redrawChart() {
    if (!selectChannel(m_view.selectedChannel, m_view.chartGroup, ChartStart::KeepView))
        refreshBrowser();
}

void WindowModel::setBars(bool bars) {
    m_view.bars = bars;
}

void WindowModel::plotSelectedChannel() {
    // "B" charts the chosen channel alone, of the kind it now says.
    m_view.chartGroup = false;
    (void)plotChannel(m_view.selectedChannel);
}

bool WindowModel::plotChannel(int channel) {
    const ChartKind kind = m_view.bars ? ChartKind::Bars : ChartKind::Lines;
    if (!m_charts.plotChannel(channel, kind)) return false;
    showBrowserRecord();
    return true;
}

bool WindowModel::plotGroup(std::span<const int> channels) {
    if (!m_charts.plotGroup(channels)) return false;
    showBrowserRecord();
    return true;
}

void WindowModel::editValue(int channel, const QString& text) {
    if (IsChannel(channel)) m_view.valueTexts[static_cast<std::size_t>(channel)] = text;
}

void WindowModel::clearValueBoxes() {
    m_view.valueTexts = {};
    m_form.showRecord();
}

void WindowModel::setStatus(const QString& text, StatusLevel level) {
    m_view.statusText = text;
    m_view.statusLevel = level;
    const auto now =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_clock.now().time_since_epoch());
    m_statusHistory.add({QDateTime::fromMSecsSinceEpoch(now.count()), level, text});
    m_form.showStatus();
}

void WindowModel::setRoutineStatus(const QString& text) {
    if (m_view.statusLevel == StatusLevel::Error) return;
    setStatus(text);
}

DecodeResult WindowModel::decodeFrame(std::span<const std::uint8_t> frame,
                                      const ReceptionTime& rxTime) {
    const DecodeResult result = DecodeFrame(m_telemetry, frame, rxTime, m_notifications);
    // Counted over the whole load; the load's end says how many frames were not taken.
    if (result == DecodeResult::StoreFull) ++m_refusedFrames;
    return result;
}

void WindowModel::showNewRecords(bool follow) {
    const int count = m_telemetry.store.count();
    // Records of a load still going on are judged when it ends, with the load's own.
    m_limits.heard();
    if (!m_view.loading) m_limits.judgeNew(m_telemetry.store, true);
    const int position = std::clamp(count, 1, m_view.browserMaximum);
    if (follow && count > 0 && position != m_view.browserPosition) {
        m_view.browserPosition = position;
        m_form.showBrowser();
    }
    // New records keep the chart the user chose and the stretch of it in view; a drawn chart
    // has shown the navigation text and the record already.
    redrawChart();
}

void WindowModel::showSharing(const QString& tip) {
    m_view.connectionTip = tip;
    m_form.showConnection();
}

void WindowModel::showConnection(const QString& text, const QColor& lamp) {
    m_view.connectionText = text;
    if (lamp.isValid()) m_view.lampColour = lamp;
    m_form.showConnection();
}

QImage WindowModel::takePicture() {
    return m_form.clientPicture();
}

void WindowModel::prepareForLoad() {
    m_form.showCaptions();
    clearValueBoxes();
    m_telemetry.store.reset();
    m_limits.reset();
    m_refusedFrames = 0;
    m_view.browserMaximum = 0;
    m_view.browserPosition = 1;
    m_form.showBrowser();
    showNavigation();
    // Only a file that was read is named in the title.
    m_view.loadedFile.clear();
    m_form.showTitle();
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
    m_form.showTitle();
}

void WindowModel::showUnreadFiles(const QString& text) {
    setStatus(text, StatusLevel::Error);
}

void WindowModel::setLoading(bool loading) {
    if (!loading) showPendingFrames();
    m_view.loading = loading;
    m_form.showLoading();
}

void WindowModel::yieldToEvents() {
    showPendingFrames();
    QCoreApplication::processEvents();
}

void WindowModel::showProgress(int number) {
    showPendingFrames();
    m_view.navigationText = QString::number(number);
    m_form.showNavigation();
}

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
    showPendingFrames();
    m_limits.judgeNew(m_telemetry.store, false);
    setBusy(false);
    m_view.markedChannel = 0;
    if (!selectChannel(0)) refreshBrowser();
    showStoreFull();
}

}  // namespace orsel
