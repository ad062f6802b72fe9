#pragma once

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <span>

#include "core/frame_decoder.h"
#include "ui/app_state.h"
#include "ui/form1_controls.h"
#include "ui/platform.h"

namespace orsel {

class ChannelChart;
class ConsoleLog;
class InfoWindow;
class LivePanel;
class RecordBrowser;
class WindowLoadObserver;
class FileOpenController;

// The main window, Form1. It owns the program-wide telemetry state and application
// state and carries out the window's operations; the panels draw, the controllers
// (created in wireControllers) act on menu commands and other events.
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    // `paths` says where conf.ini is and gives the default screenshot folder.
    MainWindow(Platform platform, AppPaths paths, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Record n in the value boxes and time stamps (empty when there is no record n).
    void ShowRecord(int n);
    // Reacts to a channel choice: frame caption, navigation text, highlight, chart.
    void SelectChannel(int index);
    // Navigation text and the record at the browser's position.
    void RefreshBrowser();
    // The channel chosen last (0 at start).
    [[nodiscard]] int SelectedChannel() const { return m_selectedChannel; }
    // The chart for a channel choice: its group with Shift or the right button held.
    void ChooseChart(int index);
    void PlotChannel(int channel);
    void PlotGroup(std::span<const int> channels);
    // Captions and units from the channel catalogue onto the channel grid.
    void LabelChannels();

    // Marks channel button `index` from code; like a click, this chooses the channel when
    // the button was not marked yet.
    void markChannel(int index);
    // Decodes a frame stamped with the current reception time, with the window's
    // notifications (browser maximum, frame text). A full store refuses it and says so.
    DecodeResult decodeFrame(std::span<const std::uint8_t> frame);
    void setStatus(const QString& text);
    void clearValueBoxes();
    // Closing steps of a loaded file: channel 0 chosen again and the browser refreshed.
    void finishLoad();
    void setBusy(bool busy);
    // The Info window: created when needed, raised when open.
    void showInfo();

    [[nodiscard]] TelemetryState& telemetry() { return m_telemetry; }
    [[nodiscard]] AppState& appState() { return m_app; }
    [[nodiscard]] const Form1Controls& controls() const { return m_c; }
    [[nodiscard]] const Platform& platform() const { return m_platform; }
    [[nodiscard]] ConsoleLog& console() { return *m_console; }
    [[nodiscard]] ChannelChart& chart() { return *m_chart; }
    [[nodiscard]] InfoWindow* infoWindow() const;
    // The observer through which file readers load into this window.
    [[nodiscard]] WindowLoadObserver& loadObserver() { return *m_loadObserver; }
    [[nodiscard]] LivePanel& livePanel() { return *m_live; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void fillPlatformDefaults();
    void loadSettings();
    void connectSignals();
    void wireControllers();
    [[nodiscard]] QStringList seriesNames(std::span<const int> channels) const;
    void showBrowserRecordAfterChart();

    Platform m_platform;
    std::unique_ptr<FileChooser> m_ownFiles;
    std::unique_ptr<MessageBoxes> m_ownMessages;
    std::unique_ptr<InputState> m_ownInput;
    std::unique_ptr<ProcessStarter> m_ownProcesses;
    std::unique_ptr<Clock> m_ownClock;

    TelemetryState m_telemetry;
    DecodeNotifications m_notifications;
    AppState m_app;
    Form1Controls m_c;
    int m_selectedChannel = 0;
    bool m_groupRequested = false;  // a right click on a channel button asks for its group
    bool m_busy = false;

    std::unique_ptr<RecordBrowser> m_browser;
    std::unique_ptr<ChannelChart> m_chart;
    ConsoleLog* m_console = nullptr;
    std::unique_ptr<WindowLoadObserver> m_loadObserver;
    FileOpenController* m_fileOpen = nullptr;
    QPointer<InfoWindow> m_info;
    // Last, so it goes first: a closing connection must still find the window whole.
    std::unique_ptr<LivePanel> m_live;
};

}  // namespace orsel
