// The shared field rules and the privilege model under the switch panel, the privileges map and
// the lamps: hex and length rules, install parameters, text to bytes to bits and back.
#include "views_fixture.h"

#include "controls/switch_button.h"
#include "views/field_rules.h"
#include "views/privilege_panels.h"
#include "views/privileges_map_dlg.h"

#include <QLabel>
#include <QLineEdit>

#include <string>
#include <vector>

namespace {

using namespace views;

// Builds whole bytes by repeating one digit, so the length is even: Hex(5) is ten characters of
// 'A'. Odd-length or non-hex samples have to be written out as literals.
QString Hex(int bytes, char digit = 'A')
{
    return QString(bytes * 2, QLatin1Char(digit));
}

// The rule is held as std::function so that rules with different extra arguments fit one table.
// The name also becomes the test's suffix, so it must be unique in the table and made of letters,
// digits or underscores.
struct RuleCase
{
    const char *name;
    std::function<bool(const QString &)> rule;
    QString text;
    bool passes;
};

class FieldRuleTest : public ::testing::TestWithParam<RuleCase>
{
};

TEST_P(FieldRuleTest, AcceptsOnlyWhatTheRuleAllows)
{
    EXPECT_EQ(GetParam().rule(GetParam().text), GetParam().passes) << GetParam().name;
}

// These wrappers reduce the rules to one signature and fix their extra arguments: a byte limit for
// kShortAid, the "empty allowed" flag for kOptionalPrivileges, a digit count for kTwoDigits.
const auto kAid = [](const QString &t) { return rules::IsAid(t); };
const auto kOptionalAid = [](const QString &t) { return rules::IsEmptyOrAid(t); };
const auto kParam = [](const QString &t) { return rules::IsEmptyOrEvenHex(t); };
const auto kShortAid = [](const QString &t) { return rules::IsEvenHex(t, rules::kMaxAidBytes); };
const auto kPrivileges = [](const QString &t) { return rules::IsPrivileges(t); };
const auto kOptionalPrivileges = [](const QString &t) { return rules::IsPrivileges(t, true); };
const auto kTwoDigits = [](const QString &t) { return rules::IsExactHex(t, 2); };

// Limits are tested from both sides: 4 and 5 bytes, 16 and 17 bytes, 255 and 256 bytes. The
// malformed AIDs are long enough to pass the length check: AidOdd has 11 digits and AidTypo has 12
// characters, so only the odd count or the 'G' can make them fail.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldRuleTest,
    ::testing::Values(
        RuleCase{"Aid4Bytes", kAid, Hex(4), false}, RuleCase{"Aid5Bytes", kAid, Hex(5), true},
        RuleCase{"Aid16Bytes", kAid, Hex(16), true}, RuleCase{"Aid17Bytes", kAid, Hex(17), false},
        RuleCase{"AidOdd", kAid, QStringLiteral("D0D1D2D3D4D"), false},
        RuleCase{"AidTypo", kAid, QStringLiteral("D0D1D2D3D4DG"), false},
        RuleCase{"AidLowerCase", kAid, QStringLiteral("d0d1d2d3d4"), true},
        RuleCase{"AidEmpty", kAid, QString(), false},
        RuleCase{"OptionalAidEmpty", kOptionalAid, QString(), true},
        RuleCase{"OptionalAidOdd", kOptionalAid, QStringLiteral("A"), false},
        RuleCase{"ParamEmpty", kParam, QString(), true},
        RuleCase{"ParamOdd", kParam, QStringLiteral("EF0"), false},
        RuleCase{"ParamTypo", kParam, QStringLiteral("EG00"), false},
        RuleCase{"Param255Bytes", kParam, Hex(255), true},
        RuleCase{"Param256Bytes", kParam, Hex(256), false},
        RuleCase{"ShortAid3Bytes", kShortAid, Hex(3), true},
        RuleCase{"ShortAid17Bytes", kShortAid, Hex(17), false},
        RuleCase{"ShortAidEmpty", kShortAid, QString(), false},
        RuleCase{"Privileges1Byte", kPrivileges, QStringLiteral("80"), true},
        RuleCase{"Privileges3Bytes", kPrivileges, QStringLiteral("800000"), true},
        RuleCase{"Privileges2Bytes", kPrivileges, QStringLiteral("8000"), false},
        RuleCase{"PrivilegesNotHex", kPrivileges, QStringLiteral("ZZ"), false},
        RuleCase{"PrivilegesOneDigit", kPrivileges, QStringLiteral("8"), false},
        RuleCase{"PrivilegesEmpty", kPrivileges, QString(), false},
        RuleCase{"OptionalPrivilegesEmpty", kOptionalPrivileges, QString(), true},
        RuleCase{"OptionalPrivileges2Bytes", kOptionalPrivileges, QStringLiteral("8000"), false},
        RuleCase{"StateTwoDigits", kTwoDigits, QStringLiteral("7F"), true},
        RuleCase{"StateOneDigit", kTwoDigits, QStringLiteral("7"), false},
        RuleCase{"StateNotHex", kTwoDigits, QStringLiteral("7G"), false}),
    [](const ::testing::TestParamInfo<RuleCase> &param) { return std::string(param.param.name); });

