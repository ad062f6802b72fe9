#include "cli/sids_run.h"

#include "cli/messages.h"
#include "config/app_paths.h"

namespace orsel::cli {

namespace {

constexpr std::size_t kFileBatch = 512;

std::string Frames(std::uint64_t n) {
    return std::to_string(n) + (n == 1 ? " frame" : " frames");
}

}  // namespace

SidsRun::SidsRun(const Options& options) : m_options(options) {}

SidsRun::~SidsRun() = default;

bool SidsRun::start() {
    std::string error;
    const auto request = ReadSidsArguments(m_options.sids, error);
    if (!request) return error.empty();
    ForwardingConfig config;
    config.station = request->station;
    config.queueFolder =
        request->queue.value_or(ResolveAppPaths(ExecutableFolder()).dataFolder / "sids-queue");
    config.version = std::string(kVersion);
    m_wait = request->wait;
    m_forwarder = SidsForwarder::start(config, *this, error);
    if (!m_forwarder) Say("cannot forward frames: " + error);
    return m_forwarder != nullptr;
}

void SidsRun::fileFrame(std::span<const std::uint8_t> payload, std::string_view rxTime) {
    if (!m_forwarder || payload.empty()) return;
    if (auto frame = MakeSharedFrame(payload, rxTime)) {
        m_pending.push_back(std::move(*frame));
        if (m_pending.size() >= kFileBatch) flushFileFrames();
    } else {
        ++m_withoutTime;
    }
}

void SidsRun::satnogsFile(const std::filesystem::path& file) {
    if (m_forwarder) {
        Say(file.string() +
            ": frames of SatNOGS exports are not forwarded (other stations "
            "received them)");
    }
}

std::function<void(const LiveFrame&)> SidsRun::liveSink() {
    if (!m_forwarder) return {};
    return [this](const LiveFrame& frame) {
        if (auto shared = MakeSharedFrame(frame.payload, frame.rxTime.text))
            m_forwarder->submit(*shared);
    };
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
            " before the first timestamp record not forwarded: they have no reception time");
    }
    const std::size_t waiting = m_forwarder->waitUntilEmpty(m_wait);
    const ForwardingStatus s = m_forwarder->status();
    std::string line = ForwardingStatusText(s);
    if (waiting > 0) line += " in " + m_forwarder->queueFolder().string() + " for the next run";
    if (s.dropped > 0) line += "; " + Frames(s.dropped) + " dropped";
    Say(line);
    return waiting > 0 || s.dropped > 0 ? 1 : status;
}

void SidsRun::statusChanged(const ForwardingStatus& status) {
    if (status.lastFailure == m_lastFailure) return;
    if (!status.lastFailure.empty()) {
        Say(ForwardingStatusText(status));
    } else {
        Say("forwarding to " + status.host + " works again");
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
