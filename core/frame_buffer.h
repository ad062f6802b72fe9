#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace orsel {

// The bytes of the frame being decoded, positions 1 to 255. Positions beyond the
// latest frame keep what earlier frames left there; the buffer is never cleared.
class FrameBuffer {
  public:
    static constexpr int kSize = 255;

    [[nodiscard]] static constexpr bool valid(int p) { return p >= 1 && p <= kSize; }
    // Position p is data()[p - 1].
    [[nodiscard]] const std::uint8_t* data() const { return m_bytes.data(); }
    // Copies the frame into positions 1..n (bytes past position 255 are dropped).
    void load(std::span<const std::uint8_t> frame);

  private:
    std::array<std::uint8_t, kSize> m_bytes{};
};

inline void FrameBuffer::load(std::span<const std::uint8_t> frame) {
    const std::size_t n = frame.size() < m_bytes.size() ? frame.size() : m_bytes.size();
    for (std::size_t i = 0; i < n; ++i) m_bytes[i] = frame[i];
}

}  // namespace orsel
