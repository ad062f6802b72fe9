#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "sources/kiss_framing.h"

namespace orsel {
namespace {

Bytes B(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

TEST(KissUnescape, Table) {
    // Nothing for a broken escape: a FESC before any other byte or at the end of the piece.
    const std::pair<Bytes, std::optional<Bytes>> cases[] = {
        {B({0xDB, 0xDC}), B({0xC0})},
        {B({0xDB, 0xDD}), B({0xDB})},
        {B({0xDB, 0xDD, 0xDC}), B({0xDB, 0xDC})},
        {B({0xDB, 0xDC, 0xDD}), B({0xC0, 0xDD})},
        {B({0xDC, 0xDD}), B({0xDC, 0xDD})},
        {B({}), B({})},
        {B({0x41, 0xDB}), std::nullopt},  // the escape before the closing FEND
        {B({0xDB}), std::nullopt},
        {B({0xDB, 0x41}), std::nullopt},
        {B({0xDB, 0xDB, 0xDC}), std::nullopt},
        {B({0xDB, 0xDD, 0xDB}), std::nullopt},
        {B({0x41, 0xDB, 0xDC, 0xDB, 0xC0}), std::nullopt},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(KissUnescape(in), out);
        Bytes scratch;
        const auto view = KissUnescapeView(in, scratch);
        EXPECT_EQ(view.has_value(), out.has_value());
        if (view && out) EXPECT_EQ(Bytes(view->begin(), view->end()), *out);
    }
    // The bytes of a broken piece for showing: each broken FESC as it came.
    Bytes shown;
    EXPECT_FALSE(KissUnescapeInto(B({0x01, 0xDB, 0xDC, 0xDB}), shown));
    EXPECT_EQ(shown, B({0x01, 0xC0, 0xDB}));
}

// The rule byte by byte: FESC TFEND and FESC TFESC, any other FESC breaks the piece.
std::optional<Bytes> Reference(const Bytes& in) {
    Bytes out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] != kFesc) {
            out.push_back(in[i]);
            continue;
        }
        if (i + 1 == in.size() || (in[i + 1] != kTfend && in[i + 1] != kTfesc)) return std::nullopt;
        out.push_back(in[++i] == kTfend ? kFend : kFesc);
    }
    return out;
}

TEST(KissUnescape, FollowsTheRuleByteByByteOnRandomInput) {
    std::mt19937 rng(7);
    const std::uint8_t alphabet[] = {kFesc, kTfend, kTfesc, 0x41, kFend};
    std::size_t broken = 0;
    for (int round = 0; round < 20000; ++round) {
        Bytes in(rng() % 12);
        for (auto& b : in) b = alphabet[rng() % 5];
        const std::optional<Bytes> expected = Reference(in);
        broken += expected ? 0 : 1;
        ASSERT_EQ(KissUnescape(in), expected);
        Bytes scratch;
        const auto view = KissUnescapeView(in, scratch);
        ASSERT_EQ(view.has_value(), expected.has_value());
        if (!view) continue;
        ASSERT_EQ(Bytes(view->begin(), view->end()), *expected);
        // Without FESC nothing is copied.
        if (std::find(in.begin(), in.end(), kFesc) == in.end()) {
            ASSERT_EQ(view->data(), in.data());
        }
    }
    EXPECT_GT(broken, 1000u);
}

std::vector<Bytes> Deframe(KissDeframer& d, const Bytes& stream, std::size_t chunk) {
    std::vector<Bytes> pieces;
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
        const std::size_t n = std::min(chunk, stream.size() - i);
        d.feed(std::span<const std::uint8_t>(stream.data() + i, n),
               [&](std::span<const std::uint8_t> p) { pieces.emplace_back(p.begin(), p.end()); });
    }
    return pieces;
}

TEST(KissDeframer, YieldsEscapedPiecesInAnyChunking) {
    // Junk before the first FEND, empty pieces, an escaped FEND, and an unfinished tail.
    const Bytes stream = B({0x01, 0x02, 0xC0, 0x00, 0x41, 0xDB, 0xDC, 0xC0, 0xC0, 0xC0, 0x09, 0x31,
                            0xC0, 0x10, 0xDB, 0xDD, 0xC0, 0x00, 0x42});
    const std::vector<Bytes> expected = {B({0x00, 0x41, 0xDB, 0xDC}), B({0x09, 0x31}),
                                         B({0x10, 0xDB, 0xDD})};
    for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        KissDeframer d;
        EXPECT_EQ(Deframe(d, stream, chunk), expected) << "chunk " << chunk;
        EXPECT_EQ(d.pendingBytes(), 2u);
        EXPECT_TRUE(d.inPiece());
        // The tail is completed by the next feed.
        std::vector<Bytes> more = Deframe(d, B({0x43, 0xC0}), 1);
        EXPECT_EQ(more, std::vector<Bytes>{B({0x00, 0x42, 0x43})});
    }
}

TEST(KissDeframer, NoFendNoPiece) {
    KissDeframer d;
    EXPECT_TRUE(Deframe(d, B({0x00, 0x01, 0x02}), 2).empty());
    EXPECT_FALSE(d.inPiece());
    EXPECT_EQ(d.pendingBytes(), 0u);
}

TEST(KissDeframer, LimitDropsLongPiecesWhereverTheyAreSplit) {
    Bytes stream = B({0xC0, 1, 2, 3, 0xC0, 1, 2, 3, 4, 5, 0xC0, 9, 9, 0xC0});
    for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
        KissDeframer d(4);
        EXPECT_EQ(Deframe(d, stream, chunk), (std::vector<Bytes>{B({1, 2, 3}), B({9, 9})}))
            << "chunk " << chunk;
        EXPECT_EQ(d.droppedPieces(), 1u);
    }
    // A piece that never ends is dropped once it passes the limit and holds no memory.
    KissDeframer d(4);
    EXPECT_TRUE(Deframe(d, B({0xC0, 1, 2, 3, 4, 5, 6, 7, 8}), 1).empty());
    EXPECT_EQ(d.pendingBytes(), 0u);
    EXPECT_EQ(Deframe(d, B({7, 0xC0, 1, 0xC0}), 1), std::vector<Bytes>{B({1})});
}

TEST(KissDeframer, ResetWaitsForAFendAgain) {
    KissDeframer d;
    EXPECT_TRUE(Deframe(d, B({0xC0, 1, 2}), 3).empty());
    d.reset();
    EXPECT_EQ(Deframe(d, B({3, 0xC0, 4, 0xC0}), 4), std::vector<Bytes>{B({4})});
}

}  // namespace
}  // namespace orsel
