#include "ui/untinted_frame_style.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QStyleOption>

namespace orsel {

void UntintedFrameStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                       QPainter* painter, const QWidget* widget) const {
    if (element != PE_FrameGroupBox || option->rect.isEmpty()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // The style draws the frame into a picture of its own first; the pixels of the tint (the
    // colour at the frame's centre, one all over) are then cleared, and the border stays.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    QImage frame((QSizeF(option->rect.size()) * ratio).toSize(),
                 QImage::Format_ARGB32_Premultiplied);
    frame.setDevicePixelRatio(ratio);
    frame.fill(Qt::transparent);
    QStyleOptionFrame moved;
    if (const auto* given = qstyleoption_cast<const QStyleOptionFrame*>(option)) {
        moved = *given;
    } else {
        moved.QStyleOption::operator=(*option);
    }
    moved.rect.moveTo(0, 0);
    {
        QPainter inner(&frame);
        QProxyStyle::drawPrimitive(element, &moved, &inner, widget);
    }
    const QRgb tint =
        reinterpret_cast<const QRgb*>(frame.constScanLine(frame.height() / 2))[frame.width() / 2];
    if (qAlpha(tint) != 0) {
        for (int y = 0; y < frame.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(frame.scanLine(y));
            for (int x = 0; x < frame.width(); ++x) {
                if (line[x] == tint) line[x] = 0;
            }
        }
    }
    painter->drawImage(option->rect.topLeft(), frame);
}

}  // namespace orsel
