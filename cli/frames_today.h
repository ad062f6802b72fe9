#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace orsel::cli {

// The frames a capture heard on the current UTC day, as its daily log holds them: those the
// day's log already held when the capture started (a restart goes on counting), then each
// frame heard since; a new day starts again at 0. Read by the MQTT sender's thread too.
class FramesToday {
  public:
    // `now`: a reception time text ("yyyy-MM-dd …") of the start.
    FramesToday(const std::filesystem::path& logFolder, std::string_view now);

    // A frame heard, with the reception time text it is logged with.
    void heard(std::string_view rxTime);
    [[nodiscard]] std::uint64_t count() const;

  private:
    mutable std::mutex m_mutex;
    std::string m_day;  // "yyyy-MM-dd"
    std::uint64_t m_count = 0;
};

}  // namespace orsel::cli
