// The window on raw data: the file given (a long stretch without FEND) opened as from the
// command line, and the peak resident memory of the process while it loads, against the
// file's size. A piece over 1 MiB is skipped and its console line never made.
// Usage: raw_data_window FILE
#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ui/main_window.h"
#include "ui/window_model.h"
#include "ui_fakes.h"

namespace {

// A field of /proc/self/status in bytes ("VmHWM", "VmRSS").
long long StatusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field + ":", 0) == 0)
            return std::stoll(line.substr(field.size() + 1)) * 1024;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: raw_data_window FILE\n");
        return 2;
    }
    orsel::testing::FakePlatform fakes;
    orsel::MainWindow window(fakes.platform(), fakes.paths());
    window.show();
    QCoreApplication::processEvents();
    const long long emptyPeak = StatusBytes("VmHWM");

    window.openFiles({QString::fromLocal8Bit(argv[1])});
    QCoreApplication::processEvents();
    const long long peak = StatusBytes("VmHWM");
    const auto size = static_cast<long long>(std::filesystem::file_size(argv[1]));
    std::printf("file:                 %.1f MB\n", static_cast<double>(size) / 1e6);
    std::printf("peak resident before: %.1f MB\n", static_cast<double>(emptyPeak) / 1e6);
    std::printf("peak resident after:  %.1f MB (%.2f x the file size; target: at most 2 x)\n",
                static_cast<double>(peak) / 1e6,
                static_cast<double>(peak) / static_cast<double>(size));
    std::printf("records: %d\n", window.model().telemetry().store.count());
    return peak <= 2 * size ? 0 : 1;
}
