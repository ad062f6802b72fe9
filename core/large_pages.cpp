#include "core/large_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace orsel {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;  // 2 MiB
// Below this an array stays on the heap: a mapping of its own would waste most of a page.
constexpr std::size_t kLargeArray = 4 * kLargePage;

std::size_t RoundUp(std::size_t bytes) {
    return (bytes + kLargePage - 1) & ~(kLargePage - 1);
}

}  // namespace

void* AllocateLargePages(std::size_t bytes) {
    if (bytes < kLargeArray) return ::operator new(bytes);
    // Mapped with a page's worth more, then trimmed to whole large pages on a large-page
    // boundary: only aligned ranges can be given large pages.
    const std::size_t size = RoundUp(bytes);
    void* mapped = mmap(nullptr, size + kLargePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kLargePage - 1) & ~(kLargePage - 1);
    if (aligned > start) munmap(mapped, aligned - start);
    const std::size_t tail = start + size + kLargePage - (aligned + size);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* memory = reinterpret_cast<void*>(aligned);
    AdviseLargePages(memory, size);  // a hint: without it, small pages serve
    return memory;
}

void AdviseLargePages(const void* data, std::size_t bytes) noexcept {
    const auto begin = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + bytes) & ~(kLargePage - 1);
    if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

void FreeLargePages(void* memory, std::size_t bytes) noexcept {
    if (memory == nullptr) return;
    if (bytes < kLargeArray) {
        ::operator delete(memory);
        return;
    }
    munmap(memory, RoundUp(bytes));
}

}  // namespace orsel
