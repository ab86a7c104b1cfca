/*
 * Shows one of several page widgets at a time and paints the tabs that choose between them. Pages
 * are added first; UpdateTabs then measures the tabs, stores their rectangles and picks a first
 * page. Mouse presses and painting both work from those stored rectangles, so they agree until the
 * next layout. Choosing a page hides the old one and either shows the new one at once or starts a
 * timer that moves it in from the left; while that timer runs, the other methods leave the moving
 * page alone.
 */
#include "controls/cool_tab_ctrl.h"

#include "controls/paint_kit.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kPageInset = 2;
// The 22 rows of the bottom strip and the row left free under it; the page area gives up this much
// on the tab side.
constexpr int kTabSideInset = 23;
constexpr int kBottomStripHeight = 22;
constexpr int kTopStripHeight = 23;
// The insets of 5 and 2 plus 2 spare pixels; the icon value adds the 18 that an icon takes. A tab
// at its full measured width therefore shows its title uncut.
constexpr int kTextPadding = 9;
constexpr int kIconTextPadding = 27;
constexpr int kContentLeft = 5;
constexpr int kContentRight = 2;
constexpr int kIconSize = 16;
constexpr int kIconTextShift = 18;
constexpr int kMaxCuts = 10;

// The program's pens of the 3D look.
QColor ButtonFace(const QWidget *w)
{
    return w->palette().color(QPalette::Button);
}
QColor Shadow(const QWidget *w)
{
    return w->palette().color(QPalette::Dark);
}

} // namespace

CCoolTabCtrl::CCoolTabCtrl(QWidget *parent) : QWidget(parent)
{
    // The tab font: 12 pixels, normal weight; the face is substituted where it is missing.
    m_font = QFont(QStringLiteral("Fixdesys"));
    m_font.setPixelSize(12);
    m_font.setWeight(QFont::Normal);
    setFont(m_font);
    m_slideTimer.setInterval(kSlideIntervalMs);
    connect(&m_slideTimer, &QTimer::timeout, this, &CCoolTabCtrl::OnSlideTimer);
}

bool CCoolTabCtrl::Create(unsigned style, const QRect &rect, QWidget *parent, int id)
{
    // Equal width or slide without an edge bit acts as bottom, since the edge is chosen by testing
    // the top bit alone; with both edge bits set, top wins.
    m_style = style & 0xFu;
    if (m_style == 0)
        m_style = kTop;
    m_id = id;
    if (parent != parentWidget())
        setParent(parent);
    setGeometry(rect);
    // Changing the parent hides a widget, so it has to be shown again.
    show();
    return true;
}

// The new tab has an empty rectangle, and so can't be clicked, until UpdateTabs or a resize lays
// it out. The page must not be null.
int CCoolTabCtrl::AddPage(QWidget *page, const QString &title, const QIcon &icon)
{
    page->setParent(this);
    page->setGeometry(PageRect());
    page->hide();
    m_pages.push_back({page, title, icon, {}});
    return PageCount() - 1;
}

QSize CCoolTabCtrl::sizeHint() const
{
    // The largest page's wish plus the frame and the tab side.
    QSize page(200, 100);
    for (const PageItem &item : m_pages)
        page = page.expandedTo(item.page->sizeHint());
    // The reverse of PageRect: with a border of 1 the frame is 8, so a page of 200 x 100 asks for
    // 208 x 129.
    const int frame = 2 * (kPageInset + m_nBorder + 1);
    return {page.width() + frame, page.height() + frame + kTabSideInset - kPageInset};
}

QSize CCoolTabCtrl::minimumSizeHint() const
{
    return {60, kTabSideInset + kBottomStripHeight + 2 * kPageInset};
}

QWidget *CCoolTabCtrl::Page(int index) const
{
    if (index < 0 || index >= PageCount())
        return nullptr;
    return m_pages[static_cast<size_t>(index)].page;
}

QRect CCoolTabCtrl::TabRect(int index) const
{
    if (index < 0 || index >= PageCount())
        return {};
    return m_pages[static_cast<size_t>(index)].tab;
}

// Where the title may go: a tab 60 wide leaves 53 pixels, or 35 beside an icon. Painting and
// DisplayTitle both cut to this width.
QRect CCoolTabCtrl::TextRoom(const PageItem &item) const
{
    QRect room = item.tab.adjusted(kContentLeft, 0, -kContentRight, 0);
    if (!item.icon.isNull() && item.tab.width() > kIconSize)
        room.setLeft(room.left() + kIconTextShift);
    return room;
}

QString CCoolTabCtrl::DisplayTitle(int index) const
{
    if (index < 0 || index >= PageCount())
        return {};
    const PageItem &item = m_pages[static_cast<size_t>(index)];
    return FitTitle(item.title, TextRoom(item).width(), QFontMetrics(m_font));
}

