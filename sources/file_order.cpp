/*
 * Orders input paths for loading by comparing their full texts with ASCII letters folded to lower
 * case, ties broken by plain byte order.
 */
#include <algorithm>

#include "sources/file_readers.h"

namespace orsel {

namespace {

unsigned char Fold(unsigned char c) {
    // Only 'A' to 'Z' are folded (+32); bytes of 128 and above stay as they are.
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
}

// Case-insensitive order of ASCII letters; texts equal that way fall back to byte order.
bool TextLoadsBefore(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = Fold(static_cast<unsigned char>(a[i]));
        const unsigned char y = Fold(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y;
    }
    // A text that is a prefix of the other comes first: "a" before "ab".
    if (a.size() != b.size()) return a.size() < b.size();
    // Only texts that differ in letter case alone reach here: "A.kss" precedes "a.kss" because 'A'
    // is 65 and 'a' is 97.
    return a < b;
}

}  // namespace

bool LoadsBefore(const std::filesystem::path& a, const std::filesystem::path& b) {
    return TextLoadsBefore(a.string(), b.string());
}

std::vector<std::filesystem::path> SortForLoading(std::vector<std::filesystem::path> paths) {
    // Stable, so identical paths keep their input order.
    std::stable_sort(paths.begin(), paths.end(), [](const auto& a, const auto& b) {
        return LoadsBefore(a.string(), b.string());
    });
    return paths;
}

}  // namespace orsel
