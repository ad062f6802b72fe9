// The forwarding queue: adding live frames one at a time (what the receiving thread pays),
// the disk a waiting frame takes, and the memory of frames already forwarded: opening a queue
// that remembers 1,000,000 frames and adding a frame checked against them.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/write_all.h"
#include "forwarding/frame_queue.h"

namespace {

namespace fs = std::filesystem;
using orsel::FrameQueue;
using orsel::SharedFrame;

const orsel::SidsStation kStation{"http://127.0.0.1:1/api/telemetry", 99999, "BENCH", 48.2, 16.4};

fs::path FreshFolder(const char* name) {
    const fs::path folder = fs::temp_directory_path() / name;
    fs::remove_all(folder);
    return folder;
}

SharedFrame Telemetry(std::int64_t i) {
    SharedFrame frame{1'700'000'000'000 + i * 1000, std::vector<std::uint8_t>(61)};
    for (std::size_t b = 0; b < 61; ++b) frame.payload[b] = static_cast<std::uint8_t>(i + b);
    return frame;
}

// Disk blocks of the journals and the position, per waiting frame.
double JournalBytes(const fs::path& folder) {
    double bytes = 0;
    for (const auto& e : fs::directory_iterator(folder)) {
        struct stat st {};
        if (e.path().filename() != "forwarded" && ::stat(e.path().c_str(), &st) == 0)
            bytes += static_cast<double>(st.st_blocks) * 512;
    }
    return bytes;
}

void BM_QueueAddLiveFrame(benchmark::State& state) {
    const fs::path folder = FreshFolder("orsel_queue_bench_add");
    std::string error;
    auto queue = FrameQueue::open(folder, error, 10'000'000);
    std::int64_t i = 0;
    for (auto _ : state) {
        const SharedFrame frame = Telemetry(i++);
        auto added = queue->add(std::span(&frame, 1), kStation);
        benchmark::DoNotOptimize(added);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["disk_bytes_per_frame"] =
        JournalBytes(folder) / static_cast<double>(queue->size());
    queue.reset();
    fs::remove_all(folder);
}
BENCHMARK(BM_QueueAddLiveFrame)->Iterations(100'000);

// A queue folder that remembers 1,000,000 frames as taken (all delivered).
fs::path RememberMillion() {
    const fs::path folder = FreshFolder("orsel_queue_bench_million");
    fs::create_directories(folder);
    orsel::ForwardedFrames forwarded;
    std::string error;
    std::string note;
    (void)forwarded.open(folder / "forwarded", error, note);
    std::vector<std::uint64_t> keys;
    std::vector<std::int64_t> times;
    for (std::int64_t i = 0; i < 1'000'000; ++i) {
        const SharedFrame frame = Telemetry(i);
        keys.push_back(orsel::ForwardedFrames::keyOf(frame));
        times.push_back(frame.rxMillis);
        if (keys.size() == 10'000) {
            (void)orsel::WriteAll(forwarded.file()->fd(), forwarded.remember(keys, times));
            keys.clear();
            times.clear();
        }
    }
    return folder;
}

void BM_OpenRememberingMillionFrames(benchmark::State& state) {
    const fs::path folder = RememberMillion();
    for (auto _ : state) {
        std::string error;
        auto queue = FrameQueue::open(folder, error);
        benchmark::DoNotOptimize(queue);
    }
    state.counters["forwarded_file_MB"] =
        static_cast<double>(fs::file_size(folder / "forwarded")) / 1e6;
    fs::remove_all(folder);
}
BENCHMARK(BM_OpenRememberingMillionFrames)->Unit(benchmark::kMillisecond)->Iterations(5);

// A re-run of the same million frames: every one is checked and skipped.
void BM_ReRunOfMillionFramesSkipped(benchmark::State& state) {
    const fs::path folder = RememberMillion();
    std::string error;
    auto queue = FrameQueue::open(folder, error);
    std::vector<SharedFrame> batch;
    for (std::int64_t i = 0; i < 512; ++i) batch.push_back(Telemetry(i * 1000));
    std::size_t skipped = 0;
    for (auto _ : state) {
        auto added = queue->add(batch, kStation);
        skipped += added.forwarded + added.waiting;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(batch.size()));
    state.counters["all_skipped"] = skipped == state.iterations() * batch.size() ? 1 : 0;
    queue.reset();
    fs::remove_all(folder);
}
BENCHMARK(BM_ReRunOfMillionFramesSkipped);

}  // namespace
