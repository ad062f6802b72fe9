#pragma once

#include <memory>
#include <span>
#include <string>
#include <utility>

#include "config/conf_ini.h"
#include "core/frame_decoder.h"
#include "ui/channel_chart.h"
#include "ui/chart_controller.h"
#include "ui/form_view.h"
#include "ui/limits/limits_watch.h"
#include "ui/view_state.h"
#include "ui/window_ports.h"

namespace orsel {

class Clock;
class ConsoleLog;
class InputState;

// The window's state and what acts on it: it owns the telemetry and the view state, carries
// out the window's operations by changing the state, and has FormView redraw the parts that
// changed. Controllers reach it only through the narrow interfaces of window_ports.h.
class WindowModel final : public StatusLine,
                          public RecordIntake,
                          public LiveView,
                          public RecordBrowsing,
                          public SharingView,
                          public WindowPicture,
                          public LoadingWindow {
  public:
    WindowModel(const Form1Controls& controls, ConsoleLog& console, const InputState& input,
                const Clock& clock);

    [[nodiscard]] const ViewState& view() const { return m_view; }
    // For code that sets what is not shown (the file opened last).
    [[nodiscard]] ViewState& view() { return m_view; }
    [[nodiscard]] ChannelChart& chart() { return m_chart; }
    [[nodiscard]] LimitsWatch& limits() { return m_limits; }
    // Reads the limits file; one that cannot be read is said on the status line and no
    // limits are used.
    void useLimitsFile(const std::filesystem::path& path, bool mustExist);

    // conf.ini's settings: the store's capacity, the server text, the screenshot button, and
    // on the status line the values that are no setting.
    void showSettings(const ConfIni& conf);

    // Record n in the value boxes and time stamps (empty when there is no record n).
    void showRecord(int n);
    // The user moved the browser.
    void moveBrowser(int position);
    // A browser key: one record, a page of 10 or a tenth of the records (whichever is more),
    // or the first or last position.
    void stepBrowser(BrowseStep step);
    // Navigation text and the record at the browser's position.
    void refreshBrowser();
    // A channel choice: frame caption, navigation text, highlight, chart; a channel other
    // than the marked one leaves no button marked. `group` charts the channel's group (a
    // channel without one alone). True when a chart was drawn: the value boxes then show the
    // browser's record.
    bool selectChannel(int index, bool group = false, ChartStart start = ChartStart::AllRecords);
    // Marks channel button `index` and charts it alone, unless it is marked already.
    void markChannel(int index);
    // The user clicked channel button `index` (it shows marked): it is chosen, with its group
    // when `groupRequested` (a right click) or when Shift or the right button is held now.
    // The only place that reads the keyboard for the chart.
    bool clickChannel(int index, bool groupRequested = false);
    // The chart of the chosen channel drawn again from the view state, keeping its view.
    void redrawChart();
    // The channel charted now, and whether its group is charted with it.
    [[nodiscard]] int chartedChannel() const { return m_view.selectedChannel; }
    [[nodiscard]] bool chartsGroup() const { return m_view.chartGroup; }
    void setBars(bool bars);
    // The single chart of the chosen channel, of the kind "B" says.
    void plotSelectedChannel();
    bool plotChannel(int channel);
    bool plotGroup(std::span<const int> channels);
    // The user edited value box `channel`.
    void editValue(int channel, const QString& text);
    void clearValueBoxes();

    // StatusLine
    void setStatus(const QString& text, StatusLevel level = StatusLevel::Info) override;
    void setRoutineStatus(const QString& text) override;
    [[nodiscard]] const StatusHistory& statusHistory() const { return m_statusHistory; }
    // Frames refused by the full store since the last load began.
    [[nodiscard]] long long refusedFrames() const { return m_refusedFrames; }
    // RecordIntake
    [[nodiscard]] TelemetryState& telemetry() override { return m_telemetry; }
    DecodeResult decodeFrame(std::span<const std::uint8_t> frame,
                             const ReceptionTime& rxTime) override;
    // LiveView, RecordBrowsing
    [[nodiscard]] int browserPosition() const override { return m_view.browserPosition; }
    void goToRecord(int position) override { setBrowserPosition(position); }
    void showNewRecords(bool follow) override;
    void showConnection(const QString& text, const QColor& lamp) override;
    // SharingView
    void showSharing(const QString& tip) override;
    // WindowPicture
    [[nodiscard]] QImage takePicture() override;
    // LoadingWindow
    void prepareForLoad() override;
    void showFileList(const QStringList& files) override;
    [[nodiscard]] QString dialogFolder() const override;
    void openingFile(const QString& path) override;
    void fileRead(const QString& path) override;
    void showUnreadFiles(const QString& text) override;
    void setLoading(bool loading) override;
    void yieldToEvents() override;
    void showProgress(int number) override;
    void setBusy(bool busy) override;
    void finishLoad() override;

  private:
    void setBrowserMaximum(int maximum);
    // Puts what decoded frames changed on the widgets.
    void showPendingFrames();
    void setBrowserPosition(int position);
    void showBrowserRecord();
    void showNavigation();
    void showStoreFull();

    TelemetryState m_telemetry;
    ViewState m_view;
    FormView m_form;
    ConsoleLog& m_console;
    ChannelChart m_chart;
    LimitsWatch m_limits;
    ChartController m_charts;
    DecodeNotifications m_notifications;
    const InputState& m_input;
    const Clock& m_clock;
    StatusHistory m_statusHistory;
    long long m_refusedFrames = 0;
    bool m_busy = false;
    std::string m_pendingFrameText;
    bool m_frameTextPending = false;
    bool m_browserPending = false;
    bool m_pulledPending = false;
};

}  // namespace orsel
