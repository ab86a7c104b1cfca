/*
 * Paints a label as a link and turns a left button release into a signal, a shell open, both or
 * nothing. m_bHover, set on enter and cleared on leave, decides the underline and the colour at
 * the next paint.
 */
#include "controls/hyper_link_static.h"

#include "controls/shell_open.h"

#include <QMouseEvent>
#include <QPainter>

CHyperLinkStatic::CHyperLinkStatic(QWidget *parent, int controlId) : QLabel(parent), m_id(controlId)
{
    setMouseTracking(true);
}

void CHyperLinkStatic::OnClick()
{
    // The signal goes first, so in mode 2 a directly connected slot can still change the target
    // before it is opened.
    if (m_nClickMode == kNotify || m_nClickMode == kNotifyAndOpen)
        emit linkNotify(m_id);
    if (m_nClickMode == kOpen || m_nClickMode == kNotifyAndOpen)
        controls::ShellOpen(m_strTarget);
}

void CHyperLinkStatic::enterEvent(QEnterEvent *event)
{
    QLabel::enterEvent(event);
    if (m_bHover)
        return;
    m_bHover = true;
    setCursor(Qt::PointingHandCursor);
    update();
}

void CHyperLinkStatic::leaveEvent(QEvent *event)
{
    QLabel::leaveEvent(event);
    m_bHover = false;
    unsetCursor();
    update();
}

void CHyperLinkStatic::mouseReleaseEvent(QMouseEvent *event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton)
        OnClick();
}

void CHyperLinkStatic::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_background);
    // A copy, so that the underline does not stay in the widget's own font after the mouse has
    // left.
    QFont f = font();
    f.setUnderline(m_bHover);
    p.setFont(f);
    p.setPen(TextColour());
    const QFontMetrics metrics(f);
    const int top = (height() - metrics.height()) / 2;
    p.drawText(QRect(4, top, width() - 4, metrics.height()), Qt::AlignLeft | Qt::TextSingleLine,
               text());
}
