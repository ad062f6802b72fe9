/*
 * Feeds the records a decoding run keeps to one pusher per requested sink, and at the end waits
 * for their queues and reports on each. start reads the push options and opens the InfluxDB sink
 * before the MQTT one. record buffers each record per sink and submits in batches, while sink()
 * wraps record with an immediate flush for live capture. The MQTT pusher calls health() back while
 * running, so m_sinks, m_today and m_sids are guarded by m_sinksMutex. finish comes last: it
 * submits what is still buffered, waits, and turns any records left behind into exit status 1.
 */
#include "cli/push_run.h"

#include "cli/messages.h"
#include "cli/sids_run.h"
#include "cli/tcp_stream.h"
#include "config/app_paths.h"
#include "config/conf_ini.h"
#include "core/reception_time.h"
#include "forwarding/live_push.h"
#include "forwarding/push_start.h"
#include "forwarding/queued_line.h"
#include "forwarding/sids_forwarder.h"

namespace orsel::cli {

namespace {

// The number of records a file run collects per sink before one submit; live runs flush after
// every record instead.
constexpr std::size_t kFileBatch = 512;

// A count of 1 takes "record"; every other count takes "records".
std::string Records(std::uint64_t n) {
    return GroupedNumber(n) + (n == 1 ? " record" : " records");
}

}  // namespace

// The settings of one requested sink, its pusher, and the records buffered for it since the last
// submit; influx marks the sink that skips records without a reception time.
struct PushRun::Sink {
    PushRequest request;
    bool influx = false;
    std::vector<QueuedRecord> pending;  // a file's records not yet queued
    std::unique_ptr<RecordPusher> pusher;
};

PushRun::PushRun(const Options& options) : m_options(options) {}

PushRun::~PushRun() = default;

bool PushRun::start(bool live) {
    std::string error;
    m_requests = ReadPushArguments(m_options.push, error);
    // When neither sink is asked for, no paths or credentials are read and start succeeds.
    if (!m_requests.influx && !m_requests.mqtt) return true;
    const AppPaths paths = ResolveAppPaths(ExecutableFolder());
    const PushCredentials credentials = CredentialsOf(ReadConfIni(paths.confFile));
    // Opens one sink. Its queue folder defaults to influx-queue or mqtt-queue under the data
    // folder, so each sink has a queue of its own. Pusher messages keep Error and Warning as they
    // are, and every other weight becomes Info.
    const auto open = [&](const PushRequest& request, bool influx) {
        PushStart start;
        start.url = request.url;
        start.queueFolder =
            request.queue.value_or(paths.dataFolder / (influx ? "influx-queue" : "mqtt-queue"));
        start.live = live;
        start.version = std::string(kVersion);
        start.say = [](RecordPusher::Weight weight, const std::string& text) {
            Say(weight == RecordPusher::Weight::Error     ? Priority::Error
                : weight == RecordPusher::Weight::Warning ? Priority::Warning
                                                          : Priority::Info,
                text);
        };
        auto sink = std::make_unique<Sink>();
        sink->request = request;
        sink->influx = influx;
        // Only the MQTT pusher gets the station and a health callback. The callback captures this,
        // and the pusher is owned through m_sinks.
        sink->pusher = influx ? StartInfluxPusher(start, credentials, error)
                              : StartMqttPusher(
                                    start, m_requests.station, credentials,
                                    [this] { return health(); }, error);
        if (!sink->pusher) {
            Say(Priority::Error, "cannot push records to " + request.url + ": " + error);
            return false;
        }
        // Locked because the new MQTT pusher may already be calling health(), which walks m_sinks.
        const std::lock_guard lock(m_sinksMutex);
        m_sinks.push_back(std::move(sink));
        return true;
    };
    // Influx opens first; if it fails, the MQTT sink is not attempted and start returns false.
    if (m_requests.influx && !open(*m_requests.influx, true)) return false;
    if (m_requests.mqtt && !open(*m_requests.mqtt, false)) return false;
    return true;
}

void PushRun::record(FieldSpan fields, const TelemetryRecord& record, const RecordPlace& place) {
    // Without sinks nothing is counted, so m_heard, m_lastHeard and m_untimed only move in runs
    // that push.
    if (m_sinks.empty()) return;
    ++m_heard;
    m_lastHeard = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
    const QueuedRecord queued = QueueRecord(fields, record, place);
    // Whether the reception time can be read decides whether the Influx sink takes the record;
    // MQTT sinks take every record.
    const bool timed = ReceptionInstant(record.rxTime).has_value();
    for (auto& sink : m_sinks) {
        // m_untimed grows once for each record the Influx sink skips, and finish reports the
        // total.
        if (sink->influx && !timed) {
            ++m_untimed;  // an InfluxDB point needs its time
            continue;
        }
        sink->pending.push_back(queued);
        // A file's records go in batches: the 512th buffered record triggers one submit of all
        // 512, and a partial batch waits for flush. The submit result is ignored; finish reads
        // losses from the pusher status.
        if (sink->pending.size() >= kFileBatch) {
            (void)sink->pusher->submit(sink->pending);
            sink->pending.clear();
        }
    }
}

std::function<void(FieldSpan, const TelemetryRecord&, const RecordPlace&)> PushRun::sink() {
    if (m_sinks.empty()) return {};
    // Each live record is flushed at once, so nothing stays in pending between frames.
    return [this](FieldSpan fields, const TelemetryRecord& record, const RecordPlace& place) {
        this->record(fields, record, place);
        flush();  // live: at once
    };
}

void PushRun::flush() {
    for (auto& sink : m_sinks) {
        if (sink->pending.empty()) continue;
        (void)sink->pusher->submit(sink->pending);
        sink->pending.clear();
    }
}

std::size_t PushRun::waiting() const {
    std::size_t n = 0;
    // Sums each pusher's waiting count; with no sinks the result is 0.
    for (const auto& sink : m_sinks) n += sink->pusher->status().waiting;
    return n;
}

void PushRun::reportHealthOf(std::shared_ptr<const FramesToday> today, const SidsRun* sids) {
    // Taken under the lock because health() reads m_today and m_sids when the MQTT pusher asks for
    // it.
    const std::lock_guard lock(m_sinksMutex);
    m_today = std::move(today);
    m_sids = sids;
}

// Frames heard today come from m_today when a capture set it, and otherwise from the records this
// run heard. The SiDS status is kept in a local so its address stays valid while HealthText runs.
std::string PushRun::health() const {
    std::vector<const RecordPusher*> pushers;
    const std::lock_guard lock(m_sinksMutex);
    for (const auto& sink : m_sinks) pushers.push_back(sink->pusher.get());
    const std::optional<ForwardingStatus> sids = m_sids ? m_sids->status() : std::nullopt;
    return HealthText(m_today ? m_today->count() : m_heard.load(), m_lastHeard, pushers,
                      sids ? &*sids : nullptr);
}

int PushRun::finish(int status) {
    if (m_sinks.empty()) return status;
    // A file run's last partial batch, under 512 records, is still in pending and must be
    // submitted before the waits.
    flush();
    if (m_untimed > 0) {
        Say(Records(m_untimed) +
            " without a readable reception time not written to InfluxDB: a point needs its time");
    }
    // Each sink waits at most its own time; they send meanwhile on their own threads.
    StopSignals stop;
    // All sinks share one start, so each deadline counts from here and the waits overlap rather
    // than add. With --influx-wait 30 and --mqtt-wait 10, an Influx sink that takes the full 30 s
    // leaves the MQTT sink only its first 500 ms wait.
    const auto start = std::chrono::steady_clock::now();
    bool lost = false;
    for (auto& sink : m_sinks) {
        RecordPusher& pusher = *sink->pusher;
        std::size_t waiting = pusher.waitUntilEmpty(std::chrono::milliseconds(500));
        const auto until = start + sink->request.wait;
        // The notice appears only when waiting can help: records remain, the settings are not at
        // fault, and the wait is above zero.
        if (waiting > 0 && pusher.status().settingsFault.empty() &&
            sink->request.wait.count() > 0) {
            Say(Priority::Notice, "waiting up to " + std::to_string(sink->request.wait.count()) +
                                      " s to deliver " + Records(waiting) + " to " +
                                      pusher.status().name);
        }
        // Polls in 100 ms steps until the queue is empty, a settings fault shows, a stop signal
        // arrives or the deadline passes.
        while (waiting > 0 && pusher.status().settingsFault.empty() && !stop.received() &&
               std::chrono::steady_clock::now() < until) {
            waiting = pusher.waitUntilEmpty(std::chrono::milliseconds(100));
        }
        const PusherStatus s = pusher.status();
        std::string line = PusherStatusText(s);
        if (s.waiting > 0 && s.settingsFault.empty())
            line += ": " + Records(s.waiting) + " kept in " + s.queue + " for the next run";
        if (s.refused > 0) line += "; " + Records(s.refused) + " refused";
        if (s.notQueued > 0) line += "; " + Records(s.notQueued) + " could not be queued";
        if (s.dropped > 0) line += "; " + Records(s.dropped) + " dropped";
        // Any record left waiting, refused, not queued or dropped, or a settings fault, makes the
        // run's exit status 1; otherwise the caller's status passes through.
        const bool sinkLost = s.waiting > 0 || s.refused > 0 || s.notQueued > 0 || s.dropped > 0 ||
                              !s.settingsFault.empty();
        Say(sinkLost ? Priority::Warning : Priority::Info, line);
        lost = lost || sinkLost;
    }
    return lost ? 1 : status;
}

}  // namespace orsel::cli
