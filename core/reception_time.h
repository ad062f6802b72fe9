#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orsel {

// Milliseconds since 1970-01-01 00:00:00 UTC.
using UtcMillis = std::int64_t;

// The UTC instant of a reception time text that begins "yyyy-MM-dd HH:nn:ss", optionally
// followed by a fraction of one to three digits; nothing for any other text or an impossible date.
[[nodiscard]] std::optional<UtcMillis> ReceptionInstant(std::string_view text);

// The instants a reception time text can name, and so every reader gives: from
// 0000-01-01 00:00:00.000 to 9999-12-31 23:59:59.999 UTC. An instant from elsewhere (another
// archive's cells) outside them is no reception time.
inline constexpr UtcMillis kFirstReceptionInstant = -719'528LL * 86'400'000;
inline constexpr UtcMillis kLastReceptionInstant = 2'932'897LL * 86'400'000 - 1;
[[nodiscard]] constexpr bool IsReceptionInstant(UtcMillis instant) {
    return instant >= kFirstReceptionInstant && instant <= kLastReceptionInstant;
}

// A frame's reception time, made once where the frame is received or read: the text as the
// source gave it and, when it can be read, its UTC instant.
struct ReceptionTime {
    std::string text;
    std::optional<UtcMillis> instant;
    // The time was not given by the frame's own file but carried over from the file read
    // before it (a KISS log going on where the one before ended); forwarding takes no such
    // time.
    bool carried = false;

    [[nodiscard]] static ReceptionTime fromText(std::string_view text) {
        return {std::string(text), ReceptionInstant(text)};
    }
    // Takes a new text (reusing the storage) and reads its instant: a time of its own.
    void assign(std::string_view newText) {
        text.assign(newText);
        instant = ReceptionInstant(text);
        carried = false;
    }
    bool operator==(const ReceptionTime&) const = default;
};

// Reads the reception time of a time text a source gives (a KISS log's timestamp record, a
// SatNOGS line's time) into `time`, reusing its storage: "yyyy-MM-dd HH:nn:ss", or the same
// with "T" for the space (the ISO form, unambiguous), optionally followed by a fraction of one
// to three digits and anything else, naming a real date and time. The text is kept as given,
// with a space for the "T", so every output shows one form. False, and `time` empty, for any
// other text: a time that cannot be read is no time, never a guess. Every reader takes its
// times through this.
bool ReadSourceTime(std::string_view text, ReceptionTime& time);

// Days since 1970-01-01 of a proleptic Gregorian date, and back.
[[nodiscard]] std::int64_t DaysFromCivil(int year, unsigned month, unsigned day);
struct CivilTime {
    int year = 1970;
    unsigned month = 1, day = 1, hour = 0, minute = 0, second = 0, millis = 0;
};
[[nodiscard]] CivilTime CivilFromMillis(UtcMillis ms);
// The instant of a civil UTC time; nothing when a field is out of its range.
[[nodiscard]] std::optional<UtcMillis> InstantOf(const CivilTime& t);

// The fields of a text that begins "yyyy-MM-dd HH:nn:ss" (decimal digits), with the
// milliseconds when a fraction of one to three digits follows (".5" is 500, ".05" 50), and
// how many characters they took (19, 21, 22 or 23); nothing
// for any other text. The fields are not checked against the calendar.
struct CivilText {
    CivilTime time;
    std::size_t length = 0;
};
[[nodiscard]] std::optional<CivilText> ReadCivilText(std::string_view text);

// "2022-02-04T13:45:10.123Z".
[[nodiscard]] std::string IsoMillisText(UtcMillis ms);
// The same appended to `out`, without a temporary string (millions of report lines).
void AppendIsoMillis(std::string& out, UtcMillis ms);
// "2022-02-04T13:45:10Z" (the milliseconds dropped).
[[nodiscard]] std::string IsoSecondsText(UtcMillis ms);

}  // namespace orsel
