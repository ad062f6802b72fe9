#pragma once

#include <span>
#include <vector>

#include "core/telemetry_record.h"

namespace orsel {

// The in-memory list of decoded records, 1-based, holding at most kCapacity of them.
// A reset only sets the count back: the slots stay and are written again by later frames,
// so a reload decodes into records whose storage is already there.
class RecordStore {
  public:
    static constexpr int kCapacity = 10000;

    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] bool empty() const { return m_count == 0; }
    [[nodiscard]] bool full() const { return m_count >= kCapacity; }
    [[nodiscard]] bool contains(int k) const { return k >= 1 && k <= m_count; }

    // Record k, 1 <= k <= count().
    [[nodiscard]] const TelemetryRecord& at(int k) const { return m_records[k - 1]; }
    // Record k, or nullptr when k is outside 1..count().
    [[nodiscard]] const TelemetryRecord* find(int k) const {
        return contains(k) ? &at(k) : nullptr;
    }

    // Appends a record; false (and nothing stored) when the store is full.
    [[nodiscard]] bool append(TelemetryRecord record);
    // Appends a slot for the caller to fill in place (it holds whatever an earlier load left
    // there); nullptr when the store is full.
    [[nodiscard]] TelemetryRecord* appendSlot();
    void reset() { m_count = 0; }

    // Records 1 to count(), in order.
    [[nodiscard]] std::span<const TelemetryRecord> records() const {
        return {m_records.data(), static_cast<std::size_t>(m_count)};
    }

  private:
    std::vector<TelemetryRecord> m_records;  // the slots written so far (count() and beyond)
    int m_count = 0;
};

}  // namespace orsel
