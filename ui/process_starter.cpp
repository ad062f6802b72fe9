#include "ui/process_starter.h"

#include <QProcess>

#include <memory>

#include "export/stop_signals.h"

namespace orsel {

void QtProcessStarter::start(const QString& program, const QStringList& arguments, QObject* context,
                             std::function<void(const ProcessOutcome&)> done) {
    auto* process = new QProcess(context);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // The window blocks the stop signals in its threads; the command starts without that mask.
    process->setChildProcessModifier([] { UnblockStopSignals(); });
    // Queued, so that `done` never runs inside start(). errorOccurred and finished can both
    // come for one run (a crash): the first one reports.
    auto report = std::make_shared<std::function<void(const ProcessOutcome&)>>(std::move(done));
    auto finish = [process, report](const ProcessOutcome& outcome) {
        if (*report) {
            const auto callback = std::move(*report);
            *report = nullptr;
            callback(outcome);
        }
        process->deleteLater();
    };
    QObject::connect(
        process, &QProcess::errorOccurred, process,
        [process, finish](QProcess::ProcessError error) {
            if (error != QProcess::FailedToStart) return;  // finished follows
            finish({ProcessOutcome::End::FailedToStart, 0, process->errorString()});
        },
        Qt::QueuedConnection);
    QObject::connect(
        process, &QProcess::finished, process,
        [process, finish](int exitCode, QProcess::ExitStatus status) {
            const bool ok = status == QProcess::NormalExit && exitCode == 0;
            finish({ok ? ProcessOutcome::End::Succeeded : ProcessOutcome::End::Failed, exitCode,
                    status == QProcess::CrashExit ? process->errorString() : QString()});
        },
        Qt::QueuedConnection);
    process->start();
}

}  // namespace orsel
