// The own docking: the zone rule, the page bar's pages and tabs, the drag tracker driven with
// points, and the auto-hide strips with their float windows stepped by hand.
#include "controls/ah_float_wnd.h"
#include "controls/auto_hide_bar.h"
#include "controls/auto_hide_frame.h"
#include "controls/dock_align.h"
#include "controls/dock_page_bar.h"
#include "controls/dock_page_bar_context.h"
#include "controls/pointer_seam.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace controls;
using Ctx = CDockPageBarContext;

// ---- The zone rule ----

struct ZoneCase
{
    const char *name;
    // The rectangle whose edges are tested. It needs at least 34 by 66 pixels to have zones: 33
    // wide or 65 high gives none, even with the cursor right at an edge.
    QRect candidate;
    // The table uses 2 with the client rectangle, 4 with the rectangle grown around it and 8
    // beside a docked bar.
    int kind;
    // The left and right zones are 16 columns wide. With x from 100 to 499, a cursor at 115 is in
    // the left zone, 116 is not, and 484 is in the right one. At the top and bottom, 31 rows from
    // the edge still counts. In a corner left and right win over top and bottom, so (101, 51)
    // gives left.
    QPoint cursor;
    // The dragged bar keeps its own width or height, but takes at most half of the candidate. A
    // width of 900 becomes 200 in the 400 wide client, and a height of 900 becomes 150 of 300.
    QSize dragged;
    // Matters beside a docked bar, where the result takes over this edge as its alignment. The
    // other rows pass 0.
    unsigned neighbourAlign;
    // Set only in the outer rows. The cursor is then outside this rectangle, and the drop
    // rectangle lies inside it along the edge: x 90 is left of the client, but the drop starts at
    // 100.
    QRect inner;
    // When this is false the test compares nothing else, so the zeros and empty rectangles in
    // those rows are only fillers.
    bool valid;
    // The side of the candidate the cursor is at, while align is the frame edge the bar will dock
    // to. They differ in one row: at the right side of a bar that is docked left, the side is
    // right and the alignment left.
    unsigned side;
    unsigned align;
    QRect drop;
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a failing case instead
// of its raw bytes. It therefore has to stay in the namespace of ZoneCase.
void PrintTo(const ZoneCase &c, std::ostream *os)
{
    *os << c.name;
}

class DockZoneTest : public ::testing::TestWithParam<ZoneCase>
{
};

TEST_P(DockZoneTest, GivesTheSideTheAlignmentAndTheDropRectangle)
{
    const ZoneCase &c = GetParam();
    const Ctx::Zone z =
        Ctx::DockZone(c.candidate, c.kind, c.cursor, c.dragged, c.neighbourAlign, c.inner);
    EXPECT_EQ(z.valid, c.valid);
    if (!c.valid)
        return;
    EXPECT_EQ(z.side, c.side);
    EXPECT_EQ(z.align, c.align);
    EXPECT_EQ(z.drop, c.drop);
}

const QRect kClient(100, 50, 400, 300); // x 100..499, y 50..349
const QSize kBar(150, 120);

INSTANTIATE_TEST_SUITE_P(
    Table, DockZoneTest,
    ::testing::Values(
        ZoneCase{"TooNarrow", QRect(0, 0, 33, 200), 2, QPoint(1, 100), kBar, 0, {}, false, 0, 0, {}},
        ZoneCase{"TooLow", QRect(0, 0, 200, 65), 2, QPoint(1, 30), kBar, 0, {}, false, 0, 0, {}},
        ZoneCase{"SmallestWithZones",
                 QRect(0, 0, 34, 66),
                 2,
                 QPoint(1, 33),
                 QSize(10, 10),
                 0,
                 {},
                 true,
                 kAlignLeft,
                 kAlignLeft,
                 QRect(0, 0, 10, 66)},
        ZoneCase{"CursorOutside", kClient, 2, QPoint(99, 200), kBar, 0, {}, false, 0, 0, {}},
        ZoneCase{"Middle", kClient, 2, QPoint(300, 200), kBar, 0, {}, false, 0, 0, {}},
        ZoneCase{"Left",
                 kClient,
                 2,
                 QPoint(115, 200),
                 kBar,
                 0,
                 {},
                 true,
                 kAlignLeft,
                 kAlignLeft,
                 QRect(100, 50, 150, 300)},
        ZoneCase{"JustPastLeft", kClient, 2, QPoint(116, 200), kBar, 0, {}, false, 0, 0, {}},
        ZoneCase{"Right",
                 kClient,
                 2,
                 QPoint(484, 200),
                 kBar,
                 0,
                 {},
                 true,
                 kAlignRight,
                 kAlignRight,
                 QRect(350, 50, 150, 300)},
        ZoneCase{"Top",
                 kClient,
                 2,
                 QPoint(300, 81),
                 kBar,
                 0,
                 {},
                 true,
                 kAlignTop,
                 kAlignTop,
                 QRect(100, 50, 400, 120)},
        ZoneCase{"Bottom",
                 kClient,
                 2,
                 QPoint(300, 318),
                 kBar,
                 0,
                 {},
                 true,
                 kAlignBottom,
                 kAlignBottom,
                 QRect(100, 230, 400, 120)},
        ZoneCase{"LeftBeforeTop",
                 kClient,
                 2,
                 QPoint(101, 51),
                 kBar,
                 0,
                 {},
                 true,
                 kAlignLeft,
                 kAlignLeft,
                 QRect(100, 50, 150, 300)},
        ZoneCase{"RightBeforeBottom",
                 kClient,
                 2,
                 QPoint(499, 349),
                 kBar,
                 0,
                 {},
                 true,
                 kAlignRight,
                 kAlignRight,
                 QRect(350, 50, 150, 300)},
        ZoneCase{"AtMostHalfWide",
                 kClient,
                 2,
                 QPoint(101, 200),
                 QSize(900, 900),
                 0,
                 {},
                 true,
                 kAlignLeft,
                 kAlignLeft,
                 QRect(100, 50, 200, 300)},
        ZoneCase{"AtMostHalfHigh",
                 kClient,
                 2,
                 QPoint(300, 340),
                 QSize(900, 900),
                 0,
                 {},
                 true,
                 kAlignBottom,
                 kAlignBottom,
                 QRect(100, 200, 400, 150)},
        ZoneCase{"BesideBarTakesTheNeighboursEdge",
                 QRect(0, 0, 200, 400),
                 8,
                 QPoint(190, 200),
                 kBar,
                 kAlignLeft,
                 {},
                 true,
                 kAlignRight,
                 kAlignLeft,
                 QRect(100, 0, 100, 400)},
        ZoneCase{"OuterStripLiesAlongTheInnerEdge", kClient.adjusted(-16, -32, 16, 32), 4,
                 QPoint(90, 200), kBar, 0, kClient, true, kAlignLeft, kAlignLeft,
                 QRect(100, 50, 150, 300)},
        ZoneCase{"OuterBottom", kClient.adjusted(-16, -32, 16, 32), 4, QPoint(300, 370), kBar, 0,
                 kClient, true, kAlignBottom, kAlignBottom, QRect(100, 230, 400, 120)}),
    [](const auto &p) { return std::string(p.param.name); });

// ---- A frame with three bars ----

class DockingTest : public ::testing::Test
{
protected:
    // The frame gets its client widget and its strips before the bars are docked. Settle comes
    // last, because the tests measure positions on the screen and need a finished layout.
    void SetUp() override
    {
        m_frame = std::make_unique<CMDIAutoHideFrame>();
        m_mdi = new QMdiArea;
        m_frame->SetMdiClient(m_mdi);
        m_frame->EnableAutoHideDocking(kAlignAny);
        m_left = MakeBar(QStringLiteral("Work Space"), kAlignLeft);
        m_bottom = MakeBar(QStringLiteral("Output Information"), kAlignBottom);
        m_right = MakeBar(QStringLiteral("APDU Controller"), kAlignRight);
        m_frame->setGeometry(50, 40, 1000, 700);
        m_frame->show();
        Settle();
    }
    void TearDown() override
    {
        // The seam is set through a free function and outlasts a test, while its functions refer
        // to locals or members of that test. It is cleared before the frame goes, so that nothing
        // run during destruction calls into them.
        SetPointerSeam({});
        m_frame.reset();
    }

