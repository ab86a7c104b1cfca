/*
 * Runs a dockable bar that holds pages, with a drawn caption above and, from two pages on, a tab
 * strip below. Mouse input reaches two inner widgets, which pass it to the bar's handlers; a
 * change of the current page goes through SetActivePage, and UpdatePages then places the page
 * widgets and tabs. Dragging the caption or pulling a tab off the strip is handed to the docking
 * context. Pinning lends the bar to an edge strip until OnRedock takes it back. A shared registry
 * finds the bar that holds a page, and Changed reports changes to listeners.
 */
#include "controls/dock_page_bar.h"

#include "controls/auto_hide_bar.h"
#include "controls/auto_hide_frame.h"
#include "controls/dock_align.h"
#include "controls/dock_page_bar_context.h"
#include "controls/paint_kit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>

#include <algorithm>

using namespace controls;

namespace {

constexpr int kTabIconRoom = 18;
constexpr int kTabPadding = 9;
constexpr int kTabStart = 4;
constexpr int kTabContentInset = 3;
constexpr int kTabTitleShift = 22;

// The bars in order of creation, shared by the whole process. As a local static it exists from the
// first call on, whatever order other statics are set up in.
std::vector<CDockPageBar *> &Registry()
{
    static std::vector<CDockPageBar *> bars;
    return bars;
}

QColor DarkShadow()
{
    return QPalette().color(QPalette::Shadow);
}

} // namespace

// The caption: the band with the title, the pin and the close button. Presses on the band start
// a drag of the whole bar; a double-click toggles docked and floating.
class CDockPageBar::Caption : public QWidget
{
public:
    explicit Caption(CDockPageBar *bar) : QWidget(bar), m_bar(bar)
    {
        setFixedHeight(kCaptionHeight);
        // Without tracking, moves would arrive only with a button held, and the hover edges need
        // them with none.
        setMouseTracking(true);
        setAttribute(Qt::WA_Hover);
    }

    QSize sizeHint() const override { return QSize(60, kCaptionHeight); }
    QSize minimumSizeHint() const override { return sizeHint(); }
    QRect Band() const { return QRect(0, 2, width(), kCaptionBandHeight); }
    void PlaceButtons() { PlaceCaptionButtons(Band(), m_bar->m_btnClose, m_bar->m_btnPin); }
    bool ButtonsShown() const { return m_bar->HasCaption(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The button positions depend on the width, so they are set again before painting and
        // before a press is tested. At a width of 200 the band's right is 199, which puts the
        // close button at x 184 and the pin at 167.
        PlaceButtons();
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        DrawCaptionBand(p, Band(), m_bar->Title(), m_bar->IsActive(), m_bar->font(),
                        &m_bar->m_btnClose, ButtonsShown() ? &m_bar->m_btnPin : nullptr);
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        PlaceButtons();
        const QPoint pos = e->position().toPoint();
        if (m_bar->m_btnClose.GetRect().contains(pos)) {
            m_bar->m_btnClose.pressed = 1;
        } else if (ButtonsShown() && m_bar->m_btnPin.GetRect().contains(pos)) {
            m_bar->m_btnPin.pressed = 1;
        } else {
            // A press beside the buttons takes the focus, which turns the caption active, and then
            // starts a drag of the whole bar; Track comes second because it follows the drag just
            // started.
            m_bar->setFocus();
            m_bar->Context()->StartDrag(e->globalPosition().toPoint(), false);
            m_bar->Context()->Track(this);
        }
        update();
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        const QPoint pos = e->position().toPoint();
        // Nothing is hot while the left button is down, so a drag across the buttons doesn't light
        // them up. The comparison below saves a repaint on moves that change nothing.
        const bool down = e->buttons() & Qt::LeftButton;
        const int closeHot = !down && m_bar->m_btnClose.GetRect().contains(pos);
        const int pinHot = !down && m_bar->m_btnPin.GetRect().contains(pos);
        if (closeHot != m_bar->m_btnClose.hot || pinHot != m_bar->m_btnPin.hot) {
            m_bar->m_btnClose.hot = closeHot;
            m_bar->m_btnPin.hot = pinHot;
            update();
        }
    }
    void leaveEvent(QEvent *) override
    {
        // Once the pointer is outside, no move arrives to clear these.
        m_bar->m_btnClose.hot = m_bar->m_btnPin.hot = 0;
        update();
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        const QPoint pos = e->position().toPoint();
        // A button acts only if both press and release fall on it; sliding off cancels. The
        // results are kept in locals so that the pressed state can be cleared before the action
        // hides or moves the bar.
        const bool close = m_bar->m_btnClose.pressed && m_bar->m_btnClose.GetRect().contains(pos);
        const bool pin = m_bar->m_btnPin.pressed && m_bar->m_btnPin.GetRect().contains(pos);
        m_bar->m_btnClose.pressed = m_bar->m_btnPin.pressed = 0;
        update();
        if (close)
            m_bar->OnCloseButton();
        else if (pin)
            m_bar->OnPinButton();
    }
    void mouseDoubleClickEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton && Band().contains(e->position().toPoint()) &&
            !m_bar->m_btnClose.GetRect().contains(e->position().toPoint()))
            m_bar->ToggleDocking();
    }

