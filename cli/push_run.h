#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/frames_today.h"
#include "cli/options.h"
#include "cli/push_options.h"
#include "export/record_lines.h"
#include "forwarding/record_pusher.h"

namespace orsel::cli {
class SidsRun;
}

namespace orsel::cli {

// Pushing records for one run of orsel-decode (--influx-url, --mqtt): a pusher with a queue
// of its own for each sink, fed the records the run keeps, and a wait for each queue at the
// end. One failing sink never holds up another: each sends on its own thread. Without
// those options every call does nothing.
class PushRun {
  public:
    explicit PushRun(const Options& options);
    ~PushRun();
    PushRun(const PushRun&) = delete;
    PushRun& operator=(const PushRun&) = delete;

    // Starts the sinks asked for; false (said on standard error) when a queue cannot be
    // used. `live`: records that cannot be queued wait in memory (a file's are counted).
    [[nodiscard]] bool start(bool live = false);
    // A record the run keeps, with the field bytes it was decoded from.
    void record(FieldSpan fields, const TelemetryRecord& record, const RecordPlace& place);
    // What a live capture hands every record it keeps to; empty without a sink.
    [[nodiscard]] std::function<void(FieldSpan, const TelemetryRecord&, const RecordPlace&)> sink();
    // A live capture's health on the MQTT status topic: the frames heard today as `today`
    // counts them, and the SiDS queue of `sids` beside the pushers' (either may be null).
    void reportHealthOf(std::shared_ptr<const FramesToday> today, const SidsRun* sids);
    // Records waiting in all the queues.
    [[nodiscard]] std::size_t waiting() const;
    // Waits up to each sink's --*-wait for its queue (a stop signal ends the waits),
    // says how each stands in a line of its own; `status`, or 1 when records are left
    // waiting, were refused or could not be queued, or a sink's settings are wrong.
    [[nodiscard]] int finish(int status);

  private:
    struct Sink;
    void flush();
    [[nodiscard]] std::string health() const;

    const Options& m_options;
    PushRequests m_requests;
    mutable std::mutex m_sinksMutex;  // m_sinks grows while an MQTT sink may ask health()
    std::vector<std::unique_ptr<Sink>> m_sinks;
    std::uint64_t m_untimed = 0;  // records without a reception time: no InfluxDB point
    std::atomic<std::uint64_t> m_heard = 0;
    std::atomic<std::int64_t> m_lastHeard = 0;   // Unix milliseconds
    std::shared_ptr<const FramesToday> m_today;  // under m_sinksMutex
    const SidsRun* m_sids = nullptr;             // under m_sinksMutex
};

}  // namespace orsel::cli
