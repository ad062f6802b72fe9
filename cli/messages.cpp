#include "cli/messages.h"

#include <cstdio>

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

void Say(const std::string& text, std::FILE* to) {
    std::fprintf(to, "orsel-decode: %s\n", text.c_str());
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