private:
    CDockPageBar *m_bar;
};

// The client part: the pages above the tab strip.
class CDockPageBar::Area : public QWidget
{
public:
    explicit Area(CDockPageBar *bar) : QWidget(bar), m_bar(bar) {}

protected:
    // The pages and tabs are sized from this widget, so its resize is what lays them out again.
    void resizeEvent(QResizeEvent *) override { m_bar->UpdatePages(); }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        p.setPen(QColor::fromRgb(kFrameGrey));
        const int bottom = height() - (m_bar->PageCount() >= 2 ? 27 : 3);
        p.drawRect(QRect(0, 0, width() - 1, std::max(0, bottom)));
        if (m_bar->PageCount() < 2)
            return;
        const QRect strip(0, height() - kTabStripHeight, width(), kTabStripHeight);
        p.fillRect(strip, QColor::fromRgb(kStripBackground));
        p.setPen(DarkShadow());
        p.drawLine(strip.topLeft(), strip.topRight());
        p.setFont(m_bar->font());
        for (int i = 0; i < m_bar->PageCount(); ++i) {
            const PageItem &item = m_bar->m_pages[static_cast<size_t>(i)];
            const bool current = i == m_bar->CurrentPage();
            const QRect tab = item.tab;
            if (current) {
                p.fillRect(tab, palette().color(QPalette::Button));
                p.setPen(DarkShadow());
                p.drawLine(tab.bottomLeft(), tab.bottomRight());
                p.drawLine(tab.topRight(), tab.bottomRight());
            } else {
                p.setPen(QColor::fromRgb(kFrameGrey));
                p.drawLine(tab.right(), tab.top() + 5, tab.right(), tab.bottom());
            }
            int x = tab.left() + kTabContentInset;
            if (tab.width() > 16 && !item.icon.isNull())
                item.icon.paint(&p, QRect(x, tab.top() + 3, 16, 16));
            // The title starts 25 pixels into the tab, with or without an icon: a tab from 5 to
            // 104 puts it at 30 and leaves it 74 pixels.
            x += kTabTitleShift;
            const QRect text(x, tab.top(), std::max(0, tab.right() - x), tab.height());
            p.setPen(current ? Qt::black : QColor::fromRgb(kFrameGrey));
            p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                       TabTitle(item.title, text.width()));
        }
    }
    void mousePressEvent(QMouseEvent *e) override
    {
        if (e->button() == Qt::LeftButton)
            m_bar->OnTabPress(e->position().toPoint());
    }
    void mouseMoveEvent(QMouseEvent *e) override
    {
        // The move that leaves the strip has already started the drag when this returns true; from
        // there the context follows the mouse through this widget.
        if (m_bar->m_bTabDrag && m_bar->OnTabDragMove(e->position().toPoint()))
            m_bar->Context()->Track(this);
    }
    void mouseReleaseEvent(QMouseEvent *) override { m_bar->OnTabRelease(); }

private:
    QString TabTitle(const QString &title, int room) const
    {
        // CaptionTitle keeps 30 pixels free for caption buttons, which a tab doesn't have. Adding
        // them first cancels that: a room of 50 goes in as 80 and the title is fitted to 50.
        return CaptionTitle(title, room + kCaptionButtonRoom, m_bar->font());
    }
    CDockPageBar *m_bar;
};

