#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QScreen>
#include <QTimer>

#include "config/app_paths.h"
#include "orsel_version.h"
#include "ui/command_line.h"
#include "ui/main_window.h"
#include "ui/stop_signal_close.h"

int main(int argc, char* argv[]) {
    // Before QApplication starts a thread: the signals that end the program stay blocked in
    // every thread, and the window takes them from its event loop (CloseOnStopSignals).
    orsel::BlockStopSignals();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orsel-telemetry"));
    QApplication::setApplicationVersion(QString::fromLatin1(orsel::kProgramVersion));
    // Lets the desktop match the window to its launcher entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orsel.telemetry"));
    QCommandLineParser parser;
    orsel::SetUpCommandLine(parser);
    parser.process(app);  // --help and --version answer and end here

    orsel::MainWindow window(orsel::Platform{}, orsel::ResolveAppPaths(orsel::ExecutableFolder()));
    window.adjustSize();
    if (const QScreen* screen = window.screen()) {
        window.move(screen->availableGeometry().center() - window.rect().center());
    }
    window.show();
    orsel::CloseOnStopSignals(window);
    const QStringList files = orsel::FilesToOpen(parser, QDir::current());
    // Loaded once the window is on screen, as if dropped on it.
    if (!files.isEmpty())
        QTimer::singleShot(0, &window, [&window, files] { window.openFiles(files); });
    return QApplication::exec();
}
