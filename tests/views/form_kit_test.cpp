// The form kit: key names of the two modes, check-box and radio storage, ordered validation,
// length labels and typed-input limits.
#include "views_fixture.h"

#include "views/form_kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

namespace {

using views::CheckRestore;
using views::CheckStore;
using views::IniSection;

// Pins down the helpers behind the card forms: how a field maps to a section and key in the
// settings, how its value is stored and restored, and how input is validated, measured and
// limited. Plain conversions are tested by tables or direct calls. The FieldBinder tests register
// widgets first, then call Save or Load and compare the widgets with the stored text. The Checks
// tests build a chain of steps, execute it with Run and read the boxes it raised from m_boxes.
TEST(IniSectionTest, ConfigurationModeWritesNewGPSConfigUnderPrefixedKeys)
{
    const IniSection direct("NewAuthKey");
    const IniSection config("NewAuthKey", IniSection::Mode::Configuration);
    EXPECT_EQ(direct.Section(), "NewAuthKey");
    EXPECT_EQ(direct.Key("MainKey"), "MainKey");
    EXPECT_EQ(config.Section(), "NewGPSConfig");
    EXPECT_EQ(config.Key("MainKey"), "NewAuthKeyMainKey");
    EXPECT_EQ(IniSection("NewAuthKeySCP03", IniSection::Mode::Configuration).Key("EncKey"),
              "NelNmgoZkeKLI70OppGru");
}

struct LengthCase
{
    int digits;
    const char *text;
};

void PrintTo(const LengthCase &c, std::ostream *os)
{
    *os << c.digits;
}

class LengthTextTest : public ::testing::TestWithParam<LengthCase>
{
};

TEST_P(LengthTextTest, HalfTheDigitCountWithHalfBytes)
{
    EXPECT_EQ(views::LengthText(GetParam().digits), QString::fromLatin1(GetParam().text));
}

// The digit count becomes the test name, so each row needs a count of its own.
INSTANTIATE_TEST_SUITE_P(Table, LengthTextTest,
                         ::testing::Values(LengthCase{0, "0 bytes"}, LengthCase{1, "0.5 bytes"},
                                           LengthCase{2, "1 bytes"}, LengthCase{31, "15.5 bytes"},
                                           LengthCase{32, "16 bytes"},
                                           LengthCase{1024, "512 bytes"}),
                         [](const auto &p) { return std::to_string(p.param.digits) + "Digits"; });

// store says which digit stands for a checked box. restore says whether only that digit checks the
// box, or anything except the unchecked digit. A normal box therefore stays clear on "2" under the
// first rule but is checked by "x" under the second.
struct CheckCase
{
    const char *stored; // nullptr: the key is missing
    CheckStore store;
    CheckRestore restore;
    bool checked;
};

void PrintTo(const CheckCase &c, std::ostream *os)
{
    *os << (c.stored ? c.stored : "(missing)")
        << (c.store == CheckStore::Inverted ? " inverted" : " normal");
}

class RestoredCheckTest : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(RestoredCheckTest, FirstCharacterDecides)
{
    const CheckCase &c = GetParam();
    // A null QString stands for the missing key and an empty one for a key without a value.
    EXPECT_EQ(views::RestoredCheck(c.stored ? QString::fromLatin1(c.stored) : QString(), c.store,
                                   c.restore),
              c.checked);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RestoredCheckTest,
    ::testing::Values(
        // Inverted boxes (install and content views): checked only from a stored "0".
        CheckCase{"0", CheckStore::Inverted, CheckRestore::CheckedText, true},
        CheckCase{"01", CheckStore::Inverted, CheckRestore::CheckedText, true},
        CheckCase{"1", CheckStore::Inverted, CheckRestore::CheckedText, false},
        CheckCase{"", CheckStore::Inverted, CheckRestore::CheckedText, false},
        CheckCase{nullptr, CheckStore::Inverted, CheckRestore::CheckedText, false},
        // Normal boxes read as "anything but 0": a missing key checks the box.
        CheckCase{nullptr, CheckStore::Normal, CheckRestore::UnlessUncheckedText, true},
        CheckCase{"x", CheckStore::Normal, CheckRestore::UnlessUncheckedText, true},
        CheckCase{"0", CheckStore::Normal, CheckRestore::UnlessUncheckedText, false},
        CheckCase{"1", CheckStore::Normal, CheckRestore::CheckedText, true},
        CheckCase{"2", CheckStore::Normal, CheckRestore::CheckedText, false}),
    [](const ::testing::TestParamInfo<CheckCase> &p) {
        // "Inverted_Stored01", "Normal_Missing": the kind of box and the stored text.
        std::string stored = "Missing";
        // The missing and the empty text get words of their own so that the name still tells them
        // apart; "01" becomes "Stored01".
        if (p.param.stored)
            stored = *p.param.stored ? std::string("Stored") + p.param.stored : "Empty";
        const char *restore =
            p.param.restore == CheckRestore::CheckedText ? "_CheckedText" : "_UnlessUnchecked";
        return std::string(p.param.store == CheckStore::Inverted ? "Inverted_" : "Normal_") +
               stored + restore;
    });

// CheckText has to mirror RestoredCheck: a checked inverted box writes "0", and reading "0" back
// as inverted checks it again.
TEST(CheckTextTest, InvertedBoxesStoreZeroWhenChecked)
{
    EXPECT_EQ(views::CheckText(true, CheckStore::Normal), QStringLiteral("1"));
    EXPECT_EQ(views::CheckText(false, CheckStore::Normal), QStringLiteral("0"));
    EXPECT_EQ(views::CheckText(true, CheckStore::Inverted), QStringLiteral("0"));
    EXPECT_EQ(views::CheckText(false, CheckStore::Inverted), QStringLiteral("1"));
}

// With three radios the valid indexes are 0 to 2. "1x" gives 1 because the text after the digit is
// ignored, while "3" is out of range and "-1" starts with no digit, so both fall back to 0.
TEST(RestoredRadioTest, FirstDigitBelowCountElseFirstRadio)
{
    EXPECT_EQ(views::RestoredRadio(QStringLiteral("2"), 3), 2);
    EXPECT_EQ(views::RestoredRadio(QStringLiteral("1x"), 3), 1);
    EXPECT_EQ(views::RestoredRadio(QStringLiteral("3"), 3), 0);
    EXPECT_EQ(views::RestoredRadio(QStringLiteral(""), 3), 0);
    EXPECT_EQ(views::RestoredRadio(QStringLiteral("-1"), 3), 0);
}

class FieldBinderTest : public ViewsTest
{
};

TEST_F(FieldBinderTest, SavesAndRestoresEveryKindOfField)
{
    QWidget form;
    auto *edit = new QLineEdit(&form);
    auto *combo = new QComboBox(&form);
    // setEditText has an effect only on an editable combo box.
    combo->setEditable(true);
    auto *inverted = new QCheckBox(&form);
    auto *normal = new QCheckBox(&form);
    // Radio buttons with the same parent exclude each other, so checking r2 clears the other two.
    auto *r0 = new QRadioButton(&form);
    auto *r1 = new QRadioButton(&form);
    auto *r2 = new QRadioButton(&form);
    views::FieldBinder binder{IniSection("AppInstanceInstall")};
    binder.Text(edit, "ElfAid", {}, 33);
    binder.ComboText(combo, "Param", {}, 1025);
    binder.Check(inverted, "DeleteSameApp", CheckStore::Inverted, CheckRestore::CheckedText);
    binder.Check(normal, "Flag", CheckStore::Normal, CheckRestore::UnlessUncheckedText);
    binder.Radios({r0, r1, r2}, "Mode", QStringLiteral("0"));

    edit->setText(QStringLiteral("A000000003000000"));
    combo->setEditText(QStringLiteral("C900"));
    // A checked inverted box and a cleared normal one both store "0", which shows that the storage
    // rule is kept for each field separately.
    inverted->setChecked(true);
    normal->setChecked(false);
    r2->setChecked(true);
    binder.Save();
    EXPECT_EQ(Stored("AppInstanceInstall", "ElfAid"), "A000000003000000");
    EXPECT_EQ(Stored("AppInstanceInstall", "Param"), "C900");
    EXPECT_EQ(Stored("AppInstanceInstall", "DeleteSameApp"), "0");
    EXPECT_EQ(Stored("AppInstanceInstall", "Flag"), "0");
    EXPECT_EQ(Stored("AppInstanceInstall", "Mode"), "2");

    // Every field is moved away from its saved value first, so the checks after Load cannot pass
    // on leftovers.
    edit->clear();
    combo->setEditText({});
    inverted->setChecked(false);
    normal->setChecked(true);
    r0->setChecked(true);
    binder.Load();
    EXPECT_EQ(edit->text(), QStringLiteral("A000000003000000"));
    EXPECT_EQ(combo->currentText(), QStringLiteral("C900"));
    EXPECT_TRUE(inverted->isChecked());
    EXPECT_FALSE(normal->isChecked());
    EXPECT_TRUE(r2->isChecked());
}

TEST_F(FieldBinderTest, ReadBufferCutsLongValuesAndSavesOneKeyAtATime)
{
    WriteSysConfig("[NewAuthKey]\nNewVerReplace=0123\n");
    QLineEdit version;
    QLineEdit other;
    views::FieldBinder binder{IniSection("NewAuthKey")};
    // The size counts the terminating null: 3 leaves room for two characters, so the stored "0123"
    // is read as "01".
    binder.Text(&version, "NewVerReplace", QStringLiteral("01"), 3);
    binder.Text(&other, "NewVerCreate", QStringLiteral("01"), 3);
    binder.Load();
    EXPECT_EQ(version.text(), QStringLiteral("01"));
    EXPECT_EQ(other.text(), QStringLiteral("01")); // the default of a missing key

    other.setText(QStringLiteral("7F"));
    // Saving by key writes this one field. A full Save would also replace the stored "0123" with
    // the shortened "01" from the edit, which the last check would catch.
    binder.Save("NewVerCreate");
    EXPECT_EQ(Stored("NewAuthKey", "NewVerCreate"), "7F");
    EXPECT_EQ(Stored("NewAuthKey", "NewVerReplace"), "0123");
}

TEST_F(FieldBinderTest, ConfigurationModeKeepsTheDirectSectionUntouched)
{
    QLineEdit key;
    views::FieldBinder binder{IniSection("NewAuthKey", IniSection::Mode::Configuration)};
    // The field is bound under its short key name; the section object supplies both the other
    // section and the prefix when it is saved.
    binder.Text(&key, "MainKey", {}, 33);
    key.setText(QStringLiteral("407269C2C00616003BC165B759A6D2B7"));
    binder.Save();
    EXPECT_EQ(Stored("NewGPSConfig", "NewAuthKeyMainKey"), "407269C2C00616003BC165B759A6D2B7");
    // A marker instead of an empty text: the key must be absent, not merely blank.
    EXPECT_EQ(Stored("NewAuthKey", "MainKey"), "<missing>");
}

class ChecksTest : public ViewsTest
{
};

TEST_F(ChecksTest, FirstFailureShowsItsMessageAndStops)
{
    QWidget owner;
    std::vector<int> ran;
    // Steps 1 and 2 pass, and step 3 returns false and ends the chain. Step 4 would fail as well
    // but is never evaluated, so there is one box and not two. The Then steps take their turn
    // between the requirements, which is why 2 comes before 3.
    const bool passed = views::Checks(&owner)
                            .Require([&] { return ran.push_back(1), true; }, "first")
                            .Then([&] { ran.push_back(2); })
                            .Require([&] { return ran.push_back(3), false; }, "Main Key incorrect")
                            .Require([&] { return ran.push_back(4), false; }, "ENC Key incorrect")
                            .Then([&] { ran.push_back(5); })
                            .Run();
    EXPECT_FALSE(passed);
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("Main Key incorrect"));
}

