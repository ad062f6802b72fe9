#pragma once

#include <QObject>

#include <string>

#include "ui/open_commands.h"

class QWidget;

namespace orsel {

class MessageBoxes;
class WindowModel;

// "Open KISS File" and "Open SatNOGS CSV" of the File menu.
class FileOpenController : public QObject {
    Q_OBJECT
  public:
    FileOpenController(FileChooser& files, MessageBoxes& messages, QWidget* dialogParent,
                       WindowModel& window, LoadObserver& loading);

    void open(OpenKind kind);
    // Files handed over without the dialog (command line, drop), as one selection.
    void openFiles(const QStringList& files);

  private:
    FileChooser& m_files;
    MessageBoxes& m_messages;
    QWidget* m_dialogParent;
    WindowModel& m_window;
    LoadObserver& m_loading;
};

}  // namespace orsel