TEST(InstallParametersTest, C9HeaderWithBerLengthThenTheFurtherParameters)
{
    // With no first argument the C9 header is still written, with length 00, and the further
    // parameters follow it.
    EXPECT_EQ(rules::InstallParameters({}, QStringLiteral("EF00")),
              (std::vector<uint8_t>{0xC9, 0x00, 0xEF, 0x00}));
    // 200 is 0xC8 and does not fit the one-byte BER form, which ends at 127, so the length takes
    // two bytes, 81 C8. The total is 1 tag + 2 length + 200 data = 203.
    const std::vector<uint8_t> long200 = rules::InstallParameters(Hex(200, '1'), {});
    ASSERT_EQ(long200.size(), 203u);
    // Four bytes are enough to show the tag, both length bytes and the first data byte, 0x11 from
    // the repeated '1'.
    EXPECT_EQ(std::vector<uint8_t>(long200.begin(), long200.begin() + 4),
              (std::vector<uint8_t>{0xC9, 0x81, 0xC8, 0x11}));
    // The size counts the header as well: 1 + 2 + 200 for the C9 part, then 2 further bytes, makes
    // 205.
    EXPECT_EQ(rules::InstallParametersSize(Hex(200), Hex(2)), 205);
}

// --- The privilege model ---

struct TextCase
{
    const char *name;
    QString text;
    PrivilegeBytes bytes;
};

class PrivilegeTextTest : public ::testing::TestWithParam<TextCase>
{
};

TEST_P(PrivilegeTextTest, TextStandsForThreeBytes)
{
    EXPECT_EQ(privileges::FromText(GetParam().text), GetParam().bytes);
}

// Text fills the three bytes from the left and the rest stay zero. A lone digit is the high
// nibble, so "9" gives 0x90 and not 0x09.
INSTANTIATE_TEST_SUITE_P(
    Table, PrivilegeTextTest,
    ::testing::Values(TextCase{"Empty", {}, {0, 0, 0}},
                      TextCase{"OneByte", QStringLiteral("C0"), {0xC0, 0, 0}},
                      TextCase{"LowerCase", QStringLiteral("c0"), {0xC0, 0, 0}},
                      TextCase{"OddReadWithZero", QStringLiteral("9"), {0x90, 0, 0}},
                      TextCase{"OneDigit8", QStringLiteral("8"), {0x80, 0, 0}},
                      TextCase{"ThreeBytes", QStringLiteral("800080"), {0x80, 0, 0x80}}),
    [](const ::testing::TestParamInfo<TextCase> &param) { return std::string(param.param.name); });

struct ChangeCase
{
    const char *name;
    PrivilegeBytes bytes;
    // The text shown before the change. Its length matters as well as the bytes, because text
    // already three bytes long is not shortened again.
    QString current;
    QString text;
};

class PrivilegeChangeTest : public ::testing::TestWithParam<ChangeCase>
{
};

TEST_P(PrivilegeChangeTest, OneByteUntilTheTextIsThreeBytesLong)
{
    EXPECT_EQ(privileges::TextAfterChange(GetParam().bytes, GetParam().current), GetParam().text);
}

