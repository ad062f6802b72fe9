// The window's handling of one live frame with 10,000 records stored: console line, daily
// log, status line, browser and the chart redrawn over all records.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/frame_decoder.h"
#include "filled_window.h"
#include "tests/support/kiss_frames.h"
#include "ui/live/live_panel.h"
#include "ui/main_window.h"
#include "ui/window_model.h"

namespace {

using namespace orsel;

using testing::TelemetryPayload;

void BM_LiveFrameAtFullStore(benchmark::State& state, bool bars) {
    std::string folder = (std::filesystem::temp_directory_path() / "orsel-bench-XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    AppPaths paths;
    paths.programFolder = folder;
    paths.confFile = std::filesystem::path(folder) / "conf.ini";
    paths.dataFolder = folder;
    MainWindow window(Platform{}, paths);
    window.show();
    LivePanel* panel = &window.livePanel();
    window.controls().barsToggle->setChecked(bars);
    // 9,999 records, then the measured frames: the first makes 10,000, the others find the
    // store full and still cost the listing, the log and the redraw over 10,000 records.
    for (int i = 0; window.model().telemetry().store.count() < RecordStore::kDefaultCapacity - 1;
         ++i)
        (void)window.model().decodeFrame(TelemetryPayload(i), {});
    window.model().markChannel(0);
    const std::vector<std::uint8_t> frame = testing::KissFrame(0x00, TelemetryPayload(12345));
    for (auto _ : state) {
        panel->client().feed(frame);
        QCoreApplication::processEvents();
    }
    state.SetItemsProcessed(state.iterations());
    std::filesystem::remove_all(folder);
}
BENCHMARK_CAPTURE(BM_LiveFrameAtFullStore, bars, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LiveFrameAtFullStore, lines, false)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return orsel::bench::RunWindowBenchmarks(argc, argv);
}
