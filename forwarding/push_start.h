#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "config/conf_ini.h"
#include "forwarding/record_pusher.h"

namespace orsel {

// The credentials of the sinks: conf.ini's, with the environment's variables of the same
// names (INFLUX_TOKEN, INFLUX_USERNAME, INFLUX_PASSWORD, MQTT_USERNAME, MQTT_PASSWORD) over
// them. Never taken from a command line.
struct PushCredentials {
    std::string influxToken;
    std::string influxUsername;
    std::string influxPassword;
    std::string mqttUsername;
    std::string mqttPassword;
};
[[nodiscard]] PushCredentials CredentialsOf(const ConfIni& conf);

// What a sink starts from: the URL, the queue folder, whether records that cannot be queued
// wait in memory (live) or are counted (files), and where messages go.
struct PushStart {
    std::string url;
    std::filesystem::path queueFolder;
    bool live = false;
    std::string version;
    RecordPusher::Messages say;
};

// The InfluxDB pusher of a URL without problem (InfluxUrlProblem); nothing with `error` set
// when its queue cannot be used.
[[nodiscard]] std::unique_ptr<RecordPusher> StartInfluxPusher(const PushStart& start,
                                                              const PushCredentials& credentials,
                                                              std::string& error);
// The MQTT pusher of a URL without problem (MqttUrlProblem) for `station`; `health` gives
// the station's health text, published retained.
[[nodiscard]] std::unique_ptr<RecordPusher> StartMqttPusher(const PushStart& start,
                                                            const std::string& station,
                                                            const PushCredentials& credentials,
                                                            std::function<std::string()> health,
                                                            std::string& error);

}  // namespace orsel
