#include "ui/console_log.h"

#include <QPlainTextEdit>
#include <QTimer>

namespace orsel {

ConsoleLog::ConsoleLog(QPlainTextEdit* box, QObject* parent) : QObject(parent), m_box(box) {}

void ConsoleLog::clear() {
    m_lines.clear();
    m_shown = 0;
    m_box->clear();
}

void ConsoleLog::appendLine(const QString& line) {
    m_lines.append(line);
    if (m_flushQueued) return;
    m_flushQueued = true;
    QTimer::singleShot(0, this, &ConsoleLog::flush);
}

void ConsoleLog::flush() {
    m_flushQueued = false;
    if (m_shown >= m_lines.size()) return;
    QString block;
    for (qsizetype i = m_shown; i < m_lines.size(); ++i) {
        block += m_lines.at(i);
        block += QLatin1Char('\n');
    }
    m_shown = m_lines.size();
    QTextCursor cursor(m_box->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(block);
}

}  // namespace orsel
