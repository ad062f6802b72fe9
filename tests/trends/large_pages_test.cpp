#include <gtest/gtest.h>

#include <cstdint>

#include "core/large_pages.h"

namespace orsel {
namespace {

// An array grown point by point from the heap into mappings of its own, and from one mapping
// into a larger one, keeps every value; a large one starts on a large-page boundary.
TEST(LargeVector, KeepsItsValuesWhileGrowingPastTheHeap) {
    constexpr std::size_t kLargePage = std::size_t{2} << 20;
    constexpr std::size_t n = 5'000'000;  // 40 MB: heap, then three mappings of growing size
    LargeVector<std::int64_t> values;
    for (std::size_t i = 0; i < n; ++i) values.push_back(static_cast<std::int64_t>(i * 3));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(values.data()) % kLargePage, 0u);
    for (std::size_t i = 0; i < n; i += 4099)
        ASSERT_EQ(values[i], static_cast<std::int64_t>(i * 3));
    EXPECT_EQ(values.back(), static_cast<std::int64_t>((n - 1) * 3));
    LargeVector<std::int64_t> copy = values;  // a mapping of its own, freed on its own
    values.clear();
    values.shrink_to_fit();
    EXPECT_EQ(copy[n / 2], static_cast<std::int64_t>(n / 2 * 3));
}

}  // namespace
}  // namespace orsel
