/*
 * Formats the program's one-line messages. PrintableName escapes outside text, and IsJournalStream
 * compares JOURNAL_STREAM's device and inode with those of a descriptor. Say adds a syslog
 * priority prefix only when they match. SayLeftOut turns the InfluxDB left-out counts into
 * warnings through Say.
 */
#include "cli/messages.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "core/byte_text.h"

namespace orsel::cli {

std::string PrintableName(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                // Other bytes below 0x20, and DEL, become "\x" and a hex byte, so ESC (0x1B) gives
                // "\x1B". Bytes from 0x80 up pass unchanged, so UTF-8 names stay as they are.
                if (u < 0x20 || u == 0x7F) {
                    out += "\\x";
                    AppendHexByte(out, u);
                } else {
                    out += c;
                }
        }
    }
    return out;
}

bool IsJournalStream(const char* journalStream, int fd) {
    if (journalStream == nullptr) return false;
    const std::string_view text(journalStream);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    const char* end = text.data() + text.size();
    // from_chars parses the device only up to the colon. The check below requires a non-empty
    // device that ends exactly at the colon, and a non-empty inode that runs to the end of the
    // text. So "12:", ":34" and "12:34x" are all rejected.
    const auto [deviceEnd, deviceError] = std::from_chars(text.data(), text.data() + colon, device);
    const auto [inodeEnd, inodeError] = std::from_chars(text.data() + colon + 1, end, inode);
    if (deviceError != std::errc() || deviceEnd != text.data() + colon || colon == 0 ||
        inodeError != std::errc() || inodeEnd != end || inodeEnd == text.data() + colon + 1) {
        return false;
    }
    struct stat st {};
    // Both stat fields are cast to unsigned long long so they compare with the parsed numbers
    // whatever the widths of dev_t and ino_t are.
    return ::fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_dev) == device &&
           static_cast<unsigned long long>(st.st_ino) == inode;
}

void Say(Priority priority, const std::string& text, std::FILE* to) {
    // Asked each time: a test or a redirection may hand over another stream.
    if (IsJournalStream(std::getenv("JOURNAL_STREAM"), ::fileno(to))) {
        std::fprintf(to, "<%d>orsel-decode: %s\n", static_cast<int>(priority), text.c_str());
    } else {
        std::fprintf(to, "orsel-decode: %s\n", text.c_str());
    }
}

void SayLeftOut(const LeftOutRecords& leftOut, std::FILE* to) {
    const auto records = [](std::uint64_t n) {
        return GroupedNumber(n) + (n == 1 ? " record" : " records");
    };
    if (leftOut.withoutTime > 0) {
        Say(records(leftOut.withoutTime) +
                " without a readable reception time left out of the InfluxDB lines",
            to);
    }
    if (leftOut.outsideRange > 0) {
        Say(records(leftOut.outsideRange) +
                " received outside the times InfluxDB can hold (1677-09-21 to 2262-04-11) left "
                "out of the InfluxDB lines",
            to);
    }
}

}  // namespace orsel::cli
