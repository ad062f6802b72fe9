#pragma once

#include <QString>

#include <string>

namespace orsel {

// A path as the window shows it and as the file system takes it: the bytes of a file name
// in the locale's encoding (QFile's rules), so names that are not valid UTF-8 still open.
[[nodiscard]] std::string LocalPath(const QString& path);
[[nodiscard]] QString DisplayPath(const std::string& path);

}  // namespace orsel
