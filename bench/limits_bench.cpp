// Judging by limits: a load of 10,000,000 records against its judging with all 24 channels
// limited, and one live record's judging as the window does it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "bench/bench_inputs.h"
#include "core/frame_decoder.h"
#include "limits/episodes.h"

namespace {

using namespace orsel;

constexpr int kRecords = 10'000'000;

// Every channel limited, yellow beyond +-yellow and red beyond +-(yellow + 10000) (the
// temperature in thousandths of that): the sample frames' values spread evenly over the
// 16-bit range, so 20000 puts about 60 % of all values outside, 31000 about 5 %.
LimitSet AllChannels(double yellow = 20000) {
    LimitSet set;
    for (int c = 0; c < kChannelCount; ++c) {
        auto& l = set.channels[static_cast<std::size_t>(c)];
        const double scale = c == 0 ? 0.001 : 1.0;  // the temperature is in tenths of a degree
        const double red = std::min(yellow + 10000, 32767.0);
        l.redLow = -red * scale;
        l.yellowLow = -yellow * scale;
        l.yellowHigh = yellow * scale;
        l.redHigh = red * scale;
        l.persistence = 1 + c % 3;
    }
    return set;
}

// The store of a load, shared by the benchmarks below (built by the first).
std::unique_ptr<TelemetryState>& Loaded() {
    static std::unique_ptr<TelemetryState> telemetry;
    return telemetry;
}

// The load: frames decoded into the store, as the window decodes a file (reading the file
// not counted, so the ratio to it is the larger).
void BM_Load10M(benchmark::State& state) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < 256; ++i) frames.push_back(bench::SampleFrame(i));
    for (auto _ : state) {
        auto telemetry = std::make_unique<TelemetryState>();
        telemetry->store.setCapacity(kRecords);
        const auto rxTime = ReceptionTime::fromText("2022-02-04 13:45:12.345 UTC");
        for (int i = 0; i < kRecords; ++i) (void)DecodeFrame(*telemetry, frames[i & 255], rxTime);
        Loaded() = std::move(telemetry);
    }
    state.SetItemsProcessed(kRecords);
}
BENCHMARK(BM_Load10M)->Iterations(1)->Unit(benchmark::kMillisecond);

// The load's judging: every record of the store, channel by channel.
void BM_Judge10M(benchmark::State& state) {
    const LimitSet limits = AllChannels(static_cast<double>(state.range(0)));
    std::size_t episodes = 0;
    for (auto _ : state) {
        EpisodeFinder finder(limits);  // as the window judges a load
        finder.addStore(Loaded()->store);
        episodes = finder.episodes().size();
    }
    state.counters["episodes"] = static_cast<double>(episodes);
    state.SetItemsProcessed(kRecords);
}
BENCHMARK(BM_Judge10M)->Arg(31000)->Arg(20000)->Iterations(1)->Unit(benchmark::kMillisecond);

// A live record: read back from the store and judged, as the window's watch does.
void BM_LiveRecord(benchmark::State& state) {
    const RecordStore& store = Loaded()->store;
    EpisodeFinder finder(AllChannels());
    TelemetryRecord record;
    int k = 0;
    for (auto _ : state) {
        k = k % kRecords + 1;
        store.read(k, record);
        benchmark::DoNotOptimize(finder.add(k, record.values, [&] { return store.rxInstant(k); }));
        if (finder.episodes().size() > 100'000) finder.reset();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LiveRecord);

}  // namespace
