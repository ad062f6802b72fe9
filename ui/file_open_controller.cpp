#include "ui/file_open_controller.h"

#include <QWidget>

#include "ui/platform.h"

namespace orsel {

FileOpenController::FileOpenController(FileChooser& files, MessageBoxes& messages,
                                       QWidget* dialogParent, OpenCommandHost& host,
                                       LoadObserver& loading, std::string& currentRxTime)
    : QObject(dialogParent),
      m_files(files),
      m_messages(messages),
      m_dialogParent(dialogParent),
      m_host(host),
      m_loading(loading),
      m_currentRxTime(currentRxTime) {}

void FileOpenController::open(OpenKind kind) {
    const OpenOutcome outcome = RunOpenCommand(kind, m_files, m_host, m_loading, m_currentRxTime);
    if (outcome == OpenOutcome::TooManyFiles) {
        m_messages.plain(m_dialogParent, QStringLiteral("Es wurden zu viele Dateien ausgewählt!"));
    }
}

}  // namespace orsel
