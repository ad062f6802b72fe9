/*
 * Declares the program's command-line options and turns its positional file arguments into
 * absolute, cleaned paths.
 */
#include "ui/command_line.h"

#include <QCommandLineParser>

namespace orsel {

void SetUpCommandLine(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Decodes, browses and charts the telemetry of the ORSEL satellite."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("Files to open as one selection: SatNOGS exports (*.csv) and KISS logs "
                       "(any other name; these load first)."),
        QStringLiteral("[FILE...]"));
}

QStringList FilesToOpen(const QCommandLineParser& parser, const QDir& workingFolder) {
    QStringList files;
    for (const QString& name : parser.positionalArguments()) {
        // Absolute names stay as given; relative ones resolve against workingFolder. cleanPath
        // removes "." and ".." parts, so "../a/./b.csv" from "/home/x" becomes "/home/a/b.csv".
        files << QDir::cleanPath(workingFolder.absoluteFilePath(name));
    }
    return files;
}

}  // namespace orsel
