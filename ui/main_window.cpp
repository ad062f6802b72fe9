#include "ui/main_window.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>

#include "core/channel_catalogue.h"
#include "ui/channel_chart.h"
#include "ui/console_log.h"
#include "ui/export_controller.h"
#include "ui/file_open_controller.h"
#include "ui/form1_layout.h"
#include "ui/info_window.h"
#include "ui/live_panel.h"
#include "ui/number_text.h"
#include "ui/platform_qt.h"
#include "ui/record_browser.h"
#include "ui/screenshot_controller.h"
#include "ui/window_load_observer.h"

// Resources of a static library are registered by hand.
static void InitUiResources() {
    Q_INIT_RESOURCE(ui);
}

namespace orsel {

namespace {
const QString kStoreFullText =
    QStringLiteral("Record store full: %1 records").arg(RecordStore::kCapacity);
}

MainWindow::MainWindow(Platform platform, AppPaths paths, QWidget* parent)
    : QMainWindow(parent), m_platform(platform) {
    InitUiResources();
    m_app.paths = std::move(paths);
    fillPlatformDefaults();
    m_c = BuildForm1(*this);
    setWindowIcon(QIcon(QStringLiteral(":/orsel/orsel-satellite.svg")));
    m_browser = std::make_unique<RecordBrowser>(m_c, m_telemetry);
    m_chart = std::make_unique<ChannelChart>(m_c.chart);
    m_console = new ConsoleLog(m_c.text5, this);
    m_loadObserver = std::make_unique<WindowLoadObserver>(*this);
    m_notifications.countChanged = [this](int count) { m_c.hscroll1->setMaximum(count); };
    m_notifications.frameText = [this](std::string_view text) {
        m_c.text6->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
        m_c.label5->setText(m_c.text6->text());
    };

    // The load steps, in this order: captions, settings, screenshot canvas.
    LabelChannels();
    loadSettings();
    m_c.picture2->hide();

    connectSignals();
    wireControllers();
    m_c.timer1->start();
}

MainWindow::~MainWindow() = default;

namespace {
// Points an unset seam at a real implementation that the window keeps alive.
template <typename Seam, typename Owned, typename Make>
void UseDefault(Seam*& seam, std::unique_ptr<Owned>& own, Make make) {
    if (seam) return;
    own = make();
    seam = own.get();
}
}  // namespace

void MainWindow::fillPlatformDefaults() {
    UseDefault(m_platform.files, m_ownFiles,
               [this] { return std::make_unique<QtFileChooser>(this); });
    UseDefault(m_platform.messages, m_ownMessages,
               [] { return std::make_unique<QtMessageBoxes>(); });
    UseDefault(m_platform.input, m_ownInput, [] { return std::make_unique<QtInputState>(); });
    UseDefault(m_platform.processes, m_ownProcesses,
               [] { return std::make_unique<QtProcessStarter>(); });
    UseDefault(m_platform.clock, m_ownClock, [] { return std::make_unique<SystemClock>(); });
}

void MainWindow::loadSettings() {
    m_app.imageFolder = QString::fromStdString(m_app.paths.dataFolder.string()) + QLatin1Char('/');
    m_app.conf = ReadConfIni(m_app.paths.confFile);
    const ConfIni& conf = m_app.conf;
    if (conf.imagePath) m_app.imageFolder = QString::fromStdString(*conf.imagePath);
    if (!conf.serverText.empty()) m_c.label2->setText(EngineText(conf.serverText));
    if (conf.screenshot) m_c.command1->setVisible(*conf.screenshot);
    if (conf.badPort) {
        setStatus(QStringLiteral("conf.ini: TCP_PORT %1 is not a port number")
                      .arg(EngineText(*conf.badPort)));
    }
}

// Every signal of the window's own operations is connected here.
void MainWindow::connectSignals() {
    connect(m_c.option1, &QButtonGroup::idClicked, this, &MainWindow::SelectChannel);
    for (QRadioButton* button : m_c.channelButtons) button->installEventFilter(this);
    connect(m_c.hscroll1, &QScrollBar::valueChanged, this, &MainWindow::RefreshBrowser);
    connect(m_c.check1, &QCheckBox::clicked, this, [this] { PlotChannel(m_selectedChannel); });
    connect(m_c.menuFileExit, &QAction::triggered, this, &QWidget::close);
    connect(m_c.mnuInfo, &QAction::triggered, this, &MainWindow::showInfo);
}

// Controllers that act on further commands of the window are created here, each given
// the window (its operations, state and seams) and connecting to the controls it serves.
void MainWindow::wireControllers() {
    m_fileOpen = new FileOpenController(*this);
    auto* exports = new ExportController(*this);
    connect(m_c.writeCsvFile, &QAction::triggered, exports, &ExportController::writeCsvFile);
    connect(m_c.writeTlmFile, &QAction::triggered, exports, &ExportController::writeTlmFile);
    auto* screenshots =
        new ScreenshotController(*this, *m_platform.processes, *m_platform.messages);
    connect(m_c.command1, &QPushButton::clicked, screenshots,
            &ScreenshotController::takeScreenshot);
    m_live = std::make_unique<LivePanel>(*this, *m_platform.clock);
}

void MainWindow::LabelChannels() {
    for (std::size_t i = 0; i < kChannels.size(); ++i) {
        m_c.channelButtons[i]->setText(QString::fromUtf8(kChannels[i].caption));
        m_c.unitLabels[i]->setText(QString::fromUtf8(kChannels[i].unit));
    }
}

void MainWindow::ShowRecord(int n) {
    m_browser->ShowRecord(n);
}

void MainWindow::RefreshBrowser() {
    m_browser->RefreshBrowser();
}

void MainWindow::SelectChannel(int index) {
    if (!IsChannel(index)) return;
    const auto i = static_cast<std::size_t>(index);
    m_selectedChannel = index;
    const QString unit = m_c.unitLabels[i]->text();
    const QString caption = m_c.channelButtons[i]->text();
    m_c.frame1->setTitle(unit.isEmpty() ? caption : caption + QStringLiteral(" (") + unit + ')');
    m_browser->showNavigation();
    m_browser->highlight(index);
    if (!m_c.channelButtons[i]->isChecked() && m_c.option1->checkedButton()) {
        // No button of the group may stay marked for another channel.
        m_c.option1->setExclusive(false);
        m_c.option1->checkedButton()->setChecked(false);
        m_c.option1->setExclusive(true);
    }
    ChooseChart(index);
}

void MainWindow::ChooseChart(int index) {
    const bool group =
        m_groupRequested || m_platform.input->shiftHeld() || m_platform.input->rightButtonHeld();
    if (!group) {
        PlotChannel(index);
        return;
    }
    // A channel without a group draws nothing: the chart keeps what it showed.
    if (const auto g = GroupOf(index)) PlotGroup(g->members());
}

QStringList MainWindow::seriesNames(std::span<const int> channels) const {
    QStringList names;
    for (const int channel : channels) {
        names << m_c.channelButtons[static_cast<std::size_t>(channel)]->text();
    }
    return names;
}

void MainWindow::PlotChannel(int channel) {
    if (!IsChannel(channel) || m_telemetry.store.empty()) return;
    const int channels[] = {channel};
    const ChartKind kind = m_c.check1->isChecked() ? ChartKind::Bars : ChartKind::Lines;
    m_chart->draw(m_telemetry.store, channels, seriesNames(channels), kind);
    showBrowserRecordAfterChart();
}

void MainWindow::PlotGroup(std::span<const int> channels) {
    if (m_telemetry.store.empty()) return;
    // A group chart keeps the kind of the last single chart.
    m_chart->draw(m_telemetry.store, channels, seriesNames(channels), m_chart->kind());
    showBrowserRecordAfterChart();
}

// The value boxes show the record the browser points at, so that they always agree with
// the navigation text and the TLM report writes the record the user picked.
void MainWindow::showBrowserRecordAfterChart() {
    ShowRecord(m_browser->position());
}

void MainWindow::markChannel(int index) {
    if (!IsChannel(index)) return;
    QRadioButton* button = m_c.channelButtons[static_cast<std::size_t>(index)];
    if (button->isChecked()) return;
    button->setChecked(true);
    SelectChannel(index);
}

DecodeResult MainWindow::decodeFrame(std::span<const std::uint8_t> frame) {
    const DecodeResult result = DecodeFrame(m_telemetry, frame, m_notifications);
    if (result == DecodeResult::StoreFull && m_c.text4->text() != kStoreFullText) {
        setStatus(kStoreFullText);
    }
    return result;
}

void MainWindow::setStatus(const QString& text) {
    m_c.text4->setText(text);
}

void MainWindow::clearValueBoxes() {
    m_browser->clearValues();
}

void MainWindow::finishLoad() {
    setBusy(false);
    // Marked without its own chart: SelectChannel draws it right after.
    QRadioButton* first = m_c.channelButtons[0];
    first->setChecked(true);
    SelectChannel(0);
    RefreshBrowser();
}

void MainWindow::setBusy(bool busy) {
    if (busy == m_busy) return;
    m_busy = busy;
    if (busy) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
        QApplication::restoreOverrideCursor();
    }
}

void MainWindow::showInfo() {
    if (!m_info) {
        m_info = new InfoWindow(this);
        m_info->setAttribute(Qt::WA_DeleteOnClose);
        if (const QScreen* screen = this->screen()) {
            m_info->move(screen->availableGeometry().center() - m_info->rect().center());
        }
    }
    m_info->show();
    m_info->raise();
    m_info->activateWindow();
}

InfoWindow* MainWindow::infoWindow() const {
    return m_info.data();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The program ends at once: nothing is asked or saved.
    event->accept();
    QCoreApplication::quit();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        const int index = m_c.option1->id(qobject_cast<QAbstractButton*>(watched));
        if (IsChannel(index)) {
            // A right click chooses the channel together with its group.
            m_groupRequested = true;
            QAbstractButton* button = m_c.channelButtons[static_cast<std::size_t>(index)];
            button->setChecked(true);
            SelectChannel(index);
            m_groupRequested = false;
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace orsel