CDockPageBar::CDockPageBar(const QString &windowText, CAutoHideFrame *site)
    : CSizingControlBar(windowText, site), m_frame(site)
{
    m_btnPin.m_bPinned = 1;
    // Set before any page is added, because AddPage measures titles with this font.
    setFont(CaptionFont());
    m_caption = new Caption(this);
    setTitleBarWidget(m_caption);
    m_area = new Area(this);
    setWidget(m_area);
    // Registered after both inner widgets exist, since methods called on registered bars use them.
    Registry().push_back(this);
    // With the bar as context object the connection ends when the bar is destroyed.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateActive(); });
}

CDockPageBar::~CDockPageBar()
{
    // After Retire the bar is no longer listed and this removes nothing.
    auto &bars = Registry();
    bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
}

QWidget *CDockPageBar::PageArea() const
{
    return m_area;
}

QWidget *CDockPageBar::CaptionWidget() const
{
    return m_caption;
}

// A reference to the live list: creating, retiring or destroying a bar while looping over it
// invalidates the iterators, so such loops need a copy.
const std::vector<CDockPageBar *> &CDockPageBar::LiveBars()
{
    return Registry();
}

// Goes by the page lists and not by widget parents, so a page lent to an auto-hide window is still
// found in its bar.
CDockPageBar *CDockPageBar::HoldingPage(const QWidget *page)
{
    for (CDockPageBar *bar : Registry())
        if (bar->IndexOf(page) >= 0)
            return bar;
    return nullptr;
}

void CDockPageBar::EnableDocking(unsigned dockStyle)
{
    m_dockStyle = dockStyle;
    // Made once; later calls change the style bits alone. Until then, pulling a tab off the strip
    // starts no drag.
    if (!m_context)
        m_context = std::make_unique<CDockPageBarContext>(this);
}

// Returns 1 and not the index. The first page becomes current through Refresh; later ones stay
// hidden. A 60 pixel title with an icon gives a tab width of 60 + 18 + 9 = 87. The second page
// brings in the tab strip, so Refresh also shrinks the pages already there.
int CDockPageBar::AddPage(QWidget *page, const QString &title, const QIcon &icon)
{
    PageItem item;
    item.page = page;
    item.title = title;
    item.icon = icon;
    item.tabWidth = QFontMetrics(font()).horizontalAdvance(title) +
                    (icon.isNull() ? 0 : kTabIconRoom) + kTabPadding;
    page->setParent(m_area);
    page->setGeometry(PageRect());
    page->hide();
    m_pages.push_back(std::move(item));
    Refresh();
    Changed();
    return 1;
}

// The bar takes its title from the current page. An unchanged index returns early, so code that
// replaces the page behind an index must first set the index to -1.
void CDockPageBar::SetActivePage(int index)
{
    if (index == m_nCurrent || index < 0 || index >= PageCount())
        return;
    m_nCurrent = index;
    m_strTitle = m_pages[static_cast<size_t>(index)].title;
    setWindowTitle(m_strTitle);
    UpdatePages();
    m_caption->update();
    m_area->update();
}

void CDockPageBar::Refresh()
{
    // On an empty bar the index 0 is out of range, so the current page stays -1 and the title
    // stays as it was.
    if (m_nCurrent < 0)
        SetActivePage(0);
    UpdatePages();
    m_caption->update();
    m_area->update();
}

// Takes over an item detached from another bar with its measured tab width, which still fits
// because the constructor gives the bars the same font. The bar's current page stays current if it
// has one.
void CDockPageBar::AttachPage(PageItem item)
{
    item.page->setParent(m_area);
    item.page->hide();
    m_pages.push_back(std::move(item));
    Refresh();
    Changed();
}

// The page leaves without a parent, so the caller must attach it to a bar or delete it. Nothing is
// returned when no page is current. The bar may be left empty.
std::optional<CDockPageBar::PageItem> CDockPageBar::DetachCurrentPage()
{
    if (m_nCurrent < 0 || m_nCurrent >= PageCount())
        return std::nullopt;
    PageItem item = std::move(m_pages[static_cast<size_t>(m_nCurrent)]);
    m_pages.erase(m_pages.begin() + m_nCurrent);
    item.page->hide();
    item.page->setParent(nullptr);
    // Forces Refresh to choose page 0 and take its title; the old index would now mean the next
    // page or lie past the end.
    m_nCurrent = -1;
    Refresh();
    Changed();
    return item;
}

