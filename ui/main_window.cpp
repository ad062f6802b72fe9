/*
 * Builds the main window and wires it together. The constructor fills any missing platform seams
 * with Qt or system defaults, builds the controls, then creates the console and the WindowModel.
 * It next reads conf.ini, creates the controllers and panels, and finally connects every signal
 * and starts the state timer. Dropped files and openFiles go to the FileOpenController, but not
 * while a load is running. The event filter sends browse keys either to value boxes or to the
 * browser's shortcuts, and turns right clicks on channel buttons into group selections. The
 * destructor tears things down in an order that keeps the model alive for whatever still reads it.
 */
#include "ui/main_window.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

#include "core/channel_catalogue.h"
#include "orsel_version.h"
#include "ui/archive/archive_open.h"
#include "ui/archive/window_archive.h"
#include "ui/chart/chart_interaction.h"
#include "ui/console_log.h"
#include "ui/export_controller.h"
#include "ui/file_open_controller.h"
#include "ui/go_to_controller.h"
#include "ui/go_to_dialog.h"
#include "ui/info_window.h"
#include "ui/limits/alarms.h"
#include "ui/limits/limits_window.h"
#include "ui/live/live_panel.h"
#include "ui/live/sharing_panel.h"
#include "ui/platform_qt.h"
#include "ui/screenshot_controller.h"
#include "ui/trends/trends_entry.h"
#include "ui/window_layout.h"
#include "ui/window_load_observer.h"
#include "ui/window_model.h"
#include "ui/window_placement.h"

// Resources of a static library are registered by hand.
static void InitUiResources() {
    // Registers the resources compiled under the name ui; it runs first in the constructor, so any
    // ":/" path used afterwards can be found.
    Q_INIT_RESOURCE(ui);
}

namespace orsel {

MainWindow::MainWindow(Platform platform, AppPaths paths, QWidget* parent)
    : QMainWindow(parent), m_platform(platform) {
    InitUiResources();
    m_app.paths = std::move(paths);
    // Must come before the model is made, because the model is handed *m_platform.input and
    // *m_platform.clock, which stay null unless given or filled here.
    fillPlatformDefaults();
    m_c = BuildWindowLayout(*this);
    setWindowIcon(QIcon(QStringLiteral(":/orsel/orsel-satellite.svg")));
    m_console = new ConsoleLog(m_c.console, this);
    // The model takes the controls, the console and the input and clock seams, so all of them must
    // exist by this point.
    m_model = std::make_unique<WindowModel>(m_c, *m_console, *m_platform.input, *m_platform.clock);
    // The load steps, in this order: captions (by the model), settings, screenshot canvas.
    loadSettings();
    m_c.screenshotCanvas->hide();
    createParts();
    // Comes after createParts, because it connects to m_live, m_alarms, m_fileOpen and the other
    // parts, which are null before then.
    connectSignals();
    m_c.stateTimer->start();
    setAcceptDrops(true);
}

MainWindow::~MainWindow() {
    // The live panel first, while the window is whole (a closing connection still reports);
    // then the widgets, while the model that their signals and event filters reach is there.
    m_live.reset();
    // Member objects such as m_model are destroyed after this body but before QWidget's destructor
    // deletes the remaining children; deleting these widgets here keeps the model alive for them.
    delete takeCentralWidget();
    // The windows beside it (Limits, Trends, the message list) read the model too.
    if (m_trends) delete m_trends->window();
    // Top-level child windows, such as a Limits window or the status history list, are deleted now
    // for the same reason.
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child->isWindow()) delete child;
}

