/*
 * Reads a Go To entry first as a record number and only otherwise as a typed time, which it
 * matches by scanning the store's reception times in order.
 */
#include "navigation/go_to.h"

#include "core/byte_text.h"
#include "core/typed_time.h"

namespace orsel {

namespace {

// The number of an entry of digits only; 0 when it lies beyond any store.
std::optional<int> RecordNumber(std::string_view entry) {
    // Only one leading '#' is removed; "#" alone leaves nothing and is then tried as a time.
    if (!entry.empty() && entry.front() == '#') entry.remove_prefix(1);
    if (entry.empty()) return std::nullopt;
    long long value = 0;
    for (const char c : entry) {
        if (c < '0' || c > '9') return std::nullopt;
        // Accumulating stops once value passes kMaxCapacity, so a long digit string cannot
        // overflow, while every later character must still be a digit.
        if (value <= RecordStore::kMaxCapacity) value = value * 10 + (c - '0');
    }
    return value <= RecordStore::kMaxCapacity ? static_cast<int>(value) : 0;
}

}  // namespace

GoToResult GoTo(const RecordStore& store, std::string_view entry) {
    entry = TrimBlanks(entry);
    if (const auto number = RecordNumber(entry)) {
        // Any digits-only entry ends here, even out of range; it is never tried as a time.
        if (!store.contains(*number)) return {GoToOutcome::NoSuchRecord, 0};
        return {GoToOutcome::Found, *number};
    }
    const auto target = ParseTypedTime(entry);
    if (!target) return {GoToOutcome::NotUnderstood, 0};
    // The first record at or after the target wins, not the nearest one; records without a
    // reception instant are passed over.
    for (int k = 1; k <= store.count(); ++k) {
        const auto instant = store.rxInstant(k);
        if (instant && *instant >= *target) return {GoToOutcome::Found, k};
    }
    return {GoToOutcome::NoRecordAtTime, 0};
}

}  // namespace orsel
