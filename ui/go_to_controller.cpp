/*
 * Connects the Go To dialog to the window model. open shows the dialog afresh. go looks the entry
 * up in the loaded record store. On a match it moves the window to the record and accepts the
 * dialog; otherwise it leaves the dialog open with the text from GoToMessage.
 */
#include "ui/go_to_controller.h"

#include "ui/go_to_dialog.h"
#include "ui/window_model.h"

namespace orsel {

GoToController::GoToController(WindowModel& window, GoToDialog& dialog, QObject* parent)
    : QObject(parent), m_window(window), m_dialog(dialog) {}

void GoToController::open() {
    m_dialog.reopen();
}

void GoToController::go(const QString& entry) {
    const GoToResult result = GoTo(m_window.telemetry().store, entry.toStdString());
    if (result.outcome != GoToOutcome::Found) {
        m_dialog.showMessage(
            GoToMessage(result, entry.trimmed(), m_window.telemetry().store.count()));
        return;
    }
    m_window.goToRecord(result.record);
    m_dialog.accept();
}

QString GoToMessage(const GoToResult& result, const QString& entry, int count) {
    switch (result.outcome) {
        case GoToOutcome::Found:
            return {};
        case GoToOutcome::NoSuchRecord:
            // With no records the range would read "1 to 0", so this case has its own text.
            if (count == 0) return QStringLiteral("No records are loaded.");
            return QStringLiteral("There is no record %1: the records are numbered 1 to %2.")
                .arg(entry)
                .arg(count);
        case GoToOutcome::NoRecordAtTime:
            return QStringLiteral("No record was received at or after %1.").arg(entry);
        case GoToOutcome::NotUnderstood:
            // NotUnderstood leaves the switch and gets the usage hint below.
            break;
    }
    return QStringLiteral("Enter a record number, or a UTC time such as 2022-02-04 13:45.");
}

}  // namespace orsel
