#include "ui/screenshot_controller.h"

#include <QBuffer>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QPushButton>

#include <filesystem>

#include "export/output_names.h"
#include "export/replacing_file.h"
#include "ui/export_controller.h"
#include "ui/main_window.h"
#include "ui/process_starter.h"

namespace orsel {

namespace {

constexpr auto kConverter = "nconvert";

// Hides widgets for the picture and restores what each showed before, on every way out.
class HiddenForPicture {
  public:
    HiddenForPicture(QWidget* a, QWidget* b) : m_widgets{a, b} {
        for (std::size_t i = 0; i < 2; ++i) {
            m_wasShown[i] = !m_widgets[i]->isHidden();
            m_widgets[i]->hide();
        }
    }
    ~HiddenForPicture() { restore(); }
    HiddenForPicture(const HiddenForPicture&) = delete;
    HiddenForPicture& operator=(const HiddenForPicture&) = delete;

    void restore() {
        for (std::size_t i = 0; i < 2; ++i) {
            if (m_wasShown[i]) m_widgets[i]->show();
        }
        m_wasShown = {};
    }

  private:
    std::array<QWidget*, 2> m_widgets;
    std::array<bool, 2> m_wasShown{};
};

}  // namespace

ScreenshotController::ScreenshotController(MainWindow& window, ProcessStarter& processes,
                                           MessageBoxes& messages)
    : QObject(&window), m_window(window), m_processes(processes), m_messages(messages) {}

void ScreenshotController::takeScreenshot() {
    const Form1Controls& c = m_window.controls();
    const AppState& app = m_window.appState();
    HiddenForPicture hidden(c.check1, c.command1);
    // One turn of the event loop: the window repaints without the two controls, and
    // whatever was pending (a live chunk) shows in the picture.
    QCoreApplication::processEvents();
    const QString path =
        DisplayPath(ScreenshotPath(LocalPath(app.imageFolder), LocalPath(app.lastOpenedPath)));
    const bool saved = saveBitmap(path);
    hidden.restore();
    if (saved) startConverter(path);
}

bool ScreenshotController::saveBitmap(const QString& path) {
    const Form1Controls& c = m_window.controls();
    const QImage picture = c.central->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "BMP")) {
        m_window.setStatus(path + QStringLiteral(" could not be saved: no picture"));
        return false;
    }
    // The default folder beside the user's data is made when first needed.
    const std::filesystem::path folder = std::filesystem::path(LocalPath(path)).parent_path();
    if (folder == m_window.appState().paths.dataFolder) (void)EnsureFolder(folder);
    const FileResult result = WriteFileReplacing(
        LocalPath(path), {bytes.constData(), static_cast<std::size_t>(bytes.size())});
    if (!result.ok()) {
        m_window.setStatus(QStringLiteral("%1 could not be saved: %2")
                               .arg(path, QString::fromLocal8Bit(result.error.c_str())));
        return false;
    }
    m_window.setStatus(path + QStringLiteral(" saved"));
    return true;
}

void ScreenshotController::startConverter(const QString& bitmapPath) {
    const QStringList arguments{QStringLiteral("-out"),
                                QStringLiteral("png"),
                                QStringLiteral("-colors"),
                                QStringLiteral("256"),
                                QStringLiteral("-quiet"),
                                QStringLiteral("-D"),
                                bitmapPath};
    m_processes.start(
        QString::fromLatin1(kConverter), arguments, this,
        [this, bitmapPath](const ProcessOutcome& outcome) { converterEnded(bitmapPath, outcome); });
}

void ScreenshotController::converterEnded(const QString& bitmapPath,
                                          const ProcessOutcome& outcome) {
    using End = ProcessOutcome::End;
    if (outcome.end == End::FailedToStart) {
        m_messages.information(&m_window, QStringLiteral("nconvert.exe not found"),
                               QStringLiteral("Error"));
        return;
    }
    const QString png = DisplayPath(PngPathOf(LocalPath(bitmapPath)));
    if (outcome.end == End::Succeeded && QFileInfo::exists(png)) {
        m_window.setStatus(png + QStringLiteral(" converted and saved"));
        return;
    }
    const QString reason =
        outcome.end == End::Succeeded ? QStringLiteral("no PNG was written")
        : outcome.error.isEmpty()
            ? QStringLiteral("nconvert ended with exit code %1").arg(outcome.exitCode)
            : outcome.error;
    QString text = QStringLiteral("%1 could not be converted to PNG (%2)").arg(bitmapPath, reason);
    if (QFileInfo::exists(bitmapPath)) text += QStringLiteral("; the bitmap stays");
    m_window.setStatus(text);
}

}  // namespace orsel
