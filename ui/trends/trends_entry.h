#pragma once

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ui/trends/trends_window.h"

class QAction;
class QMenu;

namespace orsel {

class LimitsWatch;

// The main window's ways into the Trends window: "Trends…" (Ctrl+R) in its File menu and
// "Open in Trends" in the chart's context menu. The one place the main window is wired to
// it: what it charts now, the limits in force and the host the window works with.
struct TrendsEntryPorts {
    QMenu& fileMenu;
    QAction* before;  // "Trends…" goes before this action of the File menu
    QMenu& chartMenu;
    std::function<std::vector<int>()> chartedChannels;
    std::function<TrendsHost()> host;
    const LimitsWatch& limits;  // the limits in force, drawn as lines in the window
};

class TrendsEntry : public QObject {
    Q_OBJECT
  public:
    TrendsEntry(TrendsEntryPorts ports, QWidget* mainWindow);

    // Opens the window (or raises the open one) with the channels charted now added to its
    // own. Reopened over the same records, it shows the view it closed with.
    void open();
    [[nodiscard]] TrendsWindow* window() const { return m_window; }
    [[nodiscard]] QAction* menuAction() const { return m_menuAction; }

  private:
    TrendsEntryPorts m_ports;
    QWidget* m_mainWindow;
    QAction* m_menuAction = nullptr;
    QPointer<TrendsWindow> m_window;
    // The view the window closed with.
    std::optional<TrendsView> m_closedView;
};

}  // namespace orsel
