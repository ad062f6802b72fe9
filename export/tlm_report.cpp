/*
 * Converts UTF-8 to ISO-8859-1 and lays out the one-record report. BuildTlmReport pads each pair
 * of channels into one line and passes that line through ToLatin1; the ASCII title and its rule
 * are added unchanged.
 */
#include "export/tlm_report.h"

#include "core/byte_text.h"

namespace orsel {

namespace {

constexpr int kCaptionWidth = 20;
constexpr int kValueWidth = 8;
constexpr int kUnitWidth = 4;
constexpr std::string_view kLineEnd = "\r\n";

void AppendChannel(std::string& line, const ChannelTexts& channel) {
    line += PadRight(channel.caption, kCaptionWidth);
    line += PadRight(channel.value, kValueWidth);
    line += PadRight(channel.unit, kUnitWidth);
}

// Length of the UTF-8 sequence that starts with `lead`, or 0 when it cannot start one.
std::size_t SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 lie beyond Unicode, so
    // both give 0.
    if ((lead & 0xE0) == 0xC0 && lead >= 0xC2) return 2;
    if ((lead & 0xF0) == 0xE0) return 3;
    if ((lead & 0xF8) == 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

std::string ToLatin1(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t length = SequenceLength(lead);
        bool valid = length != 0 && i + length <= utf8.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        }
        if (!valid) {
            out += '?';
            // Only one byte is skipped: a lead with a bad continuation gives one '?', and each
            // stray continuation byte after it gives its own.
            ++i;
            continue;
        }
        if (length == 1) {
            out += static_cast<char>(lead);
        } else if (length == 2 && lead <= 0xC3) {
            const auto trail = static_cast<unsigned char>(utf8[i + 1]);
            // Only leads 0xC2 and 0xC3 encode code points up to 0xFF. For example, C2 B5 gives
            // (0x02 << 6) | 0x35 = 0xB5.
            out += static_cast<char>(((lead & 0x03) << 6) | (trail & 0x3F));
        } else {
            out += '?';
        }
        i += length;
    }
    return out;
}

std::string BuildTlmReport(const ReportTexts& texts) {
    std::string report;
    // Only a size hint of 15 lines of 72 bytes; a longer report still grows.
    report.reserve(15 * 72);
    report += kTlmTitle;
    report += kLineEnd;
    report.append(kTlmTitle.size(), '=');
    report += kLineEnd;
    report += kLineEnd;
    // Channels go two to a line, i and i + 1, so the array's length must be even.
    for (std::size_t i = 0; i < texts.size(); i += 2) {
        std::string line;
        AppendChannel(line, texts[i]);
        line += kTlmColumnSeparator;
        AppendChannel(line, texts[i + 1]);
        report += ToLatin1(line);
        report += kLineEnd;
    }
    return report;
}

}  // namespace orsel
