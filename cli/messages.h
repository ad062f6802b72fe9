#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "export/record_lines.h"

namespace orsel::cli {

// A file name (or other outside text) as it goes into a one-line message: control characters
// and "\" are written as C escapes ("\n", "\t", "\x1B", "\\"), so every message stays one
// line whatever the name holds.
[[nodiscard]] std::string PrintableName(std::string_view text);

// How much a message matters, as the system journal ranks it (syslog's numbers).
enum class Priority { Error = 3, Warning = 4, Notice = 5, Info = 6 };

// True when `fd` is the stream the journal gave this process: `journalStream` (the value
// of JOURNAL_STREAM, "DEVICE:INODE", or null) names the file `fd` is open on.
[[nodiscard]] bool IsJournalStream(const char* journalStream, int fd);

// "orsel-decode: <text>" and a line end, on standard error unless `to` says otherwise; led
// by the priority ("<4>") when `to` is the journal's stream, so the journal ranks it.
void Say(Priority priority, const std::string& text, std::FILE* to = stderr);
// A warning: something failed or was left out.
inline void Say(const std::string& text, std::FILE* to = stderr) {
    Say(Priority::Warning, text, to);
}

// How many records the InfluxDB lines left out, for want of a reception time and for a time
// outside what InfluxDB holds (a line each); nothing when none were.
void SayLeftOut(const LeftOutRecords& leftOut, std::FILE* to = stderr);

}  // namespace orsel::cli
