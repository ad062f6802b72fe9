#include "ui/export_controller.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>

#include "export/file_exports.h"
#include "export/output_names.h"
#include "ui/main_window.h"

namespace orsel {

namespace {

// The locale's decimal separator when it is one ASCII character (the CSV file is ASCII).
char DecimalSeparator(const QLocale& locale) {
    const QString point = locale.decimalPoint();
    if (point.size() == 1 && point.front().unicode() < 0x80) return point.front().toLatin1();
    return '.';
}

}  // namespace

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString DisplayPath(const std::string& path) {
    return QFile::decodeName(QByteArray::fromStdString(path));
}

QString WrittenText(const QString& path, const FileResult& result) {
    if (result.ok()) return path + QStringLiteral(" has been written");
    return QStringLiteral("%1 could not be written: %2")
        .arg(path, QString::fromLocal8Bit(result.error.c_str()));
}

ExportController::ExportController(MainWindow& window) : QObject(&window), m_window(window) {}

void ExportController::writeCsvFile() {
    std::string last = LocalPath(m_window.appState().lastOpenedPath);
    const std::string path = CsvOutputPath(last);
    m_window.appState().lastOpenedPath = DisplayPath(last);
    const CsvFormat format{.decimalSeparator = DecimalSeparator(QLocale())};
    report(path, WriteCsvExport(path, m_window.telemetry().store.records(), format));
}

void ExportController::writeTlmFile() {
    const Form1Controls& c = m_window.controls();
    ReportTexts texts;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        texts[i] = {c.channelButtons[i]->text().toStdString(),
                    c.valueBoxes[i]->text().toStdString(), c.unitLabels[i]->text().toStdString()};
    }
    std::string last = LocalPath(m_window.appState().lastOpenedPath);
    const std::string path = TlmOutputPath(last);
    m_window.appState().lastOpenedPath = DisplayPath(last);
    report(path, WriteTlmReport(path, texts));
}

void ExportController::report(const std::string& path, const FileResult& result) {
    m_window.setStatus(WrittenText(DisplayPath(path), result));
}

}  // namespace orsel
