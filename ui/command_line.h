#pragma once

#include <QDir>
#include <QStringList>

class QCommandLineParser;

namespace orsel {

// orsel-telemetry [--help] [--version] [FILE...]
void SetUpCommandLine(QCommandLineParser& parser);

// The files named on the command line, absolute (relative names are taken from
// `workingFolder`), in the order given.
[[nodiscard]] QStringList FilesToOpen(const QCommandLineParser& parser, const QDir& workingFolder);

}  // namespace orsel