// The short form is kept only while bytes two and three are zero and the current text is not yet
// three bytes long. StaysThreeBytes has the same bytes as FirstByteOnly, yet gives "800000"
// because its current text is "808000".
INSTANTIATE_TEST_SUITE_P(
    Table, PrivilegeChangeTest,
    ::testing::Values(
        ChangeCase{"FirstByteOnly", {0x80, 0, 0}, QStringLiteral("00"), QStringLiteral("80")},
        ChangeCase{
            "ThirdByteUsed", {0x80, 0, 0x80}, QStringLiteral("80"), QStringLiteral("800080")},
        ChangeCase{
            "SecondByteUsed", {0xC0, 0x08, 0}, QStringLiteral("C0"), QStringLiteral("C00800")},
        ChangeCase{
            "StaysThreeBytes", {0x80, 0, 0}, QStringLiteral("808000"), QStringLiteral("800000")},
        ChangeCase{"EmptyText", {0x10, 0, 0}, QString(), QStringLiteral("10")}),
    [](const ::testing::TestParamInfo<ChangeCase> &param) {
        return std::string(param.param.name);
    });

// Bits are numbered from the most significant end: bit 0 is 0x80 of the first byte, and bit 12 is
// byte 12 / 8 = 1 with mask 0x80 >> 4 = 0x08.
TEST(PrivilegeBitTest, BitIndexSelectsByteAndMask)
{
    for (int bit = 0; bit < kPrivilegeCount; ++bit) {
        PrivilegeBytes bytes{};
        privileges::SetBit(bytes, bit, true);
        PrivilegeBytes expected{};
        expected[static_cast<size_t>(bit / 8)] = static_cast<uint8_t>(0x80 >> (bit % 8));
        // Comparing the whole array, not just the one bit, also shows that no neighbouring bit was
        // touched.
        EXPECT_EQ(bytes, expected) << bit;
        EXPECT_TRUE(privileges::BitSet(bytes, bit));
        privileges::SetBit(bytes, bit, false);
        EXPECT_EQ(bytes, PrivilegeBytes{});
    }
    // Every real bit is set here, so a false result can only come from the range check on the
    // index, one past the end and one below zero.
    EXPECT_FALSE(privileges::BitSet({0xFF, 0xFF, 0xFF}, kPrivilegeCount));
    EXPECT_FALSE(privileges::BitSet({0xFF, 0xFF, 0xFF}, -1));
}

// --- The privileges map on the switch panel ---

class PrivilegesMapTest : public ViewsTest
{
protected:
    // Bits are gathered in ascending order, so the expected lists must be written in ascending
    // order too.
    std::vector<int> OnSwitches() const
    {
        std::vector<int> on;
        for (int bit = 0; bit < kPrivilegeCount; ++bit)
            if (m_dialog.Switches()->Switch(bit)->GetState() == 1)
                on.push_back(bit);
        return on;
    }
    // Goes through the button's own click, so the dialog reacts as it does to a user and updates
    // the text.
    void Click(int bit) { m_dialog.Switches()->Switch(bit)->click(); }
    QString Text() const { return m_dialog.Edit()->text(); }

    CPrivilegesMapDlg m_dialog;
};

// Bit indexes in the same numbering as BitSet, which also serve as switch and lamp indexes.
// kReceiptGeneration, 16, is the top bit of the third byte.
constexpr int kSecurityDomain = 0;
constexpr int kDapVerification = 1;
constexpr int kCardLock = 3;
constexpr int kTrustedPath = 8;
constexpr int kGlobalLock = 12;
constexpr int kReceiptGeneration = 16;

TEST_F(PrivilegesMapTest, EmptyOrOddTextStartsFromThreeZeroBytes)
{
    // "808" is odd, and SetPrivilegesText replaces it with zeros. Odd text typed into the edit is
    // treated differently: it is read with a zero appended.
    for (const QString &given : {QString(), QStringLiteral("808")}) {
        m_dialog.SetPrivilegesText(given);
        EXPECT_EQ(Text(), QStringLiteral("000000"));
        EXPECT_TRUE(OnSwitches().empty());
    }
    m_dialog.OnBnClickedOk();
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    EXPECT_EQ(m_dialog.PrivilegesText(), QStringLiteral("000000"));
}

