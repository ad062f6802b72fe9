#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "archive/live_archiver.h"
#include "config/app_paths.h"
#include "config/conf_ini.h"
#include "sources/live_receiver.h"

namespace orsel {

// The window's live archiving: with ARCHIVE_FILE in conf.ini, every live telemetry frame
// also goes to the archive, written by LiveArchiver's worker thread (the window's thread
// only queues it). A refused archive or a failed write is said on the status line, once.
class WindowArchive : public QObject {
    Q_OBJECT
  public:
    WindowArchive(const ConfIni& conf, const AppPaths& paths,
                  std::function<void(const QString&)> sayError, QObject* parent);
    ~WindowArchive() override;

    // The frame sink that archives each telemetry frame and then hands it on to `next`.
    [[nodiscard]] std::function<void(const LiveFrame&)> wrap(
        std::function<void(const LiveFrame&)> next);
    [[nodiscard]] bool archiving() const { return m_archiver != nullptr; }

  private:
    std::function<void(const QString&)> m_say;
    std::unique_ptr<LiveArchiver> m_archiver;
};

}  // namespace orsel