// With characters 6 pixels wide and a room of 50, a title of 12 goes 72, 60, 48 in two cuts, then
// loses two more: 6 characters and the dots. The last cut makes space for the dots but isn't
// measured again.
QString CCoolTabCtrl::FitTitle(const QString &title, int room, const QFontMetrics &metrics)
{
    QString text = title;
    int cuts = 0;
    while (cuts < kMaxCuts && !text.isEmpty() && metrics.horizontalAdvance(text) > room) {
        text.chop(2);
        ++cuts;
    }
    if (cuts == 0)
        return text;
    text.chop(2);
    return text + QStringLiteral("...");
}

QRect CCoolTabCtrl::PageArea() const
{
    const QRect client = rect();
    if (m_style & kTop)
        return client.adjusted(kPageInset, kTabSideInset, -kPageInset, -kPageInset);
    return client.adjusted(kPageInset, kPageInset, -kPageInset, -kTabSideInset);
}

// For a bottom strip in a client of 200 x 100 the page area is 196 x 75; a border of 1 insets it
// by 2 on each side, which gives 192 x 71.
QRect CCoolTabCtrl::PageRect() const
{
    const int inset = m_nBorder + 1;
    return PageArea().adjusted(inset, inset, -inset, -inset);
}

QRect CCoolTabCtrl::StripRect() const
{
    if (m_style & kTop)
        return {2, 0, width() - 8, kTopStripHeight};
    return {6, height() - 1 - kBottomStripHeight, width() - 12, kBottomStripHeight};
}

// Gives each page its tab rectangle and places the page widgets. For a strip of 188 and three tabs
// the share is 62; wished widths of 50, 60 and 100 add up to 210, so the last is cut to 62 and the
// others stay. The early return for no pages also keeps the division by the count valid.
void CCoolTabCtrl::Layout()
{
    if (m_pages.empty())
        return;
    const QRect strip = StripRect();
    const int count = PageCount();
    const int share = strip.width() / count;
    const QFontMetrics metrics(m_font);
    std::vector<int> widths;
    int total = 0;
    for (const PageItem &item : m_pages) {
        int w = share;
        if (!(m_style & kEqualWidth))
            w = metrics.horizontalAdvance(item.title) +
                (item.icon.isNull() ? kTextPadding : kIconTextPadding);
        widths.push_back(w);
        total += w;
    }
    // Too wide together: each tab takes at most its share of the strip.
    if (!(m_style & kEqualWidth) && total > strip.width())
        for (int &w : widths)
            w = std::min(w, share);
    int x = strip.left();
    for (size_t i = 0; i < m_pages.size(); ++i) {
        m_pages[i].tab = QRect(x, strip.top(), widths[i], strip.height());
        x += widths[i];
    }
    const QRect pageRect = PageRect();
    // A page on its way in is placed by the slide timer; moving it here would make it jump to its
    // end position.
    for (const PageItem &item : m_pages)
        if (!IsSliding() || item.page != Page(m_nCurrent))
            item.page->setGeometry(pageRect);
}

void CCoolTabCtrl::SetActivePage(int index)
{
    if (index == m_nCurrent)
        return;
    if (QWidget *current = Page(m_nCurrent))
        current->hide();
    QWidget *page = Page(index);
    if (!page)
        return;
    m_nCurrent = index;
    // With the slide style the page stays hidden until the first tick, so the signal below goes
    // out before it is visible. Choosing another page during a slide restarts the count for the
    // new one.
    if (m_style & kSlide) {
        m_slideCounter = kSlideSteps;
        m_slideTimer.start();
    } else {
        page->setGeometry(PageRect());
        page->show();
    }
    update();
    emit activePageChanged(index);
}

void CCoolTabCtrl::UpdateTabs()
{
    Layout();
    if (!m_pages.empty()) {
        // Page 0 goes through SetActivePage and so sends the signal; a page that is already
        // current is just shown again, unless a slide will do that.
        if (m_nCurrent < 0)
            SetActivePage(0);
        else if (QWidget *page = Page(m_nCurrent); page && !IsSliding())
            page->show();
    }
    update();
}

