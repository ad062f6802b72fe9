/*
 * Turns a typed time bound into UtcMillis through ReceptionInstant, after bringing it to a full
 * form with seconds or milliseconds.
 */
#include "trends/time_bounds.h"

#include <string>

namespace orsel {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// True when every byte of text is a digit where shape has '0' and equals shape elsewhere.
bool HasShape(std::string_view text, std::string_view shape) {
    if (text.size() != shape.size()) return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == '0' ? !IsDigit(text[i]) : text[i] != shape[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<UtcMillis> ParseTimeBound(std::string_view text) {
    // Accepts a trailing Z and a T between date and time in either case. A date alone becomes
    // midnight, a minute form gets ":00" appended, and any other shape gives nullopt.
    if (!text.empty() && (text.back() == 'Z' || text.back() == 'z')) text.remove_suffix(1);
    std::string full(text);
    if (full.size() > 10 && (full[10] == 'T' || full[10] == 't')) full[10] = ' ';
    if (HasShape(full, "0000-00-00")) {
        full += " 00:00:00";
    } else if (HasShape(full, "0000-00-00 00:00")) {
        full += ":00";
    } else if (!HasShape(full, "0000-00-00 00:00:00") &&
               !HasShape(full, "0000-00-00 00:00:00.000")) {
        return std::nullopt;
    }
    return ReceptionInstant(full);
}

}  // namespace orsel