TEST_F(ChecksTest, QuestionsStopUnlessAnsweredOk)
{
    QWidget owner;
    bool reached = false;
    // The first Confirm has a false condition, so its question is skipped and the chain goes on.
    // The second has a true one and needs an Ok before the Then step is reached.
    auto checks = views::Checks(&owner)
                      .Confirm([] { return false; }, "never asked", "Lock")
                      .Confirm([] { return true; }, "Are you sure Lock the card?", "Lock")
                      .Then([&] { reached = true; });
    m_answers = {QMessageBox::Cancel};
    EXPECT_FALSE(checks.Run());
    EXPECT_FALSE(reached);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Lock"));
    EXPECT_EQ(m_boxes[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);

    m_answers = {QMessageBox::Ok};
    // The same chain is run again, so a stopped Run must leave nothing behind that would stop the
    // next one.
    EXPECT_TRUE(checks.Run());
    EXPECT_TRUE(reached);
}

TEST(LengthLabelTest, FollowsEveryKeystrokeAndProgrammaticText)
{
    QLineEdit edit;
    QLabel label;
    views::FollowLength(&edit, &label);
    // The label is filled as soon as it is attached, before any edit.
    EXPECT_EQ(label.text(), QStringLiteral("0 bytes"));
    QTest::keyClicks(&edit, QStringLiteral("A00"));
    EXPECT_EQ(label.text(), QStringLiteral("1.5 bytes"));
    QTest::keyClick(&edit, Qt::Key_0);
    EXPECT_EQ(label.text(), QStringLiteral("2 bytes"));
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(label.text(), QStringLiteral("1.5 bytes"));
    // QLineEdit does not emit textEdited for setText, so the label cannot depend on that signal
    // alone.
    edit.setText(QStringLiteral("A000000003000000"));
    EXPECT_EQ(label.text(), QStringLiteral("8 bytes"));
}

TEST(LengthValidatorTest, LimitsTypingButKeepsLongValuesSetByTheProgram)
{
    QLineEdit edit;
    views::LimitInput(&edit, 4, true);
    // Typed one key at a time: the first four letters are accepted and turned to upper case, the
    // fifth and sixth are refused.
    QTest::keyClicks(&edit, QStringLiteral("abcdef"));
    EXPECT_EQ(edit.text(), QStringLiteral("ABCD"));
    // QLineEdit's own maxLength would cut this text to four characters, so the limit cannot be
    // built on it.
    edit.setText(QStringLiteral("0123456789"));
    EXPECT_EQ(edit.text(), QStringLiteral("0123456789"));
}

} // namespace