QWidget *CDockPageBar::Page(int index) const
{
    return index >= 0 && index < PageCount() ? m_pages[static_cast<size_t>(index)].page : nullptr;
}

QString CDockPageBar::PageTitle(int index) const
{
    return index >= 0 && index < PageCount() ? m_pages[static_cast<size_t>(index)].title
                                             : QString();
}

QIcon CDockPageBar::PageIcon(int index) const
{
    return index >= 0 && index < PageCount() ? m_pages[static_cast<size_t>(index)].icon : QIcon();
}

int CDockPageBar::IndexOf(const QWidget *page) const
{
    for (int i = 0; i < PageCount(); ++i)
        if (m_pages[static_cast<size_t>(i)].page == page)
            return i;
    return -1;
}

QRect CDockPageBar::TabRect(int index) const
{
    return index >= 0 && index < PageCount() ? m_pages[static_cast<size_t>(index)].tab : QRect();
}

QRect CDockPageBar::PageRect() const
{
    const QRect client = m_area->rect().adjusted(1, 0, -1, 0);
    if (PageCount() >= 2)
        return client.adjusted(0, 0, 0, -kTabStripHeight);
    return client;
}

// For an area 204 wide the strip is 200, of which 196 count. Tabs of 90, 80 and 60 add up to 230,
// so they are capped at 200 / 3 = 66 and get 66, 66 and 60, starting at x 5, 71 and 137. Below two
// pages the rectangles are emptied, so TabAt finds nothing.
void CDockPageBar::LayOutTabs()
{
    const int n = PageCount();
    if (n < 2) {
        for (PageItem &item : m_pages)
            item.tab = QRect();
        return;
    }
    const int height = m_area->height();
    const QRect strip(1, height - 23, std::max(0, m_area->width() - 4), 22);
    int total = 0;
    for (const PageItem &item : m_pages)
        total += item.tabWidth;
    const bool fits = total <= strip.width() - kTabStart;
    int x = strip.left() + kTabStart;
    for (PageItem &item : m_pages) {
        const int w = fits ? item.tabWidth : std::min(item.tabWidth, strip.width() / n);
        item.tab = QRect(x, strip.top(), w, strip.height());
        x += w;
    }
}

// Must run after a change to the page list, their order, the current index or the area's size,
// since visibility and tab rectangles are derived from these here.
void CDockPageBar::UpdatePages()
{
    if (m_pages.empty())
        return;
    const QRect pageRect = PageRect();
    for (int i = 0; i < PageCount(); ++i) {
        QWidget *page = m_pages[static_cast<size_t>(i)].page;
        if (page->parentWidget() != m_area)
            continue; // shown by an auto-hide float window for now
        page->setGeometry(pageRect);
        page->setVisible(i == m_nCurrent);
    }
    LayOutTabs();
    m_area->update();
}

int CDockPageBar::TabAt(const QPoint &pos) const
{
    for (int i = 0; i < PageCount(); ++i)
        if (m_pages[static_cast<size_t>(i)].tab.contains(pos))
            return i;
    return -1;
}

void CDockPageBar::OnTabPress(const QPoint &pos)
{
    const int index = TabAt(pos);
    if (index < 0)
        return;
    setFocus();
    // Activated before the drag flag is set: OnTabDragMove takes the current page to be the one
    // being dragged.
    SetActivePage(index);
    m_bTabDrag = true;
}

// Returns true once, when the pointer leaves the strip and a drag of the page starts; inside the
// strip it reorders tabs and returns false. The flag is cleared first, so further moves don't
// start a second drag.
bool CDockPageBar::OnTabDragMove(const QPoint &pos)
{
    if (!m_bTabDrag)
        return false;
    const QRect strip(0, m_area->height() - kTabStripHeight, m_area->width(), kTabStripHeight);
    if (!strip.contains(pos)) {
        m_bTabDrag = false;
        if (!m_context)
            return false;
        m_context->StartDrag(m_area->mapToGlobal(pos), true);
        return true;
    }
    const int over = TabAt(pos);
    if (over >= 0 && over != m_nCurrent) {
        // Swaps places and doesn't shift the tabs between: dragging A over C turns A B C into C B
        // A, with 2 as the current index. The tab rectangles travel with their items, so
        // UpdatePages has to place them again before the next TabAt.
        std::swap(m_pages[static_cast<size_t>(over)], m_pages[static_cast<size_t>(m_nCurrent)]);
        m_nCurrent = over;
        UpdatePages();
        Changed();
    }
    return false;
}

