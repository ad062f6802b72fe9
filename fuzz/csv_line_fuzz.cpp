// The CSV line of any record: 24 values from the input's bytes (every double there is, NaN,
// infinities and -0 included) and an rx_time of any bytes. The line is the on-board time, each
// value as AppendFixed2 writes it alone, and the rx_time field: one line, 26 fields.
#include <algorithm>
#include <cstring>

#include "core/telemetry_record.h"
#include "export/csv_writer.h"
#include "fuzz/fuzz_observer.h"

using namespace orsel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TelemetryRecord record;
    std::size_t used = 0;
    for (double& v : record.values) {
        std::uint8_t bytes[8] = {};
        const std::size_t n = std::min<std::size_t>(8, size - used);
        std::memcpy(bytes, data + used, n);
        used += n;
        // A small number keeps whole tenths common; otherwise the bytes are the double.
        if (bytes[7] == 0x00) {
            v = static_cast<std::int16_t>(bytes[0] | bytes[1] << 8) / (bytes[2] % 2 ? 10.0 : 1.0);
        } else {
            std::memcpy(&v, bytes, 8);
        }
    }
    record.obcTime = "2022/02/04 13:05:09";
    record.rxTime.assign(reinterpret_cast<const char*>(data) + used, size - used);

    const std::string line = CsvRecord(record, {',', true});
    std::string expected = record.obcTime + ";";
    for (const double v : record.values) {
        AppendFixed2(expected, v, ',');
        expected += ';';
    }
    const std::string rx = RxTimeField(record.rxTime);
    fuzz::Check(line == expected + rx + ";\r\n");
    fuzz::Check(line.find_first_of("\r\n") == line.size() - 2);
    fuzz::Check(std::count(rx.begin(), rx.end(), ';') == 0 && rx.size() <= 4 * kRxTimeFieldLength);
    return 0;
}
