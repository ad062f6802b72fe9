#pragma once

#include <QObject>
#include <QString>

namespace orsel {

class MainWindow;
class MessageBoxes;
class ProcessStarter;
struct ProcessOutcome;

// The "S" button: a bitmap of the window's client area, named after the file opened last,
// then converted to PNG by the outside converter nconvert.
class ScreenshotController : public QObject {
    Q_OBJECT
  public:
    ScreenshotController(MainWindow& window, ProcessStarter& processes, MessageBoxes& messages);

    void takeScreenshot();

  private:
    // Saves the picture; false (the status line says why) when the bitmap was not written.
    [[nodiscard]] bool saveBitmap(const QString& path);
    void startConverter(const QString& bitmapPath);
    void converterEnded(const QString& bitmapPath, const ProcessOutcome& outcome);

    MainWindow& m_window;
    ProcessStarter& m_processes;
    MessageBoxes& m_messages;
};

}  // namespace orsel
