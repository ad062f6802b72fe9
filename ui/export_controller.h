#pragma once

#include <QObject>
#include <QString>

#include <string>

#include "export/replacing_file.h"

namespace orsel {

class MainWindow;

// "Write CSV File" and "Write TLM File": the exports named after the file opened last.
class ExportController : public QObject {
    Q_OBJECT
  public:
    explicit ExportController(MainWindow& window);

    // Every record of the store, with the locale's decimal separator.
    void writeCsvFile();
    // The record on display, as the window's captions, value boxes and units show it.
    void writeTlmFile();

  private:
    void report(const std::string& path, const FileResult& result);

    MainWindow& m_window;
};

// The status line after writing `path`: "PATH has been written", or the path and the reason
// it could not be written.
[[nodiscard]] QString WrittenText(const QString& path, const FileResult& result);

// A path for the file system (the user's file name encoding) and back.
[[nodiscard]] std::string LocalPath(const QString& path);
[[nodiscard]] QString DisplayPath(const std::string& path);

}  // namespace orsel
