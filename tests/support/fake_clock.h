#pragma once

#include <chrono>

#include "config/time_services.h"

namespace orsel::testing {

// A clock standing at a set UTC instant in a zone with a fixed offset.
class FakeClock final : public Clock {
  public:
    FakeClock() = default;
    FakeClock(std::chrono::sys_days day, std::chrono::milliseconds timeOfDay, int offsetMinutes = 0)
        : instant(day + timeOfDay), offset(offsetMinutes) {}

    [[nodiscard]] std::chrono::system_clock::time_point now() const override { return instant; }
    [[nodiscard]] int localOffsetMinutes(std::chrono::system_clock::time_point) const override {
        return offset;
    }

    std::chrono::system_clock::time_point instant{};
    int offset = 0;
};

// A UTC instant from its calendar parts.
inline std::chrono::system_clock::time_point UtcInstant(int y, unsigned mo, unsigned d, int h,
                                                        int mi, int s, int ms = 0) {
    using namespace std::chrono;
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} +
           milliseconds{ms};
}

}  // namespace orsel::testing
