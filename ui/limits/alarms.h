#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <optional>

#include "ui/status_line.h"

namespace orsel {

class Clock;
class ProcessStarter;
class StatusLine;
struct ViewState;

// What the window does when live telemetry needs the operator: a red episode is said on the
// status line, sent as a desktop notification and handed to ALARM_COMMAND; "Last heard"
// shows on the status line while the TCP client is ticked, and after SILENCE_MINUTES
// without a frame it becomes a warning and ALARM_COMMAND runs once with "silence".
class Alarms : public QObject {
    Q_OBJECT
  public:
    struct Ports {
        StatusLine& status;
        const ViewState& view;  // what the status line shows now
        ProcessStarter& processes;
        const Clock& clock;
    };
    Alarms(Ports ports, QObject* parent = nullptr);

    // ALARM_COMMAND (program and its own arguments, split as a shell would split words but
    // run without one) and SILENCE_MINUTES (0: never).
    void configure(const std::optional<std::string>& command, int silenceMinutes);

    void redEpisode(int channel, double value, const QString& time);
    void setListening(bool listening);
    void frameHeard();
    // Once a second: the time since the last frame, and the silence warning.
    void tick();

    [[nodiscard]] static QString lastHeardText(std::chrono::seconds since);

  private:
    void notifyDesktop(const QString& summary, const QString& body);
    void runCommand(const QStringList& arguments);
    void say(const QString& text, StatusLevel level = StatusLevel::Info);

    Ports m_ports;
    QString m_command;
    int m_silenceMinutes = 0;
    bool m_listening = false;
    bool m_silenceSaid = false;
    std::chrono::system_clock::time_point m_lastHeard{};
    QString m_lastHeardShown;  // the "Last heard" text this put on the status line
};

}  // namespace orsel
