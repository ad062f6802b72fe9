// The chart's answers to the mouse in a shown window: a hover update (tooltip text and its
// move) and one wheel step of zoom redrawn, at 10,000 records and at 1,000,000.
#include <qcustomplot.h>
#include <QToolTip>

#include <array>

#include "filled_window.h"
#include "ui/chart/channel_chart.h"

namespace orsel {
namespace {

// A shown window with `records` records charted: channel 2 alone, or the magnetometer group.
struct ChartedWindow : bench::FilledWindow {
    ChartedWindow(int records, bool bars, int series) : bench::FilledWindow(records, bars) {
        window.model().plotChannel(2);
        if (series == 3) window.model().plotGroup(15);  // the magnetometer's three axes
        QCoreApplication::processEvents();
    }
    QCustomPlot* plot() const { return window.controls().chart; }
    // A point of the plot area a given share across it.
    QPoint at(double share) const {
        const QRect area = plot()->axisRect()->rect();
        return {area.left() + static_cast<int>(share * area.width()), area.center().y()};
    }
};

// The pointer moves between two records; each move updates and repaints the tooltip.
void BM_Hover(benchmark::State& state, int records, int series) {
    ChartedWindow w(records, true, series);
    const QPoint points[] = {w.at(0.4), w.at(0.6)};
    int i = 0;
    for (auto _ : state) {
        const QPoint pos = points[i++ % 2];
        QMouseEvent move(QEvent::MouseMove, pos, w.plot()->mapToGlobal(pos), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(w.plot(), &move);
        QCoreApplication::processEvents();
    }
    if (!QToolTip::text().startsWith(QLatin1Char('#'))) state.SkipWithError("no record tip");
    QToolTip::hideText();
}
BENCHMARK_CAPTURE(BM_Hover, single_10k, 10000, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hover, group3_10k, 10000, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Hover, group3_1m, 1000000, 3)->Unit(benchmark::kMillisecond);

// One wheel notch, in and out by turns, each redrawn and painted: value axis fitted, time
// labels and plot drawn again for the records in view.
void BM_ZoomStep(benchmark::State& state, int records, bool bars, int series) {
    ChartedWindow w(records, bars, series);
    const QPoint pos = w.at(0.3);
    int i = 0;
    for (auto _ : state) {
        QWheelEvent wheel(pos, w.plot()->mapToGlobal(pos), QPoint(),
                          QPoint(0, i++ % 2 == 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(w.plot(), &wheel);
        QCoreApplication::processEvents();
    }
    if (w.window.model().chart().recordCount() != records) state.SkipWithError("not charted");
}
BENCHMARK_CAPTURE(BM_ZoomStep, bars_10k, 10000, true, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZoomStep, lines_10k, 10000, false, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZoomStep, group3_bars_10k, 10000, true, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZoomStep, group3_lines_10k, 10000, false, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZoomStep, bars_1m, 1000000, true, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ZoomStep, lines_1m, 1000000, false, 1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace orsel

int main(int argc, char** argv) {
    return orsel::bench::RunWindowBenchmarks(argc, argv);
}
