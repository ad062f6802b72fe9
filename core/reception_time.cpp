/*
 * Converts between reception time texts, civil UTC fields and millisecond instants: ReadCivilText
 * parses the fixed shape without calendar checks, InstantOf validates the fields and counts days
 * through DaysFromCivil, and CivilFromMillis goes back the other way. ReceptionInstant and
 * ReadSourceTime chain the first two, and the Iso writers render an instant through
 * CivilFromMillis.
 */
#include "core/reception_time.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace orsel {

namespace {

constexpr std::int64_t kMillisPerDay = 86'400'000;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

unsigned Digits(std::string_view text, std::size_t at, std::size_t n) {
    unsigned value = 0;
    for (std::size_t i = at; i < at + n; ++i)
        value = value * 10 + static_cast<unsigned>(text[i] - '0');
    return value;
}

unsigned DaysInMonth(int year, unsigned month) {
    static constexpr std::array<unsigned, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::int64_t DaysFromCivil(int year, unsigned month, unsigned day) {
    // Howard Hinnant's days_from_civil.
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return std::int64_t{era} * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

CivilTime CivilFromMillis(UtcMillis ms) {
    std::int64_t days = ms / kMillisPerDay;
    std::int64_t rest = ms % kMillisPerDay;
    // Division truncates toward zero, so a negative instant is moved down a day: -1 ms gives days
    // -1 and rest 86399999, that is 1969-12-31 23:59:59.999.
    if (rest < 0) {
        rest += kMillisPerDay;
        --days;
    }
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    CivilTime t;
    t.day = doy - (153 * mp + 2) / 5 + 1;
    // Months come out counted from March, so mp 10 and 11 are January and February, which then
    // count in the following year.
    t.month = mp < 10 ? mp + 3 : mp - 9;
    t.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (t.month <= 2 ? 1 : 0));
    const auto r = static_cast<unsigned>(rest);
    t.hour = r / 3'600'000;
    t.minute = r / 60'000 % 60;
    t.second = r / 1000 % 60;
    t.millis = r % 1000;
    return t;
}

std::optional<CivilText> ReadCivilText(std::string_view text) {
    static constexpr std::string_view kShape = "0000-00-00 00:00:00";
    // The fixed part must be there in full before anything is read; text after it is allowed and
    // reported through length.
    if (text.size() < kShape.size()) return std::nullopt;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        if (kShape[i] == '0' ? !IsDigit(text[i]) : text[i] != kShape[i]) return std::nullopt;
    }
    CivilText read{{}, kShape.size()};
    CivilTime& t = read.time;
    t.year = static_cast<int>(Digits(text, 0, 4));
    t.month = Digits(text, 5, 2);
    t.day = Digits(text, 8, 2);
    t.hour = Digits(text, 11, 2);
    t.minute = Digits(text, 14, 2);
    t.second = Digits(text, 17, 2);
    // One to three fraction digits: tenths, hundredths or milliseconds.
    const std::string_view rest = text.substr(kShape.size());
    if (rest.size() >= 2 && rest[0] == '.' && IsDigit(rest[1])) {
        std::size_t digits = 1;
        while (digits < 3 && digits + 1 < rest.size() && IsDigit(rest[digits + 1])) ++digits;
        t.millis = Digits(rest, 1, digits) * (digits == 1 ? 100 : digits == 2 ? 10 : 1);
        read.length += 1 + digits;
    }
    return read;
}

std::optional<UtcMillis> ReceptionInstant(std::string_view text) {
    const std::optional<CivilText> read = ReadCivilText(text);
    if (!read) return std::nullopt;
    return InstantOf(read->time);
}

bool ReadSourceTime(std::string_view text, ReceptionTime& time) {
    constexpr std::size_t kSeparator = 10;  // between "yyyy-MM-dd" and "HH:nn:ss"
    time.text.assign(text);
    time.carried = false;
    // Only a 'T' exactly between date and time is replaced, so the kept text and the parsed
    // instant both use the space form.
    if (time.text.size() > kSeparator && time.text[kSeparator] == 'T') time.text[kSeparator] = ' ';
    time.instant = ReceptionInstant(time.text);
    // A text that does not read is dropped, so a caller never holds a text without its instant.
    if (!time.instant) time.text.clear();
    return time.instant.has_value();
}

std::optional<UtcMillis> InstantOf(const CivilTime& t) {
    // The shape check lets any two digits through, so month 13 or February 30 is refused here,
    // with the day's limit taken year by year.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > DaysInMonth(t.year, t.month) ||
        t.hour > 23 || t.minute > 59 || t.second > 59 || t.millis > 999) {
        return std::nullopt;
    }
    return DaysFromCivil(t.year, t.month, t.day) * kMillisPerDay +
           std::int64_t{t.hour * 3'600'000 + t.minute * 60'000 + t.second * 1000 + t.millis};
}

std::string IsoMillisText(UtcMillis ms) {
    std::string text;
    AppendIsoMillis(text, ms);
    return text;
}

void AppendIsoMillis(std::string& out, UtcMillis ms) {
    const CivilTime t = CivilFromMillis(ms);
    char text[40];
    // A year outside four digits cannot fit the fixed template below, so snprintf writes it,
    // widening the field and adding the sign.
    if (t.year < 0 || t.year > 9999) {  // rare: printf's widths and sign
        const int n = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02u:%02u:%02u.%03uZ",
                                    t.year, t.month, t.day, t.hour, t.minute, t.second, t.millis);
        out.append(text, static_cast<std::size_t>(n));
        return;
    }
    // Digits written from the right of each field: snprintf cost most of a report line.
    const auto put = [&text](int at, unsigned value, int width) {
        for (int i = width - 1; i >= 0; --i, value /= 10)
            text[at + i] = static_cast<char>('0' + value % 10);
    };
    // The template fixes the separators; put overwrites only digit positions, zero-padding as each
    // value runs out of digits.
    std::memcpy(text, "0000-00-00T00:00:00.000Z", 24);
    put(0, static_cast<unsigned>(t.year), 4);
    put(5, t.month, 2);
    put(8, t.day, 2);
    put(11, t.hour, 2);
    put(14, t.minute, 2);
    put(17, t.second, 2);
    put(20, t.millis, 3);
    out.append(text, 24);
}

std::string IsoSecondsText(UtcMillis ms) {
    std::string text = IsoMillisText(ms);
    // Erases four characters starting five from the end: in "10.123Z" that is ".123", leaving the
    // Z.
    text.erase(text.size() - 5, 4);  // ".fff" before the Z
    return text;
}

}  // namespace orsel
