/*
 * Encodes and decodes queue journal records and sorts a journal's bytes into station, frame and
 * damage items. Writers build a body with the little-endian Put helpers and frame it in
 * AppendRecord. Readers check the framing and CRC in RecordAt, then ItemOf reads the body through
 * BodyReader. ReadJournalBytes walks the bytes from start to end. Where no whole record begins, it
 * skips to the next one that does and reports the stretch between through DamageOf, so the items'
 * begin and end offsets follow one another across the bytes.
 */
#include "forwarding/journal_format.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace orsel {

namespace {

constexpr std::uint32_t kMagic = 0x4A53524F;  // "ORSJ"
constexpr std::string_view kMagicBytes = "ORSJ";
// The head holds the magic, the body length and the CRC-32, four bytes each.
constexpr std::size_t kHead = 12;
// A length field above 1,048,576 bytes is not trusted: the record is read as damage.
constexpr std::uint32_t kLongestBody = 1 << 20;

void PutU32(std::string& out, std::uint32_t v) {
    // Little-endian: the char cast keeps the low byte of each shift.
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}
void PutU64(std::string& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out += static_cast<char>(v >> (8 * i));
}
void PutText(std::string& out, std::string_view text) {
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// Reads little-endian numbers and texts from a record body; ok() is false once it overran.
class BodyReader {
  public:
    explicit BodyReader(std::string_view body) : m_rest(body) {}
    std::uint64_t number(int bytes) {
        // An overrun fails the reader for good. fail empties the rest, so every later read fails
        // too and yields 0 or an empty text.
        if (m_rest.size() < static_cast<std::size_t>(bytes)) return fail();
        std::uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= std::uint64_t(static_cast<unsigned char>(m_rest[i])) << (8 * i);
        m_rest.remove_prefix(static_cast<std::size_t>(bytes));
        return v;
    }
    std::string text() {
        const auto size = static_cast<std::size_t>(number(4));
        if (!m_ok || m_rest.size() < size) return fail(), std::string();
        std::string t(m_rest.substr(0, size));
        m_rest.remove_prefix(size);
        return t;
    }
    double real() {
        const std::uint64_t bits = number(8);
        double v = 0;
        std::memcpy(&v, &bits, sizeof v);
        return v;
    }
    [[nodiscard]] std::string_view rest() const { return m_rest; }
    [[nodiscard]] bool ok() const { return m_ok; }

  private:
    std::uint64_t fail() {
        m_ok = false;
        m_rest = {};
        return 0;
    }
    std::string_view m_rest;
    bool m_ok = true;
};

// The CRC covers the four length bytes and the body but not the magic, so a corrupted length also
// fails the check.
std::uint32_t Checksum(std::string_view lengthAndBody) {
    return static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(lengthAndBody.data()),
                                            static_cast<uInt>(lengthAndBody.size())));
}

void AppendRecord(std::string& out, const std::string& body) {
    PutU32(out, kMagic);
    const std::size_t lengthAt = out.size();
    PutU32(out, static_cast<std::uint32_t>(body.size()));
    // The length bytes just written are copied back out, so the checksum sees them exactly as
    // stored.
    const std::string length = out.substr(lengthAt);
    PutU32(out, Checksum(length + body));
    out += body;
}

std::uint32_t U32At(std::string_view bytes, std::size_t at) {
    BodyReader reader(bytes.substr(at, 4));
    return static_cast<std::uint32_t>(reader.number(4));
}

// The body of a whole record at `at`, or nothing.
std::optional<std::string_view> RecordAt(std::string_view bytes, std::size_t at) {
    if (bytes.size() - at < kHead || U32At(bytes, at) != kMagic) return std::nullopt;
    const std::uint32_t length = U32At(bytes, at + 4);
    // A zero length is refused, which lets ItemOf read body[0] without a check.
    if (length == 0 || length > kLongestBody || bytes.size() - at - kHead < length)
        return std::nullopt;
    std::string lengthAndBody(bytes.substr(at + 4, 4));
    lengthAndBody += bytes.substr(at + kHead, length);
    if (Checksum(lengthAndBody) != U32At(bytes, at + 8)) return std::nullopt;
    return bytes.substr(at + kHead, length);
}

