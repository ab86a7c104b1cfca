/*
 * Slides a framed panel out from a screen-edge strip and back, and handles its caption buttons and
 * resizing. StartSlide sets direction and step, and the slide timer then calls OnTimer, which
 * places the window with StepRect relative to m_rcTarget, so the target must be set before a slide
 * starts. A second timer watches the cursor and starts the inward slide. Painting, hit tests and
 * the child's placement all derive from Insets, so they agree on where the parts are. A mouse
 * press records a resize start or a pressed button, and the release acts on it.
 */
#include "controls/ah_float_wnd.h"

#include "controls/auto_hide_bar.h"
#include "controls/dock_align.h"
#include "controls/paint_kit.h"
#include "controls/pointer_seam.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using namespace controls;

namespace {
constexpr int kCaptionExtra = 17;
constexpr int kEdgeGrip = 4;
constexpr int kAnimatingMinimum = 5;
} // namespace

// One slide timer serves both directions: its handler passes on whatever direction m_nTimerId
// holds at the tick. The window stays hidden until the first tick shows it.
CAHFloatWnd::CAHFloatWnd(unsigned align, CHideItem *owner, QWidget *parent)
    : QWidget(parent), m_owner(owner), m_font(CaptionFont()), m_nAlign(align)
{
    setObjectName(QStringLiteral("AutoHideFloatWnd"));
    setMouseTracking(true);
    setAutoFillBackground(true);
    setMinimumSize(kAnimatingMinimum, kAnimatingMinimum);
    m_slideTimer.setInterval(kStepMs);
    m_checkTimer.setInterval(kCheckMs);
    connect(&m_slideTimer, &QTimer::timeout, this, [this] { OnTimer(m_nTimerId); });
    connect(&m_checkTimer, &QTimer::timeout, this, [this] { OnTimer(kCheckTimer); });
    hide();
}

void CAHFloatWnd::SetPage(CHidePageItem *item, const QString &title)
{
    m_pCurrent = item;
    m_strTitle = title;
    update();
}

void CAHFloatWnd::StartSlide(int direction, int durationMs)
{
    // 300 ms at 50 ms a step gives 6 steps. The lower bound of 1 keeps StepRect from dividing by
    // zero when the duration is shorter than a step.
    m_nStepCount = std::max(1, durationMs / kStepMs);
    m_bAnimating = 1;
    if (direction == kSlideOut) {
        m_nStep = 0;
        // At the default duration the slide ends after 300 ms, before the first poll at 400 ms.
        m_checkTimer.start();
    } else {
        m_nStep = m_nStepCount - 1;
        // The place is saved now, because the first inward tick already moves the window.
        if (m_pCurrent && isVisible())
            m_pCurrent->m_rcLastFloat = geometry();
        m_checkTimer.stop();
    }
    // Stopping first gives the new direction a full interval before its first tick.
    m_slideTimer.stop();
    m_nTimerId = direction;
    m_slideTimer.start();
}

// The window keeps its full size and is only moved towards its strip's edge. With a width of 200
// and 6 steps, step 0 is shifted by 200 - 200 / 6 = 167 pixels and step 5 by 200 - 1200 / 6 = 0.
// Multiplying before dividing makes the last shift exactly 0.
QRect CAHFloatWnd::StepRect(int step) const
{
    const bool across = IsVerticalEdge(m_nAlign);
    const int size = across ? m_rcTarget.width() : m_rcTarget.height();
    const int shift = size - (step + 1) * size / m_nStepCount;
    switch (m_nAlign) {
    case kAlignTop:
        return m_rcTarget.translated(0, -shift);
    case kAlignBottom:
        return m_rcTarget.translated(0, shift);
    case kAlignLeft:
        return m_rcTarget.translated(-shift, 0);
    default:
        return m_rcTarget.translated(shift, 0);
    }
}

void CAHFloatWnd::OnTimer(int id)
{
    if (id == kCheckTimer) {
        // Compared in screen coordinates, since the cursor may be over another window.
        const bool outside = !QRect(mapToGlobal(QPoint(0, 0)), size()).contains(CursorPos());
        if (outside && m_bKeepOpen == 0 && !MouseCaptured()) {
            m_checkTimer.stop();
            StartSlide(kSlideIn);
        }
        return;
    }
    // Ignores a tick for the other direction, or one that comes after the slide has ended.
    if (id != m_nTimerId || !m_bAnimating)
        return;
    setGeometry(StepRect(m_nStep));
    // Above the client window, below the strip it comes out of.
    raise();
    // The owner must still exist while a slide runs; only its strip may be null.
    if (CAutoHideBar *strip = m_owner->Owner())
        strip->raise();
    show();
    update();
    if (id == kSlideOut) {
        // With 6 steps this is the tick for step 5. Setting the target itself leaves the window
        // exactly in place.
        if (m_nStep >= m_nStepCount - 1) {
            setGeometry(m_rcTarget);
            m_slideTimer.stop();
            m_nStep = 0;
            m_bAnimating = 0;
        } else {
            ++m_nStep;
        }
        return;
    }
    // The inward slide places steps 5 down to 0; the tick that placed step 0 takes the counter to
    // -1 and hides the window.
    if (--m_nStep < 0) {
        m_slideTimer.stop();
        hide();
        m_nStep = m_nStepCount - 1;
        m_bAnimating = 0;
    }
}

