/*
 * Builds the modal Go To dialog: a prompt, a line edit, a red message line and OK/Cancel buttons
 * stacked vertically. After a failed entry, showMessage leaves the entry selected and focused, so
 * the next typing replaces it. reopen does the same and also clears any earlier message.
 */
#include "ui/go_to_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace orsel {

GoToDialog::GoToDialog(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("GoTo"));
    setWindowTitle(QStringLiteral("Go To"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(
        QStringLiteral(
            "Record number, or UTC time (2022-02-04 13:45 or 2022-02-04T13:45:07.250Z):"),
        this);
    m_entry = new QLineEdit(this);
    m_entry->setObjectName(QStringLiteral("GoToEntry"));
    prompt->setBuddy(m_entry);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("GoToMessage"));
    m_message->setWordWrap(true);
    QPalette palette = m_message->palette();
    // Only the message label's text colour changes, to dark red, through its own palette.
    palette.setColor(QPalette::WindowText, QColor(192, 0, 0));
    m_message->setPalette(palette);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(prompt);
    layout->addWidget(m_entry);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
    // The dialog's own parts: OK hands the entry over instead of closing.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { emit entered(m_entry->text()); });
    // Cancel keeps QDialog's normal rejection, which hides the dialog.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    setMinimumWidth(420);
}

void GoToDialog::reopen() {
    m_message->clear();
    m_entry->selectAll();
    m_entry->setFocus();
    show();
    // raise and activateWindow bring an already visible dialog to the front and give it keyboard
    // focus.
    raise();
    activateWindow();
}

void GoToDialog::showMessage(const QString& text) {
    m_message->setText(text);
    m_entry->selectAll();
    m_entry->setFocus();
}

}  // namespace orsel
