#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>

#include "ui/app_state.h"
#include "ui/platform.h"
#include "ui/window_controls.h"

class QKeyEvent;

namespace orsel {

class Alarms;
class ArchiveEntry;
class WindowArchive;
class ChartInteraction;
class ConsoleLog;
class ExportController;
class FileOpenController;
class GoToController;
class GoToDialog;
class InfoWindow;
class LimitsWindow;
class LivePanel;
class ScreenshotController;
class SharingPanel;
class TrendsEntry;
class WindowLoadObserver;
class WindowModel;

// The main window. It builds the controls, owns the platform seams, the program's
// settings and the parts, and makes every signal connection (connectSignals). The state and
// the operations on it are WindowModel's; the controllers act on commands through narrow
// interfaces of the model.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // `paths` says where conf.ini is and gives the default screenshot folder.
    MainWindow(Platform platform, AppPaths paths, QWidget* parent = nullptr);
    ~MainWindow() override;

    [[nodiscard]] WindowModel& model() { return *m_model; }
    [[nodiscard]] AppState& appState() { return m_app; }
    [[nodiscard]] const WindowControls& controls() const { return m_c; }
    [[nodiscard]] ConsoleLog& console() { return *m_console; }
    [[nodiscard]] LivePanel& livePanel() { return *m_live; }
    [[nodiscard]] SharingPanel& sharingPanel() { return *m_sharing; }

    // Loads files as one selection, as the command line and a drop hand them over; nothing
    // happens while files are loading.
    void openFiles(const QStringList& files);
    [[nodiscard]] GoToDialog& goToDialog() { return *m_goToDialog; }

    // The Info window: created when needed, raised when open.
    void showInfo();
    [[nodiscard]] InfoWindow* infoWindow() const;
    [[nodiscard]] TrendsEntry& trends() { return *m_trends; }
    // "Limits…": the episode list, created when needed, raised when open.
    void showLimits();
    [[nodiscard]] LimitsWindow* limitsWindow() const;
    // The last messages of the status line with their times, under the status line.
    void showStatusHistory();
    [[nodiscard]] StatusHistoryList* statusHistoryList() const { return m_history; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Files dropped on the window load as one selection.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void fillPlatformDefaults();
    void loadSettings();
    void createParts();
    void createTrendsEntry();
    void connectSignals();
    [[nodiscard]] bool isBrowseKey(const QKeyEvent& key) const;

    Platform m_platform;
    std::unique_ptr<FileChooser> m_ownFiles;
    std::unique_ptr<MessageBoxes> m_ownMessages;
    std::unique_ptr<InputState> m_ownInput;
    std::unique_ptr<ProcessStarter> m_ownProcesses;
    std::unique_ptr<Clock> m_ownClock;

    AppState m_app;
    WindowControls m_c;
    ConsoleLog* m_console = nullptr;
    std::unique_ptr<WindowModel> m_model;
    std::unique_ptr<WindowLoadObserver> m_loadObserver;
    FileOpenController* m_fileOpen = nullptr;
    ExportController* m_exports = nullptr;
    ScreenshotController* m_screenshots = nullptr;
    ChartInteraction* m_chartInteraction = nullptr;
    GoToDialog* m_goToDialog = nullptr;
    GoToController* m_goTo = nullptr;
    QPointer<InfoWindow> m_info;
    TrendsEntry* m_trends = nullptr;
    ArchiveEntry* m_archiveEntry = nullptr;
    WindowArchive* m_archive = nullptr;
    QPointer<LimitsWindow> m_limitsWindow;
    Alarms* m_alarms = nullptr;
    StatusHistoryList* m_history = nullptr;
    // Before the live panel, which hands it frames.
    std::unique_ptr<SharingPanel> m_sharing;
    // Last, so it goes first: a closing connection must still find the window whole.
    std::unique_ptr<LivePanel> m_live;
};

}  // namespace orsel