// The wide side faces away from the strip: a strip on the right puts the 4-pixel frame on the
// left, where the resize edge is.
QMargins CAHFloatWnd::Insets() const
{
    switch (m_nAlign) {
    case kAlignRight:
        return QMargins(kFrameWidth, 2, 1, 0);
    case kAlignLeft:
        return QMargins(0, 2, kFrameWidth, 0);
    case kAlignTop:
        return QMargins(0, 2, 1, 3);
    default:
        return QMargins(0, 2, 1, 2);
    }
}

// The top inset counts three times in all, once through the margins and twice here. A 200 x 300
// window on the right strip gets left 5, right 197, top 2 + 4 + 17 = 23 and bottom 298.
QRect CAHFloatWnd::ClientArea() const
{
    const QMargins in = Insets();
    QRect r = rect().marginsRemoved(in).adjusted(1, 0, -1, -1);
    r.setTop(r.top() + 2 * in.top() + kCaptionExtra);
    return r;
}

QRect CAHFloatWnd::CaptionRect() const
{
    const QMargins in = Insets();
    // A window near its minimum size has a negative client width, which is cut to 0 here.
    return QRect(in.left(), in.top(), std::max(0, ClientArea().width()), kCaptionBandHeight);
}

bool CAHFloatWnd::ButtonsShown() const
{
    return CaptionHasButtons(m_strTitle, width(), m_font);
}

QString CAHFloatWnd::DisplayTitle() const
{
    return CaptionTitle(m_strTitle, CaptionRect().width(), m_font);
}

void CAHFloatWnd::LayOutCaption()
{
    PlaceCaptionButtons(CaptionRect(), m_btnClose, m_btnPin);
}

// The buttons are placed first, so the answer fits the current size. They are tested before the
// caption because they lie inside it, and the resize edge before the client area so that the edge
// wins where they overlap.
int CAHFloatWnd::HitTest(const QPoint &pos)
{
    LayOutCaption();
    if (!rect().contains(pos))
        return kHitNowhere;
    if (ButtonsShown() && m_btnClose.GetRect().contains(pos))
        return kHitClose;
    if (ButtonsShown() && m_btnPin.GetRect().contains(pos))
        return kHitPin;
    if (CaptionRect().contains(pos))
        return kHitCaption;
    // Only the edge that faces the frame's interior resizes.
    switch (m_nAlign) {
    case kAlignTop:
        if (pos.y() >= height() - kEdgeGrip)
            return kHitBottom;
        break;
    case kAlignBottom:
        if (pos.y() < kEdgeGrip)
            return kHitTop;
        break;
    case kAlignLeft:
        if (pos.x() >= width() - kEdgeGrip)
            return kHitRight;
        break;
    default:
        if (pos.x() < kEdgeGrip)
            return kHitLeft;
        break;
    }
    return ClientArea().contains(pos) ? kHitClient : kHitNowhere;
}

void CAHFloatWnd::FitChild()
{
    // Only the first child widget is fitted; other kinds of child object are skipped.
    for (QObject *child : children())
        if (auto *w = qobject_cast<QWidget *>(child)) {
            w->setGeometry(ClientArea());
            break;
        }
}

void CAHFloatWnd::resizeEvent(QResizeEvent *)
{
    LayOutCaption();
    FitChild();
    update();
}

void CAHFloatWnd::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    const QRect client = ClientArea();
    p.setPen(QColor::fromRgb(kFrameGrey));
    // drawRect reaches one pixel past the rectangle's width and height, so this outline runs just
    // outside the client area on all four sides.
    p.drawRect(client.adjusted(-1, -1, 0, 0));
    // The sizing edge.
    const QColor face = palette().color(QPalette::Button);
    // Drawn on the side away from the strip: light lines for strips at the right and bottom, dark
    // ones for left and top.
    switch (m_nAlign) {
    case kAlignRight:
        p.setPen(face);
        p.drawLine(0, 0, 0, height() - 1);
        p.setPen(Qt::white);
        p.drawLine(1, 0, 1, height() - 1);
        break;
    case kAlignBottom:
        p.setPen(face);
        p.drawLine(0, 0, width() - 1, 0);
        p.setPen(Qt::white);
        p.drawLine(0, 1, width() - 1, 1);
        break;
    case kAlignLeft:
        p.setPen(Qt::black);
        p.drawLine(width() - 1, 0, width() - 1, height() - 1);
        p.setPen(QColor::fromRgb(kFrameGrey));
        p.drawLine(width() - 2, 0, width() - 2, height() - 1);
        break;
    default:
        p.setPen(Qt::black);
        p.drawLine(0, height() - 1, width() - 1, height() - 1);
        p.setPen(QColor::fromRgb(kFrameGrey));
        p.drawLine(0, height() - 2, width() - 1, height() - 2);
        break;
    }
    LayOutCaption();
    const bool buttons = ButtonsShown();
    DrawCaptionBand(p, CaptionRect(), m_strTitle, m_bActive != 0, m_font,
                    buttons ? &m_btnClose : nullptr, buttons ? &m_btnPin : nullptr);
}

