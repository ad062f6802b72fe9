/*
 * Decides where the configuration and the data live. They stay beside the executable when its
 * folder can be written and is not a system program folder. Otherwise they go to the XDG locations
 * taken from the environment.
 */
#include "config/app_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace orsel {

namespace {
std::string EnvValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// XDG says relative values are invalid and must be ignored.
std::filesystem::path XdgBase(const std::string& value, const std::string& home,
                              const char* fallback) {
    // Only an absolute value is used; an unset or relative one falls back to home plus the
    // default, or to /tmp when HOME is unset.
    if (!value.empty() && value.front() == '/') return value;
    return std::filesystem::path(home.empty() ? "/tmp" : home) / fallback;
}
}  // namespace

XdgEnvironment XdgEnvironment::FromProcess() {
    return {EnvValue("HOME"), EnvValue("XDG_CONFIG_HOME"), EnvValue("XDG_DATA_HOME")};
}

AppPaths ResolveAppPaths(const std::filesystem::path& programFolder, const XdgEnvironment& env) {
    AppPaths paths;
    paths.programFolder = programFolder;
    if (!IsSystemProgramFolder(programFolder) && ::access(programFolder.c_str(), W_OK) == 0) {
        paths.confFile = programFolder / "conf.ini";
        paths.dataFolder = programFolder;
        paths.portable = true;
        return paths;
    }
    paths.confFile = XdgBase(env.configHome, env.home, ".config") / "orsel" / "conf.ini";
    paths.dataFolder = XdgBase(env.dataHome, env.home, ".local/share") / "orsel";
    paths.portable = false;
    return paths;
}

bool IsSystemProgramFolder(const std::filesystem::path& folder) {
    const char* const system[] = {ORSEL_INSTALL_BINDIR, "/usr/bin", "/usr/local/bin", "/bin",
                                  "/usr/games"};
    std::error_code ec;
    for (const char* candidate : system) {
        // equivalent compares the files themselves, so another spelling of /usr/bin still matches;
        // a folder that does not exist sets ec and counts as no match.
        if (std::filesystem::equivalent(folder, candidate, ec)) return true;
    }
    return false;
}

std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without /proc the current folder is used; if that fails too, an empty path comes back.
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

bool EnsureFolder(const std::filesystem::path& folder, std::string* error) {
    std::error_code ec;
    // An existing folder is accepted as it is; a file at that path makes create_directories fail
    // with a reason.
    if (std::filesystem::is_directory(folder, ec)) return true;
    std::filesystem::create_directories(folder, ec);
    if (ec) {
        if (error) *error = ec.message();
        return false;
    }
    return true;
}

}  // namespace orsel
