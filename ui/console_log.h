#pragma once

#include <functional>

#include <QObject>
#include <QString>
#include <QStringList>

class QPlainTextEdit;

namespace orsel {

// The hidden console. It keeps the last kLines lines (nothing reads it back, so a long load
// costs no more memory than that). Lines are collected in a buffer and handed to the text box
// in one piece by the window's repaint, so a load of many frames costs one insert instead of
// a layout per line.
class ConsoleLog : public QObject {
    Q_OBJECT
  public:
    static constexpr qsizetype kLines = 10000;

    explicit ConsoleLog(QPlainTextEdit* box, QObject* parent = nullptr);

    // `changed` runs when lines wait to be shown: the window marks the console for its repaint.
    void onChange(std::function<void()> changed) { m_changed = std::move(changed); }
    void clear();
    // One line, without its line end.
    void appendLine(const QString& line);
    // The last kLines lines since the last clear (what the text box holds after a flush).
    [[nodiscard]] QStringList lines() const;
    // Hands the pending lines to the text box now.
    void flush();

  private:
    QPlainTextEdit* m_box;
    QStringList m_lines;    // the newest lines, between kLines and 2 * kLines once trimmed
    qsizetype m_shown = 0;  // lines of m_lines already in the box
    std::function<void()> m_changed;
};

}  // namespace orsel