void CAHFloatWnd::UpdateButtons(const QPoint &pos, bool down)
{
    // The pressed state follows the point while the button is held: dragging off a caption button
    // releases it and dragging back presses it again. A repaint is asked for only when a flag
    // changes.
    const int hit = HitTest(pos);
    const int closePressed = down && hit == kHitClose, closeHot = !down && hit == kHitClose;
    const int pinPressed = down && hit == kHitPin, pinHot = !down && hit == kHitPin;
    if (closePressed != m_btnClose.pressed || closeHot != m_btnClose.hot ||
        pinPressed != m_btnPin.pressed || pinHot != m_btnPin.hot) {
        m_btnClose.pressed = closePressed;
        m_btnClose.hot = closeHot;
        m_btnPin.pressed = pinPressed;
        m_btnPin.hot = pinHot;
        update();
    }
}

void CAHFloatWnd::mousePressEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_bActive = 1;
    setFocus();
    const QPoint pos = e->position().toPoint();
    const int hit = HitTest(pos);
    if (hit == kHitLeft || hit == kHitRight || hit == kHitTop || hit == kHitBottom) {
        m_nResizeEdge = hit;
        // Screen coordinates, because dragging the left or top edge moves the origin of the
        // window's own coordinates.
        m_resizeStart = e->globalPosition().toPoint();
        m_resizeRect = geometry();
    }
    UpdateButtons(pos, true);
}

void CAHFloatWnd::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->position().toPoint();
    if (m_nResizeEdge) {
        // Measured from the press, not from the last move, so rounding and limits do not add up.
        // The opposite edge stays put and, as QRect edges are inclusive, the limit of 30 leaves at
        // least 31 pixels.
        const QPoint d = e->globalPosition().toPoint() - m_resizeStart;
        QRect r = m_resizeRect;
        if (m_nResizeEdge == kHitTop)
            r.setTop(std::min(r.top() + d.y(), r.bottom() - 30));
        else if (m_nResizeEdge == kHitBottom)
            r.setBottom(std::max(r.bottom() + d.y(), r.top() + 30));
        else if (m_nResizeEdge == kHitLeft)
            r.setLeft(std::min(r.left() + d.x(), r.right() - 30));
        else
            r.setRight(std::max(r.right() + d.x(), r.left() + 30));
        setGeometry(r);
        // The target follows the resize, so the next slide uses the new size.
        m_rcTarget = r;
        return;
    }
    // Leaving the client area withdraws the keep-open request, and the poll may then slide the
    // window in.
    if (HitTest(pos) != kHitClient)
        m_bKeepOpen = 0;
    UpdateButtons(pos, e->buttons() & Qt::LeftButton);
}

void CAHFloatWnd::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_nResizeEdge) {
        // The release that ends a resize does not count as a click.
        m_nResizeEdge = 0;
        return;
    }
    const int hit = HitTest(e->position().toPoint());
    // The flags are read before they are cleared below, and the release must land on the button
    // that is still pressed.
    const bool close = m_btnClose.pressed && hit == kHitClose;
    const bool pin = m_btnPin.pressed && hit == kHitPin;
    m_btnClose.pressed = m_btnPin.pressed = 0;
    update();
    if (close) {
        // Closing hides the window at once, with both timers stopped so that no later tick shows
        // it again.
        m_checkTimer.stop();
        m_slideTimer.stop();
        m_bAnimating = 0;
        hide();
    } else if (pin) {
        m_owner->Unpin(); // drops the owner and schedules this window's deletion
    }
}

// Only the highlight is cleared; a pressed flag stays until the next move or release.
void CAHFloatWnd::leaveEvent(QEvent *)
{
    m_btnClose.hot = m_btnPin.hot = 0;
    update();
}

// Showing a window that is already visible sends no event, so the later ticks of a slide leave the
// flag alone.
void CAHFloatWnd::showEvent(QShowEvent *)
{
    // Active only while it holds the focus.
    m_bActive = hasFocus() || isAncestorOf(QApplication::focusWidget()) ? 1 : 0;
}
