#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QPlainTextEdit;

namespace orsel {

// The hidden console. Lines are collected in a buffer and handed to the text box
// in one piece when the event loop next runs, so a load of many frames costs one insert
// instead of a layout per line.
class ConsoleLog : public QObject {
    Q_OBJECT
  public:
    explicit ConsoleLog(QPlainTextEdit* box, QObject* parent = nullptr);

    void clear();
    // One line, without its line end.
    void appendLine(const QString& line);
    // Every line since the last clear (what the text box holds after a flush).
    [[nodiscard]] const QStringList& lines() const { return m_lines; }
    // Hands the pending lines to the text box now.
    void flush();

  private:
    QPlainTextEdit* m_box;
    QStringList m_lines;
    qsizetype m_shown = 0;  // lines already in the box
    bool m_flushQueued = false;
};

}  // namespace orsel
