/*
 * Submits a live frame to the forwarder only when it is telemetry and has a reception time that
 * can be shared.
 */
#include "forwarding/live_forwarding.h"

namespace orsel {

LiveForwarding ForwardLiveFrame(SidsForwarder& forwarder, const LiveFrame& frame) {
    if (!frame.isTelemetry()) return LiveForwarding::NotTelemetry;
    const auto shared = MakeSharedFrame(frame.payload, frame.rxTime);
    if (!shared) return LiveForwarding::WithoutTime;
    return forwarder.submit(*shared) ? LiveForwarding::Queued : LiveForwarding::NotQueued;
}

}  // namespace orsel