    // Makes a bar with one page, both under the same title. Docking is enabled before DockAt is
    // called.
    CDockPageBar *MakeBar(const QString &title, unsigned align)
    {
        auto *bar = new CDockPageBar(title, m_frame.get());
        bar->EnableDocking(kAlignAny);
        bar->DockAt(align);
        auto *page = new QWidget;
        page->setObjectName(title);
        bar->AddPage(page, title);
        return bar;
    }
    static void Settle()
    {
        // processEvents does not run deferred deletes posted at this level, so they are sent
        // explicitly. A delete can set off new layout events, which is why there is more than one
        // round.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    // The widget's own area in screen coordinates, without a window frame. The drag tracker takes
    // its points in the same coordinates.
    static QRect Global(const QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); }
    QRect Client() const { return Global(m_mdi); }
    // A point in the caption band clear of the buttons.
    static QPoint CaptionPoint(const CDockPageBar *bar)
    {
        const QRect band = bar->CaptionBandGlobal();
        return QPoint(band.left() + 20, band.center().y());
    }
    // Moves a whole bar's drag from its caption to a point and drops it there.
    static void DragBarTo(CDockPageBar *bar, const QPoint &to)
    {
        bar->Context()->StartDrag(CaptionPoint(bar), false);
        bar->Context()->Move(to);
        bar->Context()->EndDrag();
        Settle();
    }

