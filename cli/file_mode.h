#pragma once

#include "archive/archive_file.h"
#include "cli/options.h"
#include "sources/byte_input.h"
#include "sources/load_observer.h"

namespace orsel::cli {

// Decodes the files of the command line to CSV; the exit status (0, or 1 when a file could
// not be read or the output not written).
[[nodiscard]] int RunFileMode(const Options& options);

// The reader a file gets: the flag's, or by its extension (".csv" in any case: SatNOGS).
[[nodiscard]] ReaderChoice ReaderFor(const std::filesystem::path& file, ReaderChoice flag);

// Shared with the archive's import: the inputs in load order, the source name a record of
// a file carries, reading one input with its reader, and the pass gap in seconds (--pass-gap,
// else conf.ini PASS_GAP, else the default).
[[nodiscard]] std::vector<std::filesystem::path> LoadOrder(
    const std::vector<std::filesystem::path>& files, ReaderChoice flag);
[[nodiscard]] std::string SourceName(const std::filesystem::path& file);
[[nodiscard]] ReadResult ReadInput(const std::filesystem::path& file, bool satnogs,
                                   ReceptionTime& rxTime, LoadObserver& observer);
[[nodiscard]] ReadResult ReadInput(CommandLineInput& input, bool satnogs, ReceptionTime& rxTime,
                                   LoadObserver& observer);
[[nodiscard]] int PassGapSeconds(const Options& options);
// What an input's first bytes (up to `bytes`) say of it as a SQLite database; a stream's are
// peeked, so the reader still gets them. None where they cannot be read (the reader meets
// the error).
[[nodiscard]] SqliteHeader InputSqliteHeader(CommandLineInput& input,
                                             std::size_t bytes = kSqliteHeaderSize);
void Complain(const std::filesystem::path& file, const std::string& reason);

// What the readers could not decode: a line per file that held anything not decoded, and a
// total when more than one file was read; nothing when everything was decoded.
class ReadSummary {
  public:
    void add(const std::filesystem::path& file, const LoadCounts& counts);
    void finish() const;

  private:
    std::uint64_t m_files = 0;
    LoadCounts m_total;
};

}  // namespace orsel::cli
