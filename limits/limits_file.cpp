/*
 * Parses a limits text of one section per channel into a LimitSet, and also names levels, lists a
 * channel's limit lines and reads limits files. Parser::run cuts the text into lines and passes
 * each one to line_, which sends section headers to endSection and then startSection, and key
 * lines to keyValue. The Section being read records the line of each limit given, so that
 * endSection can check through OrderError that they rise. fail keeps only the first error, and
 * run's loop stops once one is set, so a text with any error yields an empty LimitSet.
 */
#include "limits/limits_file.h"

#include <cerrno>
#include <charconv>
#include <iterator>
#include <optional>

#include "core/byte_text.h"
#include "core/channel_catalogue.h"
#include "core/read_text_file.h"

namespace orsel {

namespace {

// Linear search, exact and case-sensitive, over the catalogue captions; gives the index of the
// first match.
std::optional<int> ChannelNamed(std::string_view caption) {
    for (int i = 0; i < kChannelCount; ++i) {
        if (kChannels[static_cast<std::size_t>(i)].caption == caption) return i;
    }
    return std::nullopt;
}

// The keys of a section, in the order their values must rise.
constexpr std::array<std::string_view, 4> kLimitKeys{"red_low", "yellow_low", "yellow_high",
                                                     "red_high"};
// Kept in the same order as kLimitKeys, so one index names both the key text and the field it
// sets; keyValue, OrderError and LimitLinesOf all depend on this pairing.
constexpr std::array<double ChannelLimits::*, 4> kLimitMembers{
    &ChannelLimits::redLow, &ChannelLimits::yellowLow, &ChannelLimits::yellowHigh,
    &ChannelLimits::redHigh};

// The general format takes "1.5" or "2e3", but trailing text fails because ptr stops short of end;
// "inf" and "nan" parse and are then refused by isfinite, since an infinite limit would count as
// absent in any() and LimitLinesOf.
std::optional<double> Number(std::string_view text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, std::chars_format::general);
    if (text.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Whole numbers only: for "2.0" ptr stops at '.', and "0" or "-3" fail the value < 1 test.
std::optional<int> Persistence(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || value < 1) return std::nullopt;
    return value;
}

// One section being read: its channel and the line of each limit given.
struct Section {
    // -1 until a section opens; line_ refuses keys then, and endSection does nothing.
    int channel = -1;
    std::array<int, 4> lines{};  // 0 when the limit is absent
    // Only a duplicate check: persistence has no slot in lines because it takes no part in
    // ordering.
    bool persistenceSeen = false;
};

// The first pair of present limits out of order, as an error text; empty when in order.
std::string OrderError(const Section& s, const ChannelLimits& l, int& line) {
    int previous = -1;
    for (std::size_t i = 0; i < kLimitKeys.size(); ++i) {
        if (s.lines[i] == 0) continue;
        if (previous >= 0 && l.*kLimitMembers[i] < l.*kLimitMembers[previous]) {
            line = std::max(s.lines[i], s.lines[previous]);
            return std::string(kLimitKeys[i]) + " is below " + std::string(kLimitKeys[previous]);
        }
        previous = static_cast<int>(i);
    }
    return {};
}

class Parser {
  public:
    explicit Parser(std::string_view name) : m_name(name) {}

    LimitsResult run(std::string_view text) {
        // A UTF-8 byte order mark is dropped only at the very start of the text.
        if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
        int number = 0;
        while (m_error.empty() && !text.empty()) {
            const std::size_t lf = text.find('\n');
            std::string_view line = text.substr(0, lf);
            // Without a further LF the rest is the last line; a text ending in LF gives no extra
            // empty line, because the loop stops once text is empty.
            text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
            if (line.ends_with('\r')) line.remove_suffix(1);
            // number counts every line, blank and comment lines included, so error texts give the
            // line as it stands in the file.
            line_(++number, TrimBlanks(line));
        }
        // The last section has no following header to trigger its order check, so it is checked
        // here.
        if (m_error.empty()) endSection(number);
        if (!m_error.empty()) return {LimitSet{}, m_error};
        return {m_limits, {}};
    }

  private:
    void fail(int line, const std::string& reason) {
        // Later failures, such as the order check that follows an error, leave the first message
        // as it is.
        if (m_error.empty()) m_error = m_name + ":" + std::to_string(line) + ": " + reason;
    }

