/*
 * Converts paths between QString and locale-encoded bytes through QFile's encodeName and
 * decodeName.
 */
#include "sources/qt/local_path.h"

#include <QFile>

namespace orsel {

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString DisplayPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

}  // namespace orsel
