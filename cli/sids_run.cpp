/*
 * Drives forwarding for one run. start reads the options and starts a SidsForwarder with this
 * object as its observer. The file and live modes then hand frames in, and finish flushes, waits
 * for the queue and prints one summary line. File frames are gathered into batches before submit,
 * while live frames go to ForwardLiveFrame one at a time. Counts kept here are added to the
 * forwarder's own in the summary.
 */
#include "cli/sids_run.h"

#include "cli/messages.h"
#include "cli/tcp_stream.h"
#include "config/app_paths.h"
#include "core/frame_decoder.h"
#include "forwarding/live_forwarding.h"

namespace orsel::cli {

namespace {

// File frames are submitted 512 at a time rather than one by one; whatever is left over goes out
// in finish.
constexpr std::size_t kFileBatch = 512;

std::string Frames(std::uint64_t n) {
    return GroupedNumber(n) + (n == 1 ? " frame" : " frames");
}

// Which waiting frames the next run sends and which live in memory only (the queue had no
// room for them): "leave 12 frames queued in Q for the next run; 3 frames in memory only are
// lost to forwarding".
std::string WhereTheyStay(const ForwardingStatus& s) {
    // Held frames are counted within waiting, so the difference is what sits in the queue folder:
    // 15 waiting with 3 held gives 12 queued.
    const std::size_t queued = s.waiting - s.held;
    std::string text;
    if (queued > 0) text = Frames(queued) + " queued in " + s.queue + " for the next run";
    if (s.held > 0) {
        text += text.empty() ? "" : "; ";
        text += Frames(s.held) + " in memory only (the queue had no room) are lost to forwarding";
    }
    return text;
}

}  // namespace

SidsRun::SidsRun(const Options& options) : m_options(options) {}

SidsRun::~SidsRun() = default;

bool SidsRun::start(bool live) {
    std::string error;
    const auto request = ReadSidsArguments(m_options.sids, error);
    // No request with an empty error means no forwarding option was given, which is not a failure;
    // a usage error returns false.
    if (!request) return error.empty();
    ForwardingConfig config;
    config.station = request->station;
    config.queueFolder =
        request->queue.value_or(ResolveAppPaths(ExecutableFolder()).dataFolder / "sids-queue");
    config.version = std::string(kVersion);
    // Only the live mode keeps frames in memory when the queue has no room; for files that limit
    // is set to 0.
    config.heldInMemory = live ? config.heldInMemory : 0;
    config.parallel = request->parallel;
    m_wait = request->wait;
    m_forwarder = SidsForwarder::start(config, *this, error);
    if (!m_forwarder) Say(Priority::Error, "cannot forward frames: " + error);
    return m_forwarder != nullptr;
}

void SidsRun::fileFrame(std::span<const std::uint8_t> payload, const ReceptionTime& rxTime) {
    if (!m_forwarder || payload.empty()) return;
    // A payload of any other length than kFrameLength counts as not telemetry and never reaches
    // the forwarder.
    if (payload.size() != kFrameLength) {
        ++m_notTelemetry;
        return;
    }
    // Only a time the frame's own file gave it: a time carried over from the file before
    // would depend on the companion files, and the same frame could be posted twice.
    if (rxTime.carried) {
        ++m_withoutTime;
    } else if (auto frame = MakeSharedFrame(payload, rxTime)) {
        m_pending.push_back(std::move(*frame));
        if (m_pending.size() >= kFileBatch) flushFileFrames();
    } else {
        ++m_withoutTime;
    }
}

void SidsRun::satnogsFile(const std::filesystem::path& file) {
    if (m_forwarder) {
        Say(Priority::Notice, file.string() +
                                  ": frames of SatNOGS exports are not forwarded (other stations "
                                  "received them)");
    }
}

void SidsRun::liveFrame(const LiveFrame& frame) {
    if (m_forwarder && ForwardLiveFrame(*m_forwarder, frame) == LiveForwarding::NotTelemetry)
        ++m_notTelemetry;
}

void SidsRun::flushFileFrames() {
    if (m_pending.empty()) return;
    m_forwarder->submit(m_pending);
    m_pending.clear();
}

int SidsRun::finish(int status) {
    if (!m_forwarder) return status;
    flushFileFrames();
    if (m_withoutTime > 0) {
        Say(Frames(m_withoutTime) +
            " before the first timestamp record of their file not forwarded: they have no "
            "reception time of their own");
    }
    // A first 500 ms wait lets quick deliveries finish before any notice is printed. The longer
    // wait follows only when frames remain, --sids-wait is above zero and there is no settings
    // fault.
    std::size_t waiting = m_forwarder->waitUntilEmpty(std::chrono::milliseconds(500));
    if (waiting > 0 && m_wait.count() > 0 && m_forwarder->status().settingsFault.empty()) {
        Say(Priority::Notice, "waiting up to " + std::to_string(m_wait.count()) + " s to deliver " +
                                  Frames(waiting) + " (interrupt again to leave " +
                                  WhereTheyStay(m_forwarder->status()) + ")");
        StopSignals stop;
        const auto until = std::chrono::steady_clock::now() + m_wait;
        // The time left is recomputed each round and each wait is capped at 100 ms, so a stop
        // signal or a settings fault is noticed between short waits.
        while (waiting > 0 && m_forwarder->status().settingsFault.empty() && !stop.received()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) break;
            waiting =
                m_forwarder->waitUntilEmpty(std::min(left, std::chrono::milliseconds(100)), false);
        }
    }
    const ForwardingStatus s = m_forwarder->status();
    std::string line = ForwardingStatusText(s);
    if (waiting > 0 && s.settingsFault.empty()) line += ": " + WhereTheyStay(s);
    if (s.skipped > 0) line += "; " + GroupedNumber(s.skipped) + " skipped as already forwarded";
    if (s.alreadyWaiting > 0)
        line += "; " + GroupedNumber(s.alreadyWaiting) + " already waiting in the queue";
    if (m_notTelemetry > 0) line += "; " + Frames(m_notTelemetry) + " not telemetry, not forwarded";
    if (s.outOfRange > 0)
        line += "; " + Frames(s.outOfRange) + " with a reception time a server cannot take";
    if (s.notQueued > 0) line += "; " + Frames(s.notQueued) + " could not be queued";
    if (s.dropped > 0) line += "; " + Frames(s.dropped) + " dropped";
    // A frame left waiting, dropped, not queued or refused for its time, or a settings fault,
    // makes the exit status 1; otherwise the caller's status passes through.
    const bool lost = waiting > 0 || s.dropped > 0 || s.notQueued > 0 || s.outOfRange > 0 ||
                      !s.settingsFault.empty();
    Say(lost ? Priority::Warning : Priority::Info, line);
    return lost ? 1 : status;
}

void SidsRun::statusChanged(const ForwardingStatus& status) {
    // Comparing with the last failure text reports each failure once and its end once, not at
    // every status change.
    if (status.lastFailure == m_lastFailure) return;
    if (!status.lastFailure.empty()) {
        Say(ForwardingStatusText(status));
    } else {
        Say(Priority::Info, "forwarding to " + status.host + " works again");
    }
    m_lastFailure = status.lastFailure;
}

void SidsRun::message(const std::string& text) {
    Say(text);
}

int RunSidsQueueMode(const Options& options) {
    SidsRun run(options);
    if (!run.start()) return 1;
    return run.finish(0);
}

}  // namespace orsel::cli
