/*
 * Runs the CSV and TLM exports. Both share outputPath, which derives the file name from the file
 * opened last, asks before replacing a file the program did not write, and stores that path back
 * only when the export goes ahead. Each export then writes through the export functions. report
 * turns the result into an Info or Error status line.
 */
#include "ui/export_controller.h"

#include <QLocale>
#include <QWidget>

#include "core/channel_catalogue.h"
#include "export/file_exports.h"
#include "export/output_names.h"
#include "ui/platform.h"
#include "ui/window_model.h"

namespace orsel {

namespace {

// The locale's decimal separator when it is one ASCII character (the CSV file is ASCII).
char DecimalSeparator(const QLocale& locale) {
    const QString point = locale.decimalPoint();
    // A separator longer than one character, or outside ASCII, falls back to '.'. For example, a
    // ',' locale gives ',', and a locale with a two-character separator gives '.'.
    if (point.size() == 1 && point.front().unicode() < 0x80) return point.front().toLatin1();
    return '.';
}

}  // namespace

QString WrittenText(const QString& path, const FileResult& result) {
    if (result.ok()) return path + QStringLiteral(" has been written");
    // The error text is decoded from the local 8-bit encoding.
    return QStringLiteral("%1 could not be written: %2")
        .arg(path, QString::fromLocal8Bit(result.error.c_str()));
}

ExportController::ExportController(WindowModel& window, MessageBoxes& messages,
                                   QWidget* dialogParent)
    : QObject(dialogParent), m_window(window), m_messages(messages), m_dialogParent(dialogParent) {}

std::optional<std::string> ExportController::outputPath(ExportKind kind) {
    // The shown path is converted to local form before the output name is derived from it. The
    // dialog and status texts convert it back for display.
    std::string last = LocalPath(m_window.view().lastOpenedPath);
    std::string path = kind == ExportKind::Csv ? CsvOutputPath(last) : TlmOutputPath(last);
    if (ReplacingNeedsConsent(path, kind)) {
        const QString shown = DisplayPath(path);
        const QString question = QStringLiteral(
                                     "%1 already exists and was not written by this program.\n\n"
                                     "Replace it?")
                                     .arg(shown);
        // Declining leaves the file and lastOpenedPath untouched and only reports a warning.
        if (!m_messages.confirm(m_dialogParent, question, QStringLiteral("Replace"))) {
            m_window.setStatus(shown + QStringLiteral(" was kept: nothing has been written"),
                               StatusLevel::Warning);
            return std::nullopt;
        }
    }
    m_window.view().lastOpenedPath = DisplayPath(last);
    return path;
}

void ExportController::writeCsvFile() {
    const std::optional<std::string> path = outputPath(ExportKind::Csv);
    if (!path) return;
    const CsvFormat format{.decimalSeparator = DecimalSeparator(QLocale())};
    report(*path, WriteCsvExport(*path, m_window.telemetry().store.records(), format));
}

// The check comes before outputPath, so no replace question is asked when nothing would be
// written.
void ExportController::writeTlmFile() {
    // The report is one record's values: without records there is nothing to write.
    if (m_window.telemetry().store.empty()) {
        m_window.setStatus(QStringLiteral("There is no record to write."), StatusLevel::Warning);
        return;
    }
    ReportTexts texts;
    // Caption, shown value and unit are taken for each channel index i, from the catalogue and the
    // view's value texts at the same index.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i] = {std::string(kChannels[i].caption), m_window.view().valueTexts[i].toStdString(),
                    std::string(kChannels[i].unit)};
    }
    const std::optional<std::string> path = outputPath(ExportKind::TlmReport);
    if (!path) return;
    report(*path, WriteTlmReport(*path, texts));
}

void ExportController::report(const std::string& path, const FileResult& result) {
    m_window.setStatus(WrittenText(DisplayPath(path), result),
                       result.ok() ? StatusLevel::Info : StatusLevel::Error);
}

}  // namespace orsel
