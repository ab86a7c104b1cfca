// The status-bar panes: the login state with its dot animation, the caret position, the company
// strip that opens the About box, and the pane widths.
#include "controls/about_dlg.h"
#include "controls/bottom_row_col_show_dlg.h"
#include "controls/bottom_user_state_show_dlg.h"
#include "controls/login_session.h"
#include "controls/status_bar_company_info_dlg.h"
#include "controls/status_pane_host.h"

#include <QTest>

#include <gtest/gtest.h>

#include <vector>

namespace {

// A session whose answers are plain public fields, so a test can change them between two calls on
// the pane, for example setting online to true between two refreshes. The pane receives a bare
// pointer to it through SetSession, so the tests declare the session before the pane: locals are
// destroyed in reverse order, and the pane goes first.
class FakeSession : public ILoginSession
{
public:
    int state = 0;
    bool online = false;
    std::string name;
    std::string visitor;

    int LoginState() const override { return state; }
    bool IsOnline() const override { return online; }
    std::string CredentialName() const override { return name; }
    std::string VisitorName() const override { return visitor; }
};

// Green is expected only for the rows with state 1 or 2 online; the other rows, and a pane without
// a session, expect red.
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);

struct RefreshCase
{
    // Becomes the last part of the generated test name, so it must be unique within its table and
    // made of letters and digits.
    const char *name;
    int state;
    bool online;
    // Handed to OnRefresh: 0 is a plain refresh, 1 resets the pane. In state 7, 0 gives "Not
    // Logged In:" and " Visitor", while 1 leaves "Connecting...  " and an empty name, without an
    // animation.
    int wParam;
    const char *label;
    const char *nameText;
    bool animating;
    bool green;
};

class LoginRefreshTest : public ::testing::TestWithParam<RefreshCase>
{
};

// Each row gets a new pane and a single refresh, so no earlier animation can influence the result.
// Example: state 1 offline gives "Connecting...  :" in red with moving dots; the same state online
// gives "Logined Visitor:" in green with none.
TEST_P(LoginRefreshTest, ShowsTheStateOfTheSession)
{
    const RefreshCase &c = GetParam();
    FakeSession session;
    session.state = c.state;
    session.online = c.online;
    session.name = "bob";
    // The conditional applies to the whole && expression, so the visitor name is empty in just the
    // one row with state 0 and online set. The credential name is "bob" throughout, so " guest" in
    // a row proves that the visitor name was used.
    session.visitor = c.state == 0 && c.online ? "" : "guest";
    CBottomUserStateShowDlg pane;
    pane.SetSession(&session);
    EXPECT_EQ(pane.OnRefresh(c.wParam), 0);
    EXPECT_EQ(pane.LabelText(), QString::fromLatin1(c.label));
    EXPECT_EQ(pane.NameText(), QString::fromLatin1(c.nameText));
    EXPECT_EQ(pane.IsAnimating(), c.animating);
    EXPECT_EQ(pane.LabelColour(), c.green ? kGreen : kRed);
}

// State 0 with "online" set stands for "no stored visitor name" here.
INSTANTIATE_TEST_SUITE_P(
    Table, LoginRefreshTest,
    ::testing::Values(
        RefreshCase{"UserOnline", 2, true, 0, "Logined User:", " bob", false, true},
        RefreshCase{"VisitorOnline", 1, true, 0, "Logined Visitor:", " bob", false, true},
        RefreshCase{"UserOffline", 2, false, 0, "Connecting...  :", " bob", true, false},
        RefreshCase{"VisitorOffline", 1, false, 0, "Connecting...  :", " bob", true, false},
        RefreshCase{"NobodyWithStoredVisitor", 0, false, 0, "Signing In...  :", " guest", true,
                    false},
        RefreshCase{"NobodyWithoutVisitor", 0, true, 0, "Connecting...  ", "", true, false},
        RefreshCase{"OtherState", 7, false, 0, "Not Logged In:", " Visitor", false, false},
        RefreshCase{"ResetInOtherState", 7, false, 1, "Connecting...  ", "", false, false}),
    [](const auto &p) { return std::string(p.param.name); });

struct TickCase
{
    const char *name;
    int state;
    const char *visitor;
    const char *credentialName;
    // Needs at least one entry, because the test reads labels[0] without a check. Four entries
    // cover one full cycle back to the starting label.
    std::vector<const char *> labels; // after the refresh, then after each tick
};

