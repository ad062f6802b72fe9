#include "cli/connect_mode.h"

#include <cstdio>

namespace orsel::cli {

int RunConnectMode(const Options& /*options*/) {
    std::fputs("orsel-decode: --connect is not available yet\n", stderr);
    return 1;
}

}  // namespace orsel::cli