// Moves the page by its right edge. For a width of 200 the first tick sets the step to 20 and
// shows the page with its edge at 10; the next nine put it at 20, 40 and so on to 180, and the
// ninth then ends the slide.
void CCoolTabCtrl::OnSlideTimer()
{
    if (!m_slideTimer.isActive())
        return;
    QWidget *page = Page(m_nCurrent);
    if (!page) {
        m_slideTimer.stop();
        return;
    }
    const QRect area = PageRect();
    const int w = area.width();
    const auto moveRightEdgeTo = [&](int right) {
        page->setGeometry(area.left() + right + 1 - w, area.top(), w, area.height());
        page->repaint();
    };
    if (m_slideCounter == kSlideSteps) {
        m_slideStep = w / kSlideSteps;
        m_slideCounter = kSlideSteps - 1;
        m_bSettled = false;
        page->show();
        moveRightEdgeTo(10);
        return;
    }
    moveRightEdgeTo(w - m_slideStep * m_slideCounter);
    if (--m_slideCounter > 0)
        return;
    m_slideTimer.stop();
    m_slideCounter = kSlideSteps;
    m_bSettled = true;
    // Closes the gap the steps leave: at a width of 205 the step is 20 and the last edge is 185.
    // It also settles a page whose strip was resized on the way.
    page->setGeometry(area);
    update();
}

void CCoolTabCtrl::resizeEvent(QResizeEvent *)
{
    Layout();
    m_bSettled = !IsSliding();
    update();
}

void CCoolTabCtrl::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    for (int i = 0; i < PageCount(); ++i)
        if (m_pages[static_cast<size_t>(i)].tab.contains(pos)) {
            SetActivePage(i);
            update();
            break;
        }
    QWidget::mousePressEvent(event);
}

// The current tab grows over the frame line next to it, which joins it to the page, while the
// others are trimmed. Only the painted copy changes; the stored rectangle still serves for clicks
// and for cutting the title.
void CCoolTabCtrl::PaintTab(QPainter &p, const PageItem &item, bool current) const
{
    QRect tab = item.tab;
    const QColor face = ButtonFace(this);
    if (m_style & kTop) {
        if (current)
            tab.setBottom(tab.bottom() + 1);
        else
            tab.setTop(tab.top() + 2);
        p.fillRect(tab, face);
        p.setPen(Qt::white);
        p.drawLine(tab.left(), tab.bottom(), tab.left(), tab.top() + 2);
        p.drawLine(tab.left(), tab.top() + 2, tab.left() + 2, tab.top());
        p.drawLine(tab.left() + 2, tab.top(), tab.right() - 1, tab.top());
        p.setPen(Shadow(this));
        p.drawLine(tab.right() - 1, tab.top() + 1, tab.right() - 1, tab.bottom());
        p.setPen(Qt::black);
        p.drawLine(tab.right(), tab.top() + 1, tab.right(), tab.bottom());
    } else {
        if (current)
            tab.setTop(tab.top() - 2);
        else
            tab.setBottom(tab.bottom() - 1);
        p.fillRect(tab, face);
        p.setPen(Qt::white);
        p.drawLine(tab.topLeft(), tab.bottomLeft());
        p.setPen(Shadow(this));
        p.drawLine(tab.left() + 1, tab.bottom() - 1, tab.right() - 2, tab.bottom() - 1);
        p.drawLine(tab.right() - 1, tab.top(), tab.right() - 1, tab.bottom() - 2);
        p.setPen(Qt::black);
        p.drawLine(tab.left() + 1, tab.bottom(), tab.right() - 2, tab.bottom());
        p.drawLine(tab.right() - 2, tab.bottom(), tab.right(), tab.bottom() - 2);
        p.drawLine(tab.right(), tab.top(), tab.right(), tab.bottom() - 2);
    }
    // Across, the text follows the stored tab; down, it follows the adjusted one, so a current
    // bottom tab lifts its icon and title by 2 pixels.
    int textLeft = item.tab.left() + kContentLeft;
    if (!item.icon.isNull() && item.tab.width() > kIconSize) {
        item.icon.paint(&p, QRect(textLeft, tab.top() + 3, kIconSize, kIconSize));
        textLeft += kIconTextShift;
    }
    const QRect room(textLeft, tab.top() + 5, item.tab.right() - kContentRight - textLeft + 1,
                     QFontMetrics(m_font).height());
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(room, Qt::AlignLeft | Qt::TextSingleLine,
               FitTitle(item.title, TextRoom(item).width(), QFontMetrics(m_font)));
}

void CCoolTabCtrl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // No background fill while a page slides in.
    if (m_bSettled)
        p.fillRect(rect(), ButtonFace(this));
    p.setFont(m_font);
    const QRect area = PageArea().adjusted(0, 0, -1, -1);
    controls::Draw3dRect(p, area, Qt::white, Qt::black);
    if (!(m_style & kTop))
        controls::Draw3dRect(p, area.adjusted(1, 1, -1, -1), ButtonFace(this), Shadow(this));
    // The current tab comes after the frame and the other tabs, because it has to cover parts of
    // both.
    for (int i = 0; i < PageCount(); ++i)
        if (i != m_nCurrent)
            PaintTab(p, m_pages[static_cast<size_t>(i)], false);
    if (m_nCurrent >= 0 && m_nCurrent < PageCount())
        PaintTab(p, m_pages[static_cast<size_t>(m_nCurrent)], true);
}
