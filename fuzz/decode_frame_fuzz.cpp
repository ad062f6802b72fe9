// DecodeFrame and the CSV line on frames of any length and content, and the time of a
// timestamp record on any bytes.
#include "core/frame_decoder.h"
#include "export/csv_writer.h"
#include "fuzz/fuzz_observer.h"
#include "sources/file_readers.h"

using namespace orsel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    // One state for all inputs: the store reserves room for 10,000 records once.
    static TelemetryState state;
    state.store.reset();
    const auto rxTime = ReceptionTime::fromText(
        std::string_view(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 30)));
    int notified = 0;
    DecodeNotifications notify;
    notify.countChanged = [&](int count) { notified = count; };
    notify.frameText = [&](std::string_view text) { fuzz::Check(text.size() <= 6); };
    fuzz::Check(DecodeFrame(state, bytes, rxTime, notify) == DecodeResult::Stored);
    fuzz::Check(notified == 1 && state.store.count() == 1);

    const TelemetryRecord& record = state.store.at(1);
    const std::string line = CsvRecord(record, {',', true});
    fuzz::Check(line.ends_with(";\r\n"));
    for (const double v : record.values) fuzz::Check(v >= -32768 && v <= 32767);

    // A timestamp record that is read has an instant, and its text names UTC.
    ReceptionTime time = rxTime;
    if (KissTimestampTime(bytes, time)) {
        fuzz::Check(time.instant.has_value() && time.text.find("UTC") != std::string::npos);
        fuzz::Check(ReceptionInstant(time.text) == time.instant);
    } else {
        fuzz::Check(time == ReceptionTime{});
    }
    return 0;
}
