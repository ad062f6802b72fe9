// The archive in the window, as one process: conf.ini asks for MAX_RECORDS records; the
// archive is opened through File > Open Archive… for the last 30 days and for all of it
// (each until the chart is painted, the station list read as the menu reads it), then the
// same season's KISS logs are opened as files (bench/archive_push_bench gives what a live
// frame costs the window's thread).
// Usage: archive_window ARCHIVE MAX_RECORDS LOG...
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>

#include "ui/archive/archive_open.h"
#include "ui/main_window.h"
#include "ui/window_model.h"
#include "ui_fakes.h"

namespace {

using Clock = std::chrono::steady_clock;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall and CPU seconds of `step`, the window painting after it.
template <typename Step>
void Report(const char* what, Step&& step, orsel::WindowModel& model) {
    const auto start = Clock::now();
    const double cpu = CpuSeconds();
    step();
    QCoreApplication::processEvents();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%-34s %8.3f s wall %8.3f s CPU, %d records\n", what, wall, CpuSeconds() - cpu,
                model.telemetry().store.count());
}

// Opens the archive through the menu, answering the range dialog with `span`.
void OpenThroughMenu(orsel::MainWindow& window, orsel::testing::FakePlatform& fakes,
                     const QString& archive, orsel::ArchiveSpan span) {
    fakes.files.choose({archive});
    QTimer::singleShot(0, &window, [span] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<orsel::ArchiveOpenDialog*>(w);
            if (!dialog) continue;
            dialog->findChild<QComboBox*>(QStringLiteral("ArchiveSpan"))
                ->setCurrentIndex(static_cast<int>(span));
            dialog->accept();
        }
    });
    window.findChild<QAction*>(QStringLiteral("MnuOpenArchive"))->trigger();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: archive_window ARCHIVE MAX_RECORDS LOG...\n");
        return 2;
    }
    const QString archive = QString::fromLocal8Bit(argv[1]);
    QStringList logs;
    for (int i = 3; i < argc; ++i) logs << QString::fromLocal8Bit(argv[i]);

    orsel::testing::FakePlatform fakes;
    std::ofstream(fakes.paths().confFile, std::ios::binary)
        << "MAX_RECORDS = " << argv[2] << "\r\n";
    orsel::MainWindow window(fakes.platform(), fakes.paths());
    orsel::WindowModel& model = window.model();
    window.show();
    QCoreApplication::processEvents();

    Report(
        "archive, last 30 days:",
        [&] { OpenThroughMenu(window, fakes, archive, orsel::ArchiveSpan::Last30Days); }, model);
    Report(
        "archive, all:", [&] { OpenThroughMenu(window, fakes, archive, orsel::ArchiveSpan::All); },
        model);
    Report(
        "the same KISS logs as files:", [&] { window.openFiles(logs); }, model);
    return 0;
}
