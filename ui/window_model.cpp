#include "ui/window_model.h"

#include <QApplication>
#include <QFileInfo>

#include <algorithm>

#include "core/channel_catalogue.h"
#include "export/csv_writer.h"
#include "limits/limits_file.h"
#include "ui/console_log.h"
#include "ui/number_text.h"
#include "ui/platform.h"

namespace orsel {

namespace {
QString StoreFullText(int capacity) {
    return QStringLiteral("Record store full: %1 records").arg(capacity);
}
}  // namespace

WindowModel::WindowModel(const Form1Controls& controls, ConsoleLog& console,
                         const InputState& input)
    : m_form(controls, m_view),
      m_console(console),
      m_chart(controls.chart),
      m_charts(m_chart, m_telemetry.store, input) {
    m_notifications.countChanged = [this](int count) { setBrowserMaximum(count); };
    m_notifications.frameText = [this](std::string_view text) {
        m_pendingFrameText.assign(text);
        m_frameTextPending = true;
        if (!m_view.loading) showPendingFrames();
    };
    m_form.showCaptions();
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
        setStatus(QStringLiteral("conf.ini: ") + complaints.join(QStringLiteral("; ")));
    }
}

void WindowModel::useLimitsFile(const std::filesystem::path& path, bool mustExist) {
    std::error_code ec;
    if (!mustExist && !std::filesystem::exists(path, ec)) return;
    const LimitsResult read = ReadLimitsFile(path);
    m_limits.setLimits(read.limits, m_telemetry.store);
    m_chart.setLimits(read.limits);
    if (!read.ok()) setStatus(QStringLiteral("Limits not used: ") + EngineText(read.error));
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
    m_view.navigationText =
        QStringLiteral("#%1 / %2").arg(m_view.browserPosition).arg(m_view.browserMaximum);
    m_form.showNavigation();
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
    const bool pulled = m_view.browserPosition > maximum;
    if (pulled) m_view.browserPosition = maximum;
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
    position = std::clamp(position, 1, m_view.browserMaximum);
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
    if (m_view.markedChannel != index) m_view.markedChannel = -1;
    showNavigation();
    m_form.showChannel();
    const ChartKind kind = m_view.bars ? ChartKind::Bars : ChartKind::Lines;
    if (!m_charts.chooseChart(index, group, kind, start)) return false;
    showBrowserRecord();
    return true;
}

void WindowModel::markChannel(int index) {
    if (!IsChannel(index) || m_view.markedChannel == index) return;
    clickChannel(index);
}

bool WindowModel::clickChannel(int index, bool group) {
    if (!IsChannel(index)) return false;
    m_view.markedChannel = index;
    return selectChannel(index, group);
}

void WindowModel::setBars(bool bars) {
    m_view.bars = bars;
}

void WindowModel::plotSelectedChannel() {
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

void WindowModel::setStatus(const QString& text) {
    m_view.statusText = text;
    m_form.showStatus();
}

DecodeResult WindowModel::decodeFrame(std::span<const std::uint8_t> frame) {
    const DecodeResult result = DecodeFrame(m_telemetry, frame, m_notifications);
    if (result == DecodeResult::StoreFull) {
        const int capacity = m_telemetry.store.capacity();
        if (m_storeFullText.first != capacity)
            m_storeFullText = {capacity, StoreFullText(capacity)};
        if (m_view.statusText != m_storeFullText.second) setStatus(m_storeFullText.second);
    }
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
    // New records keep the stretch of the chart in view; a drawn chart has shown the
    // navigation text and the record already.
    if (!selectChannel(m_view.selectedChannel, false, ChartStart::KeepView)) refreshBrowser();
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
    m_console.clear();
}

void WindowModel::showFileList(const QStringList& files) {
    m_view.fileList = files;
}

QString WindowModel::dialogFolder() const {
    if (m_view.loadedFile.isEmpty()) return {};
    return QFileInfo(m_view.loadedFile).absolutePath();
}

void WindowModel::openingFile(const QString& path) {
    m_view.lastOpenedPath = path;
    m_view.loadedFile = path;
    m_form.showTitle();
    setStatus(path);
}

void WindowModel::showUnreadFiles(const QString& text) {
    setStatus(text);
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
    if (!clickChannel(0)) refreshBrowser();
}

}  // namespace orsel