    std::unique_ptr<CMDIAutoHideFrame> m_frame;
    QMdiArea *m_mdi = nullptr;
    // These pointers do not follow a bar's lifetime. A bar that loses its pages in a merge is
    // deleted, so a test that merges one must watch it through a QPointer.
    CDockPageBar *m_left = nullptr;
    CDockPageBar *m_bottom = nullptr;
    CDockPageBar *m_right = nullptr;
};

// ---- Pages and tabs ----

TEST_F(DockingTest, OnePageFillsTheBarWithoutATabStrip)
{
    QWidget *page = m_left->Page(0);
    EXPECT_EQ(m_left->PageCount(), 1);
    EXPECT_TRUE(m_left->TabStripGlobal().isEmpty());
    EXPECT_TRUE(m_left->TabRect(0).isEmpty());
    // The page leaves one pixel free at the left and right, and with a single page it reaches down
    // to the bottom, as no strip is reserved.
    EXPECT_EQ(page->geometry(), m_left->PageArea()->rect().adjusted(1, 0, -1, 0));
    EXPECT_TRUE(page->isVisible());
    EXPECT_EQ(m_left->windowTitle(), QStringLiteral("Work Space"));
}

TEST_F(DockingTest, ASecondPageReservesTheTabStripAndShowsTwoTabs)
{
    auto *second = new QWidget;
    m_left->AddPage(second, QStringLiteral("Second"));
    Settle();
    const QRect area = m_left->PageArea()->rect();
    // The height comes off the page that was there before, so adding a page also lays out the old
    // ones again.
    EXPECT_EQ(m_left->Page(0)->geometry().height(), area.height() - CDockPageBar::kTabStripHeight);
    ASSERT_EQ(m_left->PageCount(), 2);
    const QRect t0 = m_left->TabRect(0), t1 = m_left->TabRect(1);
    EXPECT_FALSE(t0.isEmpty());
    EXPECT_FALSE(t1.isEmpty());
    // The first tab starts 5 pixels in, and the next one follows directly after its last column.
    EXPECT_EQ(t0.left(), 1 + 4);
    EXPECT_EQ(t1.left(), t0.right() + 1);
    EXPECT_EQ(t0.top(), area.height() - 23);
    EXPECT_EQ(m_left->TabStripGlobal().height(), CDockPageBar::kTabStripHeight);
    // The first page stays current and shown, the new one waits hidden.
    EXPECT_EQ(m_left->CurrentPage(), 0);
    EXPECT_FALSE(second->isVisible());
}

TEST_F(DockingTest, ATabDraggedOverItsNeighbourSwapsPlaces)
{
    auto *second = new QWidget;
    m_left->AddPage(second, QStringLiteral("Second"));
    Settle();
    // A press makes the tab current before any drag begins, so the drag below moves the second
    // page.
    m_left->OnTabPress(m_left->TabRect(1).center());
    EXPECT_EQ(m_left->CurrentPage(), 1);
    // False means that the drag is still sorting tabs within the strip. True, as returned further
    // down, means that it has turned into a drag of the page.
    EXPECT_FALSE(m_left->OnTabDragMove(m_left->TabRect(0).center()));
    EXPECT_EQ(m_left->Page(0), second);
    // The current index follows the page and not the position: after the swap the same page is
    // current at index 0.
    EXPECT_EQ(m_left->CurrentPage(), 0);
    EXPECT_EQ(m_left->Title(), QStringLiteral("Second"));
    // Leaving the strip starts a drag of the current page.
    EXPECT_TRUE(m_left->OnTabDragMove(QPoint(10, 10)));
    EXPECT_TRUE(m_left->Context()->IsDragging());
    EXPECT_TRUE(m_left->Context()->IsPageDrag());
    m_left->Context()->CancelDrag();
}

TEST_F(DockingTest, CloseHidesTheBarAndPinOnAFloatingBarDoesNothing)
{
    m_left->OnCloseButton();
    EXPECT_TRUE(m_left->isHidden());
    m_right->FloatAt(QRect(300, 300, 250, 300));
    Settle();
    ASSERT_TRUE(m_right->IsFloating());
    m_right->OnPinButton();
    EXPECT_TRUE(m_right->IsDockedVisible());
    // Pinning hides a bar into the strip of its edge. A floating bar has no edge, so the right
    // strip stays empty and the bar stays shown.
    EXPECT_FALSE(m_frame->AutoHideBar(kAlignRight)->HasItems());
    EXPECT_FALSE(m_right->isHidden());
}

TEST_F(DockingTest, MinimumSizesFollowTheBarsForm)
{
    EXPECT_EQ(m_left->minimumSize(), QSize(60, 60));
    EXPECT_EQ(m_bottom->minimumSize().height(), 50);
    m_left->FloatAt(QRect(300, 300, 100, 100));
    Settle();
    EXPECT_EQ(m_left->minimumSize(), QSize(150, 150));
    // FloatAt asks for 100 by 100, but the floating minimum of 150 by 150 wins.
    EXPECT_GE(m_left->width(), 150);
}

TEST_F(DockingTest, ADoubleClickOnTheCaptionTogglesFloatingAndDockedAtTheSameEdge)
{
    QWidget *caption = m_bottom->CaptionWidget();
    // The same caption widget serves the bar both docked and floating, so one point and one lambda
    // do for both double clicks. 20 pixels from the left is clear of the buttons.
    const QPointF at(20, caption->height() / 2);
    auto doubleClick = [&] {
        QMouseEvent e(QEvent::MouseButtonDblClick, at, caption->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(caption, &e);
        Settle();
    };
    doubleClick();
    EXPECT_TRUE(m_bottom->IsFloating());
    // 0 stands for a bar that is in no dock bar.
    EXPECT_EQ(m_bottom->DockBarId(), 0u);
    doubleClick();
    EXPECT_EQ(m_bottom->DockBarId(), kAlignBottom);
}

// ---- The drag tracker ----

TEST_F(DockingTest, ABarDroppedOnAnotherCaptionMovesAllItsPagesThere)
{
    auto *extra = new QWidget;
    m_right->AddPage(extra, QStringLiteral("Extra"));
    // The merge deletes this bar, after which m_right dangles. The QPointer turns null and can
    // still be asked.
    QPointer<CDockPageBar> source = m_right;
    QWidget *apdu = m_right->Page(0);
    m_right->Context()->StartDrag(CaptionPoint(m_right), false);
    m_right->Context()->Move(CaptionPoint(m_left));
    // Move decides what a drop would do, and EndDrag only carries it out. Mode, target and frame
    // can therefore be checked before the button is released.
    EXPECT_EQ(m_right->Context()->DragMode(), Ctx::kModeMerge);
    EXPECT_EQ(m_right->Context()->MergeTarget(), m_left);
    EXPECT_EQ(m_right->Context()->DropFrame(), Global(m_left));
    m_right->Context()->EndDrag();
    // The emptied bar goes in two steps. EndDrag, which runs in that bar's own context, retires it
    // and takes it off the list of live bars at once, and the object itself is deleted only when
    // Settle runs the deferred deletes.
    EXPECT_TRUE(source->IsRetired());
    EXPECT_EQ(
        std::count(CDockPageBar::LiveBars().begin(), CDockPageBar::LiveBars().end(), source.data()),
        0);
    Settle();
    EXPECT_TRUE(source.isNull());
    ASSERT_EQ(m_left->PageCount(), 3);
    EXPECT_EQ(CDockPageBar::HoldingPage(apdu), m_left);
    EXPECT_EQ(CDockPageBar::HoldingPage(extra), m_left);
    // All pages move, not just the current one, which makes 1 + 2 = 3. The last one moved becomes
    // current and gives the bar its title.
    EXPECT_EQ(m_left->Title(), QStringLiteral("Extra"));
}

TEST_F(DockingTest, APageDroppedOnATabStripJoinsThatBar)
{
    // A bar with one page has no tab strip, so the target needs a second page before anything can
    // be dropped there.
    m_left->AddPage(new QWidget, QStringLiteral("Second"));
    Settle();
    QWidget *apdu = m_right->Page(0);
    m_right->Context()->StartDrag(CaptionPoint(m_right), false);
    m_right->Context()->Move(m_left->TabStripGlobal().center());
    EXPECT_EQ(m_right->Context()->DragMode(), Ctx::kModeMerge);
    m_right->Context()->EndDrag();
    Settle();
    EXPECT_EQ(CDockPageBar::HoldingPage(apdu), m_left);
    EXPECT_EQ(m_left->PageCount(), 3);
}

TEST_F(DockingTest, APageDroppedOnFreeSpaceBecomesANewFloatingBar)
{
    auto *second = new QWidget;
    m_left->AddPage(second, QStringLiteral("Second"));
    // A page drag takes the current page, so the second one has to be made active first.
    m_left->SetActivePage(1);
    Settle();
    const QPoint free = Client().center();
    // True drags only the current page out of its bar, while false drags the whole bar.
    m_left->Context()->StartDrag(m_left->TabStripGlobal().center(), true);
    m_left->Context()->Move(free);
    EXPECT_EQ(m_left->Context()->DragMode(), Ctx::kModeFloat);
    m_left->Context()->EndDrag();
    Settle();
    // The context of the bar the page came from records the new bar, which is the test's way to
    // reach it.
    const auto created = m_left->Context()->CreatedBars();
    ASSERT_EQ(created.size(), 1u);
    CDockPageBar *bar = created[0];
    EXPECT_TRUE(bar->IsFloating());
    EXPECT_EQ(CDockPageBar::HoldingPage(second), bar);
    EXPECT_EQ(bar->Title(), QStringLiteral("Second"));
    EXPECT_TRUE(Global(bar).contains(free));
    EXPECT_EQ(m_left->PageCount(), 1);
    // One page is left behind, so the old bar gives up its tab strip again.
    EXPECT_TRUE(m_left->TabStripGlobal().isEmpty());
}

TEST_F(DockingTest, ADropInTheLeftZoneDocksTheBarAtTheLeft)
{
    const QRect client = Client();
    // 5 pixels in from the left edge is within the 16 pixel zone, and half the height keeps clear
    // of the top and bottom zones.
    const QPoint zone(client.left() + 5, client.center().y());
    m_bottom->Context()->StartDrag(CaptionPoint(m_bottom), false);
    m_bottom->Context()->Move(zone);
    // Over a dock zone the drag mode is the alignment value itself. Merging and floating have
    // modes of their own.
    EXPECT_EQ(m_bottom->Context()->DragMode(), kAlignLeft);
    EXPECT_EQ(m_bottom->Context()->CurrentZone().kind, Ctx::kKindClient);
    m_bottom->Context()->EndDrag();
    Settle();
    EXPECT_EQ(m_bottom->DockBarId(), kAlignLeft);
    EXPECT_EQ(m_bottom->Context()->LastDockEdge(), kAlignLeft);
}

TEST_F(DockingTest, ADropBesideADockedBarDocksAtThatBarsEdge)
{
    const QRect left = Global(m_left);
    m_bottom->Context()->StartDrag(CaptionPoint(m_bottom), false);
    // 5 pixels above the bottom of the left bar is that bar's bottom zone. The side is therefore
    // bottom, but the bar docks at the left, the edge of its neighbour, and ends up below it.
    m_bottom->Context()->Move(QPoint(left.center().x(), left.bottom() - 5));
    EXPECT_EQ(m_bottom->Context()->CurrentZone().kind, Ctx::kKindBesideBar);
    EXPECT_EQ(m_bottom->Context()->DragMode(), kAlignLeft);
    m_bottom->Context()->EndDrag();
    Settle();
    EXPECT_EQ(m_bottom->DockBarId(), kAlignLeft);
    EXPECT_GT(Global(m_bottom).top(), Global(m_left).top()); // below its neighbour
}

TEST_F(DockingTest, ADropOverTheBarItselfDoesNothing)
{
    const QRect before = Global(m_bottom);
    m_bottom->Context()->StartDrag(CaptionPoint(m_bottom), false);
    m_bottom->Context()->Move(before.center());
    EXPECT_TRUE(m_bottom->Context()->IsOverSelf());
    // An empty drop frame goes with a drop that changes nothing, so the position, the edge and the
    // page count all stay as they were.
    EXPECT_TRUE(m_bottom->Context()->DropFrame().isEmpty());
    m_bottom->Context()->EndDrag();
    Settle();
    EXPECT_EQ(m_bottom->DockBarId(), kAlignBottom);
    EXPECT_EQ(Global(m_bottom), before);
    EXPECT_EQ(m_bottom->PageCount(), 1);
}

TEST_F(DockingTest, ControlForcesFloatingOverADockZone)
{
    const QRect client = Client();
    m_bottom->Context()->StartDrag(CaptionPoint(m_bottom), false);
    m_bottom->Context()->Move(QPoint(client.left() + 5, client.center().y()));
    // The mode changes at once, without another Move, since a key can be pressed while the mouse
    // rests.
    m_bottom->Context()->SetForceFloat(true);
    EXPECT_EQ(m_bottom->Context()->DragMode(), Ctx::kModeFloat);
    m_bottom->Context()->EndDrag();
    Settle();
    EXPECT_TRUE(m_bottom->IsFloating());
}

TEST_F(DockingTest, OutsideTheFrameNearItsEdgeDocksOtherwiseFloats)
{
    const QRect frame = m_frame->frameGeometry();
    m_right->Context()->StartDrag(CaptionPoint(m_right), false);
    // 10 pixels above the frame is still in the outer strip, 40 pixels above is beyond it.
    // frameGeometry includes the title bar, so the distance counts from the outside of the window.
    m_right->Context()->Move(QPoint(frame.center().x(), frame.top() - 10));
    EXPECT_EQ(m_right->Context()->DragMode(), kAlignTop);
    EXPECT_EQ(m_right->Context()->CurrentZone().kind, Ctx::kKindOuter);
    m_right->Context()->Move(QPoint(frame.center().x(), frame.top() - 40));
    EXPECT_EQ(m_right->Context()->DragMode(), Ctx::kModeFloat);
    m_right->Context()->CancelDrag();
}

// Escape, the right button and a lost capture each cancel a drag that was over a dock zone.
enum class Cancel { Escape, RightButton, LostCapture };

// DockingTest is a plain fixture, so the parameter comes in through the separate interface class.
class DragCancelTest : public DockingTest, public ::testing::WithParamInterface<Cancel>
{
};

TEST_P(DragCancelTest, LeavesTheBarWhereItWas)
{
    bool captured = true;
    // The events here are sent by hand without a real mouse grab, so the seam says whether the
    // mouse is captured. Its first function, for the cursor position, is left empty.
    SetPointerSeam({{}, [&] { return captured; }});
    const QRect client = Client();
    QWidget *tracker = m_bottom->CaptionWidget();
    Ctx *ctx = m_bottom->Context();
    ctx->StartDrag(CaptionPoint(m_bottom), false);
    // From here on the events of the caption widget steer the drag, which is why each way to
    // cancel is sent to that widget.
    ctx->Track(tracker);
    ctx->Move(QPoint(client.left() + 5, client.center().y()));
    // If the drag were not over a dock zone, the bar would not dock left in any case and the
    // cancel would prove nothing.
    ASSERT_EQ(ctx->DragMode(), kAlignLeft);
    switch (GetParam()) {
    case Cancel::Escape: {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(tracker, &key);
        break;
    }
    case Cancel::RightButton: {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::RightButton,
                          Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tracker, &press);
        break;
    }
    case Cancel::LostCapture: {
        // Losing the capture sends no event here; the next mouse move has to notice it. That move
        // still has the left button held, so only the capture can be the cause of the cancel.
        captured = false;
        const QPointF local(5, 5);
        QMouseEvent move(QEvent::MouseMove, local, tracker->mapToGlobal(local), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tracker, &move);
        break;
    }
    }
    EXPECT_FALSE(ctx->IsDragging());
    // A late EndDrag after a cancel must not carry out the drop that was shown before.
    ctx->EndDrag();
    Settle();
    EXPECT_EQ(m_bottom->DockBarId(), kAlignBottom);
}

INSTANTIATE_TEST_SUITE_P(Ways, DragCancelTest,
                         ::testing::Values(Cancel::Escape, Cancel::RightButton,
                                           Cancel::LostCapture));

TEST_F(DockingTest, AReleaseOfTheLeftButtonEndsATrackedDrag)
{
    SetPointerSeam({{}, [] { return true; }});
    const QRect client = Client();
    QWidget *tracker = m_bottom->CaptionWidget();
    Ctx *ctx = m_bottom->Context();
    ctx->StartDrag(CaptionPoint(m_bottom), false);
    ctx->Track(tracker);
    const QPoint zone(client.left() + 5, client.center().y());
    // No Move comes before the release, so the drop has to use the position in the release event
    // itself. The local point is derived from the global one so that the two agree.
    const QPointF local = tracker->mapFromGlobal(QPointF(zone));
    QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(zone), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tracker, &release);
    Settle();
    EXPECT_FALSE(ctx->IsDragging());
    EXPECT_EQ(m_bottom->DockBarId(), kAlignLeft);
}

