/*
 * Turns the text of conf.ini into a ConfIni and derives from it the paths, store capacity, station
 * name and fault messages the rest of the program uses. ReadConfIni reads the file and hands its
 * text to ParseConfIni. ParseConfIni splits the text into lines, trims and upper-cases each key,
 * and sends the value to its field. Keys it does not know are ignored. Number settings go through
 * WholeNumber; a value out of range is kept as text in the matching bad field, so that
 * ConfIniFaults can name it later. The functions after parsing only read a finished ConfIni.
 */
#include "config/conf_ini.h"

#include <cerrno>
#include <charconv>
#include <iterator>
#include <vector>

#include "core/read_text_file.h"
#include "core/record_store.h"

namespace orsel {

namespace {

// Only the space character is trimmed; tabs stay part of a key or value, so a tab before "=" makes
// the key match nothing.
std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// ASCII upper case; bytes of other characters stay as they are.
std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// Lines separated by CR LF or a lone CR; a final line end starts no further line.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only CR ends a line, and an LF is skipped only right after a CR. So "A=1\r\nB=2\n" gives
        // the lines "A=1" and "B=2\n", and the value keeps its final LF.
        if (text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Text after the last line end becomes a final line; an empty text, or one that ends in a line
    // end, adds no line.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The whole number that all of `text` is, when it lies from `low` to `high`.
template <typename Number>
std::optional<Number> WholeNumber(std::string_view text, long long low, long long high) {
    long long value = 0;
    const auto* end = text.data() + text.size();
    // from_chars accepts a leading minus but no "+" or spaces, and reports overflow through ec. So
    // "70000" parses and then fails the high check, while "65535x" fails because ptr stops before
    // the end.
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || value < low || value > high) return std::nullopt;
    return static_cast<Number>(value);
}

// The sharing or pushing setting a key names (its value kept as written), or nullptr.
std::optional<std::string>* SidsSetting(ConfIni& conf, std::string_view key) {
    // SIDS keys are searched before push keys, and the key arrives upper-cased to match the table
    // names. The pointer points into conf, so it is valid only while conf is.
    for (const SidsKey& k : kSidsKeys) {
        if (key == k.name) return &(conf.*k.setting);
    }
    for (const SidsKey& k : kPushKeys) {
        if (key == k.name) return &(conf.*k.setting);
    }
    return nullptr;
}

}  // namespace

ConfIni ParseConfIni(std::string_view text) {
    ConfIni conf;
    // A text with LF but no CR would otherwise be one long line, so it gives the defaults with
    // lfLineEnds set. A text with neither CR nor LF is parsed as a single line.
    if (text.find('\r') == std::string_view::npos && text.find('\n') != std::string_view::npos) {
        conf.lfLineEnds = true;
        return conf;
    }
    // host and port hold the latest values, so serverText can be rebuilt from whichever of the two
    // lines comes last; a file with only TCP_PORT=80 gives "[:80]".
    std::string host;
    std::string port;
    for (const std::string_view line : SplitLines(text)) {
        // The "#" test comes before trimming, so a line that starts with a space and then "#" is
        // not a comment; it is parsed if it holds "=".
        if (line.empty() || line.front() == '#') continue;
        // Only the first "=" splits the line, so "A=B=C" gives key A and value "B=C".
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string key = UpperCase(TrimSpaces(line.substr(0, eq)));
        const std::string_view rawValue = TrimSpaces(line.substr(eq + 1));
        const std::string value = UpperCase(rawValue);
        if (key == "IMAGE_PATH") {
            conf.imagePath = std::string(rawValue);
        } else if (key == "TCP_SERVER") {
            host = value;
            conf.tcpServer = value;
            conf.serverText = "[" + host + ":" + port + "]";
        } else if (key == "TCP_PORT") {
            port = value;
            conf.serverText = "[" + host + ":" + port + "]";
            // A bad port leaves tcpPort as an earlier valid line set it; a good one clears any
            // earlier bad value.
            if (const auto number = WholeNumber<std::uint16_t>(value, 1, 65535)) {
                conf.tcpPort = number;
                conf.badPort.reset();
            } else {
                conf.badPort = value;
            }
        } else if (key == "TCP_RECONNECT") {
            conf.tcpReconnect = value == "1";
        } else if (key == "SCREENSHOT") {
            conf.screenshot = value == "YES";
        } else if (key == "MAX_RECORDS") {
            // Unlike TCP_PORT, a bad value here empties maxRecords. StoreCapacity then falls back
            // to the default even when an earlier line was valid.
            conf.maxRecords = WholeNumber<int>(value, 1, RecordStore::kMaxCapacity);
            conf.badMaxRecords.reset();
            if (!conf.maxRecords) conf.badMaxRecords = value;
        } else if (key == "PASS_GAP") {
            conf.passGapSeconds = WholeNumber<int>(value, 0, kLongestPassGap);
            conf.badPassGap.reset();
            if (!conf.passGapSeconds) conf.badPassGap = value;
        } else if (key == "LIMITS_FILE") {
            conf.limitsFile = std::string(rawValue);
        } else if (key == "ARCHIVE_FILE") {
            conf.archiveFile = std::string(rawValue);
        } else if (key == "ALARM_COMMAND") {
            conf.alarmCommand = std::string(rawValue);
        } else if (key == "SILENCE_MINUTES") {
            const auto minutes = WholeNumber<int>(value, 0, ConfIni::kMaxSilenceMinutes);
            // A bad value sets silenceMinutes to 0, which means no warning.
            conf.silenceMinutes = minutes.value_or(0);
            conf.badSilenceMinutes.reset();
            if (!minutes) conf.badSilenceMinutes = value;
        } else if (auto* sids = SidsSetting(conf, key)) {
            *sids = std::string(rawValue);
        }
    }
    return conf;
}

int StoreCapacity(const ConfIni& conf) {
    return conf.maxRecords.value_or(RecordStore::kDefaultCapacity);
}

LimitsFileChoice LimitsFileOf(const ConfIni& conf, const std::filesystem::path& confFile) {
    const std::filesystem::path folder = confFile.parent_path();
    // An empty LIMITS_FILE counts as unnamed. An absolute value replaces the folder, as
    // std::filesystem's operator/ does.
    if (conf.limitsFile && !conf.limitsFile->empty()) return {folder / *conf.limitsFile, true};
    return {folder / "limits.ini", false};
}

ArchiveFileChoice ArchiveFileOf(const ConfIni& conf, const std::filesystem::path& dataFolder) {
    if (conf.archiveFile && !conf.archiveFile->empty())
        return {dataFolder / *conf.archiveFile, true};
    return {dataFolder / "archive.sqlite", false};
}

std::string StationName(const ConfIni& conf) {
    if (conf.sidsSource && !conf.sidsSource->empty()) return *conf.sidsSource;
    return "local";
}

ConfIni ReadConfIni(const std::filesystem::path& path) {
    const TextFile file = ReadTextFile(path);
    // A missing file gives a default ConfIni with an empty readError, so ConfIniFaults reports
    // nothing for it. Any other read failure keeps its reason.
    if (file.error == ENOENT) return {};  // no conf.ini: the defaults
    if (!file.ok()) {
        ConfIni conf;
        conf.readError = file.reason();
        return conf;
    }
    return ParseConfIni(file.text);
}

std::vector<std::string> ConfIniFaults(const ConfIni& conf) {
    std::vector<std::string> faults;
    if (!conf.readError.empty())
        faults.push_back("not read: " + conf.readError + "; the defaults are used");
    if (conf.lfLineEnds) {
        faults.emplace_back("not read, its lines end in LF alone (save it with CR LF line ends)");
    }
    // Faults come in a fixed order: the read error, then LF line ends, then each bad value.
    if (conf.badPort) faults.push_back("TCP_PORT " + *conf.badPort + " is not a port number");
    if (conf.badMaxRecords) {
        faults.push_back("MAX_RECORDS " + *conf.badMaxRecords + " is not a number from 1 to " +
                         std::to_string(RecordStore::kMaxCapacity) + "; the store keeps " +
                         std::to_string(RecordStore::kDefaultCapacity) + " records");
    }
    if (conf.badSilenceMinutes) {
        faults.push_back("SILENCE_MINUTES " + *conf.badSilenceMinutes +
                         " is not a number from 0 to " +
                         std::to_string(ConfIni::kMaxSilenceMinutes));
    }
    if (conf.badPassGap) {
        faults.push_back("PASS_GAP " + *conf.badPassGap + " is not a number of seconds from 0 to " +
                         std::to_string(kLongestPassGap) + "; passes keep the default gap");
    }
    return faults;
}

}  // namespace orsel
