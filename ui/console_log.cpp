#include "ui/console_log.h"

#include <QPlainTextEdit>

#include <algorithm>

namespace orsel {

ConsoleLog::ConsoleLog(QPlainTextEdit* box, QObject* parent) : QObject(parent), m_box(box) {
    // Every line ends with a line end, so the box's last block is an empty one.
    m_box->setMaximumBlockCount(static_cast<int>(kLines) + 1);
}

void ConsoleLog::clear() {
    m_lines.clear();
    m_shown = 0;
    m_box->clear();
}

void ConsoleLog::appendLine(const QString& line) {
    m_lines.append(line);
    if (m_lines.size() >= 2 * kLines) {
        // Dropped in one piece now and then, so appending stays cheap.
        const qsizetype dropped = m_lines.size() - kLines;
        m_lines.remove(0, dropped);
        m_shown = std::max<qsizetype>(0, m_shown - dropped);
    }
    if (m_changed) m_changed();
}

QStringList ConsoleLog::lines() const {
    return m_lines.mid(std::max<qsizetype>(0, m_lines.size() - kLines));
}

void ConsoleLog::flush() {
    if (m_shown >= m_lines.size()) return;
    QString block;
    for (qsizetype i = std::max(m_shown, m_lines.size() - kLines); i < m_lines.size(); ++i) {
        block += m_lines.at(i);
        block += QLatin1Char('\n');
    }
    m_shown = m_lines.size();
    QTextCursor cursor(m_box->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(block);
}

}  // namespace orsel
