#pragma once

#include "cli/options.h"

namespace orsel::cli {

// --archive A --import FILE...: adds KISS logs, SatNOGS exports and other archives to the
// archive and says what it added; the exit status (0, or 1 when a file could not be read or
// the archive not written: what was committed before stays).
[[nodiscard]] int RunArchiveImport(const Options& options);

// --archive A --check: "A: sound: N frames, M receptions" (status 0), or a line for each
// thing wrong with it (status 1).
[[nodiscard]] int RunArchiveCheck(const Options& options);

// The station an import names: --station, else conf.ini's SIDS_SOURCE, else "local".
[[nodiscard]] std::string ImportStation(const Options& options);

}  // namespace orsel::cli
