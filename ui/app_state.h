#pragma once

#include <QString>

#include "config/app_paths.h"
#include "config/conf_ini.h"

namespace orsel {

// Program-wide settings and paths (what the window shows is in ViewState).
struct AppState {
    AppPaths paths;
    ConfIni conf;         // conf.ini as read at start (server, port, screenshot button)
    QString imageFolder;  // prefix of screenshot file names (ends with "/" by default)
};

}  // namespace orsel
