#pragma once

#include <QString>

#include "ui/status_line.h"

namespace orsel {

// Who writes on the status line: the window's own reports (loads, settings, exports), live
// reception, sharing frames, and the limits' alarms.
enum class StatusSource { Window, Live, Sharing, Alarm };

// The status line as the parts that report on it see it: the window's model, or a fake in
// tests of a part alone. Which message shows is decided by the model alone: a standing
// alarm outranks everything but a newer alarm until its source clears it; a standing error
// outranks routine lines (live and sharing reports); every message goes to the history.
class StatusLine {
  public:
    virtual ~StatusLine() = default;
    virtual void setStatus(const QString& text, StatusLevel level = StatusLevel::Info,
                           StatusSource source = StatusSource::Window) = 0;
    // The message of `source` leaves the status line (if it is the one shown).
    virtual void clearStatus(StatusSource source) = 0;
};

}  // namespace orsel
