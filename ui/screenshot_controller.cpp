/*
 * Saves a picture of the window as a bitmap and turns it into a PNG. takeScreenshot builds the
 * path from the image folder and the file opened last. saveBitmap writes the picture, and only
 * then does startConverter run the outside converter through the ProcessStarter without waiting.
 * converterEnded gets the outcome later from the event loop. It reports success or a reason, or
 * calls convertHere to do the conversion in-process when the program could not be started. Every
 * result goes to the window's status line.
 */
#include "ui/screenshot_controller.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QWidget>

#include <filesystem>

#include "export/output_names.h"
#include "export/replacing_file.h"
#include "ui/app_state.h"
#include "ui/export_controller.h"
#include "ui/platform.h"
#include "ui/process_starter.h"
#include "ui/view_state.h"
#include "ui/window_model.h"

namespace orsel {

namespace {

constexpr auto kConverter = "nconvert";

}  // namespace

// dialogParent is also the QObject parent, so the controller goes with that widget; being the
// processes' context, its callbacks then stop too.
ScreenshotController::ScreenshotController(WindowModel& window, const AppState& app,
                                           ProcessStarter& processes, MessageBoxes& messages,
                                           QWidget* dialogParent)
    : QObject(dialogParent),
      m_window(window),
      m_app(app),
      m_processes(processes),
      m_messages(messages),
      m_dialogParent(dialogParent) {}

void ScreenshotController::takeScreenshot() {
    const QString path = DisplayPath(
        ScreenshotPath(LocalPath(m_app.imageFolder), LocalPath(m_window.view().lastOpenedPath)));
    // A failed save has already set the status line, so no converter runs.
    if (saveBitmap(path)) startConverter(path);
}

bool ScreenshotController::saveBitmap(const QString& path) {
    const QImage picture = m_window.takePicture();
    QByteArray bytes;
    // The picture is encoded in memory first, so a failed encoding is told apart from a failed
    // write, and the file is written in one call.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "BMP")) {
        m_window.setStatus(path + QStringLiteral(" could not be saved: no picture"),
                           StatusLevel::Error);
        return false;
    }
    // The default folder beside the user's data is made when first needed.
    const std::filesystem::path folder = std::filesystem::path(LocalPath(path)).parent_path();
    // Only the data folder is created on demand; the result is not checked because the write below
    // reports its own failure.
    if (folder == m_app.paths.dataFolder) (void)EnsureFolder(folder);
    const FileResult result = WriteFileReplacing(
        LocalPath(path), {bytes.constData(), static_cast<std::size_t>(bytes.size())});
    if (!result.ok()) {
        m_window.setStatus(QStringLiteral("%1 could not be saved: %2")
                               .arg(path, QString::fromLocal8Bit(result.error.c_str())),
                           StatusLevel::Error);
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
    // `this` is the context, so the callback never runs after the controller is gone; bitmapPath
    // is captured by value for that later call.
    m_processes.start(
        QString::fromLatin1(kConverter), arguments, this,
        [this, bitmapPath](const ProcessOutcome& outcome) { converterEnded(bitmapPath, outcome); });
}

void ScreenshotController::converterEnded(const QString& bitmapPath,
                                          const ProcessOutcome& outcome) {
    using End = ProcessOutcome::End;
    // The PNG's path is derived from the bitmap's, so both outcomes below look for the same file.
    const QString png = DisplayPath(PngPathOf(LocalPath(bitmapPath)));
    // The program could not be started, for example because it is not found, so the conversion is
    // done in-process.
    if (outcome.end == End::FailedToStart) {
        convertHere(bitmapPath, png);
        return;
    }
    // Success needs both a zero exit and the PNG on disk; a zero exit without the file falls
    // through to "no PNG was written".
    if (outcome.end == End::Succeeded && QFileInfo::exists(png)) {
        m_window.setStatus(png + QStringLiteral(" converted and saved"));
        return;
    }
    // A run that ended normally with a non-zero code gives the exit code; a crash gives the
    // process's error text.
    const QString reason =
        outcome.end == End::Succeeded ? QStringLiteral("no PNG was written")
        : outcome.error.isEmpty()
            ? QStringLiteral("nconvert ended with exit code %1").arg(outcome.exitCode)
            : outcome.error;
    QString text = QStringLiteral("%1 could not be converted to PNG (%2)").arg(bitmapPath, reason);
    // The note about the bitmap is added only when the bitmap file still exists.
    if (QFileInfo::exists(bitmapPath)) text += QStringLiteral("; the bitmap stays");
    m_window.setStatus(text, StatusLevel::Error);
}

// Without the converter the PNG is written here as it would have written it: at most 256
// colours, and the bitmap removed once the PNG is there.
void ScreenshotController::convertHere(const QString& bitmapPath, const QString& png) {
    QImage picture(bitmapPath);
    QString reason;
    if (picture.isNull()) {
        reason = QStringLiteral("the bitmap cannot be read");
    } else {
        // Indexed8 keeps at most 256 colours; threshold dithering maps each pixel to a palette
        // colour without dither noise.
        picture = picture.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!picture.save(&buffer, "PNG")) {
            reason = QStringLiteral("no PNG was made");
        } else {
            const FileResult written = WriteFileReplacing(
                LocalPath(png), {bytes.constData(), static_cast<std::size_t>(bytes.size())});
            if (written.ok()) {
                // The bitmap is removed only after the PNG is on disk; every failure path keeps it
                // and says so.
                QFile::remove(bitmapPath);
                m_window.setStatus(png + QStringLiteral(" converted and saved"));
                return;
            }
            reason = QString::fromLocal8Bit(written.error.c_str());
        }
    }
    m_window.setStatus(QStringLiteral("%1 could not be converted to PNG (%2); the bitmap stays")
                           .arg(bitmapPath, reason),
                       StatusLevel::Error);
}

}  // namespace orsel
