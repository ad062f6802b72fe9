// The journal's reader on arbitrary bytes: the pieces it finds cover the bytes once, in
// order, and every record it reads is written back to the same bytes.
#include <string>
#include <string_view>

#include "forwarding/journal_format.h"
#include "fuzz/fuzz_observer.h"

using namespace orsel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t at = 0;
    for (const JournalItem& item : ReadJournalBytes(bytes)) {
        fuzz::Check(item.begin == at && item.end > item.begin && item.end <= size);
        std::string again;
        if (item.kind == JournalItem::Kind::Station) AppendStationRecord(again, item.station);
        if (item.kind == JournalItem::Kind::Frame) AppendFrameRecord(again, item.frame);
        if (item.kind != JournalItem::Kind::Damage)
            fuzz::Check(again == bytes.substr(item.begin, item.end - item.begin));
        at = item.end;
    }
    fuzz::Check(at == size);
    return 0;
}
