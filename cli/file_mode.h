#pragma once

#include "cli/options.h"

namespace orsel::cli {

// Decodes the files of the command line to CSV; the exit status (0, or 1 when a file could
// not be read or the output not written).
[[nodiscard]] int RunFileMode(const Options& options);

// The reader a file gets: the flag's, or by its extension (".csv" in any case: SatNOGS).
[[nodiscard]] ReaderChoice ReaderFor(const std::filesystem::path& file, ReaderChoice flag);

}  // namespace orsel::cli
