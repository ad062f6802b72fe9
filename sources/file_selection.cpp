/*
 * Sorts a selection of files between the two readers by extension alone, then puts each list in
 * load order; file contents are never read.
 */
#include "sources/file_selection.h"

#include "sources/file_readers.h"

namespace orsel {

bool IsSatnogsExportName(const std::filesystem::path& file) {
    const std::string ext = file.extension().string();
    if (ext.size() != 4 || ext[0] != '.') return false;
    for (std::size_t i = 1; i < 4; ++i) {
        // Upper-case ASCII letters gain 32 to become lower case, so ".CSV" and ".Csv" also match.
        const char c = ext[i] >= 'A' && ext[i] <= 'Z' ? static_cast<char>(ext[i] + 32) : ext[i];
        if (c != "csv"[i - 1]) return false;
    }
    return true;
}

ReaderSelection SplitByReader(const std::vector<std::filesystem::path>& files) {
    ReaderSelection selection;
    for (const auto& file : files) {
        (IsSatnogsExportName(file) ? selection.satnogsExports : selection.kissLogs).push_back(file);
    }
    selection.kissLogs = SortForLoading(std::move(selection.kissLogs));
    selection.satnogsExports = SortForLoading(std::move(selection.satnogsExports));
    return selection;
}

}  // namespace orsel
