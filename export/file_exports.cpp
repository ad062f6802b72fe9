#include "export/file_exports.h"

#include <string>

namespace orsel {

FileResult WriteCsvExport(const std::filesystem::path& path,
                          std::span<const TelemetryRecord> records, const CsvFormat& format) {
    constexpr std::size_t kBlock = 1 << 16;
    ReplacingFile file(path);
    std::string block;
    block.reserve(kBlock + 1024);
    AppendCsvHeader(block, format);
    for (const TelemetryRecord& record : records) {
        AppendCsvRecord(block, record, format);
        if (block.size() >= kBlock) {
            if (!file.write(block)) break;
            block.clear();
        }
    }
    file.write(block);
    return file.commit();
}

FileResult WriteTlmReport(const std::filesystem::path& path, const ReportTexts& texts) {
    return WriteFileReplacing(path, BuildTlmReport(texts));
}

}  // namespace orsel
