#pragma once
// Drawing helpers shared by the own controls.

#include <QColor>
#include <QPainter>
#include <QRect>

namespace controls {

// A one-pixel frame on r's outermost pixels: top and left edges in topLeft, bottom and right
// edges in bottomRight (the three-dimensional rectangle of the classic look).
inline void Draw3dRect(QPainter &p, const QRect &r, const QColor &topLeft,
                       const QColor &bottomRight)
{
    p.setPen(topLeft);
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(bottomRight);
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

} // namespace controls
