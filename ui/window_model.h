#pragma once

#include <QImage>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "config/conf_ini.h"
#include "core/frame_decoder.h"
#include "ui/chart/channel_chart.h"
#include "ui/chart/chart_controller.h"
#include "ui/form_view.h"
#include "ui/limits/limits_watch.h"
#include "ui/view_state.h"
#include "ui/window_ports.h"

namespace orsel {

class Clock;
class ConsoleLog;
class InputState;

// The window's state and what acts on it: it owns the telemetry and the view state and
// carries out the window's operations by changing the state. Each change marks the parts of
// the window it touched; one repaint per turn of the event loop draws them (FormView the
// widgets, ChartController the chart, the console its new lines). Nothing is drawn in
// between, so a live chunk or a file's many frames cost one repaint.
class WindowModel final : public StatusLine {
  public:
    WindowModel(const WindowControls& controls, ConsoleLog& console, const InputState& input,
                const Clock& clock);

    [[nodiscard]] const ViewState& view() const { return m_view; }
    // For code that sets what is not shown (the file opened last).
    [[nodiscard]] ViewState& view() { return m_view; }
    [[nodiscard]] ChannelChart& chart() { return m_chart; }
    [[nodiscard]] LimitsWatch& limits() { return m_limits; }
    [[nodiscard]] TelemetryState& telemetry() { return m_telemetry; }
    // Reads the limits file; one that cannot be read is said on the status line and no
    // limits are used.
    void useLimitsFile(const std::filesystem::path& path, bool mustExist);

    // conf.ini's settings: the store's capacity, the server text, the screenshot button, and
    // on the status line the values that are no setting.
    void showSettings(const ConfIni& conf);

    // Draws the parts marked since the last repaint now (a picture, a test, a benchmark);
    // otherwise it runs by itself at the next turn of the event loop.
    void repaint();

    // Decodes a frame into the store with the window's notifications (browser maximum,
    // frame text); a full store refuses it and counts it.
    DecodeResult decodeFrame(std::span<const std::uint8_t> frame, const ReceptionTime& rxTime);
    // What became of a live telemetry frame.
    enum class LiveTake { Stored, NotKept, Waiting };
    // A live telemetry frame: stored; judged by the limits all the same when the full store
    // cannot keep it; while files load, kept aside and stored after the load, in the order
    // the frames came (never between a file's records).
    LiveTake takeLiveFrame(std::span<const std::uint8_t> frame, const ReceptionTime& rxTime);

    // Record n in the value boxes and time stamps (empty when there is no record n).
    void showRecord(int n);
    // The user moved the browser.
    void moveBrowser(int position);
    // A browser key: one record, a page of 10 or a tenth of the records (whichever is more),
    // or the first or last position.
    void stepBrowser(BrowseStep step);
    [[nodiscard]] int browserPosition() const { return m_view.browserPosition; }
    // Moves the browser to a record as a move of its scroll bar does, the scroll bar with it.
    void goToRecord(int position) { setBrowserPosition(position); }
    // After new live records: the store announces them (the limits and Trends take them in),
    // the browser moves to the newest when `follow`, and the chart the user chose is drawn
    // again over them.
    void showNewRecords(bool follow);

    // A channel choice: frame caption, navigation text, highlight, and the chart from all
    // records; a channel other than the marked one leaves no button marked. `group` charts
    // the channel's group (a channel without one alone). True when there are records to
    // chart: the value boxes then show the browser's record.
    bool selectChannel(int index, bool group = false);
    // Marks channel button `index` and charts it alone, unless it is marked already.
    void markChannel(int index);
    // The user clicked channel button `index` (it shows marked): it is chosen, with its group
    // when `groupRequested` (a right click) or when Shift or the right button is held now.
    // The only place that reads the keyboard for the chart.
    bool clickChannel(int index, bool groupRequested = false);
    // The channel charted now, and whether its group is charted with it.
    [[nodiscard]] int chartedChannel() const { return m_view.selectedChannel; }
    [[nodiscard]] bool chartsGroup() const { return m_view.chartGroup; }
    void setBars(bool bars);
    // "B": the chosen channel alone, of the kind the box now says.
    void plotSelectedChannel();
    bool plotChannel(int channel);
    // The group of `channel` (the channel alone when it has none), of the last single kind.
    bool plotGroup(int channel);
    // The stretch of records in view; all records (growing with new ones) when it holds them.
    void showChartRange(KeyRange range);
    void showAllRecords();
    // The records the chart has in view now.
    [[nodiscard]] KeyRange chartRange() const;
    // The user edited value box `channel`.
    void editValue(int channel, const QString& text);
    void clearValueBoxes();

    // StatusLine: the one place that decides which message the status line shows.
    void setStatus(const QString& text, StatusLevel level = StatusLevel::Info,
                   StatusSource source = StatusSource::Window) override;
    void clearStatus(StatusSource source) override;
    // The time since the last live frame, next to the connection text (empty: none).
    void showLastHeard(const QString& text);
    [[nodiscard]] const StatusHistory& statusHistory() const { return m_statusHistory; }
    // Frames refused by the full store since the last load began.
    [[nodiscard]] long long refusedFrames() const { return m_refusedFrames; }

    void showConnection(const QString& text, const QColor& lamp);
    // The tooltip of the connection text: how sharing frames stands.
    void showSharing(const QString& tip);
    // A picture of the client area without the "B" and "S" buttons.
    [[nodiscard]] QImage takePicture();

    // A load of files (the open flow in ui/open_commands): where the file dialog opens (the
    // folder of the file opened last, empty at first).
    [[nodiscard]] QString dialogFolder() const;
    // Once a selection is confirmed: channel captions again, value boxes blank, store and
    // console empty.
    void prepareForLoad();
    // The confirmed selection in load order (the window's file list).
    void showFileList(const QStringList& files);
    // A file about to load: it becomes the file opened last and shows on the status line.
    void openingFile(const QString& path);
    // A file that was read: the title names it.
    void fileRead(const QString& path);
    // A file that could not be read, said on the status line ("PATH could not be read: ...").
    void showUnreadFiles(const QString& text);
    // What a load held that became no record, one line at a time, for the status history.
    void showLoadSummary(const QString& line);
    // True from the confirmed selection until its last file has loaded: the commands that
    // open or export files wait for its end.
    void setLoading(bool loading);
    void yieldToEvents();
    // The load's steps: a bare progress number in the navigation text, the busy pointer,
    // and the closing steps of a loaded file (busy no more, channel 0 chosen again).
    void showProgress(int number);
    void setBusy(bool busy);
    void finishLoad();

  private:
    void mark(ViewParts parts);
    bool chooseChart();
    void drawChart(ViewParts parts);
    void setBrowserMaximum(int maximum);
    void setBrowserPosition(int position);
    void refreshBrowser();
    void showNavigation();
    void showStoreFull();
    [[nodiscard]] ChartKind singleKind() const {
        return m_view.bars ? ChartKind::Bars : ChartKind::Lines;
    }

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
    StatusSource m_statusSource = StatusSource::Window;  // of the message shown
    long long m_refusedFrames = 0;
    // Live frames received while files load, stored once the load has finished.
    struct WaitingFrame {
        std::vector<std::uint8_t> frame;
        ReceptionTime rxTime;
    };
    std::vector<WaitingFrame> m_waitingLive;
    bool m_busy = false;
    ViewParts m_marked;
    QTimer m_repaintTimer;
};

}  // namespace orsel
