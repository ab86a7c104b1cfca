/*
 * Turns the cursor's path during a drag into one outcome: merge into a bar, dock at an edge,
 * float, or nothing. StartDrag sets the state and Track then feeds it the events of the widget
 * holding the mouse; without a running drag those events pass through. Each Move works out mode,
 * target, neighbour and zone afresh and shows the result as the drop frame, and EndDrag acts on
 * what the last Move left. Bars and pages stay untouched until EndDrag, so CancelDrag has nothing
 * to undo.
 */
#include "controls/dock_page_bar_context.h"

#include "controls/auto_hide_frame.h"
#include "controls/dock_align.h"
#include "controls/dock_page_bar.h"
#include "controls/pointer_seam.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QRubberBand>

#include <algorithm>

using namespace controls;

namespace {
// Where the cursor sits in a dragged page's floating rectangle.
const QPoint kPageGrip(20, 10);
const QSize kPageFloatSize(220, 260);

QRect GlobalRect(const QWidget *w)
{
    return QRect(w->mapToGlobal(QPoint(0, 0)), w->size());
}
} // namespace

// For a 300 x 200 candidate at the origin, a cursor at (5, 100) and a dragged bar 220 wide, the
// side is left and the thickness min(220, 150) = 150, so the drop covers x 0 to 149. On an early
// return the zone keeps its kind but stays invalid.
CDockPageBarContext::Zone CDockPageBarContext::DockZone(const QRect &candidate, int kind,
                                                        const QPoint &cursor, const QSize &dragged,
                                                        unsigned neighbourAlign, const QRect &inner)
{
    Zone zone;
    zone.kind = kind;
    // The minimum is two strips plus 2 pixels each way (2 * 16 + 2 = 34, 2 * 32 + 2 = 66), so
    // opposite strips never overlap.
    if (candidate.width() < kMinCandidateWidth || candidate.height() < kMinCandidateHeight ||
        !candidate.contains(cursor))
        return zone;
    const int x = cursor.x() - candidate.left();
    const int y = cursor.y() - candidate.top();
    // Left and right come first, so a corner belongs to them: at x 10, y 10 the side is left, not
    // top.
    if (x < kZoneWidth)
        zone.side = kAlignLeft;
    else if (x >= candidate.width() - kZoneWidth)
        zone.side = kAlignRight;
    else if (y < kZoneHeight)
        zone.side = kAlignTop;
    else if (y >= candidate.height() - kZoneHeight)
        zone.side = kAlignBottom;
    else
        return zone;
    // Beside a bar, side and align can differ: the left strip of a bottom-docked neighbour keeps
    // the bottom edge, and side tells which end of it to take.
    zone.align = kind == kKindBesideBar ? neighbourAlign : zone.side;
    // An outer candidate lies around inner, so the drop is cut from inner itself; the strip the
    // cursor is in lies outside it.
    const QRect base = kind == kKindOuter && inner.isValid() ? inner : candidate;
    QRect drop = base;
    if (IsVerticalEdge(zone.side)) {
        const int w = std::min(dragged.width(), base.width() / 2);
        if (zone.side == kAlignLeft)
            drop.setWidth(w);
        else
            drop.setLeft(base.right() - w + 1);
    } else {
        const int h = std::min(dragged.height(), base.height() / 2);
        if (zone.side == kAlignTop)
            drop.setHeight(h);
        else
            drop.setTop(base.bottom() - h + 1);
    }
    zone.drop = drop;
    zone.valid = zone.align != 0;
    return zone;
}

CDockPageBarContext::CDockPageBarContext(CDockPageBar *bar) : m_pBar(bar)
{
}

CDockPageBarContext::~CDockPageBarContext()
{
    // Releases the mouse and keyboard grabs; the band has no parent widget, so it is deleted here.
    StopTracking();
    delete m_band;
}

std::vector<CDockPageBar *> CDockPageBarContext::CreatedBars() const
{
    std::vector<CDockPageBar *> bars;
    for (const QPointer<CDockPageBar> &bar : m_created)
        if (bar && !bar->IsRetired())
            bars.push_back(bar);
    return bars;
}

QRect CDockPageBarContext::DropFrame() const
{
    return m_band && m_band->isVisible() ? m_band->geometry() : QRect();
}

