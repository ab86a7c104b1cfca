/*
 * Turns a docked page bar into a group of tabs on an edge strip and slides its pages out in a
 * float window. AddHideItem builds a CHideItem, whose Init hides the bar and copies its page list;
 * a click or a rested mouse reaches ShowAt, which finds the tab and calls ShowPage to move that
 * page's widget into the float window. Unpin reverses the move and ends in RemoveEmptyItems, which
 * destroys the item. LayOutGroups computes the rectangles that both painting and hit testing read,
 * so it has to run after a change of the tabs or of the current page.
 */
#include "controls/auto_hide_bar.h"

#include "controls/auto_hide_frame.h"
#include "controls/dock_align.h"
#include "controls/dock_page_bar.h"
#include "controls/pointer_seam.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

using namespace controls;

namespace {
constexpr int kGroupStart = 2;
constexpr int kTopStrip = 24;
constexpr int kBottomStrip = 22;
constexpr int kSideStrip = 24;
// The bar styles: alignment with the border towards the frame's interior.
constexpr unsigned kBorderLeft = 0x0100;
constexpr unsigned kBorderTop = 0x0200;
constexpr unsigned kBorderRight = 0x0400;
constexpr unsigned kBorderBottom = 0x0800;

unsigned StyleOf(unsigned align)
{
    switch (align) {
    case kAlignTop:
        return align | kBorderBottom;
    case kAlignBottom:
        return align | kBorderTop;
    case kAlignLeft:
        return align | kBorderRight;
    // Any value other than top, bottom or left is treated as the right edge.
    default:
        return align | kBorderLeft;
    }
}
} // namespace

// ---- CHideItem ----

CHideItem::~CHideItem()
{
    // The guarded pointer is null once the window is gone, for instance deleted with its parent.
    // deleteLater keeps the window alive until control is back in the event loop, so the item may
    // go while one of the window's own handlers is still running.
    if (m_wndFloat) {
        m_wndFloat->hide();
        m_wndFloat->deleteLater();
    }
}

// Null while m_nCurrent is -1, that is, until a first page has been shown.
CHidePageItem *CHideItem::CurrentPageItem() const
{
    return m_nCurrent >= 0 && m_nCurrent < static_cast<int>(m_pages.size())
               ? m_pages[static_cast<size_t>(m_nCurrent)].get()
               : nullptr;
}

void CHideItem::Init(CDockPageBar *bar, CAutoHideBar *owner, unsigned style)
{
    m_pBar = bar;
    m_owner = owner;
    m_nStyle = style;
    QWidget *host = owner->parentWidget();
    // Taken before the bar is hidden, and in the coordinates of the strip's parent, because the
    // float window becomes a child of that same widget.
    m_rcDocked = QRect(host->mapFromGlobal(bar->mapToGlobal(QPoint(0, 0))), bar->size());
    bar->hide();
    m_wndFloat = new CAHFloatWnd(owner->Align(), this, host);
    m_wndFloat->setGeometry(m_rcDocked);
    m_wndFloat->hide();
    for (int i = 0; i < bar->PageCount(); ++i) {
        auto item = std::make_unique<CHidePageItem>();
        item->m_pWnd = bar->Page(i);
        item->m_strTitle = bar->PageTitle(i);
        item->m_icon = bar->PageIcon(i);
        m_pages.push_back(std::move(item));
    }
    // The current page's tab is the expanded one; nothing is out yet.
    const int current = bar->CurrentPage();
    for (int i = 0; i < static_cast<int>(m_pages.size()); ++i)
        m_pages[static_cast<size_t>(i)]->m_bExpanded = i == current ? 1 : 0;
    // Stays -1 although one tab is expanded: the flag only affects layout and drawing, while
    // m_nCurrent names the page whose widget was moved to the float window. The first ShowPage
    // therefore has no page to hand back.
    m_nCurrent = -1;
}