void CDockPageBar::OnTabRelease()
{
    m_bTabDrag = false;
}

// Gives an empty rectangle without a caption, as TabStripGlobal does below two pages, so a hit
// test on either then fails.
QRect CDockPageBar::CaptionBandGlobal() const
{
    if (m_caption->isHidden())
        return QRect();
    return QRect(m_caption->mapToGlobal(QPoint(0, 0)), QSize(m_caption->width(), kCaptionHeight));
}

QRect CDockPageBar::TabStripGlobal() const
{
    if (PageCount() < 2)
        return QRect();
    return QRect(m_area->mapToGlobal(QPoint(0, m_area->height() - kTabStripHeight)),
                 QSize(m_area->width(), kTabStripHeight));
}

// The bar and its pages live on and can be shown again. Hiding reports through hideEvent as well,
// so listeners must accept repeated signals.
void CDockPageBar::OnCloseButton()
{
    hide();
    Changed();
}

void CDockPageBar::showEvent(QShowEvent *event)
{
    CSizingControlBar::showEvent(event);
    // Spontaneous events come from the window system, such as minimizing or restoring the main
    // window, and don't change what the bar shows.
    if (!event->spontaneous())
        Changed();
}

void CDockPageBar::hideEvent(QHideEvent *event)
{
    CSizingControlBar::hideEvent(event);
    if (!event->spontaneous())
        Changed();
}

// Hands a docked bar to the strip at its edge. The flag refuses a second pin until OnRedock sets
// it again.
void CDockPageBar::OnPinButton()
{
    const unsigned edge = DockBarId();
    if (edge == 0 || !m_frame || !m_bDockedVisible)
        return; // a floating bar has no auto-hide edge
    CAutoHideBar *strip = m_frame->AutoHideBar(edge);
    if (!strip)
        return;
    strip->AddHideItem(this);
    m_frame->RecalcLayout();
    m_bDockedVisible = 0;
    Changed();
}

void CDockPageBar::OnRedock()
{
    m_bDockedVisible = 1;
    // Takes back pages lent to the float window. This comes before Refresh, because UpdatePages
    // skips a page with another parent, and a page hidden by the parent change would stay hidden.
    for (PageItem &item : m_pages)
        if (item.page->parentWidget() != m_area)
            item.page->setParent(m_area);
    show();
    Refresh();
    Changed();
}

// Docks at the last known edge, or left if there is none. Floating uses the remembered rectangle;
// without one, a bar at (100, 100) on the screen floats at (120, 120) in its present size.
void CDockPageBar::ToggleDocking()
{
    if (IsFloating()) {
        DockAt(LastDockEdge() ? LastDockEdge() : kAlignLeft);
    } else {
        QRect r = m_rcFloat;
        if (!r.isValid())
            r = QRect(mapToGlobal(QPoint(0, 0)) + QPoint(20, 20), size());
        FloatAt(r);
    }
    Changed();
}

// Runs on focus changes across the application, so the caption is repainted only when the state
// flips. Focus in a page lent to another parent doesn't count.
void CDockPageBar::UpdateActive()
{
    QWidget *focus = QApplication::focusWidget();
    const int active = focus && (focus == this || isAncestorOf(focus)) ? 1 : 0;
    if (active != m_bActive) {
        m_bActive = active;
        m_caption->update();
    }
}

// Deletion waits for the event loop, which lets a bar retire from within its own handlers; until
// then it is already out of the registry. Pages still in the bar are destroyed with it, so those
// to be kept must be detached first.
void CDockPageBar::Retire()
{
    if (m_bRetired)
        return;
    // Set before hiding, since that signals listeners and one of them may call Retire again.
    m_bRetired = true;
    auto &bars = Registry();
    bars.erase(std::remove(bars.begin(), bars.end(), this), bars.end());
    hide();
    if (DockSite())
        DockSite()->removeDockWidget(this);
    Changed();
    deleteLater();
}

// The bar's own listeners hear first, then the frame's; a bar without a frame signals for itself
// alone.
void CDockPageBar::Changed()
{
    emit pagesChanged();
    if (m_frame)
        emit m_frame->dockPagesChanged();
}
