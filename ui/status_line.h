#pragma once

#include <QDateTime>
#include <QLineEdit>
#include <QListWidget>
#include <QString>

#include <deque>

namespace orsel {

// How a status message reads: a plain report, a warning or an error.
enum class StatusLevel { Info, Warning, Error };

// One message of the status line, with the time it was shown.
struct StatusMessage {
    QDateTime time;
    StatusLevel level = StatusLevel::Info;
    QString text;
};

// The last messages of the status line, oldest first (at most kCapacity).
class StatusHistory {
  public:
    static constexpr std::size_t kCapacity = 100;
    void add(StatusMessage message);
    [[nodiscard]] const std::deque<StatusMessage>& messages() const { return m_messages; }

  private:
    std::deque<StatusMessage> m_messages;
};

// The window's status line ("Text4"): its text stays whole (text()) and is drawn from its
// start, elided at the end when too long; warnings and errors carry the style's icon and a
// colour; the tooltip holds the whole text. A click asks for the list of recent messages.
class StatusLineEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit StatusLineEdit(QWidget* parent = nullptr);

    void showMessage(const QString& text, StatusLevel level);
    [[nodiscard]] StatusLevel level() const { return m_level; }

  signals:
    void clicked();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    StatusLevel m_level = StatusLevel::Info;
};

// The list a click on the status line opens: each message with its time, newest last.
class StatusHistoryList : public QListWidget {
    Q_OBJECT
  public:
    explicit StatusHistoryList(QWidget* parent = nullptr);
    void showMessages(const std::deque<StatusMessage>& messages);

  protected:
    void keyPressEvent(QKeyEvent* event) override;  // Escape closes it
};

// The text colour and the style's icon of a level (no icon for a plain report).
[[nodiscard]] QColor StatusColour(StatusLevel level, const QPalette& palette);
[[nodiscard]] QIcon StatusIcon(StatusLevel level, const QStyle* style);

}  // namespace orsel
