// The KISS deframer fed the same bytes in one piece and in chunks of sizes taken from the
// input: the same pieces, none empty, none holding a FEND, none over the limit.
#include <vector>

#include "fuzz/fuzz_observer.h"
#include "sources/kiss_framing.h"

using namespace orsel;

namespace {

std::vector<Bytes> Pieces(std::span<const std::uint8_t> stream, std::size_t limit,
                          std::span<const std::uint8_t> chunkSizes) {
    KissDeframer deframer(limit);
    std::vector<Bytes> pieces;
    auto onPiece = [&](std::span<const std::uint8_t> p) {
        fuzz::Check(!p.empty());
        fuzz::Check(limit == 0 || p.size() <= limit);
        for (const std::uint8_t b : p) fuzz::Check(b != kFend);
        pieces.emplace_back(p.begin(), p.end());
        // Unescaping never grows a piece; a broken escape gives nothing.
        Bytes shown;
        const bool intact = KissUnescapeInto(p, shown);
        fuzz::Check(shown.size() <= p.size() && intact == KissUnescape(p).has_value());
    };
    std::size_t at = 0;
    std::size_t k = 0;
    while (at < stream.size()) {
        std::size_t n = stream.size() - at;
        if (!chunkSizes.empty())
            n = std::min<std::size_t>(n, 1 + chunkSizes[k++ % chunkSizes.size()] % 16);
        deframer.feed(stream.subspan(at, n), onPiece);
        at += n;
    }
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::size_t limit = data[0] % 8 == 0 ? 0 : data[0] % 40;
    const std::size_t split = std::min<std::size_t>(data[1], size - 2);
    const std::span<const std::uint8_t> chunkSizes(data + 2, split);
    const std::span<const std::uint8_t> stream(data + 2, size - 2);
    fuzz::Check(Pieces(stream, limit, {}) == Pieces(stream, limit, chunkSizes));
    return 0;
}
