#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QObject;

namespace orsel {

// How an outside program that was started ended.
struct ProcessOutcome {
    enum class End { FailedToStart, Succeeded, Failed };
    End end = End::Failed;
    int exitCode = 0;
    QString error;  // why it could not start or crashed; empty otherwise
};

// Starts outside programs without a shell and without waiting for them.
class ProcessStarter {
  public:
    virtual ~ProcessStarter() = default;
    // Starts `program` (found on PATH when it names no folder) with `arguments`, each passed
    // as it is. `done` runs once, from the event loop, when the program could not be started
    // or has ended, and never after `context` is gone.
    virtual void start(const QString& program, const QStringList& arguments, QObject* context,
                       std::function<void(const ProcessOutcome&)> done) = 0;
};

// QProcess, owned by the context object.
class QtProcessStarter : public ProcessStarter {
  public:
    void start(const QString& program, const QStringList& arguments, QObject* context,
               std::function<void(const ProcessOutcome&)> done) override;
};

}  // namespace orsel
