#include <QApplication>
#include <QScreen>

#include "config/app_paths.h"
#include "orsel_version.h"
#include "ui/main_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("orsel-telemetry"));
    QApplication::setApplicationVersion(QString::fromLatin1(orsel::kProgramVersion));
    // Lets the desktop match the window to its launcher entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.orsel.telemetry"));
    orsel::MainWindow window(orsel::Platform{}, orsel::ResolveAppPaths(orsel::ExecutableFolder()));
    window.adjustSize();
    if (const QScreen* screen = window.screen()) {
        window.move(screen->availableGeometry().center() - window.rect().center());
    }
    window.show();
    return QApplication::exec();
}
