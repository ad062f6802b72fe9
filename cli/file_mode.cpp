#include "cli/file_mode.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <system_error>

#include "archive/archive_reader.h"
#include "cli/csv_output.h"
#include "cli/messages.h"
#include "cli/push_run.h"
#include "cli/record_filter.h"
#include "cli/sids_run.h"
#include "config/app_paths.h"
#include "config/conf_ini.h"
#include "core/byte_text.h"
#include "core/frame_decoder.h"
#include "export/stop_signals.h"
#include "limits/episodes_csv.h"
#include "sources/file_readers.h"
#include "sources/file_selection.h"
#include "trends/pass_table.h"

namespace orsel::cli {

namespace {

// Decodes every frame into one reused record and, when the filter keeps it, writes its CSV
// line, adds it to the pass table or judges it by the limits.
class StreamingObserver final : public LoadObserver {
  public:
    StreamingObserver(CsvOutput& output, SidsRun& sids, PushRun& push, const RecordFilter& filter,
                      PassTable* passes, EpisodeFinder* report, char separator)
        : m_output(output),
          m_sids(sids),
          m_push(push),
          m_filter(filter),
          m_passes(passes),
          m_report(report),
          m_separator(separator) {}

    // The source each record names from now on.
    void setSource(std::string source) { m_source = std::move(source); }
    // The records of the sequence read that came before the next one (left out of the read).
    void numberAfter(std::uint64_t before) { m_number = before; }

    void telemetryFrame(std::span<const std::uint8_t> frame, const ReceptionTime& rxTime) override {
        ++m_number;  // every record counts, kept or not
        if (m_report) {
            // Judged from the frame's fields a chunk at a time, never decoded to values.
            m_buffer.load(frame);
            if (!m_filter.keeps(rxTime)) {
                // A record left out ends every run, as a normal value does.
                if (m_judgedSinceGap) breakRuns();
                return;
            }
            m_judgedSinceGap = true;
            m_columns.append(static_cast<int>(m_number), BufferFields(m_buffer), rxTime.instant);
            if (m_columns.full()) judgeColumns();
            return;
        }
        DecodeInto(m_record, m_buffer, frame, rxTime.text);
        if (!m_filter.keeps(m_record)) return;
        if (m_passes == nullptr) {
            m_output.record(m_record, {m_number, m_source});
            m_push.record(BufferFields(m_buffer), m_record, {m_number, m_source});
        } else if (rxTime.instant) {
            m_passes->add(m_record, *rxTime.instant);
        } else {
            ++m_untimed;
        }
    }
    [[nodiscard]] std::int64_t untimed() const { return m_untimed; }
    // Judges the records gathered and writes the episodes that are final, then forgets
    // them: the list stays short however many episodes the input holds.
    void judgeColumns() {
        m_report->addColumns(m_columns);
        m_columns.clear();
        writeEpisodes();
    }
    void breakRuns() {
        judgeColumns();
        m_report->breakRuns();
        writeEpisodes();
        m_judgedSinceGap = false;
    }
    // Judges the last records and writes every episode left.
    void finishReport() {
        judgeColumns();
        m_report->finish();
        writeEpisodes();
    }
    void dataFrame(std::span<const std::uint8_t> payload, const ReceptionTime& rxTime) override {
        m_sids.fileFrame(payload, rxTime);
    }
    [[nodiscard]] bool wantsConsole() const override { return false; }

  private:
    void writeEpisodes() {
        const auto& list = m_report->episodes();
        m_lines.clear();
        for (const Episode& e : list) AppendEpisodeCsvLine(m_lines, e, m_separator);
        m_output.text(m_lines);
        m_report->dropSettled(list.size());
    }

