#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/reception_times.h"
#include "core/telemetry_record.h"

namespace orsel {

// The in-memory list of decoded records, 1-based, holding at most capacity() of them.
// Memory grows with the records stored, block by block; nothing is set aside for the
// capacity. Each record keeps the bytes its fields are decoded from and a code for its
// reception time (about 62 bytes a record), and reading it decodes those bytes again, with
// the same results as decoding the frame gave.
class RecordStore {
  public:
    static constexpr int kDefaultCapacity = 10'000;
    static constexpr int kMaxCapacity = 10'000'000;
    // The capacity of a store made without one.
    static constexpr int kCapacity = kDefaultCapacity;

    explicit RecordStore(int capacity = kDefaultCapacity) { setCapacity(capacity); }

    [[nodiscard]] int capacity() const { return m_capacity; }
    // From 1 to kMaxCapacity (other values are brought into that range). Records beyond a
    // smaller capacity are dropped.
    void setCapacity(int capacity);

    [[nodiscard]] int count() const { return m_count; }
    [[nodiscard]] bool empty() const { return m_count == 0; }
    [[nodiscard]] bool full() const { return m_count >= m_capacity; }
    [[nodiscard]] bool contains(int k) const { return k >= 1 && k <= m_count; }

    // Record k, 1 <= k <= count().
    [[nodiscard]] TelemetryRecord at(int k) const;
    // Record k into `out`, reusing its storage (for walks over many records).
    void read(int k, TelemetryRecord& out) const;
    // Channel `channel` (0..23) of record k, the same value as at(k).values[channel].
    [[nodiscard]] double value(int k, int channel) const;
    [[nodiscard]] std::string rxTime(int k) const;
    // yyyyMMddHHnnss of record k's reception time when it begins "yyyy-MM-dd HH:nn:ss".
    [[nodiscard]] std::optional<std::int64_t> rxSecondsKey(int k) const;

    // Record k, or nullptr when k is outside 1..count(). The record lives in the store and is
    // replaced by the next call of find.
    [[nodiscard]] const TelemetryRecord* find(int k) const;

    // Appends a record from its field bytes and reception time; false (and nothing stored)
    // when the store is full.
    [[nodiscard]] bool append(FieldSpan fields, std::string_view rxTime);
    // Empties the store and gives its memory back.
    void reset();

    // Records 1 to count(), as a sequence indexed from 0.
    class Records {
      public:
        explicit Records(const RecordStore& store) : m_store(&store) {}
        [[nodiscard]] std::size_t size() const {
            return static_cast<std::size_t>(m_store->count());
        }
        [[nodiscard]] bool empty() const { return m_store->empty(); }
        [[nodiscard]] TelemetryRecord operator[](std::size_t i) const {
            return m_store->at(static_cast<int>(i) + 1);
        }
        void read(std::size_t i, TelemetryRecord& out) const {
            m_store->read(static_cast<int>(i) + 1, out);
        }

      private:
        const RecordStore* m_store;
    };
    [[nodiscard]] Records records() const { return Records(*this); }

  private:
    static constexpr int kBlockBits = 12;
    static constexpr int kBlockSize = 1 << kBlockBits;
    struct Block {
        std::array<FieldBytes, kBlockSize> fields;
        std::array<ReceptionTimes::Code, kBlockSize> rxTimes;
    };
    [[nodiscard]] const FieldBytes& fieldsOf(int k) const;
    [[nodiscard]] ReceptionTimes::Code rxCodeOf(int k) const;

    int m_capacity = kDefaultCapacity;
    int m_count = 0;
    std::vector<std::unique_ptr<Block>> m_blocks;
    ReceptionTimes m_rxTimes;
    mutable TelemetryRecord m_found;
};

}  // namespace orsel
