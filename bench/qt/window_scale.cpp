// The window at scale, as one process: conf.ini asks for MAX_RECORDS records, the log given
// is opened as from the command line, and the program reports the time until the chart is
// painted, chart redraws (one channel, a group of three), a browser step and the resident
// memory that the loaded records take above the empty window.
// Usage: window_scale FILE [MAX_RECORDS]
#include <QAction>
#include <QApplication>
#include <QScrollBar>

#include <unistd.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "ui/main_window.h"
#include "ui/window_model.h"
#include "ui_fakes.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

// CPU time of the process so far: the better figure on a machine that runs other work.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Times {
    double wall;
    double cpu;
};

// Resident set size in bytes.
long long ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// The median wall and CPU times of `runs` calls of `step`, each followed by the window
// painting.
template <typename Step>
Times MedianTimes(int runs, Step&& step) {
    std::vector<double> walls;
    std::vector<double> cpus;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        const double cpu = CpuSeconds();
        step(i);
        QCoreApplication::processEvents();
        walls.push_back(Seconds(start));
        cpus.push_back(CpuSeconds() - cpu);
    }
    std::sort(walls.begin(), walls.end());
    std::sort(cpus.begin(), cpus.end());
    return {walls[walls.size() / 2], cpus[cpus.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: window_scale FILE [MAX_RECORDS]\n");
        return 2;
    }
    const QString file = QString::fromLocal8Bit(argv[1]);
    const std::string maxRecords = argc > 2 ? argv[2] : "1000000";

    orsel::testing::FakePlatform fakes;
    std::ofstream(fakes.paths().confFile, std::ios::binary)
        << "MAX_RECORDS = " << maxRecords << "\r\n";
    orsel::MainWindow window(fakes.platform(), fakes.paths());
    orsel::WindowModel& model = window.model();
    window.show();
    QCoreApplication::processEvents();
    const long long emptyBytes = ResidentBytes();

    const auto start = Clock::now();
    const double startCpu = CpuSeconds();
    window.openFiles({file});
    QCoreApplication::processEvents();  // the chart painted
    const double openSeconds = Seconds(start);
    const double openCpu = CpuSeconds() - startCpu;
    const int records = model.telemetry().store.count();
    const long long loadedBytes = ResidentBytes();

    // Each change drawn at once, as the event loop's next turn would.
    const Times single = MedianTimes(15, [&](int) {
        (void)model.plotChannel(2);
        model.repaint();
    });
    const Times triple = MedianTimes(15, [&](int) {
        (void)model.plotGroup(15);
        model.repaint();
    });
    const Times step = MedianTimes(200, [&](int i) {
        model.moveBrowser(records / 2 + i);
        model.repaint();
    });

    std::printf("records:               %d (capacity %d)\n", records,
                model.telemetry().store.capacity());
    std::printf("                        wall       cpu\n");
    std::printf("open until painted:    %6.3f s  %6.3f s\n", openSeconds, openCpu);
    std::printf("chart redraw, 1 chan:  %6.1f ms %6.1f ms\n", single.wall * 1e3, single.cpu * 1e3);
    std::printf("chart redraw, group 3: %6.1f ms %6.1f ms\n", triple.wall * 1e3, triple.cpu * 1e3);
    std::printf("browser step:          %6.2f ms %6.2f ms\n", step.wall * 1e3, step.cpu * 1e3);
    std::printf("resident: empty %.1f MB, loaded %.1f MB, %.0f bytes/record\n",
                static_cast<double>(emptyBytes) / 1e6, static_cast<double>(loadedBytes) / 1e6,
                records > 0 ? static_cast<double>(loadedBytes - emptyBytes) / records : 0.0);
    std::printf("open_seconds=%.6f\n", openSeconds);
    return records > 0 ? 0 : 1;
}