class LoginTickTest : public ::testing::TestWithParam<TickCase>
{
};

// The space after the dots shrinks as they grow, which keeps the label length constant: three dots
// and two spaces, five dots and none, two dots and three spaces.
TEST_P(LoginTickTest, TheDotsCycleThreeFiveTwoThree)
{
    const TickCase &c = GetParam();
    FakeSession session;
    // The online field keeps its default of false, which is what makes each of these rows animate.
    session.state = c.state;
    session.visitor = c.visitor;
    session.name = c.credentialName;
    CBottomUserStateShowDlg pane;
    pane.SetSession(&session);
    pane.OnRefresh(0);
    ASSERT_TRUE(pane.IsAnimating());
    EXPECT_EQ(pane.LabelText(), QString::fromLatin1(c.labels[0]));
    for (size_t tick = 1; tick < c.labels.size(); ++tick) {
        // The handler is called directly with timer id 1, so the test does not depend on real time
        // passing.
        pane.OnTimer(1);
        EXPECT_EQ(pane.LabelText(), QString::fromLatin1(c.labels[tick])) << "tick " << tick;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoginTickTest,
    ::testing::Values(
        TickCase{"VisitorOffline",
                 1,
                 "guest",
                 "guest",
                 {"Connecting...  :", "Connecting.....:", "Connecting..   :", "Connecting...  :"}},
        // Nobody signed in yet, a visitor name stored: the ticks keep signing in (the credential
        // name is still empty).
        TickCase{"SigningInAsStoredVisitor",
                 0,
                 "guest",
                 "",
                 {"Signing In...  :", "Signing In.....:", "Signing In..   :", "Signing In...  :"}},
        TickCase{"ConnectingWithoutVisitor",
                 0,
                 "",
                 "",
                 {"Connecting...  ", "Connecting.....", "Connecting..   ", "Connecting...  "}}),
    [](const auto &p) { return std::string(p.param.name); });

class LoginPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_session.state = 1;
        m_session.name = "v-1";
        m_pane.SetSession(&m_session);
    }
    // Declared before m_pane so that it is destroyed after it, since the pane holds a pointer to
    // this session.
    FakeSession m_session;
    CBottomUserStateShowDlg m_pane;
};

// One tick moves the label to five dots. Had the second refresh restarted the cycle, three dots
// would show again.
TEST_F(LoginPaneTest, ARefreshLeavesARunningAnimationAsItIs)
{
    m_pane.OnRefresh(0);
    m_pane.OnTimer(1);
    m_pane.OnRefresh(0);
    EXPECT_EQ(m_pane.LabelText(), QStringLiteral("Connecting.....:"));
    EXPECT_TRUE(m_pane.IsAnimating());
}

// The same steps as in the test above, except that the second refresh passes 1 and so returns from
// five dots to three.
TEST_F(LoginPaneTest, AResetRestartsTheAnimation)
{
    m_pane.OnRefresh(0);
    m_pane.OnTimer(1);
    m_pane.OnRefresh(1);
    EXPECT_EQ(m_pane.LabelText(), QStringLiteral("Connecting...  :"));
    EXPECT_TRUE(m_pane.IsAnimating());
}

// The session changes in place and the pane picks that up at its next refresh. The tick sent
// afterwards stands for one that arrives once the dots have stopped; it must not write a
// "Connecting" label over the online one.
TEST_F(LoginPaneTest, ComingOnlineStopsTheDotsAndALateTickChangesNothing)
{
    m_pane.OnRefresh(0);
    m_session.online = true;
    m_pane.OnRefresh(0);
    EXPECT_FALSE(m_pane.IsAnimating());
    EXPECT_EQ(m_pane.LabelColour(), kGreen);
    m_pane.OnTimer(1);
    EXPECT_EQ(m_pane.LabelText(), QStringLiteral("Logined Visitor:"));
    EXPECT_EQ(m_pane.NameText(), QStringLiteral(" v-1"));
}

TEST_F(LoginPaneTest, OtherTimerIdsChangeNothing)
{
    m_pane.OnRefresh(0);
    m_pane.OnTimer(2);
    EXPECT_EQ(m_pane.LabelText(), QStringLiteral("Connecting...  :"));
}

