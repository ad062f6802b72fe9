// The live path of orsel-decode --connect without the network: received bytes through the
// deframer, the daily log (one open, write, close per frame), the decoder and the CSV line.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/frame_decoder.h"
#include "export/csv_writer.h"
#include "sources/live_receiver.h"
#include "tests/support/kiss_frames.h"

namespace {

using namespace orsel;

// KissStream concatenates KISS-framed telemetry payloads into one byte stream, and BM_LivePath
// replays that stream through a LiveReceiver writing into a fresh temporary folder. Each iteration
// feeds the stream in chunks, decodes every telemetry frame into one reused record and appends its
// CSV line, then empties the folder so the next iteration starts from an empty log.
std::vector<std::uint8_t> KissStream(int frames) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < frames; ++i) {
        const auto frame = testing::KissFrame(0x00, testing::TelemetryPayload(i));
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

void BM_LivePath(benchmark::State& state) {
    const int frames = 10000;
    const std::vector<std::uint8_t> stream = KissStream(frames);
    std::string folder = (std::filesystem::temp_directory_path() / "orsel-bench-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so it needs the string's own writable buffer.
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const SystemClock clock;
    LiveReceiver receiver(folder, clock);
    TelemetryRecord record;
    FrameBuffer buffer;
    std::string csv;
    constexpr std::size_t kRead = 64 * 1024;
    for (auto _ : state) {
        // Fixed 64 KiB chunks, as a socket read might deliver them, so a chunk's end can fall
        // inside a frame.
        for (std::size_t at = 0; at < stream.size(); at += kRead) {
            // The last chunk takes only the bytes left, shorter than kRead.
            const std::size_t n = std::min(kRead, stream.size() - at);
            receiver.feed(std::span(stream).subspan(at, n), [&](const LiveFrame& frame) {
                if (!frame.isTelemetry()) return;
                DecodeInto(record, buffer, frame.payload, frame.rxTime.text);
                AppendCsvRecord(csv, record);
            });
            // The CSV text is dropped after each chunk so it never holds the whole stream.
            csv.clear();
        }
        // Keep the log from growing across iterations.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::remove(entry.path());
    }
    state.SetItemsProcessed(state.iterations() * frames);
    std::filesystem::remove_all(folder);
}
// Real time is reported because each frame also opens, writes and closes the log file, and CPU
// time alone would leave out that I/O.
BENCHMARK(BM_LivePath)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
