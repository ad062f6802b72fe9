#pragma once

#include <filesystem>
#include <string_view>

namespace orsel {

enum class ExportKind { Csv, TlmReport };

// True when `head`, the first bytes of a file, begins the way this program's export of that
// kind begins: the whole CSV header line ("obc_time;" and the captions, with or without the
// reception-time column, CR LF), or the report's title line.
[[nodiscard]] bool BeginsLikeOwnExport(std::string_view head, ExportKind kind);

// True when writing an export of that kind to `target` would replace something this program
// did not write, so the user is asked first: something exists at the name (a link is
// followed) and it is not a regular file that begins like our own export. Only the first
// bytes of a regular file are read; nothing else is ever opened.
[[nodiscard]] bool ReplacingNeedsConsent(const std::filesystem::path& target, ExportKind kind);

}  // namespace orsel
