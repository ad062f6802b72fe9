#pragma once

#include <QObject>
#include <QString>

class QWidget;

#include <optional>
#include <string>

#include "core/record_store.h"
#include "export/own_export.h"
#include "export/replacing_file.h"
#include "sources/qt/local_path.h"

namespace orsel {

class MessageBoxes;
class WindowModel;

// "Write CSV File" and "Write TLM File": the exports named after the file opened last.
class ExportController : public QObject {
    Q_OBJECT
  public:
    // Exports of the window's records, named after its file opened last (which they may
    // settle), reported on its status line. Before replacing a file that this program did not
    // write, they ask in a message box over `dialogParent`.
    ExportController(WindowModel& window, MessageBoxes& messages, QWidget* dialogParent);

    // Every record of the store, with the locale's decimal separator.
    void writeCsvFile();
    // The record on display, as the channel captions, value boxes and units show it.
    void writeTlmFile();

  private:
    // The output path for the file opened last, or nothing when the user keeps an existing
    // file. The file opened last is settled only for an export that goes ahead.
    [[nodiscard]] std::optional<std::string> outputPath(ExportKind kind);
    void report(const std::string& path, const FileResult& result);

    WindowModel& m_window;
    MessageBoxes& m_messages;
    QWidget* m_dialogParent;
};

// The status line after writing `path`: "PATH has been written", or the path and the reason
// it could not be written.
[[nodiscard]] QString WrittenText(const QString& path, const FileResult& result);

}  // namespace orsel
