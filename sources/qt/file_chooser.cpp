/*
 * Measures the text a multiple-selection dialog would return for a list of paths.
 */
#include "sources/qt/file_chooser.h"

#include <QFileInfo>

namespace orsel {

qsizetype SelectionTextLength(const QStringList& paths) {
    if (paths.isEmpty()) return 0;
    if (paths.size() == 1) return paths.front().size();
    // The folder comes from the first path only. Example: /a/b/x.kss and /a/b/yy.kss give 4 for
    // /a/b, plus 1+5 and 1+6, so 17.
    qsizetype length = QFileInfo(paths.front()).absolutePath().size();
    for (const QString& path : paths) length += 1 + QFileInfo(path).fileName().size();
    return length;
}

}  // namespace orsel