// ---- Auto-hide ----

TEST(AutoHideFrame, StripsWithoutItemsTakeNoSpace)
{
    // Builds the same frame with or without strips and returns the client geometry as a copy, as
    // the frame is gone when the lambda ends.
    auto layout = [](bool strips) {
        CMDIAutoHideFrame frame;
        auto *mdi = new QMdiArea;
        frame.SetMdiClient(mdi);
        if (strips) {
            frame.EnableAutoHideDocking(kAlignTop);
            frame.EnableAutoHideDocking(kAlignAny); // a repeated call makes no second strip
        }
        frame.setGeometry(0, 0, 800, 600);
        frame.show();
        QCoreApplication::processEvents();
        return mdi->geometry();
    };
    EXPECT_EQ(layout(true), layout(false));
}

TEST(AutoHideFrame, EachEdgeGetsOneStripWithItsId)
{
    CMDIAutoHideFrame frame;
    frame.SetMdiClient(new QMdiArea);
    frame.EnableAutoHideDocking(kAlignTop);
    EXPECT_NE(frame.AutoHideBar(kAlignTop), nullptr);
    EXPECT_EQ(frame.AutoHideBar(kAlignBottom), nullptr);
    CAutoHideBar *top = frame.AutoHideBar(kAlignTop);
    frame.EnableAutoHideDocking(kAlignAny);
    // Enabling all edges keeps the strip that is already at the top. A new one would leave
    // pointers to the old one dangling and give five strips instead of four.
    EXPECT_EQ(frame.AutoHideBar(kAlignTop), top);
    // The bottom strip is 2 pixels thinner than the left and top ones, so code must ask for the
    // thickness and not assume one value.
    EXPECT_EQ(frame.AutoHideBarById(CAutoHideFrame::kBottomBarId)->Thickness(), 22);
    EXPECT_EQ(frame.AutoHideBarById(CAutoHideFrame::kLeftBarId)->Thickness(), 24);
    EXPECT_EQ(frame.AutoHideBarById(CAutoHideFrame::kTopBarId)->Thickness(), 24);
    EXPECT_EQ(frame.findChildren<CAutoHideBar *>().size(), 4);
}

