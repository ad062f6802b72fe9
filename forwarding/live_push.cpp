/*
 * Feeds live telemetry frames to the InfluxDB and MQTT pushers that conf.ini asks for, and builds
 * the health JSON. start checks each URL and starts a pusher with its own queue folder. frame
 * decodes each frame once, numbers it and hands the same queued record to every pusher. health
 * copies the pusher list under the mutex and passes it to HealthText.
 */
#include "forwarding/live_push.h"

#include <unistd.h>
#include <nlohmann/json.hpp>

#include <chrono>

#include "core/frame_decoder.h"
#include "forwarding/influx_push.h"
#include "forwarding/mqtt_push.h"
#include "forwarding/push_start.h"
#include "forwarding/queued_line.h"
#include "forwarding/sids_forwarder.h"

namespace orsel {

std::string HealthText(std::uint64_t heard, std::int64_t lastHeardMillis,
                       const std::vector<const RecordPusher*>& pushers,
                       const ForwardingStatus* sids) {
    nlohmann::ordered_json json;
    json["frames_heard"] = heard;
    // last_heard stays JSON null until a frame has been heard, since 0 means none.
    json["last_heard"] = lastHeardMillis == 0
                             ? nlohmann::ordered_json()
                             : nlohmann::ordered_json(IsoSecondsText(lastHeardMillis));
    for (const RecordPusher* pusher : pushers) {
        const PusherStatus s = pusher->status();
        // Each pusher's entry is keyed by its status name, and connected is null when the pusher
        // reports no connection state.
        auto& item = json["queues"][s.name];
        item["waiting"] = s.waiting;
        item["connected"] =
            s.connected ? nlohmann::ordered_json(*s.connected) : nlohmann::ordered_json();
    }
    if (sids) {
        auto& item = json["queues"]["SiDS at " + sids->host];
        item["waiting"] = sids->waiting;
        // The SiDS queue counts as connected only while it has neither a last failure nor a
        // settings fault.
        item["connected"] = sids->lastFailure.empty() && sids->settingsFault.empty();
    }
    return json.dump();
}

std::string LivePush::start(const ConfIni& conf, const std::filesystem::path& dataFolder,
                            const std::string& source, const std::string& version,
                            RecordPusher::Messages say) {
    m_source = source;
    const PushCredentials credentials = CredentialsOf(conf);
    std::string problems;
    // Pushers are added under the lock because a running MQTT pusher may call health() from its
    // own thread before start returns.
    const auto add = [&](std::unique_ptr<RecordPusher> pusher, const std::string& error) {
        if (pusher) {
            const std::lock_guard lock(m_mutex);
            m_pushers.push_back(std::move(pusher));
        } else
            problems += (problems.empty() ? "" : "; ") + error;
    };
    std::string error;
    if (conf.influxUrl && !conf.influxUrl->empty()) {
        error = InfluxUrlProblem(*conf.influxUrl);
        if (!error.empty()) {
            add(nullptr, "INFLUX_URL: " + error);
        } else {
            auto pusher = StartInfluxPusher(
                {*conf.influxUrl, dataFolder / "influx-queue", true, version, say}, credentials,
                error);
            add(std::move(pusher), "INFLUX_URL: " + error);
        }
    }
    if (conf.mqttUrl && !conf.mqttUrl->empty()) {
        error = MqttUrlProblem(*conf.mqttUrl);
        char host[256] = {};
        // The configured station wins. Otherwise the host name is used, with one byte of the
        // zeroed buffer kept free so it stays terminated, and "station" if gethostname fails.
        const std::string station =
            conf.station.value_or(::gethostname(host, sizeof host - 1) == 0 ? host : "station");
        if (!error.empty()) {
            add(nullptr, "MQTT_URL: " + error);
        } else {
            auto pusher = StartMqttPusher(
                {*conf.mqttUrl, dataFolder / "mqtt-queue", true, version, say}, station,
                credentials, [this] { return health(); }, error);
            add(std::move(pusher), "MQTT_URL: " + error);
        }
    }
    return problems;
}

void LivePush::frame(std::span<const std::uint8_t> payload, const ReceptionTime& rxTime) {
    // Nothing is decoded or counted while no sink runs.
    if (m_pushers.empty()) return;
    DecodeInto(m_record, m_buffer, payload, rxTime.text);
    ++m_number;
    ++m_heard;
    m_lastHeard = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    const QueuedRecord queued = QueueRecord(BufferFields(m_buffer), m_record, {m_number, m_source});
    // The submit result is ignored, so a record that a queue does not take is not tried again
    // here.
    for (const auto& pusher : m_pushers) (void)pusher->submit(std::span(&queued, 1));
}

std::string LivePush::health() const {
    std::vector<const RecordPusher*> pushers;
    const std::lock_guard lock(m_mutex);
    for (const auto& p : m_pushers) pushers.push_back(p.get());
    return HealthText(m_heard, m_lastHeard, pushers);
}

}  // namespace orsel
