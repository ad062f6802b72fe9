#include "cli/file_mode.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "cli/csv_output.h"
#include "cli/messages.h"
#include "cli/sids_run.h"
#include "core/frame_decoder.h"
#include "sources/file_readers.h"
#include "sources/file_selection.h"

namespace orsel::cli {

namespace {

// Decodes every frame into one reused record and writes its CSV line.
class StreamingObserver final : public LoadObserver {
  public:
    StreamingObserver(CsvOutput& output, SidsRun& sids) : m_output(output), m_sids(sids) {}

    void telemetryFrame(std::span<const std::uint8_t> frame, const ReceptionTime& rxTime) override {
        DecodeInto(m_record, m_buffer, frame, rxTime.text);
        m_output.record(m_record);
    }
    void dataFrame(std::span<const std::uint8_t> payload, std::string_view rxTime) override {
        m_sids.fileFrame(payload, rxTime);
    }
    [[nodiscard]] bool wantsConsole() const override { return false; }

  private:
    CsvOutput& m_output;
    SidsRun& m_sids;
    TelemetryRecord m_record;
    FrameBuffer m_buffer;
};

void Complain(const std::filesystem::path& file, const std::string& reason) {
    Say(PrintableName(file.string()) + ": " + reason);
}

// Reads one input of the command line ("-", a file, a FIFO, a device) with its reader.
ReadResult ReadInput(const std::filesystem::path& file, bool satnogs, ReceptionTime& rxTime,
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
    SidsRun sids(options);
    if (!sids.start()) return 1;
    CsvOutput output(options.output, {EnvironmentDecimalSeparator(), options.rxTime});
    if (!output.error().empty()) {
        Say("cannot write " + output.name() + ": " + output.error());
        return 1;
    }
    output.header();

    int status = 0;
    StreamingObserver observer(output, sids);
    ReceptionTime rxTime;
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
    if (!output.finish()) {
        Say("cannot write " + output.name() + ": " + output.error());
        return sids.finish(1);
    }
    return sids.finish(status);
}

}  // namespace orsel::cli
