#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace orsel {

// The small "Go To" dialog (Ctrl+G): one entry for a record number or a UTC time, and a line
// that says why an entry found nothing. It stays open until an entry finds a record or the
// user cancels; the decision is GoToController's.
class GoToDialog : public QDialog {
    Q_OBJECT
  public:
    explicit GoToDialog(QWidget* parent);

    [[nodiscard]] QLineEdit* entry() const { return m_entry; }
    [[nodiscard]] QLabel* message() const { return m_message; }
    // Shown again: the last entry selected, no message.
    void reopen();
    void showMessage(const QString& text);

  signals:
    // OK or Return with the entry's text.
    void entered(const QString& text);

  private:
    QLineEdit* m_entry;
    QLabel* m_message;
};

}  // namespace orsel
