#pragma once

#include <filesystem>
#include <span>

#include "core/record_store.h"
#include "core/telemetry_record.h"
#include "export/csv_writer.h"
#include "export/replacing_file.h"
#include "export/tlm_report.h"

namespace orsel {

// The CSV export of the window: the header and one line per record, in the store's order.
// The file appears only once it is complete; on failure the result says why.
[[nodiscard]] FileResult WriteCsvExport(const std::filesystem::path& path,
                                        std::span<const TelemetryRecord> records,
                                        const CsvFormat& format);
[[nodiscard]] FileResult WriteCsvExport(const std::filesystem::path& path,
                                        const RecordStore::Records& records,
                                        const CsvFormat& format);

// The one-record report (BuildTlmReport), written the same way.
[[nodiscard]] FileResult WriteTlmReport(const std::filesystem::path& path,
                                        const ReportTexts& texts);

}  // namespace orsel