namespace {
// Points an unset seam at a real implementation that the window keeps alive.
template <typename Seam, typename Owned, typename Make>
void UseDefault(Seam*& seam, std::unique_ptr<Owned>& own, Make make) {
    // A seam passed in is kept and nothing is owned; otherwise the new object is held in own, so
    // the raw seam pointer stays valid for the window's life.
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
    // Defaults to the data folder plus a trailing slash; an image path set in conf.ini replaces it
    // exactly as written.
    m_app.imageFolder = QString::fromStdString(m_app.paths.dataFolder.string()) + QLatin1Char('/');
    m_app.conf = ReadConfIni(m_app.paths.confFile);
    if (m_app.conf.imagePath) m_app.imageFolder = QString::fromStdString(*m_app.conf.imagePath);
    m_model->showSettings(m_app.conf);
    // LimitsFileOf chooses the limits file from conf.ini's settings and its location; named is
    // passed on with the path.
    const LimitsFileChoice limits = LimitsFileOf(m_app.conf, m_app.paths.confFile);
    m_model->useLimitsFile(limits.path, limits.named);
}

// Each part gets only the interfaces it uses.
void MainWindow::createParts() {
    WindowModel& model = *m_model;
    m_loadObserver = std::make_unique<WindowLoadObserver>(model, *m_console);
    m_fileOpen = new FileOpenController(*m_platform.files, *m_platform.messages, this, model,
                                        *m_loadObserver);
    m_exports = new ExportController(model, *m_platform.messages, this);
    m_goToDialog = new GoToDialog(this);
    m_goTo = new GoToController(model, *m_goToDialog, this);
    m_screenshots =
        new ScreenshotController(model, m_app, *m_platform.processes, *m_platform.messages, this);
    m_chartInteraction = new ChartInteraction(model, *m_c.chartMenu, *m_platform.files, this);
    createTrendsEntry();
    // Created before the live panel so that the live panel's frame callback can point at it; start
    // reports its own outcome on the status line.
    m_sharing = std::make_unique<SharingPanel>(model);
    m_sharing->start(m_app.conf, m_app.paths.dataFolder / "sids-queue",
                     std::string(kProgramVersion));
    m_live =
        std::make_unique<LivePanel>(m_app.paths.dataFolder, *m_platform.clock,
                                    LivePanelPorts{m_app.conf, model, *m_console, *m_c.stateTimer});
    // Live frames are archived (ARCHIVE_FILE) and shared; File > Open Archive… reads them.
    const auto say = [&model](const QString& text) { model.showUnreadFiles(text); };
    m_archive = new WindowArchive(m_app.conf, m_app.paths, say, this);
    // Frames from the live panel go to whatever m_archive->wrap returns around a call to
    // sharing->forward. The raw pointer stays valid because m_live is reset first in the
    // destructor, and m_sharing is declared before m_live.
    m_live->forwardTo(m_archive->wrap(
        [sharing = m_sharing.get()](const LiveFrame& frame) { sharing->forward(frame); }));
    const auto fileActions = m_c.fileMenu->actions();
    // The entry is handed the File menu action that follows openServerLogAction. QList::value
    // gives nullptr when that action is last, and the first action when it is absent, because
    // indexOf then gives -1.
    m_archiveEntry = new ArchiveEntry(
        {*m_c.fileMenu, fileActions.value(fileActions.indexOf(m_c.openServerLogAction) + 1),
         *m_platform.files, model, *m_loadObserver,
         ArchiveFileOf(m_app.conf, m_app.paths.dataFolder).path},
        this);
    // Alarms report through the model's last-heard text, start commands through the process seam
    // and take their time from the clock.
    m_alarms = new Alarms({model, [&model](const QString& text) { model.showLastHeard(text); },
                           *m_platform.processes, *m_platform.clock},
                          this);
    m_alarms->configure(m_app.conf.alarmCommand, m_app.conf.silenceMinutes);
}

// The Trends window's entries, and all it reads of the main window (limits included).
void MainWindow::createTrendsEntry() {
    WindowModel& model = *m_model;
    // The channels the user chose for the chart (none before records came).
    const auto charted = [&model] {
        std::vector<int> channels;
        if (!model.view().chartShown) return channels;
        const auto group = model.chartsGroup() ? GroupOf(model.chartedChannel()) : std::nullopt;
        if (group) {
            channels.assign(group->members().begin(), group->members().end());
        } else {
            channels.push_back(model.chartedChannel());
        }
        return channels;
    };
    // A lambda, so each call reads current values: the folder of the last opened file, or the data
    // folder if none is open yet.
    const auto host = [this, &model] {
        const QString last = model.view().lastOpenedPath;
        return TrendsHost{
            model.telemetry().store,
            *m_platform.files,
            [&model](int k) { model.goToRecord(k); },
            QString::fromStdString((m_app.paths.confFile.parent_path() / "trends.ini").string()),
            std::int64_t{m_app.conf.passGapSeconds.value_or(kDefaultPassGapSeconds)} * 1000,
            last.isEmpty() ? QString::fromStdString(m_app.paths.dataFolder.string())
                           : QFileInfo(last).absolutePath(),
            [&model] { return model.view().loadedFile; }};
    };
    m_trends = new TrendsEntry(
        {*m_c.fileMenu, m_c.exitAction, *m_c.chartMenu, charted, host, model.limits()}, this);
}

// Every signal connection of the window and its parts is made here.
void MainWindow::connectSignals() {
    // Lambdas capture the model's raw pointer; the destructor deletes these widgets while the
    // model still exists.
    WindowModel* model = m_model.get();
    connect(m_c.channelGroup, &QButtonGroup::idClicked, this,
            [model](int index) { model->clickChannel(index); });
    // Lets eventFilter see right clicks on the channel buttons.
    for (QRadioButton* button : m_c.channelButtons) button->installEventFilter(this);
    for (int i = 0; i < kChannelCount; ++i) {
        connect(m_c.valueBoxes[static_cast<std::size_t>(i)], &QLineEdit::textChanged, this,
                [model, i](const QString& text) { model->editValue(i, text); });
    }
    connect(m_c.recordBrowser, &QScrollBar::valueChanged, this,
            [model](int position) { model->moveBrowser(position); });
    for (std::size_t i = 0; i < kBrowseSteps; ++i) {
        // Casting the index relies on browseKeys being in the same order as BrowseStep.
        const auto step = static_cast<BrowseStep>(i);
        connect(m_c.browseKeys[i], &QShortcut::activated, this,
                [model, step] { model->stepBrowser(step); });
    }
    // Value boxes keep the browser's keys for editing; the read-only lines pass them on.
    for (QLineEdit* box : m_c.valueBoxes) box->installEventFilter(this);
    m_c.statusLine->installEventFilter(this);
    m_c.navigationText->installEventFilter(this);
    connect(m_c.barsToggle, &QCheckBox::toggled, this, [model](bool on) { model->setBars(on); });
    // toggled sets bar mode on any change, including setChecked, while clicked, which setChecked
    // does not emit, replots only on a user's click.
    connect(m_c.barsToggle, &QCheckBox::clicked, this, [model] { model->plotSelectedChannel(); });

    connect(m_c.openKissFileAction, &QAction::triggered, m_fileOpen,
            [this] { m_fileOpen->open(OpenKind::Kiss); });
    connect(m_c.openServerLogAction, &QAction::triggered, m_fileOpen,
            [this] { m_fileOpen->open(OpenKind::Satnogs); });
    connect(m_c.goToAction, &QAction::triggered, m_goTo, &GoToController::open);
    connect(m_goToDialog, &GoToDialog::entered, m_goTo, &GoToController::go);
    connect(m_c.exitAction, &QAction::triggered, this, &QWidget::close);
    connect(m_c.writeCsvAction, &QAction::triggered, m_exports, &ExportController::writeCsvFile);
    connect(m_c.writeTlmAction, &QAction::triggered, m_exports, &ExportController::writeTlmFile);
    connect(m_c.infoAction, &QAction::triggered, this, &MainWindow::showInfo);
    connect(m_c.statusLine, &StatusLineEdit::clicked, this, &MainWindow::showStatusHistory);
    connect(m_c.screenshotButton, &QPushButton::clicked, m_screenshots,
            &ScreenshotController::takeScreenshot);
    connect(m_c.saveChartAction, &QAction::triggered, m_chartInteraction,
            &ChartInteraction::saveChartAs);
    connect(m_c.copyChartAction, &QAction::triggered, m_chartInteraction,
            &ChartInteraction::copyChart);

    // The connection toggle drives both the live panel and the alarms' listening state, and each
    // state-timer tick drives both showState and Alarms::tick.
    connect(m_c.connectionToggle, &QCheckBox::toggled, m_live.get(), &LivePanel::setConnected);
    connect(m_c.stateTimer, &QTimer::timeout, m_live.get(), &LivePanel::showState);

    connect(m_c.limitsAction, &QAction::triggered, this, &MainWindow::showLimits);
    connect(&model->limits(), &LimitsWatch::redEpisode, m_alarms, &Alarms::redEpisode);
    connect(&model->limits(), &LimitsWatch::liveHeard, m_alarms, &Alarms::frameHeard);
    connect(m_c.connectionToggle, &QCheckBox::toggled, m_alarms, &Alarms::setListening);
    connect(m_c.stateTimer, &QTimer::timeout, m_alarms, &Alarms::tick);
    connect(&model->limits(), &LimitsWatch::acknowledged, m_alarms, &Alarms::acknowledged);
}

void MainWindow::showLimits() {
    // With WA_DeleteOnClose, closing deletes the window and the QPointer goes null, so the next
    // call builds, connects and places a new one.
    if (!m_limitsWindow) {
        m_limitsWindow = new LimitsWindow(m_model->limits(), this);
        m_limitsWindow->setAttribute(Qt::WA_DeleteOnClose);
        WindowModel* model = m_model.get();
        connect(m_limitsWindow, &LimitsWindow::showRecordRequested, this,
                [model](int record) { model->goToRecord(record); });
        PlaceBeside(*m_limitsWindow, *this);
    }
    m_limitsWindow->show();
    m_limitsWindow->raise();
    m_limitsWindow->activateWindow();
}

LimitsWindow* MainWindow::limitsWindow() const {
    return m_limitsWindow;
}

void MainWindow::openFiles(const QStringList& files) {
    // The same loading check as for drops; it is checked again here because a queued drop runs
    // later.
    if (m_model->view().loading) return;
    m_fileOpen->openFiles(files);
}

namespace {
// The local files among the dragged items.
QStringList DroppedFiles(const QMimeData* data) {
    QStringList files;
    // Null mime data or non-local URLs yield nothing, so a drag carrying only web links is not
    // accepted.
    if (!data) return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) files << url.toLocalFile();
    }
    return files;
}
}  // namespace

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (!m_model->view().loading && !DroppedFiles(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void MainWindow::dropEvent(QDropEvent* event) {
    const QStringList files = DroppedFiles(event->mimeData());
    if (m_model->view().loading || files.isEmpty()) return;
    event->acceptProposedAction();
    // Loaded once the drop has ended, so that the program the files came from is not kept
    // waiting while they load.
    QTimer::singleShot(0, this, [this, files] { openFiles(files); });
}

void MainWindow::showInfo() {
    if (!m_info) {
        m_info = new InfoWindow(this);
        m_info->setAttribute(Qt::WA_DeleteOnClose);
        // Centred on the screen only when first created; later calls leave it wherever the user
        // moved it.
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

void MainWindow::showStatusHistory() {
    // Kept once made and refilled with the current messages on every call.
    if (!m_history) m_history = new StatusHistoryList(this);
    m_history->showMessages(m_model->statusHistory().messages());
    const QPoint below = m_c.statusLine->mapToGlobal(QPoint(0, m_c.statusLine->height()));
    // The list sits directly above the status line. Three messages give 68 px; more than twelve
    // are clipped to 12 rows (248 px), and none still give one row. The width is never under 560
    // px.
    const int rows = std::clamp(m_history->count(), 1, 12);
    m_history->setGeometry(below.x(), below.y() - rows * 20 - m_c.statusLine->height() - 8,
                           std::max(m_c.statusLine->width(), 560), rows * 20 + 8);
    m_history->show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The program ends at once: nothing is asked or saved.
    event->accept();
    QCoreApplication::quit();
}

bool MainWindow::isBrowseKey(const QKeyEvent& key) const {
    const QKeySequence pressed(key.keyCombination());
    // Compares the pressed key combination with each browse shortcut's key.
    return std::any_of(m_c.browseKeys.begin(), m_c.browseKeys.end(),
                       [&](const QShortcut* shortcut) { return shortcut->key() == pressed; });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // Returning true handles the override here; whether it was accepted decides whether the widget
    // or the shortcut gets the key.
    if (event->type() == QEvent::ShortcutOverride && isBrowseKey(*static_cast<QKeyEvent*>(event))) {
        // Accepted, the key goes to the widget; ignored, the browser's shortcut takes it.
        const bool valueBox = std::find(m_c.valueBoxes.begin(), m_c.valueBoxes.end(), watched) !=
                              m_c.valueBoxes.end();
        event->setAccepted(valueBox);
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // id gives -1 for a watched object that is not a button in the group, and IsChannel
        // rejects that, so other right clicks go to the base filter.
        const int index = m_c.channelGroup->id(qobject_cast<QAbstractButton*>(watched));
        if (IsChannel(index)) {
            // A right click chooses the channel together with its group.
            m_model->clickChannel(index, true);
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace orsel
