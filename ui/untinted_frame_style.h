#pragma once

#include <QProxyStyle>

namespace orsel {

// The application's style, except that a group box's frame leaves the ground inside it
// untouched: some styles (Fusion) lay a faint tint over a group box's inside, which would set
// the chart frame apart from the window's grey. The border itself is the style's.
class UntintedFrameStyle : public QProxyStyle {
  public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

}  // namespace orsel
