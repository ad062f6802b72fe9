// Judging by limits: a load of 10,000,000 records against its judging with all 24 channels
// limited, and one live record's judging as the window does it. Two kinds of values: frames
// whose values jump about (the worst case: millions of episodes), and frames whose values
// move as a pass's do, a few limits crossed now and then (thousands of episodes).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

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

// Frame i of the smooth kind (bench/make_kiss_log.py's "smooth"): channel c is a wave over
// 65,536 frames, its own phase, amplitude 20000 plus noise in -3..3 (the temperature 10.0
// degrees without noise).
constexpr int kSmoothPeriod = 65536;
std::vector<std::uint8_t> SmoothFrame(int i) {
    std::vector<std::uint8_t> f = bench::SampleFrame(i);
    for (int c = 0; c < kChannelCount; ++c) {
        const double phase = 2 * M_PI * ((i + 2731 * c) % kSmoothPeriod) / kSmoothPeriod;
        const auto hash = static_cast<std::uint32_t>(static_cast<std::uint64_t>(i) * 2654435761u +
                                                     static_cast<std::uint64_t>(c) * 40503u);
        const int noise = c == 0 ? 0 : static_cast<int>((hash >> 13) % 7) - 3;
        const double amplitude = c == 0 ? 100 : 20000;
        const auto v = static_cast<std::uint16_t>(
            static_cast<int>(std::floor(amplitude * std::sin(phase) + 0.5)) + noise);
        if (c == 0) {
            f[13] = static_cast<std::uint8_t>(v & 0xFF);
        } else {
            f[static_cast<std::size_t>(2 * c + 13)] = static_cast<std::uint8_t>(v & 0xFF);
            f[static_cast<std::size_t>(2 * c + 14)] = static_cast<std::uint8_t>(v >> 8);
        }
    }
    return f;
}

// For the smooth frames: yellow beyond +-19000, red beyond +-19800 (the temperature 9.5 and
// 9.9 degrees): each channel's wave crosses them twice a period.
LimitSet SmoothLimits() {
    LimitSet set;
    for (int c = 0; c < kChannelCount; ++c) {
        auto& l = set.channels[static_cast<std::size_t>(c)];
        const double scale = c == 0 ? 0.0005 : 1.0;
        l.redLow = -19800 * scale;
        l.yellowLow = -19000 * scale;
        l.yellowHigh = 19000 * scale;
        l.redHigh = 19800 * scale;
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
void Load(benchmark::State& state, const std::vector<std::vector<std::uint8_t>>& frames) {
    const auto rxTime = ReceptionTime::fromText("2022-02-04 13:45:12.345 UTC");
    for (auto _ : state) {
        Loaded().reset();
        auto telemetry = std::make_unique<TelemetryState>();
        telemetry->store.setCapacity(kRecords);
        for (int i = 0; i < kRecords; ++i) {
            (void)DecodeFrame(*telemetry, frames[static_cast<std::size_t>(i) % frames.size()],
                              rxTime);
        }
        Loaded() = std::move(telemetry);
    }
    state.SetItemsProcessed(kRecords);
}

void BM_Load10M(benchmark::State& state) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < 256; ++i) frames.push_back(bench::SampleFrame(i));
    Load(state, frames);
}
BENCHMARK(BM_Load10M)->Iterations(1)->Unit(benchmark::kMillisecond);

// The window's judging of a load: the list is kept (its freeing is not timed).
void Judge(benchmark::State& state, const LimitSet& limits) {
    std::optional<EpisodeFinder> finder;
    for (auto _ : state) {
        finder.emplace(limits);
        finder->addStore(Loaded()->store);
    }
    state.counters["episodes"] = static_cast<double>(finder->episodes().size());
    state.SetItemsProcessed(kRecords);
}

// The load's judging: every record of the store, column by column.
void BM_Judge10M(benchmark::State& state) {
    Judge(state, AllChannels(static_cast<double>(state.range(0))));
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

// The same load and judging with values that move smoothly (the store replaced).
void BM_LoadSmooth10M(benchmark::State& state) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (int i = 0; i < kSmoothPeriod; ++i) frames.push_back(SmoothFrame(i));
    Load(state, frames);
}
BENCHMARK(BM_LoadSmooth10M)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_JudgeSmooth10M(benchmark::State& state) {
    Judge(state, SmoothLimits());
}
BENCHMARK(BM_JudgeSmooth10M)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
