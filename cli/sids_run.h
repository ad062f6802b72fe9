#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cli/options.h"
#include "core/reception_time.h"
#include "forwarding/sids_forwarder.h"
#include "sources/live_receiver.h"

namespace orsel::cli {

// Forwarding for one run of orsel-decode (--sids): the sender started from the options, fed
// by the file and live modes, and a wait for the queue at the end. Without --sids every
// call does nothing.
class SidsRun final : public ForwardingObserver {
  public:
    explicit SidsRun(const Options& options);
    ~SidsRun() override;
    SidsRun(const SidsRun&) = delete;
    SidsRun& operator=(const SidsRun&) = delete;

    // Starts forwarding when --sids was given; false (said on standard error) when the queue
    // cannot be used. Live frames that cannot be queued wait in memory; those of files are
    // counted.
    [[nodiscard]] bool start(bool live = false);

    // A data frame of a KISS log with the reception time it has (telemetry frames queued in
    // batches); one without a reception time of its own file (none, or one carried over from
    // the file before), or not a telemetry frame, is counted and not sent.
    void fileFrame(std::span<const std::uint8_t> payload, const ReceptionTime& rxTime);
    // A SatNOGS export: its frames were received by other stations and are not sent.
    void satnogsFile(const std::filesystem::path& file);
    // A frame the live receiver logged (forwarded when it is telemetry).
    void liveFrame(const LiveFrame& frame);

    // Waits up to --sids-wait for the queue to empty (saying so; a stop signal ends
    // the wait) and says how it stands in one line; `status`, or 1 when frames are left
    // waiting, were dropped or could not be queued, or the server called the settings wrong.
    [[nodiscard]] int finish(int status);
    // How forwarding stands; nothing without --sids.
    [[nodiscard]] std::optional<ForwardingStatus> status() const {
        return m_forwarder ? std::optional(m_forwarder->status()) : std::nullopt;
    }
    // Frames waiting to be forwarded.
    [[nodiscard]] std::size_t waiting() const {
        return m_forwarder ? m_forwarder->status().waiting : 0;
    }

  private:
    void statusChanged(const ForwardingStatus& status) override;
    void message(const std::string& text) override;
    void flushFileFrames();

    const Options& m_options;
    std::vector<SharedFrame> m_pending;  // file frames not yet queued
    std::uint64_t m_withoutTime = 0;
    std::uint64_t m_notTelemetry = 0;
    std::chrono::seconds m_wait{0};              // --sids-wait
    std::string m_lastFailure;                   // said once while it lasts (sender's thread)
    std::unique_ptr<SidsForwarder> m_forwarder;  // last: its thread stops first
};

// orsel-decode --sids … without FILE or --connect: sends what waits in the queue.
[[nodiscard]] int RunSidsQueueMode(const Options& options);

}  // namespace orsel::cli