// Starts where DockingTest ends and pins the bottom bar, so each test begins with one hidden group
// whose float window is not yet shown. Cursor and capture come from members, and timers are ticked
// by hand, which keeps the tests free of real time and of the real mouse.
class AutoHideTest : public DockingTest
{
protected:
    void SetUp() override
    {
        DockingTest::SetUp();
        // Both functions read the members at each call, so a test changes the cursor or the
        // capture simply by assigning to them.
        SetPointerSeam({[this] { return m_cursor; }, [this] { return m_captured; }});
        m_strip = m_frame->AutoHideBar(kAlignBottom);
        m_bottom->OnPinButton();
        Settle();
        ASSERT_EQ(m_strip->Items().size(), 1u);
        // The strip owns the item. Unpinning destroys the item and its window, and both raw
        // pointers must not be used after that.
        m_item = m_strip->Items()[0].get();
        m_wnd = m_item->FloatWnd();
        // The real timers stay still; the test ticks them.
    }
    // The timer id is read again for each tick because it changes to 0 when the slide ends.
    void TickSlide(int times)
    {
        for (int i = 0; i < times; ++i)
            m_wnd->OnTimer(m_wnd->SlideTimerId());
    }
    // In the strip's own coordinates. It is computed at each call, since the tab rectangles change
    // when another tab is expanded.
    QPoint TabPoint() const { return m_item->PageItems()[0]->m_rcTab.center(); }
    // Clicks the tab and ticks the slide to its end. The click comes first because it sets up the
    // slide whose steps are then counted.
    void SlideOut()
    {
        m_strip->OnLButtonDown(TabPoint());
        TickSlide(m_wnd->StepCount());
    }

