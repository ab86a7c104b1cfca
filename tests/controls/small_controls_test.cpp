// The hyperlink's click modes, the switch button's states and the flat check box's colours.
#include "controls/flat_check_box.h"
#include "controls/hyper_link_static.h"
#include "controls/shell_open.h"
#include "controls/switch_button.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Opening and notifying are separate expectations, since a mode may do either, both or neither.
struct LinkCase
{
    const char *name;
    int mode;
    bool opens;
    bool notifies;
};

class HyperLinkTest : public ::testing::TestWithParam<LinkCase>
{
protected:
    void SetUp() override
    {
        // The recorder takes the place of the opener, so a click adds its target to m_opened and
        // the test can compare it.
        controls::SetShellOpener([this](const QString &target) { m_opened.push_back(target); });
    }
    // The recorder captures this fixture, so it must be removed before the fixture is destroyed,
    // or a later call would use a dangling pointer.
    void TearDown() override { controls::SetShellOpener({}); }
    std::vector<QString> m_opened;
};

TEST_P(HyperLinkTest, AClickDoesWhatItsModeSays)
{
    const LinkCase &c = GetParam();
    CHyperLinkStatic link(nullptr, 1181);
    link.setText(QStringLiteral("example"));
    // The target differs from the label, so the check on m_opened shows which of them is passed
    // on.
    link.SetTarget(QStringLiteral("https://example.invalid/"));
    link.SetClickMode(c.mode);
    link.resize(120, 20);
    link.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&link));
    QSignalSpy notified(&link, &CHyperLinkStatic::linkNotify);
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(10, 10));
    const std::vector<QString> expectedOpened =
        c.opens ? std::vector<QString>{QStringLiteral("https://example.invalid/")}
                : std::vector<QString>{};
    EXPECT_EQ(m_opened, expectedOpened);
    // This assertion is fatal because at(0) below needs a recorded signal.
    ASSERT_EQ(notified.count(), c.notifies ? 1 : 0);
    if (c.notifies) {
        EXPECT_EQ(notified.at(0).at(0).toInt(), 1181);
    }
}

// Mode 0 opens, 1 notifies and 2 does both. The values on either side, -1 and 7, must do nothing.
INSTANTIATE_TEST_SUITE_P(Modes, HyperLinkTest,
                         ::testing::Values(LinkCase{"Default", -1, false, false},
                                           LinkCase{"Open", 0, true, false},
                                           LinkCase{"Notify", 1, false, true},
                                           LinkCase{"NotifyAndOpen", 2, true, true},
                                           LinkCase{"Other", 7, false, false}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(HyperLink, IsBlueOnLightGrey)
{
    CHyperLinkStatic link;
    // A new link starts in kNone, without any call to SetClickMode.
    EXPECT_EQ(link.ClickMode(), CHyperLinkStatic::kNone);
    EXPECT_EQ(link.TextColour(), QColor(0x00, 0x00, 0xFF));
    EXPECT_EQ(link.BackgroundColour(), QColor(0xF0, 0xF0, 0xF0));
}

struct SwitchCase
{
    int state;
    QColor face;
    bool lamp;
};

TEST(SwitchButton, EachStateHasItsFaceAndOnlyZeroAndOneALamp)
{
    // States 2 and -1 share the pale face and have no lamp, yet GetState must return them
    // unchanged, not forced to 0 or 1.
    const SwitchCase cases[] = {{0, QColor(0x99, 0x99, 0x99), true},
                                {1, QColor(0x00, 0xFF, 0x00), true},
                                {2, QColor(0xDF, 0xDF, 0xDF), false},
                                {-1, QColor(0xDF, 0xDF, 0xDF), false}};
    CSwitchButton button(QStringLiteral("Security Domain"));
    for (const SwitchCase &c : cases) {
        // One button goes through all the states, so nothing of an earlier state may linger: after
        // green 1, state 2 must lose its lamp.
        button.SetState(c.state);
        EXPECT_EQ(button.GetState(), c.state);
        EXPECT_EQ(button.FaceColour(), c.face) << c.state;
        EXPECT_EQ(button.HasLamp(), c.lamp) << c.state;
    }
    // The loop leaves the button at -1, so the state is set again before each text colour is read.
    button.SetState(0);
    EXPECT_EQ(button.TextColour(), QColor(Qt::white));
    button.SetState(1);
    EXPECT_EQ(button.TextColour(), QColor(Qt::black));
}

TEST(FlatCheckBox, TheTextIsBlueOnlyWithTheFocus)
{
    CFlatCheckBox box(QStringLiteral("Match case"));
    EXPECT_EQ(box.TextColour(), QColor(Qt::black));
    // The box is never shown. The colour has to follow the focus events themselves, and the second
    // one must bring black back.
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(&box, &in);
    EXPECT_EQ(box.TextColour(), QColor(0x00, 0x00, 0xE1));
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(&box, &out);
    EXPECT_EQ(box.TextColour(), QColor(Qt::black));
}

} // namespace