void CDockPageBarContext::StartDrag(const QPoint &point, bool pageDrag)
{
    m_bDragging = true;
    m_bPageDrag = pageDrag;
    m_bForceFloat = false;
    m_pTarget = nullptr;
    m_last = point;
    if (pageDrag) {
        m_rcFloat = QRect(point - kPageGrip, kPageFloatSize);
    } else {
        // A whole bar keeps its offset from the cursor, since Move shifts the rectangle by the
        // same steps. The size stored in the bar's own m_rcFloat, if valid, wins over its present
        // size.
        const QRect bar = GlobalRect(m_pBar);
        QSize size = m_pBar->m_rcFloat.isValid() ? m_pBar->m_rcFloat.size() : bar.size();
        size = size.expandedTo(m_pBar->m_szMinFloat);
        m_rcFloat = QRect(bar.topLeft(), size);
    }
    Move(point);
}

void CDockPageBarContext::Track(QWidget *tracker)
{
    StopTracking();
    m_tracker = tracker;
    if (!tracker)
        return;
    tracker->installEventFilter(this);
    tracker->grabMouse();
    tracker->grabKeyboard();
}

void CDockPageBarContext::StopTracking()
{
    if (!m_tracker)
        return;
    // The filter goes first, so events set off by the release no longer reach this object.
    m_tracker->removeEventFilter(this);
    m_tracker->releaseMouse();
    m_tracker->releaseKeyboard();
    m_tracker = nullptr;
}

bool CDockPageBarContext::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_tracker || !m_bDragging)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove:
        if (!MouseCaptured()) {
            CancelDrag(); // the capture went elsewhere
            return true;
        }
        Move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        return true;
    case QEvent::MouseButtonRelease:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
            Move(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
            EndDrag();
        }
        return true;
    case QEvent::MouseButtonPress:
        if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
            CancelDrag();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && event->type() == QEvent::KeyPress)
            CancelDrag();
        else if (key->key() == Qt::Key_Control)
            SetForceFloat(event->type() == QEvent::KeyPress);
        return true;
    }
    case QEvent::WindowDeactivate:
    case QEvent::Hide:
        CancelDrag();
        // Not consumed, so the tracker still handles its own deactivation or hiding.
        return false;
    default:
        return QObject::eventFilter(watched, event);
    }
}

void CDockPageBarContext::SetForceFloat(bool on)
{
    if (on == m_bForceFloat)
        return;
    m_bForceFloat = on;
    // Redoes the decision at the same point, so the drop frame changes without the mouse moving.
    if (m_bDragging)
        Move(m_last);
}

CDockPageBar *CDockPageBarContext::BarUnder(const QPoint &point) const
{
    // Floating bars lie above the frame's docked ones.
    CDockPageBar *docked = nullptr;
    for (CDockPageBar *bar : CDockPageBar::LiveBars()) {
        if (bar->isHidden() || bar->Frame() != m_pBar->Frame() || !GlobalRect(bar).contains(point))
            continue;
        if (bar->IsFloating())
            return bar;
        docked = bar;
    }
    return docked;
}

void CDockPageBarContext::Move(const QPoint &point)
{
    if (!m_bDragging)
        return;
    m_rcFloat.translate(point - m_last);
    m_last = point;
    // Cleared on each move, because the early returns below leave the rest as it is set here.
    m_bOverSelf = false;
    m_pTarget = nullptr;
    m_pNeighbour = nullptr;
    m_zone = Zone();
    m_nMode = kModeFloat;

    if (CDockPageBar *under = BarUnder(point)) {
        if (under == m_pBar) {
            // m_nMode stays kModeFloat here, so EndDrag has to test m_bOverSelf before it looks at
            // the mode.
            m_bOverSelf = true;
            ShowFrame(QRect());
            return;
        }
        if (under->CaptionBandGlobal().contains(point) || under->TabStripGlobal().contains(point)) {
            m_nMode = kModeMerge;
            m_pTarget = under;
            ShowFrame(GlobalRect(under));
            return;
        }
    }
    if (!m_bForceFloat)
        FindZone(point);
    if (m_zone.valid) {
        m_nMode = m_zone.align;
        ShowFrame(m_zone.drop);
        return;
    }
    ShowFrame(m_rcFloat);
}

