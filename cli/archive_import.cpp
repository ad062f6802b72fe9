#include "cli/archive_import.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "archive/archive_check.h"
#include "archive/archive_reader.h"
#include "archive/archive_writer.h"
#include "cli/file_mode.h"
#include "cli/messages.h"
#include "config/app_paths.h"
#include "config/conf_ini.h"
#include "core/byte_text.h"

namespace orsel::cli {

namespace {

// Receptions per transaction: few commits, and little to do again after a kill.
constexpr std::int64_t kBatch = 20'000;

void SayBusy() {
    Say(Priority::Notice, "the archive is in use by another writer; waiting for it");
}

// Hands every telemetry frame of a file to the writer; after a failure it takes no more.
class ImportObserver final : public LoadObserver {
  public:
    ImportObserver(ArchiveWriter& writer, std::string_view station, std::string source)
        : m_writer(writer), m_station(station), m_source(std::move(source)) {}

    void telemetryFrame(std::span<const std::uint8_t> frame, const ReceptionTime& rxTime) override {
        if (m_failed) return;
        const ArchiveReception reception{frame, rxTime, m_station, m_source, m_imported};
        m_failed = !m_writer.addInBatches(reception, kBatch, SayBusy);
    }
    [[nodiscard]] bool wantsConsole() const override { return false; }
    [[nodiscard]] bool failed() const { return m_failed; }

  private:
    ArchiveWriter& m_writer;
    std::string_view m_station;
    std::string m_source;
    UtcMillis m_imported = ArchiveNow();
    bool m_failed = false;
};

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec);
}

// Says what a merge could not take, a line for each kind.
void SayNotMerged(const std::filesystem::path& file, const MergeOutcome& merged) {
    struct Kind {
        std::int64_t count;
        const char* one;
        const char* many;
    };
    const Kind kinds[] = {
        {merged.skipped, " reception without a frame of 61 bytes skipped",
         " receptions without a frame of 61 bytes skipped"},
        {merged.noFrame, " reception of a frame the archive lacks skipped",
         " receptions of a frame the archive lacks skipped"},
        {merged.noOrigin, " reception of a station and source the archive lacks skipped",
         " receptions of a station and source the archive lacks skipped"},
        {merged.badTime, " reception with a time outside the years 0000 to 9999 skipped",
         " receptions with a time outside the years 0000 to 9999 skipped"},
    };
    for (const Kind& k : kinds) {
        if (k.count > 0)
            Complain(file, CountedText(static_cast<std::uint64_t>(k.count), k.one, k.many));
    }
}

// Merges another archive; false when this archive could not be written (the run stops).
bool MergeInput(const std::filesystem::path& file, ArchiveWriter& writer, int& status) {
    ArchiveFile other;
    if (!other.open(file, ArchiveAccess::Read)) {
        Say(Priority::Error, PrintableName(other.error()));
        status = 1;
        return true;
    }
    const MergeOutcome merged = MergeArchive(other, writer, kBatch);
    SayNotMerged(file, merged);
    if (merged.ok) return true;
    Say(Priority::Error, PrintableName(merged.error));
    status = 1;
    // A fault of the other archive leaves this one usable; one of this archive ends the run.
    return merged.theirs;
}

// What an input is by its first bytes: an archive to merge, or bytes for a reader. A
// database can only be merged from its file (SQLite reads it in place): one through a pipe
// or FIFO, or one whose header is damaged, is refused rather than read as a log.
enum class InputKind { Log, Archive, Refused };

InputKind KindOf(const std::filesystem::path& file, CommandLineInput& input) {
    const SqliteHeader header = InputSqliteHeader(input);
    if (header == SqliteHeader::None) return InputKind::Log;
    if (input.stream) {
        Complain(file,
                 "is a SQLite database read through a pipe or FIFO; an archive is merged "
                 "from its file (give its name); not imported");
    } else if (header == SqliteHeader::Damaged) {
        Complain(file, "is a SQLite database with a damaged header; not imported");
    } else {
        return InputKind::Archive;
    }
    return InputKind::Refused;
}

}  // namespace

std::string ImportStation(const Options& options) {
    if (options.station) return *options.station;
    return StationName(ReadConfIni(ResolveAppPaths(ExecutableFolder()).confFile));
}

int RunArchiveCheck(const Options& options) {
    ArchiveFile archive;
    if (!archive.open(*options.archive, ArchiveAccess::Read)) {
        Say(Priority::Error, PrintableName(archive.error()));
        return 1;
    }
    const ArchiveCheck check = CheckArchive(archive);
    for (const std::string& fault : check.faults) Complain(*options.archive, fault);
    if (!check.faults.empty()) return 1;
    Say(Priority::Info,
        PrintableName(options.archive->string()) +
            ": sound: " + GroupedNumber(static_cast<std::uint64_t>(check.frames)) + " frames, " +
            GroupedNumber(static_cast<std::uint64_t>(check.receptions)) + " receptions");
    return 0;
}

int RunArchiveImport(const Options& options) {
    ArchiveFile archive;
    if (!archive.open(*options.archive, ArchiveAccess::Write)) {
        Say(Priority::Error, PrintableName(archive.error()));
        return 1;
    }
    const std::string station = ImportStation(options);
    ArchiveWriter writer(archive, std::int64_t{PassGapSeconds(options)} * 1000);
    int status = 0;
    ReceptionTime rxTime;  // carries over from file to file, as when the files are decoded
    ReadSummary summary;   // what the readers could not decode, as when the files are decoded
    for (const auto& file : LoadOrder(options.files, options.reader)) {
        if (SameFile(file, *options.archive)) {
            Complain(file, "is the archive itself; it is not imported");
            status = 1;
            continue;
        }
        CommandLineInput input = OpenCommandLineInput(file);
        const InputKind kind = KindOf(file, input);
        if (kind == InputKind::Refused) {
            status = 1;
            continue;
        }
        if (kind == InputKind::Archive) {
            input = {};
            if (!MergeInput(file, writer, status)) break;
            continue;
        }
        const bool satnogs = ReaderFor(file, options.reader) == ReaderChoice::Satnogs;
        ImportObserver observer(writer, station, SourceName(file));
        const ReadResult r = ReadInput(input, satnogs, rxTime, observer);
        if (observer.failed() || !writer.commit()) {
            Say(Priority::Error, PrintableName(writer.error()));
            writer.rollback();
            status = 1;
            break;
        }
        if (!r.ok) {
            Complain(file, r.error);
            status = 1;
        } else {
            summary.add(file, r.counts);
        }
    }
    summary.finish();
    Say(Priority::Info, ArchiveCountsText(writer.counts()));
    return status;
}

}  // namespace orsel::cli
