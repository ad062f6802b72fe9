/*
 * Fills the record browser from the telemetry store. The scroll bar's value is the record
 * position. ShowRecord writes that record's values and time stamps into the form, and
 * RefreshBrowser updates the navigation text before it.
 */
#include "ui/record_browser.h"

#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include "ui/form1_layout.h"
#include "ui/number_text.h"

namespace orsel {

void RecordBrowser::ShowRecord(int n) {
    const TelemetryRecord* record = m_state.store.find(n);
    // Without a record the boxes are emptied and both time labels keep only their prefixes.
    if (!record) {
        clearValues();
        m_c.label3->setText(QStringLiteral("OBC Timestamp: "));
        m_c.label4->setText(QStringLiteral("RX Timestamp: "));
        return;
    }
    const QLocale locale;
    // One box per channel, in order; the cursor goes to 0 so each box shows the start of its
    // number.
    for (std::size_t i = 0; i < m_c.valueBoxes.size(); ++i) {
        m_c.valueBoxes[i]->setText(NumberText(record->values[i], locale));
        m_c.valueBoxes[i]->setCursorPosition(0);
    }
    m_c.label3->setText(QStringLiteral("OBC Timestamp: ") + EngineText(record->obcTime));
    m_c.label4->setText(QStringLiteral("RX Timestamp: ") + EngineText(record->rxTime));
}

void RecordBrowser::RefreshBrowser() {
    showNavigation();
    ShowRecord(position());
}

void RecordBrowser::showNavigation() {
    m_c.text2->setText(QStringLiteral("#%1 / %2").arg(position()).arg(m_c.hscroll1->maximum()));
}

int RecordBrowser::position() const {
    return m_c.hscroll1->value();
}

void RecordBrowser::highlight(int channel) {
    for (int i = 0; i < kChannelCount; ++i) {
        QLineEdit* box = m_c.valueBoxes[static_cast<std::size_t>(i)];
        QPalette palette = box->palette();
        // Every box is set, so one call also removes the previous highlight; a channel outside
        // 0..kChannelCount-1, such as -1, leaves all boxes white.
        palette.setColor(QPalette::Base, i == channel ? kHighlight : QColor(Qt::white));
        box->setPalette(palette);
    }
}

void RecordBrowser::clearValues() {
    for (QLineEdit* box : m_c.valueBoxes) box->clear();
}

}  // namespace orsel
