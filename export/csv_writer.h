#pragma once

#include <string>
#include <string_view>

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

// The longest rx_time field, in characters.
inline constexpr std::size_t kRxTimeFieldLength = 64;
// A reception time as the CSV's rx_time field and the window show it: valid UTF-8 without
// control characters. C0 and C1 controls, DEL, U+2028, U+2029 and ";" become spaces, a byte
// that is not part of valid UTF-8 becomes U+FFFD, and the text ends after
// kRxTimeFieldLength characters, so the field is one field of one line, at most four times
// that many bytes, whatever a timestamp record held.
[[nodiscard]] std::string RxTimeField(std::string_view rxTime);

// The record's on-board time and ";", each of the 24 values as "0.00" and ";" (then the
// reception time and ";"), CR LF.
void AppendCsvRecord(std::string& out, const TelemetryRecord& record, const CsvFormat& format = {});
[[nodiscard]] std::string CsvRecord(const TelemetryRecord& record, const CsvFormat& format = {});

// A value with at least one integer digit and exactly two decimals, rounded, minus sign in
// front of negative values, no thousands separator ("-12.80", "32767.00", "2,30"); a value
// that rounds to zero is "0.00", never "-0.00".
void AppendFixed2(std::string& out, double value, char decimalSeparator);

}  // namespace orsel
