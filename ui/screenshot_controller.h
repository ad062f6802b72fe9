#pragma once

#include <QObject>
#include <QString>

class QWidget;

namespace orsel {

class MessageBoxes;
class ProcessStarter;
class StatusLine;
class WindowModel;
struct AppState;
struct ProcessOutcome;
struct ViewState;

// The "S" button: a bitmap of the window's client area, named after the file opened last,
// then converted to PNG by the outside converter nconvert.
class ScreenshotController : public QObject {
    Q_OBJECT
  public:
    // Pictures go to the app's image folder under the view's last opened name; the
    // converter runs through `processes`, a missing one is reported over `dialogParent`.
    ScreenshotController(WindowModel& picture, const AppState& app, const ViewState& view,
                         StatusLine& status, ProcessStarter& processes, MessageBoxes& messages,
                         QWidget* dialogParent);

    void takeScreenshot();

  private:
    // Saves the picture; false (the status line says why) when the bitmap was not written.
    [[nodiscard]] bool saveBitmap(const QString& path);
    void startConverter(const QString& bitmapPath);
    void convertHere(const QString& bitmapPath, const QString& png);
    void converterEnded(const QString& bitmapPath, const ProcessOutcome& outcome);

    WindowModel& m_picture;
    const AppState& m_app;
    const ViewState& m_view;
    StatusLine& m_status;
    ProcessStarter& m_processes;
    MessageBoxes& m_messages;
    QWidget* m_dialogParent;
};

}  // namespace orsel
