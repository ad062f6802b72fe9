// Prints where a program in this executable's folder keeps its files, one "key=value" a line,
// so the install test can check the choice between the program folder and the XDG folders.

#include <iostream>

#include "config/app_paths.h"

int main() {
    const orsel::AppPaths paths = orsel::ResolveAppPaths(orsel::ExecutableFolder());
    std::cout << "program=" << paths.programFolder.string() << '\n'
              << "conf=" << paths.confFile.string() << '\n'
              << "data=" << paths.dataFolder.string() << '\n'
              << "portable=" << (paths.portable ? 1 : 0) << '\n';
    return 0;
}