// The refresh passes 1, which would replace the texts if there were a session; without one, both
// calls must leave the pane as constructed.
TEST(LoginPaneWithoutSession, KeepsItsInitialTextsAndNeverAnimates)
{
    CBottomUserStateShowDlg pane;
    pane.OnRefresh(1);
    pane.OnTimer(1);
    EXPECT_EQ(pane.LabelText(), QStringLiteral("Not Logged In:"));
    EXPECT_EQ(pane.NameText(), QStringLiteral(" Visitor"));
    EXPECT_FALSE(pane.IsAnimating());
    EXPECT_EQ(pane.LabelColour(), kRed);
}

// Setting m_strText alone displays nothing; the shown text changes when OnShowText runs.
TEST(CaretPane, ShowsTheStoredTextAndAnEmptyOneClearsIt)
{
    CBottomRowColShowDlg pane;
    pane.m_strText = QStringLiteral("Ln:3,Col:7,Sel:0");
    EXPECT_EQ(pane.ShownText(), QString());
    pane.OnShowText();
    EXPECT_EQ(pane.ShownText(), QStringLiteral("Ln:3,Col:7,Sel:0"));
    pane.m_strText.clear();
    pane.OnShowText();
    EXPECT_EQ(pane.ShownText(), QString());
}

TEST(CompanyStrip, ShowsNoTextAndAClickWhereTheHandShowsOpensTheAboutBox)
{
    CStatusBarCompanyInfoDlg strip(QStringLiteral("Quorvane"), QStringLiteral("v1.3"));
    int opened = 0;
    // The runner replaces the opening of the box with a counter, so a click needs no dialog to be
    // closed. It captures opened by reference, so opened must be alive whenever a click is sent.
    strip.SetAboutRunner([&](QWidget *) { ++opened; });
    strip.resize(700, 22);
    strip.show();
    // isVisible() is false for every child of a hidden widget, so the strip must really be shown
    // before the loop below can prove anything.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&strip));
    for (const QWidget *child : strip.findChildren<QWidget *>())
        EXPECT_FALSE(child->isVisible()) << child->objectName().toStdString();
    // The area is asked from the strip rather than written down here, so the test survives a
    // layout change as long as the point (650, 10) stays outside it.
    const QRect moreInfo = strip.MoreInfoRect();
    ASSERT_FALSE(moreInfo.isEmpty());
    EXPECT_TRUE(strip.ShowsHandAt(moreInfo.center()));
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(650, 10));
    EXPECT_EQ(opened, 0);
    EXPECT_FALSE(strip.ShowsHandAt(QPoint(650, 10)));
    QTest::mouseClick(&strip, Qt::LeftButton, {}, moreInfo.center());
    EXPECT_EQ(opened, 1);
}

TEST(AboutBox, NamesTheProductAndTheVersions)
{
    CAboutDlg about(QStringLiteral("Quorvane"), QStringLiteral("v1.3"));
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About Quorvane"));
    EXPECT_EQ(about.ProductLine(), QStringLiteral("Quorvane v1.3 (Release Date:2017-09-08)"));
    EXPECT_EQ(about.ScriptEngineLine(),
              QStringLiteral("Velquin DLL Version : 1.2 (Compile Date : 2013-12-11) "));
    EXPECT_EQ(about.ShellLine(), QStringLiteral("QUOR Version : 1.0 (Compile Date : 2017-02-28) "));
}

// For 1366 pixels: 1366 - 630 = 736 for the first pane, the second starts at 736, and the third at
// 736 + 430 = 1166, ending at the client edge. WindowRect moves the top left corner in by one and
// keeps the far edges: 737 + 429 is still 1166.
TEST(StatusPanes, TakeTheClientWidthLess630Then430And200)
{
    const auto panes = CStatusPaneHost::PaneRects(1366, 20);
    EXPECT_EQ(panes[0], QRect(0, 0, 736, 20));
    EXPECT_EQ(panes[1], QRect(736, 0, 430, 20));
    EXPECT_EQ(panes[2], QRect(1166, 0, 200, 20));
    EXPECT_EQ(CStatusPaneHost::WindowRect(panes[1]), QRect(737, 1, 429, 19));
    // 500 - 630 would be negative, so the first pane is held at width 0.
    EXPECT_EQ(CStatusPaneHost::PaneRects(500, 20)[0].width(), 0);
}

} // namespace
