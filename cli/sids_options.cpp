/*
 * Maps the forwarding options' names to the SidsArguments fields that hold their raw text, and
 * turns those texts into a SidsRequest. The command line parser asks IsSidsOption whether a name
 * is one of them and stores its value with SetSidsOption. It then calls ReadSidsArguments once.
 * That call checks that the five station options come together with --sids and parses the optional
 * --sids-* ones.
 */
#include "cli/sids_options.h"

#include <array>
#include <utility>

namespace orsel::cli {

namespace {

using Member = std::optional<std::string> SidsArguments::*;

// A single table drives recognising, storing and checking. Each loop reads or writes a name's
// field through its pointer to member. The names without the --sids- prefix are the required ones.
constexpr std::array<std::pair<std::string_view, Member>, 8> kOptions{{
    {"--sids", &SidsArguments::url},
    {"--norad-id", &SidsArguments::noradId},
    {"--source", &SidsArguments::source},
    {"--latitude", &SidsArguments::latitude},
    {"--longitude", &SidsArguments::longitude},
    {"--sids-queue", &SidsArguments::queue},
    {"--sids-wait", &SidsArguments::wait},
    {"--sids-parallel", &SidsArguments::parallel},
}};

}  // namespace

bool IsSidsOption(std::string_view name) {
    for (const auto& [option, member] : kOptions)
        if (option == name) return true;
    return false;
}

// A name not in the table is ignored, and a second value for the same option replaces the first.
void SetSidsOption(SidsArguments& arguments, std::string_view name, std::string value) {
    for (const auto& [option, member] : kOptions)
        if (option == name) arguments.*member = std::move(value);
}

std::optional<SidsRequest> ReadSidsArguments(const SidsArguments& a, std::string& error) {
    // Without --sids, any other forwarding option is a usage error naming the first one in table
    // order. With no forwarding option at all, nothing is returned and `error` is not set, which
    // start() takes as forwarding not asked for.
    if (!a.url) {
        for (const auto& [option, member] : kOptions) {
            if (a.*member) {
                error = std::string(option) + " needs --sids";
                return std::nullopt;
            }
        }
        return std::nullopt;
    }
    std::string missing;
    for (const auto& [option, member] : kOptions) {
        // The --sids- options are optional, and --sids itself is present here, so it never joins
        // the list. With --source and --longitude missing, the error reads "--sids needs --source,
        // --longitude".
        if (option.starts_with("--sids-") || a.*member) continue;
        missing += missing.empty() ? "" : ", ";
        missing += option;
    }
    if (!missing.empty()) {
        error = "--sids needs " + missing;
        return std::nullopt;
    }
    SidsRequest request;
    const auto station =
        ReadStation({"--sids", *a.url}, {"--norad-id", *a.noradId}, {"--source", *a.source},
                    {"--latitude", *a.latitude}, {"--longitude", *a.longitude}, error);
    if (!station) return std::nullopt;
    request.station = *station;
    if (a.queue) request.queue = *a.queue;
    if (a.wait) {
        long long wait = 0;
        // The wait must be whole seconds from 0 to 86,400 and the parallel count 1 to 8. Other
        // text fails with ReadWholeNumber's reason in `error`.
        if (!ReadWholeNumber({"--sids-wait", *a.wait}, 0, 86'400, wait, error)) return std::nullopt;
        request.wait = std::chrono::seconds(wait);
    }
    if (a.parallel) {
        long long parallel = 0;
        if (!ReadWholeNumber({"--sids-parallel", *a.parallel}, 1, 8, parallel, error))
            return std::nullopt;
        request.parallel = static_cast<std::size_t>(parallel);
    }
    return request;
}

std::string SidsUsageText() {
    return "       orsel-decode --sids URL --norad-id N --source CALL --latitude DEG --longitude "
           "DEG\n"
           "                    [--sids-queue DIR] [--sids-wait SECONDS] [--sids-parallel N]\n"
           "                    [FILE...|--connect ...]\n";
}

std::string SidsHelpText() {
    return "Sharing frames with a telemetry database (all five needed together):\n"
           "  --sids URL       post every received frame to URL (http:// or https://)\n"
           "  --norad-id N     the satellite's NORAD catalogue number\n"
           "  --source CALL    the station's callsign\n"
           "  --latitude DEG   the station's latitude in degrees, north positive\n"
           "  --longitude DEG  the station's longitude in degrees, east positive\n"
           "  --sids-queue DIR the folder of the frames waiting to be sent (default: the\n"
           "                   data folder's sids-queue/)\n"
           "  --sids-wait SECONDS  at the end, wait this long for the queue to empty\n"
           "                   (default 30); what is left is sent at the next run\n"
           "  --sids-parallel N  posts in flight at once, 1 to 8 (default 4)\n"
           "With --connect, frames are sent as they arrive; with FILE..., the KISS logs'\n"
           "frames that have a reception time; with neither, the waiting frames only.\n";
}

}  // namespace orsel::cli
