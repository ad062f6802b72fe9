#include "ui/trends/trends_entry.h"

#include <QAction>
#include <QMenu>

#include "ui/limits/limits_watch.h"
#include "ui/window_placement.h"

namespace orsel {

TrendsEntry::TrendsEntry(TrendsEntryPorts ports, QWidget* mainWindow)
    : QObject(mainWindow), m_ports(std::move(ports)), m_mainWindow(mainWindow) {
    m_menuAction = new QAction(QStringLiteral("Trends\u2026"), &m_ports.fileMenu);
    m_menuAction->setObjectName(QStringLiteral("MnuTrends"));
    m_menuAction->setShortcut(Qt::CTRL | Qt::Key_R);
    m_ports.fileMenu.insertAction(m_ports.before, m_menuAction);
    m_ports.fileMenu.insertSeparator(m_ports.before);
    QAction* chartAction = m_ports.chartMenu.addAction(QStringLiteral("Open in Trends"));
    chartAction->setObjectName(QStringLiteral("ChartOpenInTrends"));
    connect(m_menuAction, &QAction::triggered, this, &TrendsEntry::open);
    connect(chartAction, &QAction::triggered, this, &TrendsEntry::open);
    connect(&m_ports.limits, &LimitsWatch::limitsChanged, this, [this] {
        if (m_window) m_window->setLimits(m_ports.limits.limits());
    });
}

void TrendsEntry::open() {
    const std::vector<int> charted = m_ports.chartedChannels();
    if (!m_window) {
        // A window of its own (no parent to stay above), closed with the main window.
        TrendsHost host = m_ports.host();
        const RecordStore& store = host.store;
        m_window = new TrendsWindow(std::move(host));
        connect(m_mainWindow, &QObject::destroyed, m_window.data(), &QWidget::close);
        // The store is not read here: the window may close as the main window goes.
        connect(m_window.data(), &TrendsWindow::closing, this,
                [this](const TrendsView& view) { m_closedView = view; });
        m_window->setLimits(m_ports.limits.limits());
        m_window->showChannels(charted);
        if (m_closedView && m_closedView->generation == store.generation())
            m_window->restoreView(*m_closedView);
        // Beside the main window, unless the last session's place was restored.
        PlaceBeside(*m_window, *m_mainWindow);
        m_window->show();
    } else if (!charted.empty()) {
        m_window->showChannels(charted);
    }
    m_window->raise();
    m_window->activateWindow();
}

}  // namespace orsel
