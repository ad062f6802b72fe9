#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "sources/kiss_framing.h"

namespace orsel::testing {

// What a KISS server sends for a payload: FEND, the command byte, the payload with FEND and
// FESC escaped, FEND. (The program itself never escapes; tests and benchmarks play server.)
inline std::vector<std::uint8_t> KissFrame(std::uint8_t command,
                                           std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> out{kFend, command};
    for (const std::uint8_t b : payload) {
        if (b == kFend || b == kFesc) {
            out.push_back(kFesc);
            out.push_back(b == kFend ? kTfend : kTfesc);
        } else {
            out.push_back(b);
        }
    }
    out.push_back(kFend);
    return out;
}

// 61 telemetry bytes that change with the seed.
inline std::vector<std::uint8_t> TelemetryPayload(int seed) {
    std::vector<std::uint8_t> p(61);
    for (std::size_t k = 0; k < p.size(); ++k)
        p[k] = static_cast<std::uint8_t>(seed * 29 + static_cast<int>(k) * 13);
    return p;
}

}  // namespace orsel::testing
