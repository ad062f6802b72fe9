/*
 * Raises alarms for red channel values and for silence. It reports through the status port, an
 * optional external command and, when built with D-Bus, a desktop notification. setListening
 * starts or stops watching and resets the silence clock. frameHeard records each frame. tick
 * refreshes the last-heard text and raises the silence warning at most once per silence. These
 * calls share m_lastHeard and the three flags, and all times come from the clock port.
 */
#include "ui/limits/alarms.h"

#include <QProcess>
#ifdef ORSEL_WITH_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#endif

#include "config/time_services.h"
#include "core/channel_catalogue.h"
#include "ui/process_starter.h"
#include "ui/window_ports.h"

namespace orsel {

Alarms::Alarms(Ports ports, QObject* parent) : QObject(parent), m_ports(ports) {}

void Alarms::configure(const std::optional<std::string>& command, int silenceMinutes) {
    // Without a command the stored command is empty, and runCommand then starts nothing.
    m_command = command ? QString::fromStdString(*command) : QString();
    m_silenceMinutes = silenceMinutes;
}

QString Alarms::lastHeardText(std::chrono::seconds since) {
    // Negative durations are clamped to zero. For example, 45 gives "45 s", 125 gives "2 min 05 s"
    // and 3725 gives "1 h 02 min". Seconds are dropped once an hour is reached.
    const auto s = std::max<std::int64_t>(since.count(), 0);
    const auto two = [](std::int64_t n) {
        return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    };
    QString text;
    if (s < 60) {
        text = QStringLiteral("%1 s").arg(s);
    } else if (s < 3600) {
        text = QStringLiteral("%1 min %2 s").arg(s / 60).arg(two(s % 60));
    } else {
        text = QStringLiteral("%1 h %2 min").arg(s / 3600).arg(two(s / 60 % 60));
    }
    return QStringLiteral("last frame ") + text + QStringLiteral(" ago");
}

void Alarms::redEpisode(int channel, double value, const QString& time) {
    // Used as an index without a check, so channel must name a catalogue channel.
    const auto& info = kChannels[static_cast<std::size_t>(channel)];
    const QString caption = QString::fromUtf8(info.caption);
    const QString valueText = QString::number(value, 'f', 2);
    const QString body = caption + QStringLiteral(" is red: ") + valueText + QLatin1Char(' ') +
                         QString::fromUtf8(info.unit) +
                         (time.isEmpty() ? QString() : QStringLiteral(" at ") + time);
    m_ports.status.setStatus(QStringLiteral("ALARM: ") + body, StatusLevel::Error,
                             StatusSource::Alarm);
    notifyDesktop(QStringLiteral("ORSEL telemetry alarm"), body);
    // The command receives "red", the caption, the two-decimal value and the time, which is passed
    // even when empty.
    runCommand({QStringLiteral("red"), caption, valueText, time});
}

void Alarms::setListening(bool listening) {
    m_listening = listening;
    // Silence is counted from this call. Clearing m_heardAny keeps the last-heard text empty until
    // the first frame arrives.
    m_lastHeard = m_ports.clock.now();
    m_silenceSaid = false;
    m_heardAny = false;
    // Nothing is shown until a frame has been heard: the lamp says how the connection stands.
    if (m_ports.showLastHeard) m_ports.showLastHeard(QString());
}

void Alarms::frameHeard() {
    m_lastHeard = m_ports.clock.now();
    m_silenceSaid = false;
    m_heardAny = true;
    // Outside listening, the frame is still recorded but no text is shown.
    if (m_listening && m_ports.showLastHeard)
        m_ports.showLastHeard(lastHeardText(std::chrono::seconds(0)));
}

void Alarms::acknowledged() {
    // Clears only status messages raised with the Alarm source.
    m_ports.status.clearStatus(StatusSource::Alarm);
}

void Alarms::tick() {
    if (!m_listening) return;
    const auto since =
        std::chrono::duration_cast<std::chrono::seconds>(m_ports.clock.now() - m_lastHeard);
    if (m_ports.showLastHeard) m_ports.showLastHeard(m_heardAny ? lastHeardText(since) : QString());
    // A limit of zero or less turns the warning off. m_silenceSaid allows one warning until
    // frameHeard or setListening resets it. With a 5-minute limit, a tick at 4:59 stays quiet and
    // the first tick at 5:00 or later warns.
    if (m_silenceMinutes <= 0 || since < std::chrono::minutes(m_silenceMinutes) || m_silenceSaid)
        return;
    m_silenceSaid = true;
    const QString minutes = QString::number(m_silenceMinutes);
    m_ports.status.setStatus(QStringLiteral("WARNING: no frame heard for %1 %2")
                                 .arg(minutes, m_silenceMinutes == 1 ? QStringLiteral("minute")
                                                                     : QStringLiteral("minutes")),
                             StatusLevel::Warning, StatusSource::Live);
    runCommand({QStringLiteral("silence"), minutes});
}

void Alarms::runCommand(const QStringList& arguments) {
    // QProcess::splitCommand keeps quoted words together. The first word is the program, and the
    // alarm's arguments follow the configured ones.
    QStringList words = QProcess::splitCommand(m_command);
    if (words.isEmpty()) return;
    const QString program = words.takeFirst();
    words += arguments;
    m_ports.processes.start(program, words, this, [this, program](const ProcessOutcome& o) {
        if (o.end == ProcessOutcome::End::Succeeded) return;
        // A failed start reports the process error. An unsuccessful run reports its error text, or
        // its exit status when that text is empty. A successful run reports nothing.
        const QString why =
            o.end == ProcessOutcome::End::FailedToStart
                ? o.error
                : (o.error.isEmpty() ? QStringLiteral("exit status %1").arg(o.exitCode) : o.error);
        // An error in the history; a standing alarm keeps the status line.
        m_ports.status.setStatus(QStringLiteral("ALARM_COMMAND %1 failed: %2").arg(program, why),
                                 StatusLevel::Error, StatusSource::Window);
    });
}

void Alarms::notifyDesktop(const QString& summary, const QString& body) {
#ifdef ORSEL_WITH_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus the notification is skipped, and the rest of the alarm still goes
    // ahead.
    if (!bus.isConnected()) return;
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(2)));
    notify << QStringLiteral("ORSEL Telemetry") << 0u << QStringLiteral("org.orsel.telemetry")
           << summary << body << QStringList() << hints << -1;
    // Sent without waiting for an answer (there may be no service): an alarm never holds up
    // the window.
    (void)bus.send(notify);
#else
    (void)summary;
    (void)body;
#endif
}

}  // namespace orsel
