#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/reception_time.h"
#include "tests/support/kiss_frames.h"

namespace orsel::testing {

// A frame heard at a time, as a KISS log holds it.
struct Heard {
    int seed;      // the frame's bytes (TelemetryPayload)
    UtcMillis at;  // its reception time
};

// 61 bytes that differ for every seed (TelemetryPayload repeats every 256 seeds).
inline std::vector<std::uint8_t> ArchiveFrame(int seed) {
    auto bytes = TelemetryPayload(seed);
    for (int k = 0; k < 4; ++k)
        bytes[static_cast<std::size_t>(8 + k)] = static_cast<std::uint8_t>(seed >> (8 * k));
    return bytes;
}

// A KISS log: before each frame the numeric timestamp record of its reception time.
inline std::vector<std::uint8_t> KissLog(const std::vector<Heard>& frames) {
    std::vector<std::uint8_t> log;
    for (const Heard& h : frames) {
        std::vector<std::uint8_t> count(8);
        for (int k = 0; k < 8; ++k)
            count[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(h.at >> (56 - 8 * k));
        const auto stamp = KissFrame(kTimestampCommand, count);
        const auto frame = KissFrame(0x00, ArchiveFrame(h.seed));
        log.insert(log.end(), stamp.begin(), stamp.end());
        log.insert(log.end(), frame.begin(), frame.end());
    }
    return log;
}

inline void WriteKissLog(const std::filesystem::path& path, const std::vector<Heard>& frames) {
    const auto bytes = KissLog(frames);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// 2022-02-04 13:45:10 UTC, the first reception of the fixtures.
inline constexpr UtcMillis kT0 = 1'643'982'310'000;

}  // namespace orsel::testing
