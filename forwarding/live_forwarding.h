#pragma once

#include "forwarding/sids_forwarder.h"
#include "sources/live_receiver.h"

namespace orsel {

// What became of a received frame handed to forwarding.
enum class LiveForwarding {
    Queued,
    NotQueued,     // the queue did not take it (the forwarder counts and says it)
    NotTelemetry,  // only this satellite's telemetry frames are shared
    WithoutTime,   // no reception time that can be shared
};

// Hands a frame the live receiver logged to the forwarder, the one rule of both programs.
LiveForwarding ForwardLiveFrame(SidsForwarder& forwarder, const LiveFrame& frame);

}  // namespace orsel
