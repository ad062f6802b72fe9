#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/reception_times.h"
#include "core/telemetry_record.h"

namespace orsel {

// What changed in a record store. A reset (a new load, a cleared store) raises the
// generation: whatever a view built from the records before is void. Appended records are
// records first..first+count-1 of the generation named.
struct StoreChange {
    enum class Kind { Reset, Appended };
    // Where appended records came from: a file loaded, or live frames.
    enum class Origin { File, Live };
    Kind kind = Kind::Reset;
    std::uint64_t generation = 0;
    int first = 1;
    int count = 0;
    Origin origin = Origin::File;
};

// The in-memory list of decoded records, 1-based, holding at most capacity() of them.
// Memory grows with the records stored, block by block; nothing is set aside for the
// capacity. Each record keeps its frame's field bytes, the channels as 16-bit numbers, and a
// code for its reception time (61 bytes a record); reading it decodes those bytes again,
// with the same results as decoding the frame gave.
class RecordStore {
  public:
    static constexpr int kDefaultCapacity = 10'000;
    static constexpr int kMaxCapacity = 10'000'000;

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
    // f(k, value) for every record k in order, with the value of its channel `channel`.
    template <typename F>
    void forEachValue(int channel, F&& f) const;
    // The raw numbers of channel `channel` from record k to the end of k's block (at most
    // count()), for walks that judge whole columns: channels 1 to 23 as they are stored (the
    // value itself); the temperature's signed byte (tenths of a degree) copied into `scratch`.
    static constexpr int kColumnLength = 1 << 12;
    using ColumnScratch = std::array<std::int16_t, kColumnLength>;
    [[nodiscard]] std::span<const std::int16_t> column(int k, int channel,
                                                       ColumnScratch& scratch) const;
    [[nodiscard]] std::string rxTime(int k) const;
    // The UTC instant of record k's reception time, when its text can be read as one.
    [[nodiscard]] std::optional<UtcMillis> rxInstant(int k) const;
    // f(k, rxInstant(k)) for every record k from `first` to count(), in order.
    template <typename F>
    void forEachRxInstant(int first, F&& f) const;

    // Record k, or nothing when k is outside 1..count().
    [[nodiscard]] std::optional<TelemetryRecord> find(int k) const;

    // Appends a record from its field bytes and reception time; false (and nothing stored)
    // when the store is full.
    [[nodiscard]] bool append(FieldSpan fields, const ReceptionTime& rxTime);
    // Empties the store and gives its memory back; raises the generation and announces it.
    void reset();

    // The store's change notice. Views listen; a reset is announced at once, appended
    // records when their owner says a batch of them is complete (a file loaded, a read of
    // live frames), so that no view takes half a batch or has to guess from counts.
    using Listener = std::function<void(const StoreChange&)>;
    class Subscription {
      public:
        Subscription() = default;
        Subscription(Subscription&& other) noexcept { *this = std::move(other); }
        Subscription& operator=(Subscription&& other) noexcept;
        Subscription(const Subscription&) = delete;
        Subscription& operator=(const Subscription&) = delete;
        ~Subscription() { cancel(); }
        void cancel();

      private:
        friend class RecordStore;
        Subscription(const RecordStore* store, int id) : m_store(store), m_id(id) {}
        const RecordStore* m_store = nullptr;
        int m_id = 0;
    };
    // f is called with every change until the subscription ends (it must not outlive the store).
    // Listening reads nothing and changes no record: a const store can be listened to.
    [[nodiscard]] Subscription listen(Listener f) const;
    [[nodiscard]] std::uint64_t generation() const { return m_generation; }
    // Announces the records appended since the last announcement (none: nothing is said).
    void announceAppended(StoreChange::Origin origin);
    // Records appended but not yet announced.
    [[nodiscard]] int unannounced() const { return m_count - m_announced; }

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
    static_assert(kBlockSize == kColumnLength);
    // Positions 8 to 14 of the field bytes: the on-board time and the temperature.
    static constexpr std::size_t kHeadBytes = kTemperatureFieldIndex + 1;
    // The records of a block, field by field: a chart reads one channel's column only.
    // Frame position 15 belongs to no field and is not kept.
    struct Block {
        std::array<std::array<std::uint8_t, kHeadBytes>, kBlockSize> head;
        std::array<std::array<std::int16_t, kBlockSize>, kChannelCount - 1> channels;
        std::array<ReceptionTimes::Code, kBlockSize> rxTimes;
    };
    [[nodiscard]] FieldBytes fieldsOf(int k) const;
    [[nodiscard]] ReceptionTimes::Code rxCodeOf(int k) const;

    void announce(const StoreChange& change) const;

    int m_capacity = kDefaultCapacity;
    int m_count = 0;
    int m_announced = 0;
    std::uint64_t m_generation = 1;
    mutable int m_nextListener = 1;
    mutable std::vector<std::pair<int, Listener>> m_listeners;
    std::vector<std::unique_ptr<Block>> m_blocks;
    ReceptionTimes m_rxTimes;
};

template <typename F>
void RecordStore::forEachValue(int channel, F&& f) const {
    int k = 1;
    for (const auto& block : m_blocks) {
        const int n = std::min(m_count + 1 - k, kBlockSize);
        if (channel == 0) {
            for (int i = 0; i < n; ++i) f(k++, TemperatureValue(block->head[i][kHeadBytes - 1]));
        } else {
            const auto& column = block->channels[static_cast<std::size_t>(channel - 1)];
            for (int i = 0; i < n; ++i) f(k++, static_cast<double>(column[i]));
        }
    }
}

template <typename F>
void RecordStore::forEachRxInstant(int first, F&& f) const {
    for (int k = std::max(first, 1); k <= m_count;) {
        const auto i = static_cast<std::size_t>(k - 1);
        const Block& block = *m_blocks[i >> kBlockBits];
        const std::size_t at = i & (kBlockSize - 1);
        const std::size_t n = std::min(static_cast<std::size_t>(m_count - k + 1), kBlockSize - at);
        for (std::size_t j = at; j < at + n; ++j) f(k++, m_rxTimes.instant(block.rxTimes[j]));
    }
}

}  // namespace orsel
