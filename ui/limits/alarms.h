#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

#include "ui/status_line.h"

namespace orsel {

class Clock;
class ProcessStarter;
class StatusLine;

// What the window does when live telemetry needs the operator: a red episode is said on the
// status line (where it stands until acknowledged or a newer alarm comes), sent as a
// desktop notification and handed to ALARM_COMMAND, whose failure goes to the history as an
// error; the time since the last frame shows next to the lamp while the TCP client is
// ticked, and after SILENCE_MINUTES without a frame a warning is said and ALARM_COMMAND
// runs once with "silence".
class Alarms : public QObject {
    Q_OBJECT
  public:
    struct Ports {
        StatusLine& status;
        std::function<void(const QString&)> showLastHeard;  // next to the lamp; empty: none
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
    // "Acknowledge all": the alarm leaves the status line.
    void acknowledged();

    // "last frame 12 s ago", "last frame 3 min 05 s ago", "last frame 2 h 03 min ago".
    [[nodiscard]] static QString lastHeardText(std::chrono::seconds since);

  private:
    void notifyDesktop(const QString& summary, const QString& body);
    void runCommand(const QStringList& arguments);

    Ports m_ports;
    QString m_command;
    int m_silenceMinutes = 0;
    bool m_listening = false;
    bool m_silenceSaid = false;
    bool m_heardAny = false;  // a frame was heard since listening began
    std::chrono::system_clock::time_point m_lastHeard{};
};

}  // namespace orsel