void CDockPageBarContext::FindZone(const QPoint &point)
{
    CAutoHideFrame *frame = m_pBar->Frame();
    if (!frame || !frame->ClientWindow())
        return;
    const QSize dragged = m_pBar->size();
    const QRect client = GlobalRect(frame->ClientWindow());
    const QRect frameRect = frame->frameGeometry();
    // Growing by exactly the zone sizes puts the strips just outside the inner rectangle: with the
    // client's left at 100, the candidate starts at 84 and x 84 to 99 is the left strip.
    const QMargins grow(kZoneWidth, kZoneHeight, kZoneWidth, kZoneHeight);
    if (frameRect.contains(point)) {
        CDockPageBar *under = BarUnder(point);
        // A floating bar offers no dock zones; the client area or the band around it is tested as
        // if the bar were not there.
        if (under && !under->IsFloating()) {
            m_pNeighbour = under;
            m_zone =
                DockZone(GlobalRect(under), kKindBesideBar, point, dragged, under->DockBarId());
        } else if (client.contains(point)) {
            m_zone = DockZone(client, kKindClient, point, dragged);
        } else {
            m_zone = DockZone(client + grow, kKindOuter, point, dragged, 0, client);
        }
        return;
    }
    m_zone = DockZone(frameRect + grow, kKindOuter, point, dragged, 0, frameRect);
}

void CDockPageBarContext::ShowFrame(const QRect &rect)
{
    if (rect.isEmpty()) {
        if (m_band)
            m_band->hide();
        return;
    }
    if (!m_band)
        m_band = new QRubberBand(QRubberBand::Rectangle);
    m_band->setGeometry(rect);
    m_band->show();
    m_band->raise();
}

void CDockPageBarContext::CancelDrag()
{
    // Cleared before the grabs are released, so an event arriving meanwhile finds no drag to act
    // on.
    m_bDragging = false;
    ShowFrame(QRect());
    StopTracking();
}

void CDockPageBarContext::EndDrag()
{
    if (!m_bDragging)
        return;
    m_bDragging = false;
    ShowFrame(QRect());
    StopTracking();
    if (m_bOverSelf)
        return;
    CAutoHideFrame *frame = m_pBar->Frame();
    if (m_nMode == kModeMerge) {
        CDockPageBar *target = m_pTarget;
        if (!target)
            return;
        if (m_bPageDrag) {
            if (auto item = m_pBar->DetachCurrentPage())
                target->AttachPage(std::move(*item));
        } else {
            // Taking index 0 each time hands over tabs A, B, C in that order. The break keeps the
            // loop from spinning when nothing can be detached.
            while (m_pBar->PageCount() > 0) {
                m_pBar->SetActivePage(0);
                auto item = m_pBar->DetachCurrentPage();
                if (!item)
                    break;
                target->AttachPage(std::move(*item));
                target->SetActivePage(target->PageCount() - 1);
            }
            m_pBar->Retire();
        }
        target->setFocus();
        return;
    }
    CDockPageBar *bar = m_pBar;
    if (m_bPageDrag) {
        // Checked before the page is detached, since a page taken out with no frame to build a bar
        // on would be left in none.
        if (!frame)
            return;
        auto item = m_pBar->DetachCurrentPage();
        if (!item)
            return;
        bar = new CDockPageBar(QStringLiteral("New Bar"), frame);
        bar->setObjectName(QStringLiteral("New Bar %1").arg(CDockPageBar::kNewBarId));
        bar->EnableDocking(kAlignAny);
        bar->AttachPage(std::move(*item));
        m_created.emplace_back(bar);
    }
    PlaceBar(bar);
}

void CDockPageBarContext::PlaceBar(CDockPageBar *bar)
{
    if (m_nMode == kModeFloat) {
        bar->FloatAt(m_rcFloat);
        return;
    }
    const unsigned edge = m_nMode;
    const QRect drop = m_zone.drop;
    // Thickness follows side, not edge: left of a bottom-docked neighbour it is the drop's width.
    const int thickness = IsVerticalEdge(m_zone.side) ? drop.width() : drop.height();
    if (m_zone.kind == kKindBesideBar && m_pNeighbour && m_pNeighbour != bar) {
        bar->DockBeside(m_pNeighbour, m_zone.side, thickness);
        m_pNeighbour->setFocus();
    } else {
        bar->DockAt(edge, thickness);
    }
    m_lastEdge = bar->DockBarId();
    bar->show();
}
