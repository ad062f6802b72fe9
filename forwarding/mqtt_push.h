#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "forwarding/record_pusher.h"

namespace orsel {

// A broker and topic from "mqtt://HOST[:PORT][/TOPIC]" or "mqtts://…" (TLS with the
// system's certificate authorities); the user and password come from the environment
// (MQTT_USERNAME, MQTT_PASSWORD) or conf.ini, never from the URL.
struct MqttTarget {
    std::string host;
    int port = 1883;
    bool tls = false;
    std::string topic;        // orsel/telemetry/STATION when the URL names none
    std::string statusTopic;  // orsel/status/STATION
    std::string username;
    std::string password;
    std::string clientId;
    std::chrono::milliseconds timeout{30'000};  // connecting, and the acknowledgements of a batch
    std::chrono::seconds statusEvery{60};
};

// Why the URL cannot be used; empty when it can.
[[nodiscard]] std::string MqttUrlProblem(const std::string& url);
// The target of a URL that has no problem, for the station `station`.
[[nodiscard]] MqttTarget MqttTargetOf(const std::string& url, const std::string& station);

// Publishes each record as one message (its --format jsonl line, QoS 1) with libmosquitto;
// a record is taken once the broker acknowledges it (PUBACK). A connection refused for the
// user or password is a settings fault; a broker away, lost or slow is tried again. Every
// `statusEvery` (and at the first connection) `health()` is published, retained, on the
// status topic.
[[nodiscard]] std::unique_ptr<RecordTransport> MakeMqttTransport(
    const MqttTarget& target, std::function<std::string()> health);

}  // namespace orsel
