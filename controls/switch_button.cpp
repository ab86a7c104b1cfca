/*
 * Paints a button whose colours follow one integer state. SetState stores it and requests a
 * repaint, and the paint handler reads it back through FaceColour and TextColour.
 */
#include "controls/switch_button.h"

#include "controls/paint_kit.h"

#include <QPainter>

void CSwitchButton::SetState(int state)
{
    m_nState = state;
    update();
}

QColor CSwitchButton::FaceColour() const
{
    switch (m_nState) {
    case 0:
        return {0x99, 0x99, 0x99};
    case 1:
        return {0x00, 0xFF, 0x00};
    default:
        return {0xDF, 0xDF, 0xDF};
    }
}

QColor CSwitchButton::TextColour() const
{
    return m_nState == 0 ? QColor(Qt::white) : QColor(Qt::black);
}

void CSwitchButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.fillRect(r, FaceColour());
    // Sunken while pressed, raised otherwise.
    const bool sunken = isDown();
    controls::Draw3dRect(p, r, sunken ? Qt::black : Qt::white, sunken ? Qt::white : Qt::black);
    p.setPen(TextColour());
    // No more than the first 259 characters are drawn, on one line even when the text holds a
    // newline.
    p.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, text().left(259));
}
