#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>
#include <span>

#include "core/frame_decoder.h"
#include "sources/qt/open_commands.h"
#include "ui/status_line.h"

namespace orsel {

// The narrow interfaces through which controllers and panels act on the window. Each gets
// only the ones it uses; WindowModel implements them all.

// The status line.
class StatusLine {
  public:
    virtual ~StatusLine() = default;
    virtual void setStatus(const QString& text, StatusLevel level = StatusLevel::Info) = 0;
    // A routine report that comes again and again (a live frame logged): it never hides an
    // error that stands, so an alarm stays readable while frames go on arriving.
    virtual void setRoutineStatus(const QString& text) { setStatus(text); }
};

// The window's record store: frames decoded with the window's notifications (browser
// maximum, frame text); a full store refuses a frame and the status line says so.
class RecordIntake {
  public:
    virtual ~RecordIntake() = default;
    [[nodiscard]] virtual TelemetryState& telemetry() = 0;
    virtual DecodeResult decodeFrame(std::span<const std::uint8_t> frame,
                                     const ReceptionTime& rxTime) = 0;
};

// The record browser as the chart moves it.
class RecordBrowsing {
  public:
    virtual ~RecordBrowsing() = default;
    [[nodiscard]] virtual int browserPosition() const = 0;
    // Moves the browser to a record as a move of its scroll bar does, the scroll bar with it.
    virtual void goToRecord(int position) = 0;
};

// What the live panel shows besides the status line.
class LiveView {
  public:
    virtual ~LiveView() = default;
    [[nodiscard]] virtual int browserPosition() const = 0;
    // After a read: the browser moves to the newest record when `follow`, then the chart
    // and the record on display are refreshed.
    virtual void showNewRecords(bool follow) = 0;
    virtual void showConnection(const QString& text, const QColor& lamp) = 0;
};

// Where sharing frames shows how it stands, besides the status line.
class SharingView {
  public:
    virtual ~SharingView() = default;
    // The tooltip of the connection text.
    virtual void showSharing(const QString& tip) = 0;
};

// A picture of the window's client area without the "B" and "S" buttons.
class WindowPicture {
  public:
    virtual ~WindowPicture() = default;
    [[nodiscard]] virtual QImage takePicture() = 0;
};

// The window's side of loading files: the open command's steps and the reader's events.
class LoadingWindow : public OpenCommandHost {
  public:
    // A bare progress number in the navigation text.
    virtual void showProgress(int number) = 0;
    virtual void setBusy(bool busy) = 0;
    // Closing steps of a loaded file: busy no more, channel 0 chosen again and the browser
    // refreshed.
    virtual void finishLoad() = 0;
};

}  // namespace orsel
