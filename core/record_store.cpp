#include "core/record_store.h"

#include <algorithm>

#include "core/frame_decoder.h"

namespace orsel {

void RecordStore::setCapacity(int capacity) {
    m_capacity = std::clamp(capacity, 1, kMaxCapacity);
    if (m_count > m_capacity) {
        m_count = m_capacity;
        m_blocks.resize(static_cast<std::size_t>((m_count + kBlockSize - 1) >> kBlockBits));
    }
}

const FieldBytes& RecordStore::fieldsOf(int k) const {
    const auto i = static_cast<std::size_t>(k - 1);
    return m_blocks[i >> kBlockBits]->fields[i & (kBlockSize - 1)];
}

ReceptionTimes::Code RecordStore::rxCodeOf(int k) const {
    const auto i = static_cast<std::size_t>(k - 1);
    return m_blocks[i >> kBlockBits]->rxTimes[i & (kBlockSize - 1)];
}

void RecordStore::read(int k, TelemetryRecord& out) const {
    DecodeFields(out, fieldsOf(k));
    m_rxTimes.read(rxCodeOf(k), out.rxTime);
}

TelemetryRecord RecordStore::at(int k) const {
    TelemetryRecord record;
    read(k, record);
    return record;
}

double RecordStore::value(int k, int channel) const {
    return FieldValue(fieldsOf(k), channel);
}

std::string RecordStore::rxTime(int k) const {
    return m_rxTimes.text(rxCodeOf(k));
}

std::optional<std::int64_t> RecordStore::rxSecondsKey(int k) const {
    return m_rxTimes.secondsKey(rxCodeOf(k));
}

const TelemetryRecord* RecordStore::find(int k) const {
    if (!contains(k)) return nullptr;
    read(k, m_found);
    return &m_found;
}

bool RecordStore::append(FieldSpan fields, std::string_view rxTime) {
    if (full()) return false;
    const auto i = static_cast<std::size_t>(m_count);
    if ((i >> kBlockBits) == m_blocks.size())
        m_blocks.push_back(std::make_unique_for_overwrite<Block>());
    Block& block = *m_blocks[i >> kBlockBits];
    std::copy(fields.begin(), fields.end(), block.fields[i & (kBlockSize - 1)].begin());
    block.rxTimes[i & (kBlockSize - 1)] = m_rxTimes.intern(rxTime);
    ++m_count;
    return true;
}

void RecordStore::reset() {
    m_count = 0;
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_rxTimes.clear();
}

}  // namespace orsel
