#pragma once

// Inputs shared by the engine benchmarks: a daily KISS log and a SatNOGS export of n frames.
#include <cstdint>
#include <string>
#include <vector>

#include "core/byte_text.h"
#include "sources/kiss_framing.h"

namespace orsel::bench {

// A 61-byte telemetry frame that varies with i (an escaped byte now and then included).
inline std::vector<std::uint8_t> SampleFrame(int i) {
    std::vector<std::uint8_t> f(61);
    for (std::size_t p = 0; p < f.size(); ++p) f[p] = static_cast<std::uint8_t>(i * 7 + p * 13);
    const std::uint8_t time[6] = {
        22, 2, 4, 13, static_cast<std::uint8_t>(i / 60 % 60), static_cast<std::uint8_t>(i % 60)};
    for (std::size_t p = 0; p < 6; ++p) f[7 + p] = time[p];
    return f;
}

// A daily log as the live client writes it: a timestamp record before every frame.
inline std::string DailyLog(int frames) {
    std::string log;
    for (int i = 0; i < frames; ++i) {
        log += '\xC0';
        log += '\x09';
        log += "2022-02-04 13:45:12." + std::to_string(100 + i % 900) + " UTC";
        log += "\xC0\xC0";
        log += '\x00';
        for (const std::uint8_t b : SampleFrame(i)) {
            if (b == kFend) {
                log += "\xDB\xDC";
            } else if (b == kFesc) {
                log += "\xDB\xDD";
            } else {
                log += static_cast<char>(b);
            }
        }
        log += '\xC0';
    }
    return log;
}

// A SatNOGS export, newest first, CR LF line ends, with the network's extra fields.
inline std::string SatnogsExport(int frames) {
    std::string text;
    for (int i = frames - 1; i >= 0; --i) {
        text += "2024-03-10 09:" + std::to_string(10 + i / 60 % 50) + ":" +
                std::to_string(10 + i % 50) + "|";
        for (const std::uint8_t b : SampleFrame(i)) AppendHexByte(text, b);
        text += "||station-42\r\n";
    }
    return text;
}

}  // namespace orsel::bench
