#pragma once

#include <QString>

#include "config/app_paths.h"
#include "config/conf_ini.h"

namespace orsel {

// Program-wide settings and paths beside the telemetry state.
struct AppState {
    AppPaths paths;
    ConfIni conf;            // conf.ini as read at start (server, port, screenshot button)
    QString lastOpenedPath;  // input file loaded last; empty until a file is opened
    QString imageFolder;     // prefix of screenshot file names (ends with "/" by default)
};

}  // namespace orsel
