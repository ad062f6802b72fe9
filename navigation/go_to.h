#pragma once

#include <cstdint>
#include <string_view>

#include "core/record_store.h"

namespace orsel {

enum class GoToOutcome {
    Found,           // record holds the record to show
    NoSuchRecord,    // a record number outside 1..count
    NoRecordAtTime,  // a time after every record's reception time (or none has a time)
    NotUnderstood,   // neither a record number nor a time
};

struct GoToResult {
    GoToOutcome outcome = GoToOutcome::NotUnderstood;
    int record = 0;
};

// What the user typed into Go To: a record number ("1234", or "#1234" as the navigation
// text shows it) or a UTC time in any form ParseTypedTime reads ("2024-03-10 13:45 UTC",
// "2024-03-10T13:45:07.250Z"); spaces around it do not count. A time finds the first
// record, in store order, whose reception time is at or after it (records whose reception
// time is no such time are passed over).
[[nodiscard]] GoToResult GoTo(const RecordStore& store, std::string_view entry);

}  // namespace orsel
