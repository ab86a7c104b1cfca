// The tab strip and the MDI background's picture rectangle.
#include "controls/client_wnd.h"
#include "controls/cool_tab_ctrl.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Counts the show and hide events of the widgets it watches.
class VisibilityCounter : public QObject
{
public:
    int shows = 0;
    int hides = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            ++shows;
        if (event->type() == QEvent::Hide)
            ++hides;
        // Returning false lets the page handle the event as usual. The filter only counts.
        return false;
    }
};

class TabCtrlTest : public ::testing::Test
{
protected:
    // Adds all the pages first and then calls UpdateTabs once, which lays out the tabs and shows
    // the first page. Tests that count events must reset the counter afterwards, as this first
    // showing is counted too.
    void Build(unsigned style, const QStringList &titles, int width)
    {
        m_host.resize(width, 200);
        // The strip is a child of m_host, which deletes it. m_tab is only a view of it.
        m_tab = new CCoolTabCtrl(&m_host);
        m_tab->Create(style, QRect(0, 0, width, 200), &m_host, 129);
        for (const QString &title : titles) {
            auto *page = new QPlainTextEdit;
            page->installEventFilter(&m_counter);
            m_tab->AddPage(page, title);
        }
        m_tab->UpdateTabs();
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
    }
    // isVisible() is true only when the parents are shown as well, so this count means something
    // only after Build has shown m_host.
    int VisiblePages() const
    {
        int visible = 0;
        for (int i = 0; i < m_tab->PageCount(); ++i)
            visible += m_tab->Page(i)->isVisible() ? 1 : 0;
        return visible;
    }

    QWidget m_host;
    CCoolTabCtrl *m_tab = nullptr;
    VisibilityCounter m_counter;
};

TEST_F(TabCtrlTest, TheFirstUpdateShowsPageZero)
{
    Build(CCoolTabCtrl::kBottom, {QStringLiteral("  Build  "), QStringLiteral("  Console  ")}, 400);
    EXPECT_EQ(m_tab->GetActivePage(), 0);
    EXPECT_TRUE(m_tab->Page(0)->isVisible());
    EXPECT_EQ(VisiblePages(), 1);
    EXPECT_EQ(m_tab->ControlId(), 129);
}

TEST_F(TabCtrlTest, TheCurrentIndexHidesAndShowsNothing)
{
    Build(CCoolTabCtrl::kBottom, {QStringLiteral("a"), QStringLiteral("b")}, 400);
    // Drops the events from Build, so that anything counted from here on comes from
    // SetActivePage(0).
    m_counter.shows = m_counter.hides = 0;
    m_tab->SetActivePage(0);
    EXPECT_EQ(m_counter.shows, 0);
    EXPECT_EQ(m_counter.hides, 0);
    EXPECT_TRUE(m_tab->Page(0)->isVisible());
}

// With two pages, 2 is the first index past the end. The shown page is hidden, but GetActivePage
// still gives 1, so an active index does not prove that a page is visible.
TEST_F(TabCtrlTest, AnIndexPastTheLastHidesThePageAndKeepsTheIndex)
{
    Build(CCoolTabCtrl::kBottom, {QStringLiteral("a"), QStringLiteral("b")}, 400);
    m_tab->SetActivePage(1);
    m_tab->SetActivePage(2);
    EXPECT_EQ(m_tab->GetActivePage(), 1);
    EXPECT_EQ(VisiblePages(), 0);
}

TEST_F(TabCtrlTest, AClickOnATabActivatesIt)
{
    Build(CCoolTabCtrl::kBottom, {QStringLiteral("  Build  "), QStringLiteral("  Console  ")}, 400);
    QTest::mouseClick(m_tab, Qt::LeftButton, {}, m_tab->TabRect(1).center());
    EXPECT_EQ(m_tab->GetActivePage(), 1);
    EXPECT_TRUE(m_tab->Page(1)->isVisible());
    EXPECT_FALSE(m_tab->Page(0)->isVisible());
}

TEST_F(TabCtrlTest, LongTitlesInANarrowStripTakeAThirdEachAndEndInDots)
{
    const QString title = QStringLiteral("A rather long page title here");
    Build(CCoolTabCtrl::kBottom, {title, title, title}, 300);
    // The tabs share the width less 12 pixels: 300 - 12 = 288, so each of the three gets at most
    // 96.
    const int strip = 300 - 12;
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(m_tab->TabRect(i).width(), strip / 3) << i;
        EXPECT_TRUE(m_tab->DisplayTitle(i).endsWith(QStringLiteral("..."))) << i;
    }
    // QRect::right() is the last column inside the rectangle, so the + 1 means that the tabs touch
    // without gap or overlap.
    EXPECT_EQ(m_tab->TabRect(1).left(), m_tab->TabRect(0).right() + 1);
}

// The titles differ in length, yet each tab is exactly 96 pixels wide.
TEST_F(TabCtrlTest, EqualWidthTabsShareTheStrip)
{
    Build(CCoolTabCtrl::kBottom | CCoolTabCtrl::kEqualWidth,
          {QStringLiteral("a"), QStringLiteral("bb"), QStringLiteral("ccc")}, 300);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(m_tab->TabRect(i).width(), (300 - 12) / 3) << i;
}

TEST_F(TabCtrlTest, TopTabsLeaveThePageAreaBelowThem)
{
    Build(CCoolTabCtrl::kTop, {QStringLiteral("a")}, 300);
    EXPECT_EQ(m_tab->TabRect(0).top(), 0);
    // The tabs take the top 23 pixels, and 2 pixels stay free at the left, right and bottom. That
    // leaves a page area of 296 by 175.
    EXPECT_EQ(m_tab->PageArea(), QRect(2, 23, 300 - 4, 200 - 23 - 2));
}

