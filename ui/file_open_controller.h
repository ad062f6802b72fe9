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
    // `currentRxTime` is the reception time that records without their own take.
    FileOpenController(FileChooser& files, MessageBoxes& messages, QWidget* dialogParent,
                       OpenCommandHost& host, LoadObserver& loading, std::string& currentRxTime);

    void open(OpenKind kind);

  private:
    FileChooser& m_files;
    MessageBoxes& m_messages;
    QWidget* m_dialogParent;
    OpenCommandHost& m_host;
    LoadObserver& m_loading;
    std::string& m_currentRxTime;
};

}  // namespace orsel
