// The window's costly paths at the store's full size: one chart redraw, and a whole
// 10,000-frame KISS log loaded through the open command until the chart shows.
#include <benchmark/benchmark.h>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QTemporaryDir>

#include <array>
#include <fstream>

#include "bench/bench_inputs.h"
#include "filled_window.h"
#include "ui/main_window.h"
#include "ui/window_model.h"
#include "ui_fakes.h"

namespace orsel {
namespace {

constexpr int kRecords = 10000;

// A shown window whose store holds kRecords records, its chart drawn once.
struct FilledWindow : bench::FilledWindow {
    explicit FilledWindow(bool bars) : bench::FilledWindow(kRecords, bars) {
        window.model().plotChannel(0);
        QCoreApplication::processEvents();
    }
};

// Drawing and painting one chart: the chart is built, laid out, rendered and shown.
void BM_ChartRedraw(benchmark::State& state, bool bars, int series) {
    FilledWindow w(bars);
    for (auto _ : state) {
        if (series == 1) {
            w.window.model().plotChannel(2);
        } else {
            w.window.model().plotGroup(15);  // the magnetometer's three axes
        }
        QCoreApplication::processEvents();
    }
}
BENCHMARK_CAPTURE(BM_ChartRedraw, bars_10k, true, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChartRedraw, lines_10k, false, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChartRedraw, group3_bars_10k, true, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ChartRedraw, group3_lines_10k, false, 3)->Unit(benchmark::kMillisecond);

// "Open KISS File" with the dialog answering at once: reset, read, decode, console,
// closing steps, chart, and the window painted.
void BM_OpenKissLog10k(benchmark::State& state) {
    testing::FakePlatform fakes;
    MainWindow window(fakes.platform(), fakes.paths());
    window.show();
    const QString path = fakes.folder.path() + QStringLiteral("/2022-02-04_orsel.kss");
    std::ofstream(path.toStdString(), std::ios::binary) << bench::DailyLog(kRecords);
    fakes.files.choose({path});
    QCoreApplication::processEvents();
    for (auto _ : state) {
        window.controls().openKissFileAction->trigger();
        QCoreApplication::processEvents();
        if (window.model().telemetry().store.count() != kRecords) state.SkipWithError("not loaded");
    }
}
BENCHMARK(BM_OpenKissLog10k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orsel

int main(int argc, char** argv) {
    return orsel::bench::RunWindowBenchmarks(argc, argv);
}