// A record whose check passed; a body that does not read is damage.
JournalItem ItemOf(std::string_view body, std::size_t at) {
    JournalItem item;
    item.begin = at;
    item.end = at + kHead + body.size();
    // The body's first byte names its kind. Any byte other than S or F leaves the item as damage.
    BodyReader reader(body.substr(1));
    if (body[0] == 'S') {
        SidsStation& s = item.station;
        s.noradId = static_cast<std::uint32_t>(reader.number(4));
        s.latitude = reader.real();
        s.longitude = reader.real();
        s.url = reader.text();
        s.source = reader.text();
        // A station counts only when all its fields read and no byte is left over; otherwise it is
        // damage.
        if (reader.ok() && reader.rest().empty()) item.kind = JournalItem::Kind::Station;
    } else if (body[0] == 'F') {
        item.frame.rxMillis = static_cast<std::int64_t>(reader.number(8));
        const std::string_view payload = reader.rest();
        item.frame.payload.assign(payload.begin(), payload.end());
        // Everything after the eight time bytes is payload, so a frame fails only when its body is
        // shorter than nine bytes.
        item.kind = reader.ok() ? JournalItem::Kind::Frame : JournalItem::Kind::Damage;
        item.frameShaped = true;
    }
    // A record that passed its check but does not read stands for exactly one lost record.
    if (item.kind == JournalItem::Kind::Damage) item.records = 1;
    return item;
}

// Bytes from `at` to `next` that hold no whole record.
JournalItem DamageOf(std::string_view bytes, std::size_t at, std::size_t next) {
    JournalItem item;
    item.begin = at;
    item.end = next;
    const std::string_view span = bytes.substr(at, next - at);
    // A frame's head: the magic, then a length a frame has, then (past the checksum) 'F'.
    const bool head = span.size() > kHead && span.starts_with(kMagicBytes);
    // frameShaped needs the declared length to match the stretch exactly, that is, one frame
    // record whose check failed.
    item.frameShaped = head && span[kHead] == 'F' && kHead + U32At(span, 4) == span.size();
    item.stationShaped = head && span[kHead] == 'S';
    // Each magic inside the stretch, including the first, counts as one record that began there.
    for (std::size_t found = span.find(kMagicBytes); found != std::string_view::npos;
         found = span.find(kMagicBytes, found + 1)) {
        ++item.records;
    }
    if (next < bytes.size()) {
        // Inside the journal the lost stretch held at least one record, likely one per
        // frame's size.
        const std::size_t frameSize = FrameRecordSize(61);
        // Example: FrameRecordSize(61) is 12 + 1 + 8 + 61 = 82, so a 200-byte stretch before a
        // good record counts as max(magics, 1, 3) records. A stretch at the tail keeps only its
        // magic count, which may be 0.
        item.records =
            std::max({item.records, std::size_t(1), (span.size() + frameSize - 1) / frameSize});
    }
    return item;
}

}  // namespace

void AppendStationRecord(std::string& out, const SidsStation& s) {
    std::string body = "S";
    PutU32(body, s.noradId);
    std::uint64_t bits = 0;
    std::memcpy(&bits, &s.latitude, sizeof bits);
    PutU64(body, bits);
    std::memcpy(&bits, &s.longitude, sizeof bits);
    PutU64(body, bits);
    PutText(body, s.url);
    PutText(body, s.source);
    AppendRecord(out, body);
}

void AppendFrameRecord(std::string& out, const SharedFrame& frame) {
    std::string body = "F";
    PutU64(body, static_cast<std::uint64_t>(frame.rxMillis));
    body.append(reinterpret_cast<const char*>(frame.payload.data()), frame.payload.size());
    AppendRecord(out, body);
}

std::size_t FrameRecordSize(std::size_t payloadSize) {
    return kHead + 1 + 8 + payloadSize;
}

std::vector<JournalItem> ReadJournalBytes(std::string_view bytes) {
    std::vector<JournalItem> items;
    std::size_t at = 0;
    while (at < bytes.size()) {
        if (const auto body = RecordAt(bytes, at)) {
            items.push_back(ItemOf(*body, at));
            at = items.back().end;
            continue;
        }
        // Damage: the next whole record after it, if any, goes on.
        std::size_t next = at + 1;
        while (next < bytes.size()) {
            next = bytes.find(kMagicBytes, next);
            if (next == std::string_view::npos) next = bytes.size();
            // A magic inside the damage that does not start a whole record is stepped over, and
            // the search stops at the journal's end.
            if (next == bytes.size() || RecordAt(bytes, next)) break;
            ++next;
        }
        items.push_back(DamageOf(bytes, at, next));
        at = next;
    }
    return items;
}

void AppendJournalRecord(std::string& out, const std::string& body) {
    AppendRecord(out, body);
}

std::optional<std::string_view> JournalRecordAt(std::string_view bytes, std::size_t at) {
    // Guards against an at past the end, which would wrap RecordAt's unsigned subtraction.
    return at <= bytes.size() ? RecordAt(bytes, at) : std::nullopt;
}

}  // namespace orsel
