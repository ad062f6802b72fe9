/*
 * The status line, its history and the popup that lists it. StatusHistory keeps recent messages,
 * merging repeats and capping the count. StatusLineEdit paints its own text when a message needs
 * an icon, a colour or eliding, and emits clicked so the window can fill StatusHistoryList from
 * the history. StatusColour and StatusIcon serve both widgets, so a level looks the same in each.
 */
#include "ui/status_line.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

namespace orsel {

void StatusHistory::add(StatusMessage message) {
    // A message said again at once (each live frame's log line) keeps one place, at its
    // latest time, so the list keeps the messages that differ.
    if (!m_messages.empty() && m_messages.back().text == message.text &&
        m_messages.back().level == message.level) {
        m_messages.back().time = message.time;
        return;
    }
    m_messages.push_back(std::move(message));
    while (m_messages.size() > kCapacity) m_messages.pop_front();
}

QColor StatusColour(StatusLevel level, const QPalette& palette) {
    switch (level) {
        case StatusLevel::Error:
            return {192, 28, 40};
        case StatusLevel::Warning:
            return {156, 94, 0};
        case StatusLevel::Info:
            break;
    }
    // Info takes the palette's text colour, so it follows the theme.
    return palette.color(QPalette::Text);
}

QIcon StatusIcon(StatusLevel level, const QStyle* style) {
    switch (level) {
        case StatusLevel::Error:
            return style->standardIcon(QStyle::SP_MessageBoxCritical);
        case StatusLevel::Warning:
            return style->standardIcon(QStyle::SP_MessageBoxWarning);
        case StatusLevel::Info:
            break;
    }
    return {};
}

StatusLineEdit::StatusLineEdit(QWidget* parent) : QLineEdit(parent) {}

void StatusLineEdit::showMessage(const QString& text, StatusLevel level) {
    m_level = level;
    setText(text);
    // The start of the text is what a reader needs first.
    setCursorPosition(0);
    setToolTip(text);
    update();
}

void StatusLineEdit::paintEvent(QPaintEvent* event) {
    // 4 pixels of margin, matching the 2 pixels trimmed on each side of the drawing area below.
    const int room = width() - 4;
    const bool fits = fontMetrics().horizontalAdvance(text()) <= room;
    // A plain message that fits is left to QLineEdit's own painting; any other is drawn here, from
    // its start and elided at the right.
    if (m_level == StatusLevel::Info && fits) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Base));
    QRect area = rect().adjusted(2, 0, -2, 0);
    const QIcon icon = StatusIcon(m_level, style());
    if (!icon.isNull()) {
        // The icon is at most 16 pixels square, smaller on a low line, centred vertically, and the
        // text starts 4 pixels after it.
        const int side = std::min(16, height() - 2);
        icon.paint(&painter, QRect(area.left(), (height() - side) / 2, side, side));
        area.setLeft(area.left() + side + 4);
    }
    painter.setPen(StatusColour(m_level, palette()));
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width()));
}

void StatusLineEdit::mouseReleaseEvent(QMouseEvent* event) {
    QLineEdit::mouseReleaseEvent(event);
    // A click counts only when the left button is released inside the line; a press dragged
    // outside does not ask for the list.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
}

StatusHistoryList::StatusHistoryList(QWidget* parent) : QListWidget(parent) {
    setObjectName(QStringLiteral("statusHistory"));
    // As a popup it is its own top-level window and closes when the user clicks outside it.
    setWindowFlag(Qt::Popup);
    setWordWrap(false);
    setUniformItemSizes(true);
}

void StatusHistoryList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        hide();
        return;
    }
    QListWidget::keyPressEvent(event);
}

void StatusHistoryList::showMessages(const std::deque<StatusMessage>& messages) {
    clear();
    for (const StatusMessage& m : messages) {
        auto* item = new QListWidgetItem(
            StatusIcon(m.level, style()),
            m.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral("  ") + m.text,
            this);
        item->setToolTip(m.text);
        if (m.level != StatusLevel::Info) item->setForeground(StatusColour(m.level, palette()));
    }
    // The newest message is last, so the list scrolls to it.
    if (count() > 0) scrollToItem(item(count() - 1));
}

}  // namespace orsel
