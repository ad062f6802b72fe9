#pragma once

#include <QString>

#include "core/frame_decoder.h"
#include "ui/form1_controls.h"

class QLocale;

namespace orsel {

// The record browser: value boxes, time stamps, navigation text and scroll bar.
class RecordBrowser {
  public:
    RecordBrowser(const Form1Controls& controls, const TelemetryState& state)
        : m_c(controls), m_state(state) {}

    // Shows record n; an index without a record (beyond count, or an empty store) shows
    // empty value boxes and time stamps.
    void ShowRecord(int n);
    // "#position / maximum" in the navigation text, then the record at the position.
    void RefreshBrowser();
    void showNavigation();
    [[nodiscard]] int position() const;
    // Value boxes white, the chosen one light yellow.
    void highlight(int channel);
    void clearValues();

  private:
    const Form1Controls& m_c;
    const TelemetryState& m_state;
};

}  // namespace orsel
