#pragma once

#include <cstddef>
#include <new>
#include <vector>

namespace orsel {

// Memory for arrays of millions of points, asked of the system in large pages where it
// gives them (transparent huge pages): first touching a fresh 4 KiB page costs more than
// filling it, so a 10^7-point array in small pages takes longer to touch than to compute.
// Smaller arrays come from the usual heap.
[[nodiscard]] void* AllocateLargePages(std::size_t bytes);
void FreeLargePages(void* memory, std::size_t bytes) noexcept;
// Asks for large pages for the whole large pages inside memory already allocated (a
// std::vector's, say); a hint only.
void AdviseLargePages(const void* data, std::size_t bytes) noexcept;

template <typename T>
struct LargePageAllocator {
    using value_type = T;

    LargePageAllocator() = default;
    template <typename U>
    LargePageAllocator(const LargePageAllocator<U>&) noexcept {}

    [[nodiscard]] T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(AllocateLargePages(n * sizeof(T)));
    }
    void deallocate(T* memory, std::size_t n) noexcept { FreeLargePages(memory, n * sizeof(T)); }

    template <typename U>
    bool operator==(const LargePageAllocator<U>&) const noexcept {
        return true;
    }
};

template <typename T>
using LargeVector = std::vector<T, LargePageAllocator<T>>;

}  // namespace orsel
