/*
 * Copies the current ViewState onto the widgets held in WindowControls. draw takes a set of
 * ViewPart flags and calls the matching show methods in a fixed order. Controls and state are both
 * held by reference, so each draw reads the state as it is at that moment, and the state must
 * outlive the view. showRecord and showChannel both end in paintValueBoxes. The navigation text
 * and the status line share one row, and fitNavigation moves the border between them.
 */
#include "ui/form_view.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>

#include "core/channel_catalogue.h"
#include "ui/limits/level_colours.h"
#include "ui/window_layout.h"

namespace orsel {

// The two places are read only once, here, so the view must be built after the layout has
// positioned both widgets. Every later fit starts from these places, never from a geometry it has
// already changed.
FormView::FormView(const WindowControls& controls, const ViewState& view)
    : m_c(controls),
      m_view(view),
      m_navigationPlace(controls.navigationText->geometry()),
      m_statusPlace(controls.statusLine->geometry()) {}

void FormView::draw(ViewParts parts) {
    if (parts & ViewPart::Captions) showCaptions();
    if (parts & ViewPart::Title) showTitle();
    if (parts & ViewPart::Loading) showLoading();
    if (parts & ViewPart::Connection) showConnection();
    if (parts & ViewPart::ScreenshotButton) showScreenshotButton();
    if (parts & ViewPart::Browser) showBrowser();
    if (parts & ViewPart::Navigation) showNavigation();
    if (parts & ViewPart::Channel) showChannel();
    if (parts & ViewPart::Record) showRecord();
    if (parts & ViewPart::FrameText) showFrameText();
    if (parts & ViewPart::Status) showStatus();
}

void FormView::showCaptions() {
    for (std::size_t i = 0; i < kChannels.size(); ++i) {
        // Index i is used in the catalogue and in both widget arrays, so each array needs at least
        // kChannels.size() entries.
        m_c.channelButtons[i]->setText(QString::fromUtf8(kChannels[i].caption));
        m_c.unitLabels[i]->setText(QString::fromUtf8(kChannels[i].unit));
    }
}

void FormView::showStatus() {
    m_c.statusLine->showMessage(m_view.statusText, m_view.statusLevel);
}

void FormView::showBrowser() {
    // Blocked so that setting the range and position does not emit the scroll bar's change signals
    // as if the user had moved it.
    const QSignalBlocker blocker(m_c.recordBrowser);
    m_c.recordBrowser->setEnabled(m_view.browserMaximum > 0);
    // With no records (maximum 0) the bar is disabled but still gets a maximum of 1; with a
    // maximum of 500 it is enabled with that maximum.
    m_c.recordBrowser->setMaximum(std::max(1, m_view.browserMaximum));
    m_c.recordBrowser->setValue(m_view.browserPosition);
}

void FormView::showNavigation() {
    m_c.navigationText->setText(m_view.navigationText);
    fitNavigation();
}

// A navigation text wider than its place ("#150001 / 200000") takes the room it needs from
// the right end of the status line; a narrower one gives it back.
void FormView::fitNavigation() {
    QLineEdit* box = m_c.navigationText;
    const QMargins margins = box->textMargins();
    // A frameless line edit keeps two pixels each side, and one for the cursor.
    const int needed = box->fontMetrics().horizontalAdvance(m_view.navigationText) +
                       margins.left() + margins.right() + 5;
    // Example: a text 120 pixels wide with zero margins needs 125 pixels. In a 100-pixel place,
    // the left edge moves 25 pixels left. A text that fits leaves the place as laid out.
    QRect navigation = m_navigationPlace;
    navigation.setLeft(navigation.left() - std::max(0, needed - navigation.width()));
    if (box->geometry() == navigation) return;
    // The status line keeps the layout's gap to the navigation box and never grows past its own
    // place. With the navigation place at left 400 and the status right at 395, the gap is 5. If
    // the box widens to left 375, the status right becomes 370.
    const int gap = m_navigationPlace.left() - m_statusPlace.right();
    QRect status = m_statusPlace;
    status.setRight(std::min(status.right(), navigation.left() - gap));
    box->setGeometry(navigation);
    m_c.statusLine->setGeometry(status);
}

void FormView::showRecord() {
    for (std::size_t i = 0; i < m_c.valueBoxes.size(); ++i) {
        // The text comes from the view state: no edit to hand back to it.
        const QSignalBlocker blocker(m_c.valueBoxes[i]);
        m_c.valueBoxes[i]->setText(m_view.valueTexts[i]);
        m_c.valueBoxes[i]->setCursorPosition(0);
    }
    m_c.obcTimeLabel->setText(m_view.obcTimeText);
    m_c.rxTimeLabel->setText(m_view.rxTimeText);
    paintValueBoxes();
}

// The chosen channel's box is highlighted; a value outside its limits takes its level's colour.
void FormView::paintValueBoxes() {
    for (int i = 0; i < kChannelCount; ++i) {
        const auto index = static_cast<std::size_t>(i);
        QLineEdit* box = m_c.valueBoxes[index];
        // A level colour wins over the selection highlight, which wins over white. An invalid
        // colour from LevelBackground means the level has no colour.
        const QColor level = LevelBackground(m_view.valueLevels[index]);
        const QColor base = level.isValid()               ? level
                            : i == m_view.selectedChannel ? kHighlight
                                                          : QColor(Qt::white);
        if (box->palette().color(QPalette::Base) == base) continue;
        QPalette palette = box->palette();
        palette.setColor(QPalette::Base, base);
        box->setPalette(palette);
    }
}

void FormView::showChannel() {
    // Used as an index without a check, so selectedChannel must name a catalogue channel.
    const auto selected = static_cast<std::size_t>(m_view.selectedChannel);
    const QString caption = QString::fromUtf8(kChannels[selected].caption);
    const QString unit = QString::fromUtf8(kChannels[selected].unit);
    m_c.chartFrame->setTitle(
        unit.isEmpty() ? caption : caption + QStringLiteral(" (") + unit + QLatin1Char(')'));
    paintValueBoxes();
    QButtonGroup* group = m_c.channelGroup;
    // Checking a channel's button in the exclusive group unchecks any other button. A value that
    // is not a channel clears the mark instead.
    if (IsChannel(m_view.markedChannel)) {
        m_c.channelButtons[static_cast<std::size_t>(m_view.markedChannel)]->setChecked(true);
    } else if (QAbstractButton* marked = group->checkedButton()) {
        // An exclusive group keeps one button marked unless told otherwise.
        group->setExclusive(false);
        marked->setChecked(false);
        group->setExclusive(true);
    }
}

void FormView::showFrameText() {
    // Each byte becomes one Latin-1 character, and the explicit length stops any zero byte from
    // cutting the text short.
    m_c.frameText->setText(QString::fromLatin1(m_view.frameText.data(),
                                               static_cast<qsizetype>(m_view.frameText.size())));
}

void FormView::showConnection() {
    m_c.connectionText->setText(m_view.lastHeardText.isEmpty()
                                    ? m_view.connectionText
                                    : m_view.connectionText + QStringLiteral(" \u00b7 ") +
                                          m_view.lastHeardText);
    m_c.connectionText->setToolTip(m_view.connectionTip);
    SetLampColour(m_c.connectionLamp, m_view.lampColour);
}

void FormView::showScreenshotButton() {
    m_c.screenshotButton->setVisible(m_view.screenshotButtonShown);
}

void FormView::showLoading() {
    for (QAction* action : {m_c.openKissFileAction, m_c.openServerLogAction, m_c.writeCsvAction,
                            m_c.writeTlmAction}) {
        action->setEnabled(!m_view.loading);
    }
}

void FormView::showTitle() {
    m_c.central->window()->setWindowTitle(WindowTitle(m_view.loadedFile));
}

QImage FormView::clientPicture() {
    m_c.barsToggle->hide();
    m_c.screenshotButton->hide();
    // One turn of the event loop: the window paints itself without the two buttons.
    QCoreApplication::processEvents();
    QImage picture = m_c.central->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The bars toggle is shown again unconditionally, while the screenshot button returns to
    // whatever the view state says.
    m_c.barsToggle->show();
    showScreenshotButton();
    return picture;
}

}  // namespace orsel
