#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orsel::cli {

// The options that push records to a database or broker as given: --influx-url URL
// [--influx-queue DIR] [--influx-wait S], --mqtt URL [--mqtt-queue DIR] [--mqtt-wait S],
// --station NAME.
struct PushArguments {
    std::optional<std::string> influxUrl;
    std::optional<std::string> influxQueue;
    std::optional<std::string> influxWait;
    std::optional<std::string> mqttUrl;
    std::optional<std::string> mqttQueue;
    std::optional<std::string> mqttWait;
    std::optional<std::string> station;
};

[[nodiscard]] bool IsPushOption(std::string_view name);
void SetPushOption(PushArguments& arguments, std::string_view name, std::string value);

// One sink asked for: its URL, queue folder (the data folder's one otherwise) and the
// longest wait for its queue at the end.
struct PushRequest {
    std::string url;
    std::optional<std::filesystem::path> queue;
    std::chrono::seconds wait{30};
};
struct PushRequests {
    std::optional<PushRequest> influx;
    std::optional<PushRequest> mqtt;
    std::string station;  // --station, or the host name
};

// The sinks asked for; `error` says what is malformed (a usage error).
[[nodiscard]] PushRequests ReadPushArguments(const PushArguments& arguments, std::string& error);

[[nodiscard]] std::string PushUsageText();
[[nodiscard]] std::string PushHelpText();

}  // namespace orsel::cli
