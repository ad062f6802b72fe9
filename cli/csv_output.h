#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/telemetry_record.h"
#include "export/csv_writer.h"
#include "export/record_lines.h"
#include "export/replacing_file.h"

namespace orsel::cli {

// The decimal separator of the environment's locale (LC_ALL, LC_NUMERIC, LANG); "." when
// the locale's separator is not a single byte.
[[nodiscard]] char EnvironmentDecimalSeparator();

// Record lines (CSV, InfluxDB or JSON lines) collected in a large buffer and written in blocks, to
// standard output (no path) or to OUT: a file that replaces OUT only when finish() succeeds, or
// straight into OUT when it is a device, FIFO, socket or a descriptor (ReplacingFile).
class CsvOutput {
  public:
    CsvOutput(const std::optional<std::filesystem::path>& path, LineFormat format);

    void header() { AppendLineHeader(m_buffer, m_format); }
    void record(const TelemetryRecord& record, const RecordPlace& place) {
        m_leftOut.count(AppendRecordLine(m_buffer, record, place, m_format, m_stamps));
        if (m_buffer.size() >= kFlushSize) flush();
    }
    // Records the format could not write (InfluxDB lines without a time they can hold).
    [[nodiscard]] const LeftOutRecords& leftOut() const { return m_leftOut; }
    // Text of another table, written as the lines are.
    void text(std::string_view text) {
        m_buffer += text;
        if (m_buffer.size() >= kFlushSize) flush();
    }
    // Writes what is buffered; false (and error() set) after a failure.
    bool flush();
    // Flushes and, for a file, puts it in place. False with error() set on any failure.
    [[nodiscard]] bool finish();

    [[nodiscard]] const std::string& error() const { return m_error; }
    // The name used in messages: OUT (PrintableName), or "standard output".
    [[nodiscard]] std::string name() const;

  private:
    static constexpr std::size_t kFlushSize = 1 << 20;

    std::optional<std::filesystem::path> m_path;
    std::unique_ptr<ReplacingFile> m_file;
    LineFormat m_format;
    InfluxTimestamps m_stamps;
    LeftOutRecords m_leftOut;
    std::string m_buffer;
    std::string m_error;
};

}  // namespace orsel::cli