    void line_(int number, std::string_view line) {
        // A comment must begin the line: a "#" after a value stays in the value and makes it fail
        // Number.
        if (line.empty() || line.front() == '#' || line.front() == ';') return;
        if (line.front() == '[') {
            if (line.back() != ']') return fail(number, "a section line ends in \"]\"");
            // The previous section is checked while m_section still describes it; startSection
            // then replaces it.
            endSection(number);
            // The caption between the brackets is not trimmed, so "[ X ]" matches only a caption
            // with those spaces.
            startSection(number, line.substr(1, line.size() - 2));
            return;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail(number, "not \"key = value\"");
        if (m_section.channel < 0) return fail(number, "a key before the first [channel]");
        // Split at the first '=', so any further '=' stays in the value.
        keyValue(number, TrimBlanks(line.substr(0, eq)), TrimBlanks(line.substr(eq + 1)));
    }

    void startSection(int number, std::string_view caption) {
        const auto channel = ChannelNamed(caption);
        if (!channel) return fail(number, "unknown channel \"" + std::string(caption) + "\"");
        // m_seen covers the whole text, so one channel's limits cannot be spread over two
        // sections.
        if (m_seen[static_cast<std::size_t>(*channel)]) {
            return fail(number, "channel \"" + std::string(caption) + "\" given twice");
        }
        m_seen[static_cast<std::size_t>(*channel)] = true;
        // Clears the lines and persistenceSeen of the previous section.
        m_section = Section{};
        m_section.channel = *channel;
    }

    void endSection(int number) {
        if (m_section.channel < 0) return;
        int line = number;
        const auto& limits = m_limits.channels[static_cast<std::size_t>(m_section.channel)];
        if (const std::string e = OrderError(m_section, limits, line); !e.empty()) fail(line, e);
    }

    void keyValue(int number, std::string_view key, std::string_view value) {
        auto& limits = m_limits.channels[static_cast<std::size_t>(m_section.channel)];
        const std::string quoted = "\"" + std::string(value) + "\"";
        if (key == "persistence") {
            if (m_section.persistenceSeen) return fail(number, "persistence given twice");
            m_section.persistenceSeen = true;
            const auto p = Persistence(value);
            if (!p) return fail(number, "persistence " + quoted + " is not a whole number >= 1");
            limits.persistence = *p;
            return;
        }
        for (std::size_t i = 0; i < kLimitKeys.size(); ++i) {
            if (key != kLimitKeys[i]) continue;
            // A nonzero line means the key was already accepted in this section; number starts at
            // 1, so 0 always means absent.
            if (m_section.lines[i] != 0) return fail(number, std::string(key) + " given twice");
            const auto v = Number(value);
            if (!v) return fail(number, std::string(key) + " " + quoted + " is not a number");
            limits.*kLimitMembers[i] = *v;
            m_section.lines[i] = number;
            return;
        }
        // Keys match exactly and case-sensitively.
        fail(number, "unknown key \"" + std::string(key) + "\"");
    }

    std::string m_name;
    std::string m_error;
    LimitSet m_limits;
    Section m_section;
    std::array<bool, kChannelCount> m_seen{};
};

}  // namespace

std::string_view LevelName(Level level) {
    switch (level) {
        case Level::Red:
            return "red";
        case Level::Yellow:
            return "yellow";
        case Level::Normal:
            // Normal falls through to the shared "normal" return.
            break;
    }
    return "normal";
}

// Persistence alone does not count: only a finite limit makes a channel non-empty.
bool LimitSet::empty() const {
    for (const auto& c : channels) {
        if (c.any()) return false;
    }
    return true;
}

std::vector<LimitLine> LimitLinesOf(const ChannelLimits& limits) {
    std::vector<LimitLine> lines;
    // Aligned with kLimitMembers: the outer limits are red, the inner ones yellow.
    const std::array<Level, 4> levels{Level::Red, Level::Yellow, Level::Yellow, Level::Red};
    for (std::size_t i = 0; i < kLimitMembers.size(); ++i) {
        const double v = limits.*kLimitMembers[i];
        // Absent limits are infinite and give no line, so the vector holds 0 to 4 entries.
        if (std::isfinite(v)) lines.push_back({v, levels[i]});
    }
    return lines;
}

LimitsResult ParseLimits(std::string_view text, std::string_view name) {
    return Parser(name).run(text);
}

LimitsResult ReadLimitsFile(const std::filesystem::path& path) {
    const TextFile file = ReadTextFile(path);
    // A missing file gets the short text; any other failure adds its reason.
    if (file.error == ENOENT) return {LimitSet{}, path.string() + ": cannot be read"};
    if (!file.ok()) return {LimitSet{}, path.string() + ": cannot be read: " + file.reason()};
    return ParseLimits(file.text, path.string());
}

}  // namespace orsel