// Works out the target rectangle, returns the previous page to the bar, moves the new page into
// the float window and only then starts the slide, so the window never holds two pages.
void CHideItem::ShowPage(int index)
{
    CAHFloatWnd *wnd = m_wndFloat;
    if (!wnd || !m_pBar || index < 0 || index >= static_cast<int>(m_pages.size()))
        return;
    // A current page whose window is hidden passes this test and can slide out again.
    if ((index == m_nCurrent && wnd->isVisible()) || wnd->IsAnimating())
        return;
    CHidePageItem *item = m_pages[static_cast<size_t>(index)].get();
    // Each page keeps its own size. Until it has one, the window's present size is used, which
    // starts as the docked bar's size from Init.
    const QSize size = item->m_rcLastFloat.isValid() ? item->m_rcLastFloat.size() : wnd->size();
    // Starting from the strip's rectangle gives the window the strip's full length; the cases
    // below change only its depth and shift it inwards. For a top strip at 0,0 of 800 x 24 and a
    // depth of 200, the target is 0,22 with 800 x 200, so it covers the strip's last two rows.
    QRect target = m_owner->geometry();
    switch (m_owner->Align()) {
    case kAlignTop:
        target.setHeight(size.height());
        target.translate(0, 22);
        break;
    case kAlignLeft:
        target.setWidth(size.width());
        target.translate(24, 0);
        break;
    case kAlignBottom:
        target.setHeight(size.height());
        // The window ends where the strip begins: with the strip at y 578 and a depth of 200, it
        // covers y 378 to 577.
        target.translate(0, -size.height());
        break;
    default:
        target.setWidth(size.width());
        target.translate(-size.width(), 0);
        break;
    }
    // The page out now goes back to its bar first.
    if (CHidePageItem *current = CurrentPageItem()) {
        if (wnd->isVisible())
            current->m_rcLastFloat = wnd->geometry();
        if (current->m_pWnd) {
            current->m_pWnd->hide();
            current->m_pWnd->setParent(m_pBar->PageArea());
        }
    }
    wnd->hide();
    if (item->m_pWnd) {
        item->m_pWnd->setParent(wnd);
        item->m_pWnd->setGeometry(wnd->ClientArea());
        // setParent leaves a widget hidden, so the page needs its own show call.
        item->m_pWnd->show();
    }
    wnd->SetPage(item, item->m_strTitle);
    wnd->SetTarget(target);
    wnd->setGeometry(target);
    for (size_t i = 0; i < m_pages.size(); ++i)
        m_pages[i]->m_bExpanded = static_cast<int>(i) == index ? 1 : 0;
    m_nCurrent = index;
    // Only the expanded tab has the width of its title, so moving the flag shifts the tabs after
    // it. The rectangles must be renewed before the next paint or hit test.
    m_owner->LayOutGroups();
    wnd->StartSlide(CAHFloatWnd::kSlideOut);
}

void CHideItem::Unpin()
{
    CDockPageBar *bar = m_pBar;
    // The page has to leave the float window before that is deleted, since Qt deletes child
    // widgets together with their parent.
    if (CHidePageItem *current = CurrentPageItem(); current && current->m_pWnd && bar) {
        current->m_pWnd->hide();
        current->m_pWnd->setParent(bar->PageArea());
    }
    // An item without pages is what RemoveEmptyItems looks for, so the list must be empty before
    // the call at the end.
    m_pages.clear();
    if (m_wndFloat) {
        m_wndFloat->hide();
        m_wndFloat->deleteLater();
        m_wndFloat = nullptr;
    }
    if (bar)
        bar->OnRedock();
    m_owner->RemoveEmptyItems(); // deletes this item
}

// ---- CAutoHideBar ----

CAutoHideBar::CAutoHideBar(unsigned align, int id, CAutoHideFrame *frame, QWidget *parent)
    : QWidget(parent), m_frame(frame), m_nAlign(align), m_nStyle(StyleOf(align)), m_id(id)
{
    // The id is written in hexadecimal: 0xE82B gives "AutoHideBare82b".
    setObjectName(QStringLiteral("AutoHideBar%1").arg(id, 0, 16));
    // Without tracking, Qt reports mouse moves only while a button is held, and the hover timer
    // would not start on a plain move.
    setMouseTracking(true);
    m_font = QFont(QStringLiteral("Tahoma"));
    m_font.setPixelSize(13);
    m_font.setWeight(QFont::Normal);
    m_hoverTimer.setSingleShot(true);
    m_hoverTimer.setInterval(kHoverMs);
    connect(&m_hoverTimer, &QTimer::timeout, this, [this] { OnMouseHover(m_hoverPos); });
    if (Vertical())
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    else
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    hide();
}

