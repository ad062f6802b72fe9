#pragma once

#include "export/stop_signals.h"  // BlockStopSignals(), which main() calls first

class QWidget;

namespace orsel {

// The window's end on a stop signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT as
// export/stop_signals.h watches them; main() blocked them before QApplication started a
// thread): a signalfd watched on the window's thread closes `window` as File > Exit does,
// so the archive commits its last batch and the daily log is complete.
void CloseOnStopSignals(QWidget& window);

}  // namespace orsel
