/*
 * Qt implementations of the window's platform seams: file dialogs to open and save, message boxes,
 * and the current keyboard and mouse state. Each dialog and box is a stack object run with exec(),
 * so a call blocks until the user answers and nothing of it outlives the call.
 */
#include "ui/platform_qt.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>

namespace orsel {

FileSelection QtFileChooser::chooseFiles(const FileDialogSetup& setup) {
    QFileDialog dialog(m_parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters(setup.filters);
    // The first filter is selected so the dialog starts on it; with no filters nothing is
    // selected.
    if (!setup.filters.isEmpty()) dialog.selectNameFilter(setup.filters.front());
    if (!setup.folder.isEmpty()) dialog.setDirectory(setup.folder);
    FileSelection selection;
    // A rejected dialog, or one accepted with no files, returns the default-constructed
    // FileSelection.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return selection;
    selection.paths = dialog.selectedFiles();
    // A selection whose joined text is longer than kMaxSelectionText becomes TooLong and loses its
    // paths, so a caller never gets part of it.
    selection.outcome = SelectionTextLength(selection.paths) > kMaxSelectionText
                            ? FileSelection::Outcome::TooLong
                            : FileSelection::Outcome::Chosen;
    if (selection.outcome == FileSelection::Outcome::TooLong) selection.paths.clear();
    return selection;
}

std::optional<SaveSelection> QtFileChooser::chooseSaveFile(const SaveDialogSetup& setup) {
    QFileDialog dialog(m_parent, setup.title);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters(setup.filters);
    if (!setup.filters.isEmpty()) dialog.selectNameFilter(setup.filters.front());
    dialog.selectFile(setup.proposedPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    // indexOf yields -1 when the chosen filter is not among setup.filters, for example when that
    // list is empty.
    return SaveSelection{dialog.selectedFiles().front(),
                         static_cast<int>(setup.filters.indexOf(dialog.selectedNameFilter()))};
}

void QtMessageBoxes::plain(QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::NoIcon,
                    title.isEmpty() ? QGuiApplication::applicationDisplayName() : title, text,
                    QMessageBox::Ok, parent);
    box.exec();
}

void QtMessageBoxes::information(QWidget* parent, const QString& text, const QString& title) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtMessageBoxes::confirm(QWidget* parent, const QString& text, const QString& accept) {
    QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::NoButton, parent);
    QPushButton* yes = box.addButton(accept, QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    // With Cancel as both default and escape button, Enter and Escape decline; only a click on the
    // accept button returns true.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == yes;
}

bool QtInputState::shiftHeld() const {
    // The system is queried now, not the last event, so the answer fits the moment of the call.
    return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

bool QtInputState::rightButtonHeld() const {
    return QGuiApplication::mouseButtons().testFlag(Qt::RightButton);
}

}  // namespace orsel
