// The Disperse/Specify rule group: the checked rule enables its block whoever checked it, and
// only a user's click is reported.
#include "views_fixture.h"

#include "views/form_kit.h"
#include "views/key_rule_group.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

namespace {

using views::KeyRuleGroup;

// Checks that a rule group enables the block of the checked rule and disables the other, and that
// it tells a user's click from a change made by code. Signal spies count what is reported after a
// click, after SetRule() and after loading through a FieldBinder. A group built with display
// options is checked for read-only fields and length labels.
class KeyRuleGroupTest : public ViewsTest
{
};

TEST_F(KeyRuleGroupTest, TheCheckedRuleEnablesItsBlockAndClicksAreReported)
{
    KeyRuleGroup group;
    QSignalSpy rules(&group, &KeyRuleGroup::RuleClicked);
    QSignalSpy modes(&group, &KeyRuleGroup::DisperseModeClicked);
    EXPECT_EQ(group.Rule(), KeyRuleGroup::kDisperse);
    EXPECT_TRUE(group.DisperseBlock()->isEnabled());
    EXPECT_FALSE(group.SpecifyBlock()->isEnabled());

    group.SetRule(KeyRuleGroup::kSpecify);
    EXPECT_FALSE(group.DisperseBlock()->isEnabled());
    EXPECT_TRUE(group.SpecifyBlock()->isEnabled());
    // SetRule() switches the blocks but stays silent, or a receiver of RuleClicked would take a
    // change made by code for a user's choice.
    EXPECT_EQ(rules.count(), 0);

    group.RuleRadios()[0]->click();
    EXPECT_EQ(group.Rule(), KeyRuleGroup::kDisperse);
    EXPECT_TRUE(group.DisperseBlock()->isEnabled());
    ASSERT_EQ(rules.count(), 1);
    EXPECT_EQ(rules.at(0).at(0).toInt(), KeyRuleGroup::kDisperse);

    group.ModeRadios()[2]->click();
    EXPECT_EQ(group.DisperseMode(), 2);
    ASSERT_EQ(modes.count(), 1);
    EXPECT_EQ(modes.at(0).at(0).toInt(), 2);
    // 7 is not a usable mode: the group falls back to 0 and does not keep the 2 clicked before.
    group.SetDisperseMode(7);
    EXPECT_EQ(group.DisperseMode(), 0);
}

TEST_F(KeyRuleGroupTest, RadiosLoadedFromTheSettingsShowTheirBlockWithoutAClick)
{
    WriteSysConfig("[Form]\r\nRule=1\r\nMode=1\r\n");
    KeyRuleGroup group;
    QSignalSpy rules(&group, &KeyRuleGroup::RuleClicked);
    views::FieldBinder binder(views::IniSection("Form"));
    binder.Radios(group.RuleRadios(), "Rule", QStringLiteral("0"));
    binder.Radios(group.ModeRadios(), "Mode", QStringLiteral("0"));
    // Both sets of radios have to be bound by now, as Load() applies the stored 1 to each in place
    // of the default 0.
    binder.Load();
    EXPECT_EQ(group.Rule(), KeyRuleGroup::kSpecify);
    EXPECT_TRUE(group.SpecifyBlock()->isEnabled());
    EXPECT_FALSE(group.DisperseBlock()->isEnabled());
    EXPECT_EQ(group.DisperseMode(), 1);
    EXPECT_EQ(rules.count(), 0);
}

TEST_F(KeyRuleGroupTest, ADisplayGroupIsReadOnlyWithLengthLabels)
{
    KeyRuleGroup::Options options;
    options.readOnly = true;
    options.lengthLabels = true;
    options.ruleRadios = false;
    options.modeCaption = QStringLiteral("Disperse Mode:");
    KeyRuleGroup group(options);
    EXPECT_TRUE(group.MainKeyEdit()->isReadOnly());
    EXPECT_FALSE(group.ModeRadios()[0]->isEnabled());
    EXPECT_TRUE(group.RuleRadios()[0]->isHidden());
    ASSERT_EQ(group.LengthLabels().size(), 4u);
    group.EncKeyEdit()->setText(QString(33, QLatin1Char('A')));
    // Label 1 belongs to the ENC key: 33 digits / 2 = 16.5.
    EXPECT_EQ(group.LengthLabels()[1]->text(), QStringLiteral("16.5 bytes"));
}

} // namespace
