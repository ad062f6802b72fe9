#pragma once

#include <QObject>

#include "sources/qt/open_commands.h"

namespace orsel {

class MainWindow;

// "Open KISS File" and "Open SatNOGS CSV" of the File menu.
class FileOpenController : public QObject, private OpenCommandHost {
    Q_OBJECT
  public:
    explicit FileOpenController(MainWindow& window);

    void open(OpenKind kind);

  private:
    void prepareForLoad() override;
    void showFileList(const QStringList& files) override;
    void showStatus(const QString& text) override;
    void yieldToEvents() override;

    MainWindow& m_window;
};

}  // namespace orsel
