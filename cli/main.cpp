// orsel-decode: the telemetry decoding of the window, on the command line.
#include <cstdio>
#include <string_view>
#include <vector>

#include "cli/archive_import.h"
#include "cli/connect_mode.h"
#include "cli/file_mode.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/sids_run.h"
#include "export/stop_signals.h"

int main(int argc, char** argv) {
    using namespace orsel::cli;
    // Before any thread exists: every thread inherits the mask, the main loop takes them.
    orsel::BlockStopSignals();
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const ParsedOptions parsed = ParseOptions(args);
    if (!parsed.error.empty()) {
        Say(Priority::Error, parsed.error);
        std::fputs(UsageText().c_str(), stderr);
        return 2;
    }
    const Options& options = parsed.options;
    if (options.help) {
        std::fputs(HelpText().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("orsel-decode %.*s\n", static_cast<int>(kVersion.size()), kVersion.data());
        return 0;
    }
    if (options.connect) return RunConnectMode(options);
    if (options.import) {
        orsel::UnblockStopSignals();  // no loop watches them: their dispositions end it
        return RunArchiveImport(options);
    }
    if (options.check) {
        orsel::UnblockStopSignals();
        return RunArchiveCheck(options);
    }
    if (options.archive) return RunFileMode(options);
    return options.files.empty() ? RunSidsQueueMode(options) : RunFileMode(options);
}