    CsvOutput& m_output;
    SidsRun& m_sids;
    PushRun& m_push;
    const RecordFilter& m_filter;
    PassTable* m_passes;
    std::int64_t m_untimed = 0;
    EpisodeFinder* m_report;
    bool m_judgedSinceGap = false;  // records judged since the last record left out
    char m_separator;
    RecordColumns m_columns;
    std::string m_lines;
    TelemetryRecord m_record;
    FrameBuffer m_buffer;
    std::uint64_t m_number = 0;
    std::string m_source;
};

// Reads the archive of --archive as the input, each record naming its station.
int ReadArchiveInput(const Options& options, ArchiveFile& archive, StreamingObserver& observer) {
    const ArchiveQuery query{options.range.from, options.range.to, options.station};
    std::string error;
    const auto before = ArchiveRecordsBefore(archive, query, error);
    if (!before) {
        Complain(*options.archive, error);
        return 1;
    }
    observer.numberAfter(static_cast<std::uint64_t>(*before));
    const ReadResult r = ReadArchive(archive, query, observer, [&](std::string_view station) {
        observer.setSource(std::string(station));
    });
    if (r.ok) return 0;
    Complain(*options.archive, r.error);
    return 1;
}

}  // namespace

// The source a record names: the input's file name without its folder.
std::string SourceName(const std::filesystem::path& file) {
    if (file == "-") return "stdin";
    std::string name = file.filename().string();
    return name.empty() ? file.string() : name;
}

void Complain(const std::filesystem::path& file, const std::string& reason) {
    Say(PrintableName(file.string()) + ": " + reason);
}

// Reads one input of the command line ("-", a file, a FIFO, a device) with its reader.
ReadResult ReadInput(const std::filesystem::path& file, bool satnogs, ReceptionTime& rxTime,
                     LoadObserver& observer) {
    CommandLineInput input = OpenCommandLineInput(file);
    return ReadInput(input, satnogs, rxTime, observer);
}

SqliteHeader InputSqliteHeader(CommandLineInput& input, std::size_t bytes) {
    std::uint8_t head[kSqliteHeaderSize] = {};
    bytes = std::min(bytes, sizeof head);
    std::size_t got = 0;
    if (input.file) {
        got = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, input.file->size()));
        if (!input.file->readAt(0, std::span(reinterpret_cast<char*>(head), got)))
            return SqliteHeader::None;
    } else if (input.stream) {
        const auto peeked = input.stream->peek(std::span(reinterpret_cast<char*>(head), bytes));
        if (!peeked) return SqliteHeader::None;
        got = *peeked;
    }
    return SqliteHeaderOf(std::span(head, got));
}

// A database is no log: read as one it would give made-up frames. Of a stream only the magic
// text is peeked, which the first frame of a live log already covers.
ReadResult ReadInput(CommandLineInput& input, bool satnogs, ReceptionTime& rxTime,
                     LoadObserver& observer) {
    if (InputSqliteHeader(input, input.stream ? kSqliteMagicSize : kSqliteHeaderSize) !=
        SqliteHeader::None) {
        return {false,
                "is a SQLite database, not a log or an export: an archive is read with "
                "--archive FILE and merged with --import",
                {}};
    }
    if (input.file) {
        return satnogs ? ReadSatnogsCsv(*input.file, rxTime, observer)
                       : ReadKissLog(*input.file, rxTime, observer);
    }
    if (input.stream) {
        return satnogs ? ReadSatnogsCsv(*input.stream, rxTime, observer)
                       : ReadKissLog(*input.stream, rxTime, observer);
    }
    return {false, input.error, {}};
}

// Input files in load order, as the window loads a selection: the KISS logs, then the
// SatNOGS exports, each by their full paths (standard input, "-", first); each keeps the
// name the user gave.
std::vector<std::filesystem::path> LoadOrder(const std::vector<std::filesystem::path>& files,
                                             ReaderChoice flag) {
    struct Input {
        bool satnogs;
        std::filesystem::path absolute;
        std::filesystem::path given;
    };
    std::vector<Input> inputs;
    for (const auto& f : files) {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(f, ec);
        inputs.push_back({ReaderFor(f, flag) == ReaderChoice::Satnogs,
                          f == "-" ? std::filesystem::path() : (ec ? f : absolute), f});
    }
    std::stable_sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) {
        if (a.satnogs != b.satnogs) return b.satnogs;
        return LoadsBefore(a.absolute, b.absolute);
    });
    std::vector<std::filesystem::path> ordered;
    for (auto& input : inputs) ordered.push_back(std::move(input.given));
    return ordered;
}

void ReadSummary::add(const std::filesystem::path& file, const LoadCounts& counts) {
    ++m_files;
    m_total += counts;
    if (const auto line = LoadSummaryText(PrintableName(file.string()), counts))
        Say(Priority::Info, *line);
}

void ReadSummary::finish() const {
    if (m_files < 2) return;
    if (const auto line = LoadSummaryText(GroupedNumber(m_files) + " files", m_total))
        Say(Priority::Info, *line);
}

