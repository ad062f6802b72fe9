#pragma once

#include <QString>

#include "config/time_services.h"
#include "sources/qt/file_chooser.h"
#include "ui/process_starter.h"

class QWidget;

namespace orsel {

// Message boxes with fixed texts.
class MessageBoxes {
  public:
    virtual ~MessageBoxes() = default;
    // OK only, no icon; an empty title keeps the window system's default.
    virtual void plain(QWidget* parent, const QString& text, const QString& title = {}) = 0;
    // OK only, with the information icon.
    virtual void information(QWidget* parent, const QString& text, const QString& title) = 0;
    // A warning with a button `accept` and "Cancel" (the default, also on Escape); true
    // when the user chose `accept`.
    [[nodiscard]] virtual bool confirm(QWidget* parent, const QString& text,
                                       const QString& accept) = 0;
};

// Keys and mouse buttons held down at the moment of the call.
class InputState {
  public:
    virtual ~InputState() = default;
    [[nodiscard]] virtual bool shiftHeld() const = 0;
    [[nodiscard]] virtual bool rightButtonHeld() const = 0;
};

// The window's seams to the platform. Members left null are filled by the window with
// the real Qt implementation, so tests set only what they fake. New seams are added as
// further pointer members with a null default.
struct Platform {
    FileChooser* files = nullptr;
    MessageBoxes* messages = nullptr;
    InputState* input = nullptr;
    ProcessStarter* processes = nullptr;
    const Clock* clock = nullptr;  // reception times of live frames
};

}  // namespace orsel
