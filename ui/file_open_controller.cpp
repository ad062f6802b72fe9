/*
 * Passes the File menu's open commands, and file lists handed over from outside, to the shared
 * open routines along with the window model and load observer. Only the too-many-files outcome is
 * answered here, with a plain message box over the dialog parent. The open routines handle every
 * other outcome.
 */
#include "ui/file_open_controller.h"

#include <QWidget>

#include "ui/platform.h"
#include "ui/window_model.h"

namespace orsel {

FileOpenController::FileOpenController(FileChooser& files, MessageBoxes& messages,
                                       QWidget* dialogParent, WindowModel& window,
                                       LoadObserver& loading)
    : QObject(dialogParent),
      m_files(files),
      m_messages(messages),
      m_dialogParent(dialogParent),
      m_window(window),
      m_loading(loading) {}

void FileOpenController::open(OpenKind kind) {
    const OpenOutcome outcome = RunOpenCommand(kind, m_files, m_window, m_loading);
    if (outcome == OpenOutcome::TooManyFiles) {
        m_messages.plain(m_dialogParent, QStringLiteral("Es wurden zu viele Dateien ausgewählt!"));
    }
}

void FileOpenController::openFiles(const QStringList& files) {
    LoadFileSelection(files, m_window, m_loading);
}

}  // namespace orsel
