#pragma once

#include "cli/options.h"

namespace orsel::cli {

// Decodes live from a KISS server (--connect); the exit status.
[[nodiscard]] int RunConnectMode(const Options& options);

}  // namespace orsel::cli
