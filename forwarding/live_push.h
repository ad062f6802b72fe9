#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "config/conf_ini.h"
#include "core/frame_buffer.h"
#include "core/reception_time.h"
#include "core/telemetry_record.h"
#include "forwarding/record_pusher.h"

namespace orsel {

struct ForwardingStatus;

// The window's pushing of live records, as conf.ini's INFLUX_URL and MQTT_URL ask: each
// telemetry frame is decoded and queued for every sink (queues "influx-queue" and
// "mqtt-queue" of the data folder), sent on the sinks' own threads. Messages go to `say`
// (from those threads too).
class LivePush {
  public:
    // Starts the sinks conf.ini sets; empty, or why one could not be started (the others run).
    [[nodiscard]] std::string start(const ConfIni& conf, const std::filesystem::path& dataFolder,
                                    const std::string& source, const std::string& version,
                                    RecordPusher::Messages say);
    [[nodiscard]] bool active() const { return !m_pushers.empty(); }
    // A telemetry frame received live.
    void frame(std::span<const std::uint8_t> payload, const ReceptionTime& rxTime);

  private:
    [[nodiscard]] std::string health() const;

    mutable std::mutex m_mutex;  // m_pushers grows while an MQTT pusher may ask health()
    std::vector<std::unique_ptr<RecordPusher>> m_pushers;
    std::string m_source;
    TelemetryRecord m_record;
    FrameBuffer m_buffer;
    std::uint64_t m_number = 0;
    std::atomic<std::uint64_t> m_heard = 0;
    std::atomic<std::int64_t> m_lastHeard = 0;  // Unix milliseconds
};

// The station's health as published on its MQTT status topic: frames heard, the last
// heard (UTC), and per sink its waiting records and connection.
// With `sids`, its queue too ("SiDS at HOST": connected while its last post was taken).
[[nodiscard]] std::string HealthText(std::uint64_t heard, std::int64_t lastHeardMillis,
                                     const std::vector<const RecordPusher*>& pushers,
                                     const ForwardingStatus* sids = nullptr);

}  // namespace orsel
