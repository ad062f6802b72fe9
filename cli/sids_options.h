#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "forwarding/sids_form.h"

namespace orsel::cli {

// The forwarding options as given: --sids URL --norad-id N --source CALL --latitude DEG
// --longitude DEG [--sids-queue DIR] [--sids-wait SECONDS] [--sids-parallel N].
struct SidsArguments {
    std::optional<std::string> url;
    std::optional<std::string> noradId;
    std::optional<std::string> source;
    std::optional<std::string> latitude;
    std::optional<std::string> longitude;
    std::optional<std::string> queue;
    std::optional<std::string> wait;
    std::optional<std::string> parallel;
};

// True for the names of the forwarding options (each takes a value).
[[nodiscard]] bool IsSidsOption(std::string_view name);
// Stores the value of a forwarding option.
void SetSidsOption(SidsArguments& arguments, std::string_view name, std::string value);

// What the forwarding options ask for.
struct SidsRequest {
    SidsStation station;
    std::optional<std::filesystem::path> queue;  // the data folder's sids-queue/ otherwise
    std::chrono::seconds wait{30};               // the longest wait for the queue at the end
    std::size_t parallel = 4;                    // posts in flight at once
};

// The request, or nothing when no forwarding option was given; `error` says what is missing
// or malformed (a usage error).
[[nodiscard]] std::optional<SidsRequest> ReadSidsArguments(const SidsArguments& arguments,
                                                           std::string& error);

[[nodiscard]] std::string SidsUsageText();  // the synopsis line
[[nodiscard]] std::string SidsHelpText();   // the options' help

}  // namespace orsel::cli
