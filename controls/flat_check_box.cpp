/*
 * Draws the whole check box itself, without the base class's painting, and keeps a focus flag for
 * the text colour. The focus events set the flag and ask for a repaint; paintEvent reads it
 * through TextColour.
 */
#include "controls/flat_check_box.h"

#include "controls/paint_kit.h"

#include <QPainter>

QColor CFlatCheckBox::TextColour() const
{
    return m_bFocus ? QColor(0x00, 0x00, 0xE1) : QColor(Qt::black);
}

void CFlatCheckBox::focusInEvent(QFocusEvent *event)
{
    QCheckBox::focusInEvent(event);
    m_bFocus = true;
    update();
}

void CFlatCheckBox::focusOutEvent(QFocusEvent *event)
{
    QCheckBox::focusOutEvent(event);
    m_bFocus = false;
    update();
}

void CFlatCheckBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPalette &pal = palette();
    const QColor face = pal.color(QPalette::Button);
    p.fillRect(rect(), face);
    // Everything is placed from this line: at height 21 it is 10, the box takes rows 4 to 16 and
    // its light field rows 6 to 14.
    const int middle = height() / 2;
    // The box: outer ring in the face colour, inner ring sunken, inside the highlight colour.
    const QRect box(0, middle - 6, 13, 13);
    p.setPen(face);
    p.drawRect(box.adjusted(0, 0, -1, -1));
    const QRect inner = box.adjusted(1, 1, -2, -2);
    controls::Draw3dRect(p, inner, pal.color(QPalette::Dark), pal.color(QPalette::Light));
    p.fillRect(inner.adjusted(1, 1, 0, 0), pal.color(QPalette::Light));
    if (isChecked()) {
        // Seven strokes of three pixels whose tops make the tick.
        static const int kTops[7] = {-1, 0, 1, 0, -1, -2, -3};
        p.setPen(QColor(0xB4, 0x00, 0x00));
        // With middle at 10 the lowest stroke, i = 2, covers rows 11 to 13 at x = 5; the last
        // covers rows 7 to 9 at x = 9.
        for (int i = 0; i < 7; ++i)
            p.drawLine(3 + i, middle + kTops[i], 3 + i, middle + kTops[i] + 2);
    }
    p.setPen(TextColour());
    p.setFont(font());
    const QRect textRect(16, middle - 7, fontMetrics().horizontalAdvance(text()), 17);
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}