    CAutoHideBar *m_strip = nullptr;
    CHideItem *m_item = nullptr;
    CAHFloatWnd *m_wnd = nullptr;
    // The frame is placed at (50, 40), so a cursor at the origin starts outside it.
    QPoint m_cursor{0, 0};
    bool m_captured = false;
};

TEST_F(AutoHideTest, PinHidesTheBarAndTheBottomStripShowsOneGroup)
{
    EXPECT_TRUE(m_bottom->isHidden());
    EXPECT_FALSE(m_bottom->IsDockedVisible());
    EXPECT_TRUE(m_strip->HasItems());
    EXPECT_TRUE(m_strip->Style() & CAutoHideBar::kHasItems);
    EXPECT_TRUE(m_strip->isVisible());
    EXPECT_EQ(m_strip->height(), 22);
    EXPECT_EQ(m_item->PageItems().size(), 1u);
    EXPECT_EQ(m_item->PageItems()[0]->m_strTitle, QStringLiteral("Output Information"));
    EXPECT_EQ(m_item->m_rcGroup.left(), 2);
    EXPECT_FALSE(m_wnd->isVisible());
    // The client area gave the strip its height.
    EXPECT_EQ(m_mdi->geometry().bottom() + 1, m_strip->geometry().top());
}

TEST_F(AutoHideTest, AClickSlidesThePageOutInSixTicks)
{
    m_strip->OnLButtonDown(TabPoint());
    EXPECT_EQ(m_item->CurrentPage(), 0);
    EXPECT_TRUE(m_wnd->IsAnimating());
    EXPECT_EQ(m_wnd->SlideTimerId(), CAHFloatWnd::kSlideOut);
    EXPECT_EQ(m_wnd->StepCount(), 6);
    EXPECT_TRUE(m_wnd->IsPolling());
    // A click holds the page open until the mouse leaves the strip. The poll that runs from now on
    // closes nothing while this is set.
    EXPECT_EQ(m_wnd->m_bKeepOpen, 1);
    const QRect target = m_wnd->Target();
    // Above the strip, as wide as it.
    EXPECT_EQ(target.bottom() + 1, m_strip->geometry().top());
    EXPECT_EQ(target.width(), m_strip->width());
    TickSlide(5);
    EXPECT_NE(m_wnd->geometry(), target);
    // The window rises out of the strip, so its top is still lower on the screen, with a larger y,
    // until the sixth tick puts it on the target.
    EXPECT_GT(m_wnd->geometry().top(), target.top());
    TickSlide(1);
    EXPECT_EQ(m_wnd->geometry(), target);
    EXPECT_FALSE(m_wnd->IsAnimating());
    EXPECT_EQ(m_wnd->SlideTimerId(), 0);
    EXPECT_TRUE(m_wnd->isVisible());
    // While it is out, the page is a child of the float window and no longer of the bar, although
    // the bar still lists it.
    EXPECT_EQ(m_bottom->Page(0)->parentWidget(), m_wnd);
    EXPECT_EQ(m_bottom->Page(0)->geometry(), m_wnd->ClientArea());
    EXPECT_EQ(m_wnd->Title(), QStringLiteral("Output Information"));
}

