#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace orsel {

class MessageBoxes;
class ProcessStarter;
class WindowModel;
struct AppState;
struct ProcessOutcome;

// The "S" button: a bitmap of the window's client area, named after the file opened last,
// then converted to PNG by the outside converter nconvert.
class ScreenshotController : public QObject {
    Q_OBJECT
  public:
    // Pictures of the window go to the app's image folder under its last opened name; the
    // converter runs through `processes`, a missing one is reported over `dialogParent`.
    ScreenshotController(WindowModel& window, const AppState& app, ProcessStarter& processes,
                         MessageBoxes& messages, QWidget* dialogParent);

    void takeScreenshot();

  private:
    // Saves the picture; false (the status line says why) when the bitmap was not written.
    [[nodiscard]] bool saveBitmap(const QString& path);
    void startConverter(const QString& bitmapPath);
    void convertHere(const QString& bitmapPath, const QString& png);
    void converterEnded(const QString& bitmapPath, const ProcessOutcome& outcome);

    WindowModel& m_window;
    const AppState& m_app;
    ProcessStarter& m_processes;
    MessageBoxes& m_messages;
    QWidget* m_dialogParent;
};

}  // namespace orsel
