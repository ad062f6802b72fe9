#include "cli/file_mode.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "cli/csv_output.h"
#include "cli/messages.h"
#include "cli/sids_run.h"
#include "core/frame_decoder.h"
#include "limits/episodes_csv.h"
#include "sources/file_readers.h"
#include "sources/file_selection.h"

namespace orsel::cli {

namespace {

// Decodes every frame into one reused record and writes its CSV line, or, for the report,
// judges it by the limits.
class StreamingObserver final : public LoadObserver {
  public:
    StreamingObserver(CsvOutput& output, SidsRun& sids, EpisodeFinder* report)
        : m_output(output), m_sids(sids), m_report(report) {}

    void telemetryFrame(std::span<const std::uint8_t> frame, std::string_view rxTime) override {
        DecodeInto(m_record, m_buffer, frame, rxTime);
        ++m_number;  // records are numbered in load order, as the window numbers them
        if (m_report) {
            (void)m_report->add(m_number, m_record.values,
                                [&] { return ReceptionInstant(m_record.rxTime); });
        } else {
            m_output.record(m_record);
        }
    }
    void dataFrame(std::span<const std::uint8_t> payload, std::string_view rxTime) override {
        m_sids.fileFrame(payload, rxTime);
    }
    [[nodiscard]] bool wantsConsole() const override { return false; }

  private:
    CsvOutput& m_output;
    SidsRun& m_sids;
    EpisodeFinder* m_report;
    int m_number = 0;
    TelemetryRecord m_record;
    FrameBuffer m_buffer;
};

void Complain(const std::filesystem::path& file, const std::string& reason) {
    Say(PrintableName(file.string()) + ": " + reason);
}

// Reads one input of the command line ("-", a file, a FIFO, a device) with its reader.
ReadResult ReadInput(const std::filesystem::path& file, bool satnogs, std::string& rxTime,
                     LoadObserver& observer) {
    CommandLineInput input = OpenCommandLineInput(file);
    if (input.file) {
        return satnogs ? ReadSatnogsCsv(*input.file, rxTime, observer)
                       : ReadKissLog(*input.file, rxTime, observer);
    }
    if (input.stream) {
        return satnogs ? ReadSatnogsCsv(*input.stream, rxTime, observer)
                       : ReadKissLog(*input.stream, rxTime, observer);
    }
    return {false, input.error};
}

// Input files in load order, by their full paths (standard input, "-", first); each keeps
// the name the user gave.
std::vector<std::filesystem::path> LoadOrder(const std::vector<std::filesystem::path>& files) {
    std::vector<std::pair<std::filesystem::path, std::filesystem::path>> full;
    for (const auto& f : files) {
        std::error_code ec;
        const auto absolute = std::filesystem::absolute(f, ec);
        full.emplace_back(f == "-" ? std::filesystem::path() : (ec ? f : absolute), f);
    }
    std::stable_sort(full.begin(), full.end(),
                     [](const auto& a, const auto& b) { return LoadsBefore(a.first, b.first); });
    std::vector<std::filesystem::path> ordered;
    for (auto& [absolute, given] : full) ordered.push_back(std::move(given));
    return ordered;
}

bool IsInput(const std::filesystem::path& output, const std::vector<std::filesystem::path>& files) {
    return std::any_of(files.begin(), files.end(), [&](const auto& f) {
        std::error_code ec;
        return f != "-" && std::filesystem::equivalent(output, f, ec);
    });
}

}  // namespace

ReaderChoice ReaderFor(const std::filesystem::path& file, ReaderChoice flag) {
    if (flag != ReaderChoice::ByExtension) return flag;
    return IsSatnogsExportName(file) ? ReaderChoice::Satnogs : ReaderChoice::Kiss;
}

int RunFileMode(const Options& options) {
    if (options.output && IsInput(*options.output, options.files)) {
        Complain(*options.output, "is also an input file; it is left unchanged");
        return 1;
    }
    LimitsResult limits;
    if (options.limits) {
        limits = ReadLimitsFile(*options.limits);
        if (!limits.ok()) {
            Say(PrintableName(limits.error));
            return 2;
        }
    }
    std::optional<EpisodeFinder> report;
    if (options.report) report.emplace(limits.limits);
    SidsRun sids(options);
    if (!sids.start()) return 1;
    const char separator = EnvironmentDecimalSeparator();
    CsvOutput output(options.output, {separator, options.rxTime});
    if (!output.error().empty()) {
        Say("cannot write " + output.name() + ": " + output.error());
        return 1;
    }
    if (!report) output.header();

    int status = 0;
    StreamingObserver observer(output, sids, report ? &*report : nullptr);
    std::string rxTime;
    for (const auto& file : LoadOrder(options.files)) {
        const bool satnogs = ReaderFor(file, options.reader) == ReaderChoice::Satnogs;
        if (satnogs) sids.satnogsFile(file);
        const ReadResult r = ReadInput(file, satnogs, rxTime, observer);
        if (!r.ok) {
            Complain(file, r.error);
            status = 1;
        }
        if (!output.error().empty()) break;
    }
    if (report) {
        std::string text;
        AppendEpisodesCsv(text, report->episodes(), separator);
        output.append(text);
        // A failure says more than a red episode: the report may lack records.
        if (status == 0 && report->anyRed()) status = 3;
    }
    if (!output.finish()) {
        Say("cannot write " + output.name() + ": " + output.error());
        return sids.finish(1);
    }
    return sids.finish(status);
}

}  // namespace orsel::cli
