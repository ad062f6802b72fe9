#pragma once

// What the window benchmarks share: a shown window with its store filled, and main().
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QCheckBox>

#include <algorithm>
#include <string>

#include "bench/bench_inputs.h"
#include "ui/main_window.h"
#include "ui/window_model.h"
#include "ui_fakes.h"

namespace orsel::bench {

// A shown window on faked seams whose store holds `records` records (its capacity raised
// to fit), received one a second, with "B" set as asked.
struct FilledWindow {
    testing::FakePlatform fakes;
    MainWindow window{fakes.platform(), fakes.paths()};

    FilledWindow(int records, bool bars) {
        window.controls().barsToggle->setChecked(bars);
        window.model().telemetry().store.setCapacity(
            std::max(records, window.model().telemetry().store.capacity()));
        window.show();
        for (int i = 0; i < records; ++i) {
            const auto rxTime =
                ReceptionTime::fromText("2022-02-04 13:" + std::to_string(10 + i / 60 % 50) + ":" +
                                        std::to_string(10 + i % 50) + ".000 UTC");
            (void)window.model().decodeFrame(SampleFrame(i), rxTime);
        }
    }
};

// Runs the benchmarks of the executable on the offscreen platform unless another is set.
inline int RunWindowBenchmarks(int argc, char** argv) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace orsel::bench
