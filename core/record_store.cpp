#include "core/record_store.h"

namespace orsel {

bool RecordStore::append(TelemetryRecord record) {
    if (full()) return false;
    if (m_records.capacity() == 0) m_records.reserve(kCapacity);
    m_records.push_back(std::move(record));
    return true;
}

}  // namespace orsel
