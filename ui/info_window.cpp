/*
 * Builds the fixed-size Info window from labels placed at absolute positions. It holds a title, a
 * credit line, a bold black label, a framed version line, two link-styled address labels, a
 * wrapped licence text, the satellite picture and a grey wrapped disclaimer. No layout manager is
 * used: rectangles are given in twips and converted by Twips and TwipsRect. SatellitePicture
 * renders the SVG resource at an exact size, and VersionLine builds the version text. Beyond
 * construction, the window only handles closing on a plain Escape.
 */
#include "ui/info_window.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

#include "orsel_version.h"
#include "ui/window_layout.h"

namespace orsel {

namespace {

const char* const kDisclaimer =
    "THE ORSEL TELEMETRY DECODER IS OFFERED FREE OF CHARGE AND COMES WITH NO WARRANTY "
    "WHATSOEVER, NEITHER STATED NOR IMPLIED: THERE IS NO PROMISE THAT IT WORKS, THAT IT SUITS "
    "ANY PURPOSE OR THAT THE VALUES IT SHOWS ARE CORRECT. YOU RUN IT ENTIRELY AT YOUR OWN RISK. "
    "THE AUTHORS ACCEPT NO LIABILITY FOR ANY LOSS OR DAMAGE, DIRECT OR INDIRECT, THAT ARISES "
    "FROM INSTALLING OR USING THIS PROGRAM, FROM ITS FAILURE TO WORK, OR FROM DECISIONS MADE ON "
    "THE BASIS OF ITS RESULTS.";

const char* const kLicence =
    "Free software, licensed under the GNU General Public License, version 3 or (at your "
    "option) any later version (GPL-3.0-or-later); see the file COPYING.";

// Every label here goes through this helper. It is named, given its text and placed at a fixed
// rectangle relative to its parent, with nothing to move it later.
QLabel* AddLabel(QWidget* parent, const char* name, const QString& text, QRect rect) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setGeometry(rect);
    return label;
}

// Changes only the text colour and keeps the rest of the widget's palette.
void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

}  // namespace

QPixmap SatellitePicture(QSize size) {
    // Starting from a transparent premultiplied image means any area the drawing leaves untouched
    // stays see-through in the pixmap.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QStringLiteral(":/orsel/orsel-satellite.svg"));
    QPainter painter(&image);
    // The drawing is stretched to fill the whole requested size.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return QPixmap::fromImage(image);
}

QString VersionLine() {
    // The version comes from kProgramVersion, followed by four spaces and a fixed date in
    // brackets.
    return QStringLiteral("Version ") + QString::fromLatin1(kProgramVersion) +
           QStringLiteral("    (") + QStringLiteral("04 Feb 2022") + QStringLiteral(")");
}

// Qt::Window makes this a top-level window even when it has a parent.
InfoWindow::InfoWindow(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("Info"));
    setWindowTitle(QStringLiteral("Info"));
    // CustomizeWindowHint with only the title and close hints leaves the frame without minimise or
    // maximise buttons.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/orsel/orsel-satellite.svg")));
    setFixedSize(Twips(8790), Twips(5955));
    setFont(SansFont(11));
    // Auto-fill with a white Window colour paints a white background behind all the labels.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);

    auto* title = AddLabel(this, "Label1", QStringLiteral("ORSEL Telemetry Decoder"),
                           TwipsRect(120, 120, 3975, 375));
    title->setFont(SansFont(18));
    AddLabel(this, "Label3", QStringLiteral("\u00A9 2021-2022 ORSEL ground segment team"),
             TwipsRect(120, 600, 3255, 255));
    auto* callSign =
        AddLabel(this, "Label8", QStringLiteral("N0CALL"), TwipsRect(120, 1080, 735, 255));
    callSign->setFont(SansFont(11, true));
    SetTextColour(callSign, Qt::black);

    auto* frame = new QGroupBox(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    frame->setGeometry(TwipsRect(120, 1440, 3495, 615));
    // A child of the group box, so its rectangle is relative to the frame, not to the window.
    m_version = AddLabel(frame, "Label2", QString(), TwipsRect(120, 240, 3135, 255));
    m_version->setAlignment(Qt::AlignCenter);

    AddLabel(this, "Label6", QStringLiteral("Homepage:"), TwipsRect(120, 2280, 855, 255));
    AddLabel(this, "Label7", QStringLiteral("e-mail:"), TwipsRect(120, 2520, 615, 255));
    QFont link = SansFont(11);
    link.setUnderline(true);
    // Wider than the 1815 twips of old, so that the full web address shows.
    auto* web = AddLabel(this, "Label4", QStringLiteral("https://orsel.example.org"),
                         TwipsRect(1080, 2280, 2895, 255));
    auto* mail = AddLabel(this, "Label5", QStringLiteral("orsel@example.org"),
                          TwipsRect(1080, 2520, 2895, 255));
    // Both address labels share the underlined font and the blue text.
    for (QLabel* label : {web, mail}) {
        label->setFont(link);
        SetTextColour(label, QColor(0, 0, 255));
    }

    // The program's licence, between the addresses and the disclaimer.
    auto* licence =
        AddLabel(this, "Label12", QString::fromLatin1(kLicence), TwipsRect(120, 2880, 3975, 1575));
    licence->setWordWrap(true);
    licence->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    licence->setFont(SansFont(10));

    auto* picture = AddLabel(this, "Image1", QString(), TwipsRect(4200, 120, 4485, 4470));
    // The label's size is known only after its geometry is set above, so the picture is rendered
    // to exactly that size.
    picture->setPixmap(SatellitePicture(picture->size()));

    m_disclaimer = AddLabel(this, "Label11", QString(), TwipsRect(120, 4680, 8535, 1095));
    m_disclaimer->setWordWrap(true);
    m_disclaimer->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QFont small = SansFont(10);
    m_disclaimer->setFont(small);
    SetTextColour(m_disclaimer, QColor(128, 128, 128));

    // The two texts that the window sets when it loads.
    m_version->setText(VersionLine());
    m_disclaimer->setText(QString::fromLatin1(kDisclaimer));
}

void InfoWindow::keyPressEvent(QKeyEvent* event) {
    // Closed from the keyboard as a dialog is.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    // Escape with any modifier, and every other key, goes to QWidget's normal handling.
    QWidget::keyPressEvent(event);
}

}  // namespace orsel
