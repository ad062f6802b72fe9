/*
 * Keeps decoded frames' field bytes in fixed-size blocks, records numbered from 1: the head bytes
 * as they are, each 16-bit channel in a column of its own, and reception times as ReceptionTimes
 * codes. append fills slots without notifying; announceAppended and reset tell listeners what
 * changed, and the generation number rises each time views must start again.
 */
#include "core/record_store.h"

#include <algorithm>
#include <utility>

#include "core/channel_catalogue.h"
#include "core/frame_decoder.h"

namespace orsel {

namespace {
// The columns of a block hold the channels as the catalogue places and encodes them.
constexpr bool ColumnsMatchTheCatalogue() {
    // Frame positions become field indices by subtracting the first field's position; a catalogue
    // that moves or re-encodes a channel fails the build here rather than storing wrong values.
    if (kChannels[0].encoding != Encoding::SignedByteTenths ||
        static_cast<std::size_t>(kChannels[0].position - kFirstFieldPosition) !=
            kTemperatureFieldIndex) {
        return false;
    }
    for (int j = 1; j < kChannelCount; ++j) {
        const ChannelInfo& c = kChannels[static_cast<std::size_t>(j)];
        if (c.encoding != Encoding::Int16LE ||
            static_cast<std::size_t>(c.position - kFirstFieldPosition) != ChannelFieldIndex(j)) {
            return false;
        }
    }
    return true;
}
static_assert(ColumnsMatchTheCatalogue());
}  // namespace

void RecordStore::setCapacity(int capacity) {
    // Lowering the capacity below the count keeps records 1 to capacity and drops the later ones.
    m_capacity = std::clamp(capacity, 1, kMaxCapacity);
    if (m_count > m_capacity) {
        m_count = m_capacity;
        m_blocks.resize(static_cast<std::size_t>((m_count + kBlockSize - 1) >> kBlockBits));
        // Records went: views start again from those that are left.
        ++m_generation;
        m_announced = 0;
        announce({StoreChange::Kind::Reset, m_generation, 1, 0});
        // With m_announced at 0 this re-announces what is left: shrinking 5000 records to 3000
        // sends a Reset, then Appended 1 to 3000.
        announceAppended(StoreChange::Origin::File);
    }
}

FieldBytes RecordStore::fieldsOf(int k) const {
    // Record k is slot k-1; the high bits pick the block and the low bits the slot, which needs
    // kBlockSize to be 1 << kBlockBits.
    const auto i = static_cast<std::size_t>(k - 1);
    const Block& block = *m_blocks[i >> kBlockBits];
    const std::size_t at = i & (kBlockSize - 1);
    // Zeroed first, so any field byte covered neither by the head nor by a channel comes back as
    // 0.
    FieldBytes fields{};
    std::copy(block.head[at].begin(), block.head[at].end(), fields.begin());
    for (int j = 1; j < kChannelCount; ++j) {
        const auto value = static_cast<std::uint16_t>(block.channels[j - 1][at]);
        // Low byte first, the inverse of Int16Field in append, so stored fields come back byte for
        // byte.
        fields[ChannelFieldIndex(j)] = static_cast<std::uint8_t>(value & 0xFF);
        fields[ChannelFieldIndex(j) + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    return fields;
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
    const auto i = static_cast<std::size_t>(k - 1);
    const Block& block = *m_blocks[i >> kBlockBits];
    const std::size_t at = i & (kBlockSize - 1);
    // Channel 0 has no column: it is the last head byte, read through TemperatureValue.
    if (channel == 0) return TemperatureValue(block.head[at][kHeadBytes - 1]);
    return block.channels[static_cast<std::size_t>(channel - 1)][at];
}

std::span<const std::int16_t> RecordStore::column(int k, int channel,
                                                  ColumnScratch& scratch) const {
    const auto i = static_cast<std::size_t>(k - 1);
    const Block& block = *m_blocks[i >> kBlockBits];
    const std::size_t at = i & (kBlockSize - 1);
    // The run ends at the end of the block or at the last record, whichever comes first.
    const std::size_t n = std::min(static_cast<std::size_t>(kBlockSize) - at,
                                   static_cast<std::size_t>(m_count - k + 1));
    if (channel != 0) return {block.channels[static_cast<std::size_t>(channel - 1)].data() + at, n};
    // The raw signed temperature bytes are widened into scratch, which must hold n values.
    for (std::size_t j = 0; j < n; ++j) {
        scratch[j] = static_cast<std::int8_t>(block.head[at + j][kHeadBytes - 1]);
    }
    return {scratch.data(), n};
}

std::string RecordStore::rxTime(int k) const {
    return m_rxTimes.text(rxCodeOf(k));
}

std::optional<UtcMillis> RecordStore::rxInstant(int k) const {
    return m_rxTimes.instant(rxCodeOf(k));
}

std::optional<TelemetryRecord> RecordStore::find(int k) const {
    if (!contains(k)) return std::nullopt;
    return at(k);
}

bool RecordStore::append(FieldSpan fields, const ReceptionTime& rxTime) {
    if (full()) return false;
    const auto i = static_cast<std::size_t>(m_count);
    // A new block is made only when the count reaches a block boundary; its contents start unset,
    // and only slots below the count are read.
    if ((i >> kBlockBits) == m_blocks.size())
        m_blocks.push_back(std::make_unique_for_overwrite<Block>());
    Block& block = *m_blocks[i >> kBlockBits];
    const std::size_t at = i & (kBlockSize - 1);
    std::copy(fields.begin(), fields.begin() + kHeadBytes, block.head[at].begin());
    for (int j = 1; j < kChannelCount; ++j) {
        const std::size_t low = ChannelFieldIndex(j);
        block.channels[j - 1][at] = Int16Field(fields[low], fields[low + 1]);
    }
    // Only the text is kept: the instant is worked out again from it, and the carried flag is not
    // stored.
    block.rxTimes[at] = m_rxTimes.intern(rxTime.text);
    // Appended records reach listeners only through announceAppended.
    ++m_count;
    return true;
}

void RecordStore::reset() {
    m_count = 0;
    m_announced = 0;
    m_blocks.clear();
    m_blocks.shrink_to_fit();
    m_rxTimes.clear();
    ++m_generation;
    announce({StoreChange::Kind::Reset, m_generation, 1, 0});
}

RecordStore::Subscription& RecordStore::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        cancel();
        m_store = std::exchange(other.m_store, nullptr);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void RecordStore::Subscription::cancel() {
    if (!m_store) return;
    std::erase_if(m_store->m_listeners, [this](const auto& l) { return l.first == m_id; });
    m_store = nullptr;
}

RecordStore::Subscription RecordStore::listen(Listener f) const {
    const int id = m_nextListener++;
    m_listeners.emplace_back(id, std::move(f));
    return {this, id};
}

void RecordStore::announceAppended(StoreChange::Origin origin) {
    // Nothing new since the last announcement sends nothing; otherwise the range starts just after
    // the last announced record.
    if (m_announced >= m_count) return;
    const StoreChange change{StoreChange::Kind::Appended, m_generation, m_announced + 1,
                             m_count - m_announced, origin};
    m_announced = m_count;
    announce(change);
}

void RecordStore::announce(const StoreChange& change) const {
    // By id: a listener may end its own or another's subscription (a window closing).
    std::vector<int> ids;
    // A listener added during this round is not in the snapshot and hears only later changes.
    for (const auto& l : m_listeners) ids.push_back(l.first);
    for (const int id : ids) {
        const auto l = std::find_if(m_listeners.begin(), m_listeners.end(),
                                    [id](const auto& entry) { return entry.first == id; });
        if (l == m_listeners.end()) continue;
        // Copied because the listener may cancel its own subscription, which erases the stored
        // function while it runs.
        const Listener f = l->second;  // kept alive while it runs
        f(change);
    }
}

}  // namespace orsel
