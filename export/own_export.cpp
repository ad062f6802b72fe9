#include "export/own_export.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

#include "export/csv_writer.h"
#include "export/tlm_report.h"

namespace orsel {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

std::string TlmTitleLine() {
    std::string line(kTlmTitle);
    line += kLineEnd;
    return line;
}

// The longest beginning any export of this kind is recognised by.
std::size_t HeadLength(ExportKind kind) {
    if (kind == ExportKind::TlmReport) return TlmTitleLine().size();
    return CsvHeader({.withRxTime = true}).size();
}

}  // namespace

bool BeginsLikeOwnExport(std::string_view head, ExportKind kind) {
    if (kind == ExportKind::TlmReport) return head.starts_with(TlmTitleLine());
    const std::size_t end = head.find(kLineEnd);
    if (end == std::string_view::npos) return false;
    const std::string_view line = head.substr(0, end + kLineEnd.size());
    return line == CsvHeader() || line == CsvHeader({.withRxTime = true});
}

bool ReplacingNeedsConsent(const std::filesystem::path& target, ExportKind kind) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(target, ec))) return false;
    // A dangling link, a folder, a device or a FIFO is not ours either (and is never read).
    if (!std::filesystem::is_regular_file(target, ec)) return true;
    std::ifstream in(target, std::ios::binary);
    std::string head(HeadLength(kind), '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return !BeginsLikeOwnExport(head, kind);
}

}  // namespace orsel
