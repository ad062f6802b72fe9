#include "ui/file_open_controller.h"

#include <QCoreApplication>
#include <QListWidget>

#include "ui/console_log.h"
#include "ui/main_window.h"
#include "ui/record_browser.h"
#include "ui/window_load_observer.h"

namespace orsel {

FileOpenController::FileOpenController(MainWindow& window) : QObject(&window), m_window(window) {
    const Form1Controls& c = window.controls();
    connect(c.mnuOpenKissFile, &QAction::triggered, this, [this] { open(OpenKind::Kiss); });
    connect(c.mnuOpenServerLog, &QAction::triggered, this, [this] { open(OpenKind::Satnogs); });
}

void FileOpenController::open(OpenKind kind) {
    const OpenOutcome outcome =
        RunOpenCommand(kind, *m_window.platform().files, *this, m_window.loadObserver(),
                       m_window.telemetry().currentRxTime, m_window.appState().lastOpenedPath);
    if (outcome == OpenOutcome::TooManyFiles) {
        m_window.platform().messages->plain(
            &m_window, QStringLiteral("Es wurden zu viele Dateien ausgewählt!"));
    }
}

void FileOpenController::prepareForLoad() {
    m_window.LabelChannels();
    m_window.clearValueBoxes();
    m_window.telemetry().store.reset();
    m_window.console().clear();
}

void FileOpenController::showFileList(const QStringList& files) {
    QListWidget* list = m_window.controls().list3;
    list->clear();
    list->addItems(files);
}

void FileOpenController::showStatus(const QString& text) {
    m_window.setStatus(text);
}

void FileOpenController::yieldToEvents() {
    QCoreApplication::processEvents();
}

}  // namespace orsel
