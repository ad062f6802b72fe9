// The decoding engine: frame decoder, file readers and the CSV writer.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/bench_inputs.h"
#include "core/frame_decoder.h"
#include "export/csv_writer.h"
#include "sources/file_readers.h"

namespace {

using namespace orsel;

// Frames into the store, as the window decodes them (store emptied every 10,000 frames).
void BM_DecodeFrame(benchmark::State& state) {
    TelemetryState telemetry;
    const ReceptionTime rxTime = ReceptionTime::fromText("2022-02-04 13:45:12.345 UTC");
    const auto frame = bench::SampleFrame(1);
    for (auto _ : state) {
        if (telemetry.store.full()) telemetry.store.reset();
        benchmark::DoNotOptimize(DecodeFrame(telemetry, frame, rxTime));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeFrame);

// Frames into one reused record, as orsel-decode decodes them.
void BM_DecodeInto(benchmark::State& state) {
    TelemetryRecord record;
    FrameBuffer buffer;
    const auto frame = bench::SampleFrame(1);
    for (auto _ : state) {
        DecodeInto(record, buffer, frame, "2022-02-04 13:45:12.345 UTC");
        benchmark::DoNotOptimize(record);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeInto);

// Decodes each frame into one record; with console lines when asked (the window's path).
class DecodingObserver final : public LoadObserver {
  public:
    explicit DecodingObserver(bool console) : m_console(console) {}
    void telemetryFrame(std::span<const std::uint8_t> frame, const ReceptionTime& rxTime) override {
        DecodeInto(m_record, m_buffer, frame, rxTime.text);
        ++frames;
    }
    [[nodiscard]] bool wantsConsole() const override { return m_console; }
    void consoleLine(std::string_view line) override { consoleBytes += line.size(); }
    std::size_t frames = 0;
    std::size_t consoleBytes = 0;

  private:
    bool m_console;
    TelemetryRecord m_record;
    FrameBuffer m_buffer;
};

template <typename Reader>
void RunReader(benchmark::State& state, const std::string& content, Reader read) {
    const bool console = state.range(0) != 0;
    const auto bytes =
        std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
    for (auto _ : state) {
        MemoryInput input(bytes);
        DecodingObserver observer(console);
        ReceptionTime rxTime;
        const ReadResult r = read(input, rxTime, observer);
        if (observer.frames != 10000 || !r.ok) state.SkipWithError("frames lost");
        benchmark::DoNotOptimize(observer.consoleBytes);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * content.size()));
    state.SetItemsProcessed(state.iterations() * 10000);
}

// 10,000 frames of a daily log; argument 1: with console lines, as the window reads.
void BM_ReadKissLog(benchmark::State& state) {
    static const std::string log = bench::DailyLog(10000);
    RunReader(state, log, [](ByteInput& in, ReceptionTime& rx, LoadObserver& o) {
        return ReadKissLog(in, rx, o);
    });
}
BENCHMARK(BM_ReadKissLog)->Arg(0)->Arg(1);

void BM_ReadSatnogsCsv(benchmark::State& state) {
    static const std::string text = bench::SatnogsExport(10000);
    RunReader(state, text, [](ByteInput& in, ReceptionTime& rx, LoadObserver& o) {
        return ReadSatnogsCsv(in, rx, o);
    });
}
BENCHMARK(BM_ReadSatnogsCsv)->Arg(0)->Arg(1);

// Stored records read back one after another (fields decoded again, reception time text
// made), as the CSV export of the window reads them before writing each line.
void BM_StoreRead(benchmark::State& state) {
    TelemetryState telemetry;
    const auto frame = bench::SampleFrame(1);
    ReceptionTime rxTime;
    for (int k = 0; k < 10'000; ++k) {
        rxTime.assign("2022-02-04 13:" + std::to_string(10 + k / 600) + ":" +
                      std::to_string(10 + k / 10 % 50) + "." + std::to_string(100 + k % 900) +
                      " UTC");
        (void)DecodeFrame(telemetry, frame, rxTime);
    }
    TelemetryRecord record;
    int k = 0;
    for (auto _ : state) {
        telemetry.store.read(k % 10'000 + 1, record);
        benchmark::DoNotOptimize(record.rxTime.data());
        ++k;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StoreRead);

void BM_CsvRecord(benchmark::State& state) {
    TelemetryRecord record;
    FrameBuffer buffer;
    DecodeInto(record, buffer, bench::SampleFrame(3), "2022-02-04 13:45:12.345 UTC");
    const CsvFormat format{',', state.range(0) != 0};
    std::string out;
    std::size_t bytes = 0;
    for (auto _ : state) {
        out.clear();
        AppendCsvRecord(out, record, format);
        bytes += out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CsvRecord)->Arg(0)->Arg(1);

}  // namespace
