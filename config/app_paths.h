#pragma once

#include <filesystem>
#include <string>

namespace orsel {

// Where the program keeps its files. A program folder that can be written (a build tree,
// an unpacked copy) holds conf.ini, the daily KISS logs and the screenshots. An installed
// copy (a folder it cannot write, or a system program folder such as /usr/bin, which root
// could write but must not fill with logs) uses the XDG locations instead:
// $XDG_CONFIG_HOME/orsel/conf.ini (default ~/.config) and $XDG_DATA_HOME/orsel/
// (default ~/.local/share).
struct AppPaths {
    std::filesystem::path programFolder;  // the executable's folder
    std::filesystem::path confFile;       // conf.ini to read
    std::filesystem::path dataFolder;     // daily logs and default screenshot folder
    bool portable = true;                 // true when everything stays in the program folder
};

// The environment values that decide the XDG locations (empty when unset).
struct XdgEnvironment {
    std::string home;
    std::string configHome;
    std::string dataHome;
    [[nodiscard]] static XdgEnvironment FromProcess();
};

[[nodiscard]] AppPaths ResolveAppPaths(const std::filesystem::path& programFolder,
                                       const XdgEnvironment& env = XdgEnvironment::FromProcess());

// True for the folders where installed programs live: the build's install folder for
// programs and the system's own (/usr/bin, /usr/local/bin, /bin, /usr/games).
[[nodiscard]] bool IsSystemProgramFolder(const std::filesystem::path& folder);

// The folder of the running executable (/proc/self/exe), or the current folder.
[[nodiscard]] std::filesystem::path ExecutableFolder();

// Creates the folder (and its parents) when it is missing; false with a reason otherwise.
[[nodiscard]] bool EnsureFolder(const std::filesystem::path& folder, std::string* error = nullptr);

}  // namespace orsel
