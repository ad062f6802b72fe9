#pragma once

#include <QMainWindow>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/record_store.h"
#include "limits/limits_file.h"
#include "trends/passes.h"
#include "trends/trend_data.h"

class QCheckBox;
class QCustomPlot;
class QLabel;
class QListWidget;
class QSplitter;
class QTableView;
class QTableWidget;
class QTimer;

namespace orsel {

class FileChooser;
class PassListModel;
class TrendsPlot;

// What the Trends window needs of the program.
struct TrendsHost {
    const RecordStore& store;
    FileChooser& files;
    std::function<void(int)> showRecord;  // shows record k in the main window
    QString stateFile;                    // size, place and channels between runs
    UtcMillis passGap = kDefaultPassGapSeconds * 1000LL;
    QString folder;                        // where the Save dialogs open
    std::function<QString()> source = {};  // the loaded file (or archive), named in pictures
};

// What the Trends window shows, as plain data; one coalesced redraw puts it on screen.
struct TrendsView {
    std::vector<int> channels;
    UtcMillis from = 0, to = 0;
    bool follow = false;
    bool overlay = false;
    std::vector<std::size_t> chosenPasses;
    std::uint64_t generation = 0;  // of the store whose records are shown
};

// "Trends — ORSEL Telemetry Decoder": chosen channels against reception time, in panes per
// unit, with passes, statistics of the view and the export of the records in view.
class TrendsWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit TrendsWindow(TrendsHost host, QWidget* parent = nullptr);
    ~TrendsWindow() override;

    // Adds these channels (the main window's chart) to those charted: at first the ones
    // remembered from the last time, or OBC Bus Voltage when there are none.
    void showChannels(std::vector<int> channels);
    // Shows the range (and Follow) of an earlier view of the same records.
    void restoreView(const TrendsView& view);
    // Takes in new records of the store (told by its change notice); with Follow on, the
    // newest stay at the right edge. After a reset the new records are all in view.
    void takeNewRecords();
    // The limits in force: each chosen channel's are drawn as dashed lines in its pane.
    void setLimits(const LimitSet& limits);

    // Views and commands, also for tests.
    void viewAll();
    void viewLast(UtcMillis span);
    void setRange(UtcMillis from, UtcMillis to);
    void zoom(double factor);
    void pan(double fraction);
    void setFollow(bool on);
    void exportVisibleRange();
    void savePicture();
    [[nodiscard]] const TrendsView& view() const { return m_view; }
    [[nodiscard]] const std::vector<Pass>& passes() const { return m_passSet.passes(); }
    [[nodiscard]] TrendsPlot& trendsPlot() { return *m_trends; }
    // The CSV of the records in view.
    [[nodiscard]] std::string visibleCsv() const;
    // The title of a saved picture: the loaded file and the range.
    [[nodiscard]] QString pictureTitle() const;

  signals:
    // The window closes showing this view (of the records of view.generation).
    void closing(const orsel::TrendsView& view);

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildWidgets();
    void connectSignals();
    void scheduleDraw();
    void draw();
    void showStatistics();
    [[nodiscard]] std::vector<std::size_t> overlaidPasses() const;
    void fitPassColumns();
    void chooseChannels(std::vector<int> channels);
    void hover(QPoint pos);
    void saveState() const;
    [[nodiscard]] std::pair<std::size_t, std::size_t> visiblePoints() const;

    TrendsHost m_host;
    RecordStore::Subscription m_storeChanges;
    TrendData m_data;
    PassSet m_passSet;
    TrendsView m_view;
    LimitSet m_limits;
    bool m_drawPending = false;
    bool m_viewAllNext = true;  // the next records taken in are a new store's: all in view
    QPoint m_pressAt;

    QListWidget* m_channelList = nullptr;
    PassListModel* m_passList = nullptr;
    QTableView* m_passTable = nullptr;
    QSplitter* m_sides = nullptr;
    QCheckBox* m_overlay = nullptr;
    QCheckBox* m_follow = nullptr;
    QCustomPlot* m_plot = nullptr;
    TrendsPlot* m_trends = nullptr;
    QTableWidget* m_stats = nullptr;
    QLabel* m_note = nullptr;
};

}  // namespace orsel
