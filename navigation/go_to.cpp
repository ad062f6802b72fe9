#include "navigation/go_to.h"

#include "core/byte_text.h"

namespace orsel {

namespace {

// All of `text` as a number of n digits.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t n) {
    if (at + n > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

bool Separator(std::string_view text, std::size_t at, char c) {
    return at < text.size() && text[at] == c;
}

// The number of an entry of digits only; 0 when it lies beyond any store.
std::optional<int> RecordNumber(std::string_view entry) {
    if (!entry.empty() && entry.front() == '#') entry.remove_prefix(1);
    if (entry.empty()) return std::nullopt;
    long long value = 0;
    for (const char c : entry) {
        if (c < '0' || c > '9') return std::nullopt;
        if (value <= RecordStore::kMaxCapacity) value = value * 10 + (c - '0');
    }
    return value <= RecordStore::kMaxCapacity ? static_cast<int>(value) : 0;
}

}  // namespace

std::optional<UtcMillis> GoToInstant(std::string_view entry) {
    entry = TrimBlanks(entry);
    if (entry.size() > 4 && entry.substr(entry.size() - 4) == " UTC") {
        entry = TrimBlanks(entry.substr(0, entry.size() - 4));
    }
    // "yyyy-MM-dd", then " HH:nn", then ":ss".
    if (entry.size() != 10 && entry.size() != 16 && entry.size() != 19) return std::nullopt;
    const auto year = Digits(entry, 0, 4), month = Digits(entry, 5, 2), day = Digits(entry, 8, 2);
    if (!year || !month || !day || !Separator(entry, 4, '-') || !Separator(entry, 7, '-')) {
        return std::nullopt;
    }
    int hour = 0, minute = 0, second = 0;
    if (entry.size() >= 16) {
        const auto h = Digits(entry, 11, 2), m = Digits(entry, 14, 2);
        if (!h || !m || !Separator(entry, 10, ' ') || !Separator(entry, 13, ':')) {
            return std::nullopt;
        }
        hour = *h;
        minute = *m;
    }
    if (entry.size() == 19) {
        const auto s = Digits(entry, 17, 2);
        if (!s || !Separator(entry, 16, ':')) return std::nullopt;
        second = *s;
    }
    return InstantOf({*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day),
                      static_cast<unsigned>(hour), static_cast<unsigned>(minute),
                      static_cast<unsigned>(second), 0});
}

GoToResult GoTo(const RecordStore& store, std::string_view entry) {
    entry = TrimBlanks(entry);
    if (const auto number = RecordNumber(entry)) {
        if (!store.contains(*number)) return {GoToOutcome::NoSuchRecord, 0};
        return {GoToOutcome::Found, *number};
    }
    const auto target = GoToInstant(entry);
    if (!target) return {GoToOutcome::NotUnderstood, 0};
    for (int k = 1; k <= store.count(); ++k) {
        const auto instant = store.rxInstant(k);
        if (instant && *instant >= *target) return {GoToOutcome::Found, k};
    }
    return {GoToOutcome::NoRecordAtTime, 0};
}

}  // namespace orsel
