#pragma once

#include <string>

#include "core/telemetry_record.h"

namespace orsel {

// How CSV lines are written. Everything but the decimal separator is fixed: ";" between
// fields and after the last one, CR LF at the end of each line.
struct CsvFormat {
    char decimalSeparator = '.';  // the user's locale's (QLocale in the window, localeconv here)
    bool withRxTime = false;      // one more field: "rx_time" / the record's reception time
};

// "obc_time;" and each channel caption followed by ";" (then "rx_time;"), CR LF.
void AppendCsvHeader(std::string& out, const CsvFormat& format = {});
[[nodiscard]] std::string CsvHeader(const CsvFormat& format = {});

// The record's on-board time and ";", each of the 24 values as "0.00" and ";" (then the
// reception time and ";"), CR LF.
void AppendCsvRecord(std::string& out, const TelemetryRecord& record, const CsvFormat& format = {});
[[nodiscard]] std::string CsvRecord(const TelemetryRecord& record, const CsvFormat& format = {});

// A value with at least one integer digit and exactly two decimals, rounded, minus sign in
// front of negative values, no thousands separator ("-12.80", "32767.00", "2,30").
void AppendFixed2(std::string& out, double value, char decimalSeparator);

}  // namespace orsel
