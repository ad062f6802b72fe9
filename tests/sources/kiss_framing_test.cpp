#include <gtest/gtest.h>

#include <algorithm>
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
    const std::pair<Bytes, Bytes> cases[] = {
        {B({0xDB, 0xDC}), B({0xC0})},
        {B({0xDB, 0xDD}), B({0xDB})},
        {B({0xDB, 0xDD, 0xDC}), B({0xDB, 0xDC})},
        {B({0xDB, 0xDC, 0xDD}), B({0xC0, 0xDD})},
        {B({0xDB, 0xDB, 0xDC}), B({0xDB, 0xC0})},
        {B({0xDB, 0x41}), B({0xDB, 0x41})},
        {B({0xDC, 0xDD}), B({0xDC, 0xDD})},
        {B({0x41, 0xDB}), B({0x41, 0xDB})},
        {B({}), B({})},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(KissUnescape(in), out);
}

// The rule as two replacements in a row: FESC TFEND first, then FESC TFESC in the result.
Bytes ReplaceTwice(const Bytes& in) {
    auto replace = [](const Bytes& s, std::uint8_t second, std::uint8_t by) {
        Bytes out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == kFesc && i + 1 < s.size() && s[i + 1] == second) {
                out.push_back(by);
                ++i;
            } else {
                out.push_back(s[i]);
            }
        }
        return out;
    };
    return replace(replace(in, kTfend, kFend), kTfesc, kFesc);
}

TEST(KissUnescape, EqualsTheTwoReplacementsOnRandomInput) {
    std::mt19937 rng(7);
    const std::uint8_t alphabet[] = {kFesc, kTfend, kTfesc, 0x41, kFend};
    for (int round = 0; round < 20000; ++round) {
        Bytes in(rng() % 12);
        for (auto& b : in) b = alphabet[rng() % 5];
        ASSERT_EQ(KissUnescape(in), ReplaceTwice(in));
        Bytes scratch;
        const auto view = KissUnescapeView(in, scratch);
        ASSERT_EQ(Bytes(view.begin(), view.end()), ReplaceTwice(in));
        // Without FESC nothing is copied.
        if (std::find(in.begin(), in.end(), kFesc) == in.end()) {
            ASSERT_EQ(view.data(), in.data());
        }
    }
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
