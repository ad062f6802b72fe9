#include "core/record_store.h"

namespace orsel {

TelemetryRecord* RecordStore::appendSlot() {
    if (full()) return nullptr;
    if (static_cast<std::size_t>(m_count) == m_records.size()) {
        if (m_records.capacity() == 0) m_records.reserve(kCapacity);
        m_records.emplace_back();
    }
    return &m_records[static_cast<std::size_t>(m_count++)];
}

bool RecordStore::append(TelemetryRecord record) {
    TelemetryRecord* slot = appendSlot();
    if (slot == nullptr) return false;
    *slot = std::move(record);
    return true;
}

}  // namespace orsel
