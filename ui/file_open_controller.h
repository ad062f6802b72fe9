#pragma once

#include <QObject>

#include <string>

#include "sources/qt/open_commands.h"

class QWidget;

namespace orsel {

class MessageBoxes;

// "Open KISS File" and "Open SatNOGS CSV" of the File menu.
class FileOpenController : public QObject {
    Q_OBJECT
  public:
    FileOpenController(FileChooser& files, MessageBoxes& messages, QWidget* dialogParent,
                       OpenCommandHost& host, LoadObserver& loading);

    void open(OpenKind kind);
    // Files handed over without the dialog (command line, drop), as one selection.
    void openFiles(const QStringList& files);

  private:
    FileChooser& m_files;
    MessageBoxes& m_messages;
    QWidget* m_dialogParent;
    OpenCommandHost& m_host;
    LoadObserver& m_loading;
};

}  // namespace orsel