CAutoHideBar::~CAutoHideBar() = default;

bool CAutoHideBar::Vertical() const
{
    return IsVerticalEdge(m_nAlign);
}

int CAutoHideBar::Thickness() const
{
    if (m_nAlign == kAlignTop)
        return kTopStrip;
    return m_nAlign == kAlignBottom ? kBottomStrip : kSideStrip;
}

QSize CAutoHideBar::sizeHint() const
{
    // The zero leaves the length along the edge to the layout; only the thickness is asked for.
    return Vertical() ? QSize(Thickness(), 0) : QSize(0, Thickness());
}

void CAutoHideBar::AddHideItem(CDockPageBar *bar)
{
    // HasItems reads this bit, and the frame's RecalcLayout sets the strip's visibility from it,
    // so it has to match whether m_items is empty.
    m_nStyle |= kHasItems;
    auto item = std::make_unique<CHideItem>();
    item->Init(bar, this, m_nStyle);
    m_items.push_back(std::move(item));
    show();
    LayOutGroups();
    update();
}

void CAutoHideBar::RemoveEmptyItems()
{
    std::erase_if(m_items, [this](const std::unique_ptr<CHideItem> &item) {
        if (!item->m_pages.empty())
            return false;
        // Cleared before the item is destroyed, because OnMouseLeave would otherwise follow a
        // dangling pointer.
        if (m_pHot == item.get())
            m_pHot = nullptr;
        return true;
    });
    if (m_items.empty())
        m_nStyle &= ~kHasItems;
    LayOutGroups();
    update();
    // Last, so that the frame sees the updated kHasItems bit and hides a strip that has become
    // empty.
    if (m_frame)
        m_frame->RecalcLayout();
}

CHideItem *CAutoHideBar::ItemOf(const CDockPageBar *bar) const
{
    for (const auto &item : m_items)
        if (item->Bar() == bar)
            return item.get();
    return nullptr;
}

// Places the tabs one after another along the strip and the groups kGroupGap apart. With two
// pages, the first expanded with a title 40 pixels wide, the tabs start at 2 and 111 (69 + 40 =
// 109 long, then 21), the group is 130 long and the next one starts at 152.
void CAutoHideBar::LayOutGroups()
{
    const QFontMetrics metrics(m_font);
    // Across the strip: 3 pixels free on the interior side of the top and left strips, 2 on
    // the bottom and right ones.
    const int thick = Thickness();
    const bool interiorAfter = m_nAlign == kAlignTop || m_nAlign == kAlignLeft;
    const int acrossStart = interiorAfter ? 0 : 2;
    const int acrossSize = thick - (interiorAfter ? 3 : 2);
    int pos = kGroupStart;
    for (const auto &item : m_items) {
        const int groupStart = pos;
        for (const auto &page : item->m_pages) {
            const int len = page->m_bExpanded
                                ? kExpandedExtra + metrics.horizontalAdvance(page->m_strTitle)
                                : kTabLength;
            page->m_rcTab = Vertical() ? QRect(acrossStart, pos, acrossSize, len)
                                       : QRect(pos, acrossStart, len, acrossSize);
            pos += len;
        }
        const int groupLength = pos - groupStart;
        item->m_rcGroup = Vertical() ? QRect(acrossStart, groupStart, acrossSize, groupLength)
                                     : QRect(groupStart, acrossStart, groupLength, acrossSize);
        pos += kGroupGap;
    }
}

void CAutoHideBar::resizeEvent(QResizeEvent *)
{
    LayOutGroups();
}

void CAutoHideBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgb(kStripBackground));
    p.setPen(QColor::fromRgb(kFrameGrey));
    // drawRect with a one-pixel pen reaches one pixel beyond the rectangle's size, hence the -1.
    // The top and left strips give up one more pixel, which leaves their innermost row or column
    // in the background colour.
    QRect frame = rect().adjusted(0, 0, -1, -1);
    if (m_nAlign == kAlignTop)
        frame.setBottom(frame.bottom() - 1);
    else if (m_nAlign == kAlignLeft)
        frame.setRight(frame.right() - 1);
    p.drawRect(frame);
    p.setFont(m_font);
    const QColor face = palette().color(QPalette::Button);
    for (const auto &item : m_items) {
        p.fillRect(item->m_rcGroup, face);
        p.setPen(QColor::fromRgb(kFrameGrey));
        p.drawRect(item->m_rcGroup.adjusted(0, 0, -1, -1));
        for (const auto &page : item->m_pages) {
            const QRect tab = page->m_rcTab;
            // Centres the 16-pixel icon across the tab: on a left strip the tab covers 0 to 20,
            // its centre is 10, and the icon covers 3 to 18.
            const QRect icon = Vertical() ? QRect(tab.center().x() - 7, tab.top() + 3, 16, 16)
                                          : QRect(tab.left() + 3, tab.center().y() - 7, 16, 16);
            page->m_icon.paint(&p, icon);
            p.setPen(QColor::fromRgb(kFrameGrey));
            if (Vertical())
                p.drawLine(tab.left(), tab.bottom(), tab.right(), tab.bottom());
            else
                p.drawLine(tab.right(), tab.top(), tab.right(), tab.bottom());
            if (!page->m_bExpanded)
                continue;
            p.setPen(Qt::black);
            if (!Vertical()) {
                p.drawText(QRect(tab.left() + 22, tab.top() + 4, tab.width() - 22, tab.height()),
                           Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, page->m_strTitle);
                continue;
            }
            // Written downwards.
            p.save();
            p.translate(tab.right() - 3, tab.top() + 23);
            p.rotate(90);
            p.drawText(QPoint(0, 0), page->m_strTitle);
            p.restore();
        }
    }
}

// Visits every group, not just the one hit, so that the keep-open flag is cleared on the windows
// of all groups the point is not in. Calling it again for a page already out is harmless, as
// ShowPage then returns at once.
void CAutoHideBar::ShowAt(const QPoint &pos)
{
    for (const auto &item : m_items) {
        CAHFloatWnd *wnd = item->FloatWnd();
        if (!item->m_rcGroup.contains(pos)) {
            if (wnd)
                wnd->m_bKeepOpen = 0;
            continue;
        }
        for (int i = 0; i < static_cast<int>(item->m_pages.size()); ++i)
            if (item->m_pages[static_cast<size_t>(i)]->m_rcTab.contains(pos)) {
                item->ShowPage(i);
                break;
            }
        m_pHot = item.get();
        if (wnd)
            wnd->m_bKeepOpen = 1;
    }
    update();
}

void CAutoHideBar::OnLButtonDown(const QPoint &pos)
{
    ShowAt(pos);
}

void CAutoHideBar::OnMouseHover(const QPoint &pos)
{
    ShowAt(pos);
}

void CAutoHideBar::OnMouseLeave()
{
    // A pending hover would otherwise still fire and open a page for a position the cursor has
    // left.
    m_hoverTimer.stop();
    if (m_pHot && m_pHot->FloatWnd())
        m_pHot->FloatWnd()->m_bKeepOpen = 0;
    m_pHot = nullptr;
    update();
}

void CAutoHideBar::mouseMoveEvent(QMouseEvent *e)
{
    m_hoverPos = e->position().toPoint();
    // Each move restarts the single-shot timer, so OnMouseHover runs only after the mouse has
    // rested for kHoverMs, and with the last position stored.
    m_hoverTimer.start();
}

void CAutoHideBar::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton)
        OnLButtonDown(e->position().toPoint());
}

void CAutoHideBar::leaveEvent(QEvent *)
{
    // A float window sliding over the strip is no leave while the cursor is still on it.
    if (rect().contains(mapFromGlobal(CursorPos())))
        return;
    OnMouseLeave();
}
