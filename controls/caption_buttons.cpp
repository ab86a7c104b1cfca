/*
 * Draws caption bands with a title and up to two buttons, and works out where those buttons go.
 * Both buttons first call CMyButton::Draw for the raised or sunken frame and then add their own
 * glyph at their x and y, so PlaceCaptionButtons has to run before they are drawn. The width test,
 * the shortened title and the text rectangle all reserve kCaptionButtonRoom on the right.
 */
#include "controls/caption_buttons.h"

#include "controls/cool_tab_ctrl.h"
#include "controls/paint_kit.h"

#include <QFontMetrics>
#include <QPalette>

void CMyButton::Draw(QPainter &painter, bool) const
{
    // A button that is neither pressed nor under the mouse gets no frame, only its glyph. Pressed
    // wins over hot and swaps the two colours, which makes the frame look sunken.
    if (!pressed && !hot)
        return;
    const QRect r = GetRect().adjusted(0, 0, -1, -1);
    const QColor light = QPalette().color(QPalette::Light);
    const QColor shadow = QPalette().color(QPalette::Dark);
    if (pressed)
        controls::Draw3dRect(painter, r, shadow, light);
    else
        controls::Draw3dRect(painter, r, light, shadow);
}

void CCloseButton::Draw(QPainter &painter, bool active) const
{
    CMyButton::Draw(painter, active);
    painter.setPen(active ? Qt::white : Qt::black);
    // Each diagonal is drawn twice, one pixel apart, for a thicker stroke: with x at 0 the passes
    // run from 3 to 9 and from 4 to 10.
    const int left = x + 3, top = y + 3, right = x + 9, bottom = y + 9;
    for (int d = 0; d < 2; ++d) {
        painter.drawLine(left + d, top, right + d, bottom);
        painter.drawLine(left + d, bottom, right + d, top);
    }
}

void CStudButton::Draw(QPainter &painter, bool active) const
{
    CMyButton::Draw(painter, active);
    painter.setPen(active ? Qt::white : Qt::black);
    painter.setBrush(Qt::NoBrush);
    // Any value other than 1 counts as not pinned.
    if (m_bPinned != 1) {
        // Lying, pointing left: head x + 5..10, y + 4..8, shaft to x + 1.
        painter.drawRect(x + 5, y + 4, 5, 4);
        painter.drawLine(x + 10, y + 3, x + 10, y + 9);
        painter.drawLine(x + 1, y + 6, x + 5, y + 6);
        return;
    }
    // Standing: head x + 4..8, y + 3..8, shaft down to y + 12.
    painter.drawRect(x + 4, y + 3, 4, 5);
    painter.drawLine(x + 3, y + 8, x + 9, y + 8);
    painter.drawLine(x + 6, y + 8, x + 6, y + 12);
}

namespace controls {

QFont CaptionFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSizeF(8.5);
    return font;
}

QString CaptionTitle(const QString &title, int bandWidth, const QFont &font)
{
    return CCoolTabCtrl::FitTitle(title, bandWidth - kCaptionButtonRoom, QFontMetrics(font));
}

bool CaptionHasButtons(const QString &title, int windowWidth, const QFont &font)
{
    // Measures the full title, not the shortened one, so the buttons are dropped as soon as the
    // whole title no longer fits beside them.
    return windowWidth >= QFontMetrics(font).horizontalAdvance(title) + kCaptionButtonRoom;
}

void PlaceCaptionButtons(const QRect &band, CMyButton &close, CMyButton &pin)
{
    // x plus width is one past the last column, whereas QRect::right() is the last column itself.
    // For a band from 0 with width 200, close lands at 185 and pin at 168.
    const int right = band.x() + band.width();
    close.x = right - 15;
    close.y = band.y();
    pin.x = right - 32;
    pin.y = band.y();
}

void DrawCaptionBand(QPainter &painter, const QRect &band, const QString &title, bool active,
                     const QFont &font, const CMyButton *close, const CMyButton *pin)
{
    // Only the active band is filled; the inactive one gets just an outline, so whatever was
    // painted beneath it shows through.
    if (active) {
        painter.fillRect(band, QColor::fromRgb(kCaptionActive));
    } else {
        painter.setPen(QColor::fromRgb(kFrameGrey));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(band.adjusted(0, 0, -1, -1));
    }
    painter.setFont(font);
    painter.setPen(active ? Qt::white : Qt::black);
    const QRect text = band.adjusted(4, 2, -kCaptionButtonRoom, 0);
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     CaptionTitle(title, band.width(), font));
    // Either button may be null and is then left out, but the title still keeps clear of the room
    // for both.
    if (close)
        close->Draw(painter, active);
    if (pin)
        pin->Draw(painter, active);
}

} // namespace controls
