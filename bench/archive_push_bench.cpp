// What a live frame costs the receiving thread (the window's) when it is archived: the copy
// into LiveArchiver's queue, while the worker writes the frames before it to the archive.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_file.h"
#include "archive/live_archiver.h"

namespace {

void BM_LiveArchivePush(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / "orsel-archive-push-bench";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    orsel::LiveArchiver archiver({folder / "a.sqlite", "A", "live bench", 600'000, {}});
    std::string error;
    if (!archiver.start(error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::uint8_t> frame(61);
    orsel::UtcMillis at = 1'643'982'310'000;
    for (auto _ : state) {
        for (int k = 0; k < 4; ++k)
            frame[static_cast<std::size_t>(8 + k)] = static_cast<std::uint8_t>(at >> (8 * k));
        const orsel::ReceptionTime rx{orsel::ArchiveRxText(at), at};
        at += 1'000;
        archiver.push(frame, rx);
    }
    archiver.stop();
    state.counters["archived"] = static_cast<double>(archiver.counts().newFrames);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_LiveArchivePush)->Iterations(20'000);

}  // namespace
