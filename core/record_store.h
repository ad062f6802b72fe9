#pragma once

#include <vector>

#include "core/telemetry_record.h"

namespace orsel {

// The in-memory list of decoded records, 1-based, holding at most kCapacity of them.
class RecordStore {
public:
    static constexpr int kCapacity = 10000;

    [[nodiscard]] int count() const { return static_cast<int>(m_records.size()); }
    [[nodiscard]] bool empty() const { return m_records.empty(); }
    [[nodiscard]] bool full() const { return count() >= kCapacity; }
    [[nodiscard]] bool contains(int k) const { return k >= 1 && k <= count(); }

    // Record k, 1 <= k <= count().
    [[nodiscard]] const TelemetryRecord& at(int k) const { return m_records[k - 1]; }
    // Record k, or nullptr when k is outside 1..count().
    [[nodiscard]] const TelemetryRecord* find(int k) const { return contains(k) ? &at(k) : nullptr; }

    // Appends a record; false (and nothing stored) when the store is full.
    [[nodiscard]] bool append(TelemetryRecord record);
    void reset() { m_records.clear(); }

    [[nodiscard]] const std::vector<TelemetryRecord>& records() const { return m_records; }

private:
    std::vector<TelemetryRecord> m_records;
};

}  // namespace orsel
