/*
 * Sets up live archiving from conf.ini and wraps the window's live frame sink, so that telemetry
 * frames go to the archiver before being handed on. If no archive file is named, or the archiver
 * fails to start, m_archiver stays null and wrap() returns the sink unchanged.
 */
#include "ui/archive/window_archive.h"

#include <QMetaObject>
#include <QPointer>

#include "trends/passes.h"

namespace orsel {

WindowArchive::WindowArchive(const ConfIni& conf, const AppPaths& paths,
                             std::function<void(const QString&)> sayError, QObject* parent)
    : QObject(parent), m_say(std::move(sayError)) {
    const ArchiveFileChoice choice = ArchiveFileOf(conf, paths.dataFolder);
    if (!choice.named) return;
    // The source is labelled "live <server>:<port>", with an empty part for an unset value: a
    // server without a port gives "host:".
    const std::string server =
        conf.tcpServer.value_or("") + ":" + (conf.tcpPort ? std::to_string(*conf.tcpPort) : "");
    // The error callback runs on the worker thread and may run after this object is gone, so it
    // holds a guarded pointer.
    QPointer<WindowArchive> self(this);
    auto archiver = std::make_unique<LiveArchiver>(LiveArchiver::Settings{
        choice.path, StationName(conf), "live " + server,
        std::int64_t{conf.passGapSeconds.value_or(kDefaultPassGapSeconds)} * 1000,
        // On the worker thread: the status line is the window thread's.
        [self](const std::string& error) {
            // Queued to the object's own thread, where the pointer is checked again before m_say
            // is called.
            QMetaObject::invokeMethod(
                self,
                [self, error] {
                    if (self) {
                        self->m_say(QString::fromStdString(error) +
                                    QStringLiteral("; live frames stay in the daily log"));
                    }
                },
                Qt::QueuedConnection);
        }});
    std::string error;
    // An archiver that will not start is reported once and dropped, which leaves archiving()
    // false.
    if (!archiver->start(error)) {
        m_say(QString::fromStdString(error));
        return;
    }
    m_archiver = std::move(archiver);
}

WindowArchive::~WindowArchive() = default;

std::function<void(const LiveFrame&)> WindowArchive::wrap(
    std::function<void(const LiveFrame&)> next) {
    if (!m_archiver) return next;
    // The sink keeps only a raw pointer to the archiver, so it may be called only while this
    // WindowArchive is alive.
    return [archiver = m_archiver.get(), next = std::move(next)](const LiveFrame& frame) {
        // Only telemetry frames are archived, while every frame goes on to `next` if one is set.
        if (frame.isTelemetry()) archiver->push(frame.payload, frame.rxTime);
        if (next) next(frame);
    };
}

}  // namespace orsel