bool IsInput(const std::filesystem::path& output, const std::vector<std::filesystem::path>& files) {
    return std::any_of(files.begin(), files.end(), [&](const auto& f) {
        std::error_code ec;
        return f != "-" && std::filesystem::equivalent(output, f, ec);
    });
}

// --pass-gap, else conf.ini's PASS_GAP, else the default.
int PassGapSeconds(const Options& options) {
    if (options.passGapSeconds) return *options.passGapSeconds;
    const ConfIni conf = ReadConfIni(ResolveAppPaths(ExecutableFolder()).confFile);
    for (const std::string& fault : ConfIniFaults(conf)) Say("conf.ini: " + PrintableName(fault));
    return conf.passGapSeconds.value_or(kDefaultPassGapSeconds);
}

ReaderChoice ReaderFor(const std::filesystem::path& file, ReaderChoice flag) {
    if (flag != ReaderChoice::ByExtension) return flag;
    return IsSatnogsExportName(file) ? ReaderChoice::Satnogs : ReaderChoice::Kiss;
}

int RunFileMode(const Options& options) {
    std::vector<std::filesystem::path> inputs = options.files;
    if (options.archive) inputs.push_back(*options.archive);
    if (options.output && IsInput(*options.output, inputs)) {
        Complain(*options.output, "is also an input file; it is left unchanged");
        return 1;
    }
    // An archive that cannot be read is said before any output is written.
    ArchiveFile archive;
    if (options.archive && !archive.open(*options.archive, ArchiveAccess::Read)) {
        Say(Priority::Error, PrintableName(archive.error()));
        return 1;
    }
    LimitsResult limits;
    if (options.limits) {
        limits = ReadLimitsFile(*options.limits);
        if (!limits.ok()) {
            Say(Priority::Error, PrintableName(limits.error));
            return 2;
        }
    }
    std::optional<EpisodeFinder> report;
    if (options.report) report.emplace(limits.limits);
    SidsRun sids(options);
    if (!sids.start()) return 1;
    PushRun push(options);
    if (!push.start()) return sids.finish(1);
    // The senders' threads are started with the stop signals blocked; decoding files, this
    // thread takes them by their dispositions (half-written outputs removed), the waits for
    // the senders at the end watch them again.
    UnblockStopSignals();
    const char separator = EnvironmentDecimalSeparator();
    CsvOutput output(options.output, {options.format, {separator, options.rxTime}});
    if (!output.error().empty()) {
        Say(Priority::Error, "cannot write " + output.name() + ": " + output.error());
        return 1;
    }
    std::optional<PassTable> passes;
    if (options.passes) {
        passes.emplace(std::int64_t{PassGapSeconds(options)} * 1000);
    } else if (report) {
        std::string header;
        AppendEpisodesCsvHeader(header);
        output.text(header);
    } else {
        output.header();
    }

    int status = 0;
    const RecordFilter filter(options.range);
    StreamingObserver observer(output, sids, push, filter, passes ? &*passes : nullptr,
                               report ? &*report : nullptr, separator);
    if (options.archive) {
        status = ReadArchiveInput(options, archive, observer);
    }
    ReceptionTime rxTime;
    ReadSummary summary;
    for (const auto& file : LoadOrder(options.files, options.reader)) {
        const bool satnogs = ReaderFor(file, options.reader) == ReaderChoice::Satnogs;
        if (satnogs) sids.satnogsFile(file);
        observer.setSource(SourceName(file));
        const ReadResult r = ReadInput(file, satnogs, rxTime, observer);
        if (!r.ok) {
            Complain(file, r.error);
            status = 1;
        } else {
            summary.add(file, r.counts);
        }
        if (!output.error().empty()) break;
    }
    summary.finish();
    SayLeftOut(output.leftOut());
    if (passes) {
        output.text(passes->csv(separator));
        if (observer.untimed() > 0) {
            Say(GroupedNumber(observer.untimed()) +
                " records without a readable reception time belong to no pass");
        }
    }
    if (report) {
        observer.finishReport();
        // A failure says more than a red episode: the report may lack records.
        if (status == 0 && report->anyRed()) status = 3;
    }
    if (!output.finish()) {
        Say(Priority::Error, "cannot write " + output.name() + ": " + output.error());
        return push.finish(sids.finish(1));
    }
    return push.finish(sids.finish(status));
}

}  // namespace orsel::cli
