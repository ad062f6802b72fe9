#pragma once

#include <QString>

#include "ui/status_line.h"

namespace orsel {

// The status line as the parts that report on it see it: the window's model, or a fake in
// tests of a part alone.
class StatusLine {
  public:
    virtual ~StatusLine() = default;
    virtual void setStatus(const QString& text, StatusLevel level = StatusLevel::Info) = 0;
    // A routine report that comes again and again (a live frame logged): it never hides an
    // error that stands, so an alarm stays readable while frames go on arriving.
    virtual void setRoutineStatus(const QString& text) { setStatus(text); }
};

}  // namespace orsel