TEST_F(PrivilegesMapTest, SwitchesAndTextFollowEachOther)
{
    // 0xC0 is 1100 0000, so bits 0 and 1 are on.
    m_dialog.SetPrivilegesText(QStringLiteral("C0"));
    EXPECT_EQ(OnSwitches(), (std::vector<int>{kSecurityDomain, kDapVerification}));
    // Bit 12 is 0x08 in the second byte, which no longer fits the one-byte form, so the text grows
    // from "C0" to "C00800".
    Click(kGlobalLock);
    EXPECT_EQ(Text(), QStringLiteral("C00800"));

    // Setting one-byte text turns the switches off and also brings back the short form, so the
    // next click gives "80" and not "800000".
    m_dialog.Edit()->setText(QStringLiteral("00"));
    Click(kSecurityDomain);
    EXPECT_EQ(Text(), QStringLiteral("80"));
    Click(kReceiptGeneration);
    EXPECT_EQ(Text(), QStringLiteral("800080"));
    // Turning the third-byte bit off again leaves six digits: the text grows when needed but does
    // not shrink on a click.
    Click(kReceiptGeneration);
    EXPECT_EQ(Text(), QStringLiteral("800000"));
}

TEST_F(PrivilegesMapTest, OkTakesOnlyOneOrThreeBytesOfHex)
{
    for (const char *typed : {"8", "8000", "ZZ"}) {
        // Boxes pile up across rounds, so they are cleared to let each round see only its own
        // message.
        m_boxes.clear();
        m_dialog.Edit()->setText(QString::fromLatin1(typed));
        m_dialog.OnBnClickedOk();
        EXPECT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("Privileges incorrect!!")})
            << typed;
        EXPECT_NE(m_dialog.result(), QDialog::Accepted);
    }
    // Text that OK refuses still drives the switches while it is being typed: "8" reads as 0x80,
    // bit 0.
    m_dialog.Edit()->setText(QStringLiteral("8"));
    EXPECT_EQ(OnSwitches(), std::vector<int>{kSecurityDomain});

    m_dialog.Edit()->setText(QStringLiteral("c0"));
    EXPECT_EQ(OnSwitches(), (std::vector<int>{kSecurityDomain, kDapVerification}));
    m_dialog.OnBnClickedOk();
    EXPECT_EQ(m_dialog.result(), QDialog::Accepted);
    // The accepted text comes back as typed, in lower case.
    EXPECT_EQ(m_dialog.PrivilegesText(), QStringLiteral("c0"));
}

TEST_F(PrivilegesMapTest, TypedOddDigitReadsAsItsHighNibble)
{
    // "9" reads as 0x90, 1001 0000, so bits 0 and 3 are on.
    m_dialog.Edit()->setText(QStringLiteral("9"));
    EXPECT_EQ(OnSwitches(), (std::vector<int>{kSecurityDomain, kCardLock}));
    m_dialog.Edit()->setText(QStringLiteral("00"));
    Click(kSecurityDomain);
    Click(kTrustedPath);
    EXPECT_EQ(Text(), QStringLiteral("808000"));
    Click(kTrustedPath);
    EXPECT_EQ(Text(), QStringLiteral("800000"));
}

TEST(PrivilegeLampTest, LampsLightForTheirBitsWithTheirOwnCaptions)
{
    CPrivilegeLampPanel lamps(kLampCaptions);
    CPrivilegeSwitchPanel switches(kSwitchCaptions);
    lamps.SetPrivileges(privileges::FromText(QStringLiteral("800080")));
    // The loop checks the unlit lamps too, so a lamp lit by a wrong bit would fail here.
    for (int bit = 0; bit < kPrivilegeCount; ++bit)
        EXPECT_EQ(lamps.IsLit(bit), bit == kSecurityDomain || bit == kReceiptGeneration) << bit;
    // Lamps and switches are built from separate caption tables whose wording differs at bits 9
    // and 19, so each text is compared literally.
    EXPECT_EQ(lamps.Lamp(9)->text(), QStringLiteral("Authorized Managenment"));
    EXPECT_EQ(switches.Switch(9)->text(), QStringLiteral("Authorized Management"));
    EXPECT_EQ(lamps.Lamp(19)->text(), QStringLiteral("Contactless Self-Activation"));
    EXPECT_EQ(switches.Switch(19)->text(), QStringLiteral("Contactless Self Activation"));
    lamps.Clear();
    EXPECT_FALSE(lamps.IsLit(kSecurityDomain));
}

} // namespace
