/*
 * Writes CSV exports from a span of records or from a record store's view through one template,
 * which builds lines in a memory block and passes each full block of about 64 KiB to a
 * ReplacingFile; commit gives the result. Report writing is handed to BuildTlmReport and
 * WriteFileReplacing.
 */
#include "export/file_exports.h"

#include <string>

namespace orsel {

namespace {

// Writes the header and records 0 to count - 1, each read by read(i, record) into one
// reused record.
template <typename ReadRecord>
FileResult WriteCsvLines(const std::filesystem::path& path, std::size_t count,
                         const CsvFormat& format, ReadRecord&& read) {
    constexpr std::size_t kBlock = 1 << 16;
    ReplacingFile file(path);
    std::string block;
    // The extra room lets the line that crosses the limit fit without a reallocation in most
    // cases.
    block.reserve(kBlock + 1024);
    AppendCsvHeader(block, format);
    TelemetryRecord record;
    for (std::size_t i = 0; i < count; ++i) {
        AppendCsvRecord(block, read(i, record), format);
        if (block.size() >= kBlock) {
            // A failed write ends the loop; the remaining block is still passed on and commit
            // decides the result.
            if (!file.write(block)) break;
            block.clear();
        }
    }
    // The tail below the block size, or just the header when there are no records.
    file.write(block);
    return file.commit();
}

}  // namespace

FileResult WriteCsvExport(const std::filesystem::path& path,
                          std::span<const TelemetryRecord> records, const CsvFormat& format) {
    return WriteCsvLines(
        path, records.size(), format,
        [&](std::size_t i, TelemetryRecord&) -> const TelemetryRecord& { return records[i]; });
}

FileResult WriteCsvExport(const std::filesystem::path& path, const RecordStore::Records& records,
                          const CsvFormat& format) {
    return WriteCsvLines(path, records.size(), format,
                         [&](std::size_t i, TelemetryRecord& record) -> const TelemetryRecord& {
                             // Store records are decoded into the one reused record, so memory
                             // stays flat however many are exported.
                             records.read(i, record);
                             return record;
                         });
}

FileResult WriteTlmReport(const std::filesystem::path& path, const ReportTexts& texts) {
    return WriteFileReplacing(path, BuildTlmReport(texts));
}

}  // namespace orsel