TEST_F(AutoHideTest, AMoveOverATabWaitsFourHundredMillisecondsBeforeShowing)
{
    const QPointF at(TabPoint());
    QMouseEvent move(QEvent::MouseMove, at, m_strip->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(m_strip, &move);
    EXPECT_TRUE(m_strip->HoverTimer().isActive());
    EXPECT_EQ(m_strip->HoverTimer().interval(), 400);
    EXPECT_FALSE(m_wnd->IsAnimating());
    // Calls the handler directly, so the test need not wait out the interval.
    m_strip->OnMouseHover(TabPoint()); // what the timer runs
    EXPECT_TRUE(m_wnd->IsAnimating());
    EXPECT_EQ(m_strip->HotItem(), m_item);
    // Leaving stops a hover that is still waiting, otherwise a page could slide out after the
    // mouse has gone.
    m_strip->OnMouseLeave();
    EXPECT_FALSE(m_strip->HoverTimer().isActive());
    EXPECT_EQ(m_strip->HotItem(), nullptr);
}

TEST_F(AutoHideTest, ALeaveWhileTheCursorIsStillOnTheStripKeepsThePageOpen)
{
    // The float window slides over the strip, which may report a leave it did not have.
    m_cursor = m_strip->mapToGlobal(TabPoint());
    SlideOut();
    // The event lives on the stack and is sent, not posted, so the same object can be sent twice.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(m_strip, &leave);
    EXPECT_EQ(m_wnd->m_bKeepOpen, 1);
    // The upper left corner of the frame is far from the bottom strip. The same leave is now a
    // real one and stops holding the page open.
    m_cursor = m_frame->mapToGlobal(QPoint(5, 5));
    QCoreApplication::sendEvent(m_strip, &leave);
    EXPECT_EQ(m_wnd->m_bKeepOpen, 0);
}

TEST_F(AutoHideTest, APollWithTheCursorOutsideSlidesThePageIn)
{
    SlideOut();
    // Clears the hold set by the click. Without this the poll would keep the page out wherever the
    // cursor is.
    m_strip->OnMouseLeave();
    EXPECT_EQ(m_wnd->m_bKeepOpen, 0);
    m_cursor = m_frame->mapToGlobal(QPoint(5, 5));
    m_wnd->OnTimer(CAHFloatWnd::kCheckTimer);
    // The poll stops itself as it starts the slide back, so it cannot start a second one on the
    // way.
    EXPECT_FALSE(m_wnd->IsPolling());
    EXPECT_EQ(m_wnd->SlideTimerId(), CAHFloatWnd::kSlideIn);
    // Sliding in takes six ticks too, and the window is hidden only on the last, so it can be seen
    // moving to the end.
    TickSlide(5);
    EXPECT_TRUE(m_wnd->isVisible());
    TickSlide(1);
    EXPECT_FALSE(m_wnd->isVisible());
    EXPECT_FALSE(m_wnd->IsAnimating());
}

// Each row sets exactly one of the three reasons to stay, which shows that any one of them is
// enough without the others.
struct StayCase
{
    const char *name;
    bool keepOpen;
    bool captured;
    bool cursorInside;
};

void PrintTo(const StayCase &c, std::ostream *os)
{
    *os << c.name;
}

class AutoHideStayTest : public AutoHideTest, public ::testing::WithParamInterface<StayCase>
{
};

TEST_P(AutoHideStayTest, KeepsThePageOut)
{
    const StayCase &c = GetParam();
    SlideOut();
    // Set directly, because the click in SlideOut has left the hold on and the other two rows need
    // it off.
    m_wnd->m_bKeepOpen = c.keepOpen ? 1 : 0;
    m_captured = c.captured;
    m_cursor = c.cursorInside ? m_wnd->mapToGlobal(m_wnd->rect().center())
                              : m_frame->mapToGlobal(QPoint(5, 5));
    m_wnd->OnTimer(CAHFloatWnd::kCheckTimer);
    // The poll has to go on, since the page must still close later, once the reason to stay is
    // gone.
    EXPECT_TRUE(m_wnd->IsPolling());
    EXPECT_EQ(m_wnd->SlideTimerId(), 0);
    EXPECT_TRUE(m_wnd->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Table, AutoHideStayTest,
                         ::testing::Values(StayCase{"KeepOpen", true, false, false},
                                           StayCase{"MouseCaptured", false, true, false},
                                           StayCase{"CursorInside", false, false, true}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST_F(AutoHideTest, AResizedPaneShowsAgainAtItsNewSize)
{
    SlideOut();
    const QRect out = m_wnd->geometry();
    // Moves only the top edge up by 80 pixels, as a user does who drags the inner edge. The bottom
    // stays on the strip.
    m_wnd->setGeometry(out.adjusted(0, -80, 0, 0));
    m_wnd->StartSlide(CAHFloatWnd::kSlideIn);
    TickSlide(m_wnd->StepCount());
    ASSERT_FALSE(m_wnd->isVisible());
    // The size is remembered per page when the window slides in, and the next slide out uses it
    // for its target.
    EXPECT_EQ(m_item->PageItems()[0]->m_rcLastFloat.height(), out.height() + 80);
    m_strip->OnMouseHover(TabPoint());
    TickSlide(m_wnd->StepCount());
    EXPECT_EQ(m_wnd->geometry().height(), out.height() + 80);
    EXPECT_EQ(m_wnd->geometry().bottom() + 1, m_strip->geometry().top());
}

TEST_F(AutoHideTest, TheFloatWindowsPinDocksTheBarBackAndTheStripGoes)
{
    SlideOut();
    QPointer<CAHFloatWnd> wnd = m_wnd;
    // The page has to leave the float window before that window is deleted, because Qt deletes a
    // widget's children with it. The checks on its parent and visibility below confirm that it
    // did.
    QWidget *page = m_bottom->Page(0);
    m_item->Unpin();
    Settle();
    EXPECT_TRUE(wnd.isNull());
    EXPECT_TRUE(m_strip->Items().empty());
    EXPECT_FALSE(m_strip->HasItems());
    EXPECT_FALSE(m_strip->isVisible());
    EXPECT_FALSE(m_bottom->isHidden());
    EXPECT_TRUE(m_bottom->IsDockedVisible());
    EXPECT_EQ(m_bottom->DockBarId(), kAlignBottom);
    EXPECT_EQ(page->parentWidget(), m_bottom->PageArea());
    EXPECT_TRUE(page->isVisible());
}

TEST_F(AutoHideTest, TheCaptionPinOfTheFloatWindowUnpinsThroughTheMouse)
{
    SlideOut();
    QPointer<CAHFloatWnd> wnd = m_wnd;
    const QPointF pin = QRectF(m_wnd->m_btnPin.GetRect()).center();
    // Makes sure that the point is on the pin before clicking. Otherwise a changed caption layout
    // would look like a broken pin.
    ASSERT_EQ(m_wnd->HitTest(pin.toPoint()), CAHFloatWnd::kHitPin);
    QMouseEvent press(QEvent::MouseButtonPress, pin, m_wnd->mapToGlobal(pin), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    // The button needs a press and a release at the same point, as with a real click.
    QCoreApplication::sendEvent(m_wnd, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, pin, m_wnd->mapToGlobal(pin), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(m_wnd, &release);
    Settle();
    EXPECT_TRUE(wnd.isNull());
    EXPECT_FALSE(m_strip->HasItems());
    EXPECT_FALSE(m_bottom->isHidden());
}

TEST_F(AutoHideTest, OnlyTheInnerEdgeResizes)
{
    SlideOut();
    // The pane comes out of the bottom strip, so its top is the inner edge, the one that faces the
    // client area. The bottom edge lies on the strip and the sides span its full width, so neither
    // can be dragged.
    EXPECT_EQ(m_wnd->HitTest(QPoint(m_wnd->width() / 2, 1)), CAHFloatWnd::kHitTop);
    EXPECT_EQ(m_wnd->HitTest(QPoint(m_wnd->width() / 2, m_wnd->height() - 1)),
              CAHFloatWnd::kHitNowhere);
    EXPECT_EQ(m_wnd->HitTest(QPoint(0, m_wnd->height() / 2)), CAHFloatWnd::kHitNowhere);
    EXPECT_EQ(m_wnd->HitTest(m_wnd->ClientArea().center()), CAHFloatWnd::kHitClient);
    // The point is moved left of the caption's centre, away from the buttons at the right end.
    EXPECT_EQ(m_wnd->HitTest(m_wnd->CaptionRect().center() - QPoint(100, 0)),
              CAHFloatWnd::kHitCaption);
}

TEST_F(DockingTest, AnUnpinnedBarOfTwoPagesShowsTheTabThatWasClicked)
{
    QWidget *second = new QWidget;
    m_bottom->AddPage(second, QStringLiteral("Second"));
    QWidget *first = m_bottom->Page(0);
    Settle();
    m_bottom->OnPinButton();
    CAutoHideBar *strip = m_frame->AutoHideBar(kAlignBottom);
    ASSERT_EQ(strip->Items().size(), 1u);
    CHideItem *item = strip->Items()[0].get();
    ASSERT_EQ(item->PageItems().size(), 2u);
    // The bar's current page has the expanded tab, the other one a short one.
    EXPECT_EQ(item->PageItems()[0]->m_bExpanded, 1);
    EXPECT_EQ(item->PageItems()[1]->m_rcTab.width(), CAutoHideBar::kTabLength);
    CAHFloatWnd *wnd = item->FloatWnd();
    auto tick = [&] {
        for (int i = 0; i < wnd->StepCount(); ++i)
            wnd->OnTimer(wnd->SlideTimerId());
    };
    strip->OnLButtonDown(item->PageItems()[0]->m_rcTab.center());
    tick();
    EXPECT_EQ(first->parentWidget(), wnd);
    // The window is already out with the first page. The click swaps pages within the same window:
    // the first goes back to the bar's page area and the second takes its place.
    strip->OnLButtonDown(item->PageItems()[1]->m_rcTab.center());
    tick();
    EXPECT_EQ(item->CurrentPage(), 1);
    EXPECT_EQ(second->parentWidget(), wnd);
    // A page that is not shown lives in the hidden bar, so at most one page at a time is lent to
    // the float window.
    EXPECT_EQ(first->parentWidget(), m_bottom->PageArea());
    EXPECT_EQ(wnd->Title(), QStringLiteral("Second"));
    EXPECT_EQ(item->PageItems()[1]->m_bExpanded, 1);
    EXPECT_EQ(item->PageItems()[0]->m_bExpanded, 0);
    // Destroys item and wnd, so from here on only the pages and the bar are used. The bar still
    // counts two pages, as lending them out never removed them.
    item->Unpin();
    Settle();
    EXPECT_EQ(second->parentWidget(), m_bottom->PageArea());
    EXPECT_EQ(m_bottom->PageCount(), 2);
}

TEST(AutoHideFloatWnd, CaptionButtonsNeedTheFullTitleAndThirtyPixels)
{
    QWidget host;
    // Built without a hide item and given no page, since only the title and the width decide how
    // the caption is laid out.
    CAHFloatWnd wnd(kAlignRight, nullptr, &host);
    const QString title = QStringLiteral("A rather long pane title for the caption");
    wnd.SetPage(nullptr, title);
    const int full = QFontMetrics(CaptionFont()).horizontalAdvance(title);
    // One pixel short of the title width plus 30. The title is cut and the buttons are left out,
    // and the place of the close button then counts as plain caption.
    wnd.resize(full + 29, 200);
    EXPECT_FALSE(wnd.ButtonsShown());
    EXPECT_TRUE(wnd.DisplayTitle().endsWith(QStringLiteral("...")));
    EXPECT_EQ(wnd.HitTest(wnd.m_btnClose.GetRect().center()), CAHFloatWnd::kHitCaption);
    wnd.resize(full + 30, 200);
    EXPECT_TRUE(wnd.ButtonsShown());
    // The window is never shown, so the button positions are computed by an explicit call before
    // they are read.
    wnd.LayOutCaption();
    // Both buttons are placed from the right end of the caption, 15 pixels for close and 32 for
    // the pin, so they move along when the window gets wider.
    EXPECT_EQ(wnd.m_btnClose.x, wnd.CaptionRect().x() + wnd.CaptionRect().width() - 15);
    EXPECT_EQ(wnd.m_btnPin.x, wnd.CaptionRect().x() + wnd.CaptionRect().width() - 32);
    EXPECT_EQ(wnd.HitTest(wnd.m_btnClose.GetRect().center()), CAHFloatWnd::kHitClose);
    wnd.resize(2 * full, 200);
    EXPECT_EQ(wnd.DisplayTitle(), title);
}

} // namespace
