// The Trends window at MAX_RECORDS (10,000,000 records), three channels in two panes:
// opening, a zoom or pan step, the statistics of the view, one live frame with Follow on,
// and the memory of the summaries. ORSEL_TRENDS_SWAPPED=1 stores the later half of the time
// first, as two logs opened out of time order.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <cstdio>
#include <memory>
#include <string>

#include "filled_window.h"
#include "trends/trend_data.h"
#include "ui/trends/trends_window.h"
#include "ui_fakes.h"

namespace {

using namespace orsel;

const std::vector<int> kChannels{0, 2, 4};  // C, mV, mV: two panes

// Passes of 600 records one second apart, 90 minutes from one pass to the next.
std::string RxText(int k) {
    const long long s = 1'643'980'000LL + (k / 600) * 5400LL + k % 600;
    const CivilTime t = CivilFromMillis(s * 1000 + (k * 37) % 1000);
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u.%03u UTC", t.year, t.month,
                  t.day, t.hour, t.minute, t.second, t.millis);
    return text;
}

// The time order of the k-th stored record: k, or with the halves swapped, the later half
// first (records after the store's first `count` come in time order, as live ones do).
int TimeOrder(int k, int count) {
    static const bool swapped =
        std::getenv("ORSEL_TRENDS_SWAPPED") && std::atoi(std::getenv("ORSEL_TRENDS_SWAPPED")) != 0;
    if (!swapped || k > count) return k;
    return (k - 1 + count / 2) % count + 1;
}

RecordStore& Store() {
    static RecordStore* store = [] {
        auto* s = new RecordStore(RecordStore::kMaxCapacity);
        FieldBytes fields{};
        const int count = static_cast<int>(std::getenv("ORSEL_TRENDS_RECORDS")
                                               ? std::atoi(std::getenv("ORSEL_TRENDS_RECORDS"))
                                               : RecordStore::kMaxCapacity - 10'000);
        for (int k = 1; k <= count; ++k) {
            fields[kTemperatureFieldIndex] = static_cast<std::uint8_t>(k % 90);
            fields[ChannelFieldIndex(2)] = static_cast<std::uint8_t>(k * 7);
            fields[ChannelFieldIndex(2) + 1] = static_cast<std::uint8_t>(12 + k % 3);
            fields[ChannelFieldIndex(4)] = static_cast<std::uint8_t>(k * 13);
            (void)s->append(fields, ReceptionTime::fromText(RxText(TimeOrder(k, count))));
        }
        return s;
    }();
    return *store;
}

struct Window {
    testing::FakeFileChooser files;
    std::unique_ptr<TrendsWindow> window;
    Window() {
        window = std::make_unique<TrendsWindow>(
            TrendsHost{Store(), files, [](int) {}, QStringLiteral("/dev/null"), 600'000, {}});
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->resize(1200, 800);
        window->show();
        window->showChannels(kChannels);
        QCoreApplication::processEvents();
    }
};

void BM_TrendsOpen(benchmark::State& state) {
    Store();
    for (auto _ : state) {
        Window w;
        benchmark::DoNotOptimize(w.window.get());
        state.PauseTiming();
        w.window.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TrendsOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

// The part of opening that is not drawing: the timeline and the three summaries.
void BM_TrendsDataOpen(benchmark::State& state) {
    Store();
    for (auto _ : state) {
        auto data = std::make_unique<TrendData>(Store());
        data->update();
        for (const int c : kChannels) benchmark::DoNotOptimize(&data->summary(c));
        state.PauseTiming();
        data.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TrendsDataOpen)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TrendsZoomPanStep(benchmark::State& state) {
    Window w;
    int i = 0;
    for (auto _ : state) {
        switch (i++ % 4) {
            case 0:
                w.window->zoom(0.7);
                break;
            case 1:
                w.window->pan(0.1);
                break;
            case 2:
                w.window->pan(-0.1);
                break;
            default:
                w.window->zoom(1 / 0.7);
                break;
        }
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_TrendsZoomPanStep)->Unit(benchmark::kMillisecond);

void BM_TrendsStatistics(benchmark::State& state) {
    TrendData data(Store());
    data.update();
    const Timeline& t = data.timeline();
    for (const int c : kChannels) (void)data.summary(c);
    std::size_t step = 0;
    for (auto _ : state) {
        // A view over most of the records, moved each time.
        const std::size_t begin = (step++ * 7919) % 1000;
        for (const int c : kChannels)
            benchmark::DoNotOptimize(data.summary(c).stats(begin, t.size() - 1000 + begin, t));
    }
    state.counters["summary bytes per record and channel"] =
        static_cast<double>(data.summaryMemory()) /
        static_cast<double>(t.size() * kChannels.size());
}
BENCHMARK(BM_TrendsStatistics)->Unit(benchmark::kMillisecond);

// One live frame taken in with Follow on: timeline, summaries, passes and the view moved to
// the newest; the redraw it asks for is coalesced with those of the other frames of the
// window's 200 ms poll, and measured below.
// The last hour in view with Follow on, as a station watching live frames has it.
void FollowLastHour(Window& w) {
    w.window->viewLast(3'600'000);
    w.window->setFollow(true);
    QCoreApplication::processEvents();
}

// One more live record in the store, taken in by the window.
void TakeLiveRecord(Window& w) {
    static const FieldBytes fields{};
    (void)Store().append(fields, ReceptionTime::fromText(RxText(Store().count() + 1)));
    w.window->takeNewRecords();
}

void BM_TrendsLiveFrameFollow(benchmark::State& state) {
    Window w;
    FollowLastHour(w);
    for (auto _ : state) TakeLiveRecord(w);
    QCoreApplication::processEvents();
}
BENCHMARK(BM_TrendsLiveFrameFollow)->Unit(benchmark::kMillisecond)->Iterations(2000);

// The redraw of the last hour with Follow on after new frames (once per poll).
void BM_TrendsFollowRedraw(benchmark::State& state) {
    Window w;
    FollowLastHour(w);
    for (auto _ : state) {
        TakeLiveRecord(w);
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_TrendsFollowRedraw)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
    return orsel::bench::RunWindowBenchmarks(argc, argv);
}
