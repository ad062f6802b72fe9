/*
 * Closes the window when a stop signal arrives, by watching the stop-signal descriptor on the
 * window's event loop; the descriptor is closed when that watcher goes.
 */
#include "ui/stop_signal_close.h"

#include <unistd.h>

#include <QSocketNotifier>
#include <QWidget>

#include "export/stop_signals.h"

namespace orsel {

void CloseOnStopSignals(QWidget& window) {
    const int fd = OpenStopSignalFd();
    // If no descriptor can be opened, nothing is watched.
    if (fd < 0) return;
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &window);
    QObject::connect(notifier, &QSocketNotifier::activated, &window, [fd, &window] {
        if (DrainStopSignalFd(fd)) window.close();
    });
    QObject::connect(notifier, &QObject::destroyed, [fd] { ::close(fd); });
}

}  // namespace orsel