// The spaces around the title count as text. The width is measured with the strip's own font plus
// 9 pixels, so the test does not depend on the installed fonts.
TEST_F(TabCtrlTest, ShortTitlesKeepTheirWidthAndText)
{
    Build(CCoolTabCtrl::kBottom, {QStringLiteral("  Build  ")}, 400);
    const QFontMetrics metrics(m_tab->font());
    EXPECT_EQ(m_tab->TabRect(0).width(),
              metrics.horizontalAdvance(QStringLiteral("  Build  ")) + 9);
    EXPECT_EQ(m_tab->DisplayTitle(0), QStringLiteral("  Build  "));
}

TEST_F(TabCtrlTest, ASlidingPageArrivesInTheFullPageAreaAfterTenTicks)
{
    Build(CCoolTabCtrl::kBottom | CCoolTabCtrl::kSlide, {QStringLiteral("a"), QStringLiteral("b")},
          400);
    // The first page slides in too; let it arrive.
    for (int i = 0; i < CCoolTabCtrl::kSlideSteps && m_tab->IsSliding(); ++i)
        m_tab->OnSlideTimer();
    ASSERT_FALSE(m_tab->IsSliding());
    m_tab->SetActivePage(1);
    EXPECT_TRUE(m_tab->IsSliding());
    // A sliding page stays hidden until the first tick has given it a position.
    EXPECT_FALSE(m_tab->Page(1)->isVisible());
    m_tab->OnSlideTimer();
    EXPECT_TRUE(m_tab->Page(1)->isVisible());
    EXPECT_FALSE(m_tab->IsSettled());
    // The new page enters from the left, over the old one, which keeps its place and so serves as
    // the reference for the final position below.
    EXPECT_EQ(m_tab->Page(1)->geometry().right(), m_tab->Page(0)->geometry().left() + 10);
    // Starts at 1 because one tick has already run, which makes kSlideSteps ticks in all.
    for (int i = 1; i < CCoolTabCtrl::kSlideSteps; ++i)
        m_tab->OnSlideTimer();
    EXPECT_FALSE(m_tab->IsSliding());
    EXPECT_TRUE(m_tab->IsSettled());
    EXPECT_EQ(m_tab->Page(1)->geometry(), m_tab->Page(0)->geometry());
}

TEST(TabCtrlStyle, TheLowFourBitsChooseTheStyleAndZeroMeansTop)
{
    QWidget host;
    CCoolTabCtrl zero(&host), mixed(&host);
    zero.Create(0, QRect(0, 0, 100, 100), &host, 1);
    // Bits above the lowest four may be set by the caller but must not appear in TabStyle().
    mixed.Create(0x50000000u | CCoolTabCtrl::kBottom | CCoolTabCtrl::kEqualWidth,
                 QRect(0, 0, 100, 100), &host, 2);
    EXPECT_EQ(zero.TabStyle(), unsigned(CCoolTabCtrl::kTop));
    EXPECT_EQ(mixed.TabStyle(), unsigned(CCoolTabCtrl::kBottom | CCoolTabCtrl::kEqualWidth));
}

// The widths 1 and 100000 are so extreme that the result is the same with any usual font. With
// ample room the title comes back whole and without dots.
TEST(TabCtrlTitle, IsCutTwoCharactersAtATimeAtMostTenTimes)
{
    const QFont font;
    const QFontMetrics metrics(font);
    const QString title(40, QLatin1Char('m'));
    // Ten cuts leave 20 characters; two more go for the dots, however little room there is.
    EXPECT_EQ(CCoolTabCtrl::FitTitle(title, 1, metrics), QString(18, QLatin1Char('m')) + "...");
    EXPECT_EQ(CCoolTabCtrl::FitTitle(title, 100000, metrics), title);
}

struct PictureCase
{
    const char *name;
    QSize client;
    QSize picture;
    // An empty rectangle means that there is nothing to draw.
    QRect expected;
};

class PictureRectTest : public ::testing::TestWithParam<PictureCase>
{
};

TEST_P(PictureRectTest, StretchesToTheWidthKeepingTheAspect)
{
    const PictureCase &c = GetParam();
    EXPECT_EQ(CClientWnd::PictureRect(c.client, c.picture), c.expected);
}

// The height is the client width times the picture height over the picture width, cut to a whole
// number: 960 * 160 / 480 = 320, and 10 * 7 / 3 = 23. The client height sets no limit, so the 10
// by 10 client gets a rectangle 23 high. Empty sizes give an empty rectangle, which also keeps a
// zero picture width out of the division.
INSTANTIATE_TEST_SUITE_P(
    Table, PictureRectTest,
    ::testing::Values(PictureCase{"TwiceAsWide", {960, 500}, {480, 160}, {0, 0, 960, 320}},
                      PictureCase{"Narrower", {240, 500}, {480, 160}, {0, 0, 240, 80}},
                      PictureCase{"Truncated", {10, 10}, {3, 7}, {0, 0, 10, 23}},
                      PictureCase{"NoPicture", {100, 100}, {0, 0}, {}},
                      PictureCase{"NoClient", {0, 100}, {480, 160}, {}}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(ClientWnd, CarriesItsPicture)
{
    // No picture is handed in, so the window must bring its own.
    CClientWnd client;
    EXPECT_FALSE(client.Picture().isNull());
}

} // namespace
