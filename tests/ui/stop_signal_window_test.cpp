// The window ended by a stop signal: it closes as File > Exit does, and the archive then
// holds every live frame of the daily log.
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <iterator>
#include <optional>

#include "archive/archive_file.h"
#include "sources/qt/live_client.h"
#include "tests/support/kiss_frames.h"
#include "ui/live/live_panel.h"
#include "ui/process_starter.h"
#include "ui/stop_signal_close.h"
#include "window_harness.h"

using namespace orsel;
using namespace orsel::testing;

class StopSignalWindowTest : public QObject {
    Q_OBJECT

    // The timestamp records of the daily logs in `folder` (one before each logged frame).
    static int loggedFrames(const QString& folder) {
        int n = 0;
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*_orsel.kss")})) {
            std::ifstream in((folder + QLatin1Char('/') + name).toStdString(), std::ios::binary);
            const std::string log((std::istreambuf_iterator<char>(in)), {});
            for (auto at = log.find(" UTC\xC0"); at != std::string::npos;
                 at = log.find(" UTC\xC0", at + 1))
                ++n;
        }
        return n;
    }

  private slots:
    void sigtermClosesTheWindowAndTheArchiveIsComplete() {
        QTemporaryDir archiveDir;
        const std::string archive = archiveDir.path().toStdString() + "/live.sqlite";
        auto h = std::make_unique<WindowHarness>("ARCHIVE_FILE = " + archive + "\r\n");
        h->window.show();
        CloseOnStopSignals(h->window);
        // Frames in many reads, so that the archive's worker has batches in hand.
        for (int i = 0; i < 300; ++i) {
            const auto frame = KissFrame(0x00, MakeFrame(i));
            h->window.livePanel().client().feed(frame);
        }
        const int logged = loggedFrames(h->fakes.folder.path());
        QCOMPARE(logged, 300);
        QVERIFY(::kill(::getpid(), SIGTERM) == 0);  // to the process: any thread may take it
        QTRY_VERIFY_WITH_TIMEOUT(!h->window.isVisible(), 5'000);
        h.reset();  // what follows File > Exit: the window and its archive end
        ArchiveFile file;
        QVERIFY(file.open(archive, ArchiveAccess::Read));
        QCOMPARE(file.db().integer("SELECT count(*) FROM receptions").value_or(-1),
                 std::int64_t{logged});
    }

    // A command the window starts (ALARM_COMMAND) does not inherit the blocked stop signals:
    // one that sends itself SIGTERM ends by it.
    void aStartedCommandTakesTheStopSignals() {
        QtProcessStarter starter;
        QObject context;
        std::optional<ProcessOutcome> outcome;
        // A program that leaves its signal mask as it found it (a shell would clear it).
        starter.start(QStringLiteral("python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import os, signal, time\n"
                                      "os.kill(os.getpid(), signal.SIGTERM)\ntime.sleep(5)")},
                      &context, [&](const ProcessOutcome& o) { outcome = o; });
        QTRY_VERIFY_WITH_TIMEOUT(outcome.has_value(), 10'000);
        QCOMPARE(outcome->end, ProcessOutcome::End::Failed);
    }
};

int main(int argc, char** argv) {
    // As the program's main() does, before QApplication starts a thread.
    BlockStopSignals();
    QApplication app(argc, argv);
    StopSignalWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "stop_signal_window_test.moc"
