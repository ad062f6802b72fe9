#pragma once

#include <QObject>
#include <QString>

#include "navigation/go_to.h"

namespace orsel {

class GoToDialog;
class WindowModel;

// Go To (Ctrl+G): an entry that finds a record moves the browser there and closes the
// dialog; one that finds nothing is said in the dialog, which stays open.
class GoToController : public QObject {
    Q_OBJECT
  public:
    GoToController(WindowModel& window, GoToDialog& dialog, QObject* parent);

    void open();
    void go(const QString& entry);

  private:
    WindowModel& m_window;
    GoToDialog& m_dialog;
};

// What the dialog says when an entry finds nothing.
[[nodiscard]] QString GoToMessage(const GoToResult& result, const QString& entry, int count);

}  // namespace orsel
