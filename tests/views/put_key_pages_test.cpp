// The put-key pages on their own: the checks as tables, what each page hands to the engine
// (captured), the step order without a reader, fresh settings and the configuration mode.
#include "views_fixture.h"

#include "engine/settings/system_settings.h"
#include "views/field_rules.h"
#include "views/key_management/new_auth_key_dlg.h"
#include "views/key_management/new_key_dlgs.h"
#include "views/key_management/new_management_key_dlg.h"
#include "views/key_rule_group.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

namespace {

using views::IniSection;

// Compared character for character with the box the pages show, so a change of wording there has
// to be made here too.
const QString kReaderBox = QStringLiteral("The IC Card Reader not connected yet!");

// Records every put as one line: the call's name, its numbers in hex, its texts.
struct Captured
{
    std::vector<std::string> calls;
    // Returned by each recorded call. The pages treat the default 0 as a successful put and then
    // show their success box.
    int result = 0;

    // The returned functions hold a copy of the line helper, which keeps a pointer to this object.
    // The Captured must therefore stay in place and outlive any page that was given its calls.
    views::PutKeyCalls Calls()
    {
        auto line = [this](std::string text) {
            calls.push_back(std::move(text));
            return result;
        };
        // Two upper-case digits per value. The expected lines in the tables rely on this fixed
        // width and case.
        auto hex = [](int v) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "%02X", v & 0xFF);
            return std::string(buf);
        };
        views::PutKeyCalls c;
        // Line format: old version, key id, new version, the keys joined without a separator, then
        // the rule and the diversification mode as decimal numbers.
        c.keySetDes = [=](uint8_t o, uint8_t id, uint8_t n, const std::string &keys, int rule,
                          int div) {
            return line("setdes " + hex(o) + " " + hex(id) + " " + hex(n) + " " + keys + " " +
                        std::to_string(rule) + " " + std::to_string(div));
        };
        c.keySetAes = [=](uint8_t o, uint8_t id, uint8_t n, const std::string &keys, int length) {
            return line("setaes " + hex(o) + " " + hex(id) + " " + hex(n) + " " + keys + " " +
                        std::to_string(length));
        };
        c.des = [=](uint8_t cur, uint8_t n, uint8_t idx, const std::string &key) {
            return line("des " + hex(cur) + " " + hex(n) + " " + hex(idx) + " " + key);
        };
        // Records the key's size in bytes and not its text: 48 hex digits are logged as 24.
        c.aes = [=](uint8_t cur, uint8_t n, uint8_t idx, const std::string &key) {
            return line("aes " + hex(cur) + " " + hex(n) + " " + hex(idx) + " " +
                        std::to_string(key.size() / 2));
        };
        // The modulus is logged by size, 256 digits as 128, while the exponent is logged in full.
        c.rsaPublic = [=](uint8_t cur, uint8_t n, uint8_t idx, const std::string &m,
                          const std::string &e) {
            return line("public " + hex(cur) + " " + hex(n) + " " + hex(idx) + " " +
                        std::to_string(m.size() / 2) + " " + e);
        };
        c.rsaPrivate = [=](uint8_t cur, uint8_t n, uint8_t idx, const std::string &m,
                           const std::string &e, int inClear) {
            return line("private " + hex(cur) + " " + hex(n) + " " + hex(idx) + " " +
                        std::to_string(m.size() / 2) + " " + e +
                        " clear=" + std::to_string(inClear));
        };
        // All five components are logged in full and in the order the engine takes them, so a
        // swapped pair would show up in the line.
        c.rsaCrt = [=](uint8_t cur, uint8_t n, uint8_t idx, const std::string &p,
                       const std::string &q, const std::string &dp, const std::string &dq,
                       const std::string &pq) {
            return line("crt " + hex(cur) + " " + hex(n) + " " + hex(idx) + " " + p + " " + q +
                        " " + dp + " " + dq + " " + pq);
        };
        return c;
    }
};

class PutKeyPagesTest : public FrameViewsTest
{
protected:
    // Builds a page on the shared runner and swaps in the recording calls before handing it over,
    // so no later click reaches the real engine. The extra arguments follow the runner in the
    // page's constructor.
    template <typename Page, typename... Args> std::unique_ptr<Page> Make(Args... args)
    {
        auto page = std::make_unique<Page>(views::Runner(), args...);
        page->SetCalls(m_captured.Calls());
        return page;
    }
    // Boxes are cleared first, so BoxTexts afterwards holds only what this click raised. Captured
    // calls are not cleared and add up over several clicks in one test. The wait comes before any
    // check reads the results.
    void Click(QPushButton *button)
    {
        m_boxes.clear();
        button->click();
        WaitIdle();
    }
    // The argument order is current, index, new version. The recorded lines put the new version
    // before the index, so the two orders must not be confused.
    static void SetVersions(const views::VersionFields &f, const char *current, const char *index,
                            const char *newVersion)
    {
        f.current->setText(QString::fromLatin1(current));
        f.index->setText(QString::fromLatin1(index));
        f.newVersion->setText(QString::fromLatin1(newVersion));
    }
    // As a fixture member it outlives the pages, which are locals of the test body. The recording
    // functions point into it.
    Captured m_captured;
};

// --- the version step of the key-set pages ---

struct VersionCase
{
    const char *name;
    // 0 replaces the set and keeps its version, 1 replaces it with the typed version, 2 creates a
    // new set and sends 00 as the old version.
    int mode;
    // Handed to SetCurrentVersion. An empty text stands for a card whose key set information has
    // not been read.
    const char *current;
    // Goes into the replace edit in mode 1 and into the create edit otherwise. Mode 0 sends the
    // current version and does not use it.
    const char *typed;
    // Replies for the question boxes, in the order in which they are raised.
    std::vector<QMessageBox::StandardButton> answers;
    std::vector<const char *> boxes; // the boxes before the result box
    const char *call;                // the old and new version sent, or null: nothing sent
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// VersionCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const VersionCase &c, std::ostream *os)
{
    *os << c.name;
}

// PutKeyPagesTest is an ordinary fixture, so the parameter is added through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class VersionStepTest : public PutKeyPagesTest, public ::testing::WithParamInterface<VersionCase>
{
};

const char *const kNeedCurrent =
    "Please get current key set information before replace key execute";
const char *const kFFMode0 = "The key set version 'FF' can't be replaced value,you can create new "
                             "version number\r\nAre you sure continue?";
const char *const kFFMode1 = "The key set version 'FF' can't be replaced with version number,you "
                             "can create new version number\r\nAre you sure continue?";
const char *const kNeedVersion = "Please input new key version number";
const char *const kSame = "New Key Version is same to current key set version\r\nAre you sure "
                          "continue";
const char *const kBad = "New key set version number incorrect,just set 01~7F (hex)";

TEST_P(VersionStepTest, ChecksAsksAndSendsTheVersions)
{
    const VersionCase &c = GetParam();
    // The reader must be connected before Execute, or the click would not get as far as the
    // version checks.
    ConnectVirtualReader();
    auto page = Make<views::CNewAuthKeyDlg>();
    page->SetCurrentVersion(QString::fromLatin1(c.current));
    page->ModeRadio(c.mode)->click();
    (c.mode == 1 ? page->ReplaceVersionEdit() : page->CreateVersionEdit())
        ->setText(QString::fromLatin1(c.typed));
    m_answers.assign(c.answers.begin(), c.answers.end());
    Click(page->ExecuteButton());
    // The expected boxes are the questions or refusals of the row, followed by the success box
    // only if something was sent. Comparing the whole list also catches an extra or missing
    // question.
    std::vector<QString> expected;
    for (const char *box : c.boxes)
        expected.push_back(QString::fromLatin1(box));
    if (c.call) {
        expected.push_back(QStringLiteral("Set New Authentication Key,Put Key Successful!!"));
        ASSERT_EQ(m_captured.calls.size(), 1u);
        // The first 15 characters are "setdes", old version, key id and new version, as in "setdes
        // 20 01 21". The keys and rule behind them are left to other tests.
        EXPECT_EQ(m_captured.calls[0].substr(0, 15), c.call);
    } else {
        EXPECT_TRUE(m_captured.calls.empty());
    }
    EXPECT_EQ(BoxTexts(), expected);
}

const QMessageBox::StandardButton kOk = QMessageBox::Ok;
const QMessageBox::StandardButton kCancel = QMessageBox::Cancel;

// A row with kCancel expects nothing sent; its kOk twin sends. Mode 2 compares versions without
// regard to case, so "2a" against "2A" asks the same-version question, and it sends upper case.
// Its limits are tried at 00, 01, 7F and 80. In mode 1 a single character gets the "please input"
// message and not the range message.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionStepTest,
    ::testing::Values(
        VersionCase{"Mode0NeedsARead", 0, "", "", {}, {kNeedCurrent}, nullptr},
        VersionCase{"Mode0Replaces20", 0, "20", "", {}, {}, "setdes 20 01 20"},
        VersionCase{"Mode0FFAsksAndGoesOn", 0, "FF", "", {kOk}, {kFFMode0}, "setdes FF 01 FF"},
        VersionCase{"Mode0FFCancelled", 0, "FF", "", {kCancel}, {kFFMode0}, nullptr},
        VersionCase{"Mode1NeedsARead", 1, "", "21", {}, {kNeedCurrent}, nullptr},
        VersionCase{"Mode1ReplacesWith21", 1, "20", "21", {}, {}, "setdes 20 01 21"},
        VersionCase{"Mode1FFAsks", 1, "FF", "21", {kOk}, {kFFMode1}, "setdes FF 01 21"},
        VersionCase{"Mode1OneCharacter", 1, "20", "2", {}, {kNeedVersion}, nullptr},
        VersionCase{"Mode1SameVersionAsks", 1, "20", "20", {kOk}, {kSame}, "setdes 20 01 20"},
        VersionCase{"Mode1SameVersionCancelled", 1, "20", "20", {kCancel}, {kSame}, nullptr},
        VersionCase{"Mode2WithoutARead", 2, "", "0a", {}, {}, "setdes 00 01 0A"},
        VersionCase{"Mode2LowerCaseIsTheSame", 2, "2A", "2a", {kOk}, {kSame}, "setdes 00 01 2A"},
        VersionCase{"Mode2Refuses00", 2, "", "00", {}, {kBad}, nullptr},
        VersionCase{"Mode2RefusesFF", 2, "", "FF", {}, {kBad}, nullptr},
        VersionCase{"Mode2RefusesLowerCaseff", 2, "", "ff", {}, {kBad}, nullptr},
        VersionCase{"Mode2Refuses80", 2, "", "80", {}, {kBad}, nullptr},
        VersionCase{"Mode2RefusesFE", 2, "", "FE", {}, {kBad}, nullptr},
        VersionCase{"Mode2RefusesNonHex", 2, "", "0G", {}, {kBad}, nullptr},
        VersionCase{"Mode2Takes7F", 2, "", "7F", {}, {}, "setdes 00 01 7F"},
        VersionCase{"Mode2Takes01", 2, "", "01", {}, {}, "setdes 00 01 01"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(PutKeyPagesTest, TheScp02PageSendsThreeKeysInOrderAndSavesEachAsItPasses)
{
    ConnectVirtualReader();
    auto page = Make<views::CNewAuthKeyDlg>();
    page->ModeRadio(2)->click();
    page->CreateVersionEdit()->setText(QStringLiteral("22"));
    views::KeyRuleGroup *rule = page->RuleGroup();
    // The rule is saved by the click itself, before Execute is pressed.
    rule->RuleRadios()[1]->click();
    EXPECT_EQ(Stored("NewAuthKey", "DerivRule"), "1");
    // A different digit for each key makes the order readable in the joined key text below.
    rule->EncKeyEdit()->setText(QString(32, QLatin1Char('1')));
    rule->MacKeyEdit()->setText(QString(32, QLatin1Char('2')));
    // 31 digits and a 'G' make the right length of 32, so only the hex check can refuse this key.
    rule->DekKeyEdit()->setText(QString(31, QLatin1Char('3')) + QLatin1Char('G'));
    Click(page->ExecuteButton());
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"DEK Key incorrect"});
    EXPECT_TRUE(m_captured.calls.empty());
    // The checks that passed saved their values.
    EXPECT_EQ(Stored("NewAuthKey", "NewVerCreate"), "22");
    EXPECT_EQ(Stored("NewAuthKey", "MacKey"), std::string(32, '2'));
    // Stored gives "<missing>" for a key that was never written. The refused DEK must leave the
    // settings alone although the fields checked before it were saved.
    EXPECT_EQ(Stored("NewAuthKey", "DekKey"), "<missing>");

    rule->DekKeyEdit()->setText(QString(32, QLatin1Char('3')));
    Click(page->ExecuteButton());
    ASSERT_EQ(m_captured.calls.size(), 1u);
    // The three keys are sent as one text of 96 digits in the order ENC, MAC, DEK. The closing "1
    // 0" is the rule chosen above and no diversification.
    EXPECT_EQ(m_captured.calls[0], "setdes 00 01 22 " + std::string(32, '1') +
                                       std::string(32, '2') + std::string(32, '3') + " 1 0");
}

TEST_F(PutKeyPagesTest, TheScp02PageDiversifiesTheMainKeyAndTakesTheDefaultKeyFromTheSettings)
{
    // Must be written before the page is made, because the test expects the main key field to be
    // filled from it as soon as the page exists.
    WriteSysConfig("[System]\r\nDefaultDesKey=00112233445566778899AABBCCDDEEFF\r\n");
    ConnectVirtualReader();
    auto page = Make<views::CNewAuthKeyDlg>();
    EXPECT_EQ(page->RuleGroup()->MainKeyEdit()->text(),
              QStringLiteral("00112233445566778899AABBCCDDEEFF"));
    page->ModeRadio(2)->click();
    // This radio belongs to the rule group and selects diversification. The ModeRadio on the line
    // before belongs to the page and selects how the version is chosen.
    page->RuleGroup()->ModeRadios()[2]->click();
    EXPECT_EQ(Stored("NewAuthKey", "DisperseMode"), "2");
    Click(page->ExecuteButton());
    ASSERT_EQ(m_captured.calls.size(), 1u);
    // With diversification the main key goes out once, as 32 digits instead of 96. The new version
    // 01 is what the create field holds with fresh settings, rule 0 is the default, and 2 is the
    // diversification mode.
    EXPECT_EQ(m_captured.calls[0], "setdes 00 01 01 00112233445566778899AABBCCDDEEFF 0 2");
    // NewKeyMode holds the version mode. It equals DisperseMode here only because both were set to
    // 2.
    EXPECT_EQ(Stored("NewAuthKey", "NewKeyMode"), "2");
}

struct Scp03Case
{
    const char *name;
    // Lengths in hex digits, not bytes.
    int enc, mac, dek;
    const char *box; // null: put with the key length
    // In bytes, so half the digit count: 48 digits give 24. It is not read for rows that expect a
    // refusal.
    int keyLength;
};

void PrintTo(const Scp03Case &c, std::ostream *os)
{
    *os << c.name;
}

class Scp03LengthTest : public PutKeyPagesTest, public ::testing::WithParamInterface<Scp03Case>
{
};

TEST_P(Scp03LengthTest, KeysOfOneAllowedLength)
{
    const Scp03Case &c = GetParam();
    ConnectVirtualReader();
    auto page = Make<views::CNewAuthKeySCP03Dlg>();
    // Creating a set needs no current version, and the create field already holds 01, so the key
    // lengths are the only thing left that can be refused.
    page->ModeRadio(2)->click();
    const int lengths[] = {c.enc, c.mac, c.dek};
    for (int i = 0; i < 3; ++i)
        page->KeyEdit(i)->setText(QString(lengths[i], QLatin1Char('A')));
    Click(page->ExecuteButton());
    if (c.box) {
        EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromLatin1(c.box)});
        EXPECT_TRUE(m_captured.calls.empty());
        return;
    }
    ASSERT_EQ(m_captured.calls.size(), 1u);
    // The accepted rows have three equal lengths, so the joined text is three times the ENC
    // length: 96 'A's for 32 digits.
    EXPECT_EQ(m_captured.calls[0],
              "setaes 00 01 01 " + std::string(3 * c.enc, 'A') + " " + std::to_string(c.keyLength));
}

const char *const kSameLength = "The key value from a Key- ENC, a Key-MAC,and a Key-DEK key having "
                                "the same length";
// Each key is checked on its own before the lengths are compared: EncOf40 also has unequal
// lengths, yet reports the ENC key. Only MixedLengths, where 32 and 48 are both allowed, reaches
// the same-length message.
INSTANTIATE_TEST_SUITE_P(Table, Scp03LengthTest,
                         ::testing::Values(Scp03Case{"AllOf32", 32, 32, 32, nullptr, 16},
                                           Scp03Case{"AllOf48", 48, 48, 48, nullptr, 24},
                                           Scp03Case{"AllOf64", 64, 64, 64, nullptr, 32},
                                           Scp03Case{"EncOf40", 40, 32, 32, "ENC Key incorrect", 0},
                                           Scp03Case{"MacOf0", 32, 0, 32, "MAC Key incorrect", 0},
                                           Scp03Case{"DekOf33", 32, 32, 33, "DEK Key incorrect", 0},
                                           Scp03Case{"MixedLengths", 32, 32, 48, kSameLength, 0}),
                         [](const auto &p) { return std::string(p.param.name); });

TEST_F(PutKeyPagesTest, Scp03LengthLabelsFollowTheKeys)
{
    auto page = Make<views::CNewAuthKeySCP03Dlg>();
    EXPECT_EQ(page->LengthLabel(0)->text(), QStringLiteral("32 bytes")); // the default AES key
    // The label shows half the digit count without rounding: 33 digits are 16.5 bytes, which lets
    // the user see that a digit is missing or left over.
    page->KeyEdit(1)->setText(QString(33, QLatin1Char('1')));
    EXPECT_EQ(page->LengthLabel(1)->text(), QStringLiteral("16.5 bytes"));
}

// --- the single-key and management pages ---

struct FieldCase
{
    const char *name;
    int page; // 0 DES, 1 AES, 2 RSA public, 3 management DES, 4 management RSA (DAP)
    // Used by pages 0 to 2 only. The management pages bring their own fixed version and index, so
    // their rows leave these empty.
    const char *current, *index, *newVersion;
    int keyDigits;      // key or modulus
    int exponentDigits; // RSA only
    // Repeated to fill the key or modulus. A non-hex letter here tests the hex check at a valid
    // length. The exponent is filled with '3' regardless.
    char filler;
    const char *box;
};

void PrintTo(const FieldCase &c, std::ostream *os)
{
    *os << c.name;
}

class FieldCheckTest : public PutKeyPagesTest, public ::testing::WithParamInterface<FieldCase>
{
};

TEST_P(FieldCheckTest, RefusesWithThePageMessageAndSendsNothing)
{
    const FieldCase &c = GetParam();
    ConnectVirtualReader();
    const QString key(c.keyDigits, QLatin1Char(c.filler));
    const QString exponent(c.exponentDigits, QLatin1Char('3'));
    QPushButton *set = nullptr;
    // The page is created inside a branch but clicked after it. Moving it into owner keeps it
    // alive, and with it the button that set points to.
    std::unique_ptr<QWidget> owner;
    if (c.page <= 1) {
        // Page numbers 0 and 1 match the constructor's own argument, DES and AES.
        auto page = Make<views::CNewKeySymmetricKeyDlg>(c.page);
        SetVersions(page->Versions(), c.current, c.index, c.newVersion);
        page->KeyEdit()->setText(key);
        set = page->SetButton();
        owner = std::move(page);
    } else if (c.page == 2) {
        auto page = Make<views::CNewKeySetRsaKeyDlg>();
        SetVersions(page->Controls().versions, c.current, c.index, c.newVersion);
        // On a fresh page the public key type is selected, so the first two rows are the modulus
        // and the exponent.
        page->Controls().rows[0]->setText(key);
        page->Controls().rows[1]->setText(exponent);
        set = page->Controls().set;
        owner = std::move(page);
    } else {
        // Kind 0 opens on DES, which is what case 3 needs. Case 4 uses kind 2 and switches to RSA
        // before the fields are filled.
        auto page = Make<views::CNewManagementKeyDlg>(c.page == 3 ? 0 : 2);
        if (c.page == 4)
            page->OnBnClickedRsa();
        page->KeyEdit()->setText(key);
        page->ExponentEdit()->setText(exponent);
        set = page->SetButton();
        owner = std::move(page);
    }
    Click(set);
    EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromLatin1(c.box)});
    EXPECT_TRUE(m_captured.calls.empty());
}

// Apart from the value under test, the fields a page checks are valid, so the message names the
// right check. Lengths are in digits: 254 is a 127-byte modulus, 255 is half a byte short of 128,
// and 2050 is 1025 bytes, one over the limit.
INSTANTIATE_TEST_SUITE_P(
    Table, FieldCheckTest,
    ::testing::Values(
        FieldCase{"DesCurrentOf1", 0, "0", "01", "01", 32, 0, 'A', "Current Key Version incorrect"},
        FieldCase{"DesIndexOf1", 0, "00", "1", "01", 32, 0, 'A', "Key Index incorrect"},
        FieldCase{"DesNewNotHex", 0, "00", "01", "0X", 32, 0, 'A', "New Key Version incorrect"},
        FieldCase{"DesKeyOf30", 0, "00", "01", "01", 30, 0, 'A', "DES Mode Key Value incorrect"},
        FieldCase{"DesKeyNotHex", 0, "00", "01", "01", 32, 0, 'Z', "DES Mode Key Value incorrect"},
        FieldCase{"AesKeyOf40", 1, "00", "01", "01", 40, 0, 'A', "AES Mode Key Value incorrect"},
        FieldCase{"RsaIndexOf1", 2, "00", "1", "01", 256, 6, 'A', "Key Index Incorrect!"},
        FieldCase{"RsaModulusOf255", 2, "00", "01", "01", 255, 6, 'A',
                  "RSA Public Key Modulus Incorrect!"},
        FieldCase{"RsaModulusNotHex", 2, "00", "01", "01", 256, 6, 'x',
                  "RSA Public Key Modulus Incorrect!"},
        FieldCase{"RsaExponentOf0", 2, "00", "01", "01", 256, 0, 'A',
                  "RSA Public Key Exponent Incorrect!"},
        FieldCase{"ManagementDesOf31", 3, "", "", "", 31, 0, 'A', "3DES Key incorrect"},
        FieldCase{"ManagementModulusOf254", 4, "", "", "", 254, 2, 'A',
                  "RSA Key Modulus incorrect"},
        FieldCase{"ManagementModulusOver1024Bytes", 4, "", "", "", 2050, 2, 'A',
                  "RSA Key Modulus incorrect"},
        FieldCase{"ManagementModulusNotHex", 4, "", "", "", 256, 2, 'g',
                  "RSA Key Modulus incorrect"},
        FieldCase{"ManagementExponentOf1", 4, "", "", "", 256, 1, 'A',
                  "RSA Key Exponent incorrect"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(PutKeyPagesTest, WithoutAReaderTheSingleKeyPagesShowOnlyTheReaderBox)
{
    MarkConnected(false);
    auto des = Make<views::CNewKeySymmetricKeyDlg>(0);
    // A key this short would be refused by the field check. Seeing only the reader box shows that
    // the connection is tested first.
    des->KeyEdit()->setText(QStringLiteral("1"));
    Click(des->SetButton());
    EXPECT_EQ(BoxTexts(), std::vector<QString>{kReaderBox});
    auto rsa = Make<views::CNewKeySetRsaKeyDlg>();
    Click(rsa->Controls().set);
    EXPECT_EQ(BoxTexts(), std::vector<QString>{kReaderBox});
    auto receipt = Make<views::CNewManagementKeyDlg>(1);
    Click(receipt->SetButton());
    EXPECT_EQ(BoxTexts(), std::vector<QString>{kReaderBox});
    EXPECT_TRUE(m_captured.calls.empty());
}

TEST_F(PutKeyPagesTest, AnAesKeyOf48CharactersIsPutWith24Bytes)
{
    ConnectVirtualReader();
    auto page = Make<views::CNewKeySymmetricKeyDlg>(1);
    // Index 02 and version 41 differ on purpose: the recorded "41 02" would come out reversed if
    // the page mixed them up.
    SetVersions(page->Versions(), "00", "02", "41");
    page->KeyEdit()->setText(QString(48, QLatin1Char('C')));
    Click(page->SetButton());
    EXPECT_EQ(m_captured.calls, std::vector<std::string>{"aes 00 41 02 24"});
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Put AES Mode Key Successful!"});
    // AES values have their own keys in the section that the DES mode of the same page shares.
    EXPECT_EQ(Stored("NewSymmeticKey", "AesKeyId"), "02");
    EXPECT_EQ(Stored("NewSymmeticKey", "AESKey"), std::string(48, 'C'));
}

TEST_F(PutKeyPagesTest, CrtComponentsReachTheEngineEachWithItsOwnLengthAndNoVersionIsSaved)
{
    ConnectVirtualReader();
    auto page = Make<views::CNewKeySetRsaKeyDlg>();
    // The private type has to be chosen first, because the CRT choice is hidden while the public
    // key type is selected.
    page->Controls().privateKey->click();
    page->Controls().crt->click();
    EXPECT_EQ(Stored("NewRsaKey", "PrivateKeyMode"), "1");
    EXPECT_EQ(page->Controls().typeName->text(), QStringLiteral("RSA Private Key - in CRT Format"));
    SetVersions(page->Controls().versions, "00", "01", "43");
    // The rows are P, Q, PQ, DP, DQ.
    page->Controls().rows[0]->setText(QStringLiteral("01"));
    // The components are one to five bytes long, each with its own digit, so a component that was
    // swapped, cut or padded to a common length would change the recorded line.
    page->Controls().rows[1]->setText(QStringLiteral("0202"));
    page->Controls().rows[2]->setText(QStringLiteral("030303"));
    page->Controls().rows[3]->setText(QStringLiteral("04040404"));
    page->Controls().rows[4]->setText(QStringLiteral("0505050505"));
    Click(page->Controls().set);
    // The engine takes P, Q, DP, DQ, PQ.
    EXPECT_EQ(m_captured.calls,
              std::vector<std::string>{"crt 00 43 01 01 0202 04040404 0505050505 030303"});
    EXPECT_EQ(Stored("NewRsaKey", "PrivatePQ"), "030303");
    // The other values of the page are saved on a put, but the new version of a private key is
    // not, so the key stays unwritten.
    EXPECT_EQ(Stored("NewRsaKey", "PrivateNewVer"), "<missing>");
}

TEST_F(PutKeyPagesTest, TheRsaPageFromFreshSettings)
{
    auto page = Make<views::CNewKeySetRsaKeyDlg>();
    const views::RsaControls &c = page->Controls();
    EXPECT_TRUE(c.publicKey->isChecked());
    EXPECT_EQ(c.versions.current->text(), QStringLiteral("00"));
    EXPECT_EQ(c.versions.index->text(), QStringLiteral("01"));
    EXPECT_EQ(c.versions.newVersion->text(), QStringLiteral("01"));
    EXPECT_EQ(c.typeValue->text(), QStringLiteral("A0&A1"));
    // isHidden is used because the page is never shown: isVisible would be false for all its
    // widgets, while isHidden is true only for those hidden explicitly.
    EXPECT_TRUE(c.crt->isHidden());
    EXPECT_TRUE(c.rows[2]->isHidden());
    EXPECT_EQ(c.labels[0]->text(), QStringLiteral("Modulus:"));

    c.privateKey->click();
    EXPECT_EQ(Stored("NewRsaKey", "RsaKeyType"), "1");
    EXPECT_TRUE(c.modExp->isChecked());
    EXPECT_TRUE(c.modulusEncrypted->isChecked());
    EXPECT_EQ(c.typeValue->text(), QStringLiteral("A0&A2"));
    // The box starts ticked, so this click unticks it. The value saved for the unticked state is
    // 1, and the type changes from A0&A2 to the clear-text A0&A1.
    c.modulusEncrypted->click();
    EXPECT_EQ(Stored("NewRsaKey", "PrivateModulusEncrypted"), "1");
    EXPECT_EQ(c.typeValue->text(), QStringLiteral("A0&A1"));
    EXPECT_EQ(c.typeName->text(), QStringLiteral("RSA Private Key - private 'exponent d component' "
                                                 "& 'modulus N component' (clear text)"));
    c.crt->click();
    // The fifth row is used only by CRT, which has five components against two for modulus and
    // exponent.
    EXPECT_FALSE(c.rows[4]->isHidden());
    EXPECT_EQ(c.labels[4]->text(), QStringLiteral("DQ:"));
    EXPECT_EQ(c.typeValue->text(), QStringLiteral("A4\u3001A5\u3001A6\u3001A7\u3001A8"));

    // Reopened, the page shows the saved choices.
    auto again = Make<views::CNewKeySetRsaKeyDlg>();
    // The second page takes its state from the settings that the clicks above saved, not from the
    // first page, which is still open.
    EXPECT_TRUE(again->Controls().privateKey->isChecked());
    EXPECT_TRUE(again->Controls().crt->isChecked());
}

TEST_F(PutKeyPagesTest, ManagementKindsOpenOnDesWithTheirFixedVersions)
{
    // Indexed by kind, so the order must follow the page's kinds: 70 for kind 0 up to 75 for kind
    // 3.
    const char *const versions[] = {"70", "71", "73", "75"};
    for (int kind = 0; kind < 4; ++kind) {
        auto page = Make<views::CNewManagementKeyDlg>(kind);
        EXPECT_TRUE(page->SchemeRadio(views::kSchemeDes)->isChecked()) << kind;
        EXPECT_EQ(page->Scheme(), views::kSchemeDes);
        EXPECT_TRUE(page->KeyEdit()->text().isEmpty());
        EXPECT_EQ(page->KeyIndexEdit()->text(), QStringLiteral("01"));
        EXPECT_EQ(page->KeyVersionEdit()->text(), QString::fromLatin1(versions[kind]));
        EXPECT_EQ(page->TypeValueEdit()->text(), QStringLiteral("80"));
        // Kind 3 is the only one without an RSA choice, so its radio must be hidden while the
        // other three show it.
        EXPECT_EQ(page->SchemeRadio(views::kSchemeRsa)->isHidden(), kind == 3) << kind;
    }
    // A stored RSA choice does not bring RSA to the CLFDB page.
    WriteSysConfig("[NewCLFDBKey]\r\nCLFDBKeyType=2\r\n");
    auto clfdb = Make<views::CNewManagementKeyDlg>(3);
    EXPECT_EQ(clfdb->Scheme(), views::kSchemeDes);
}

struct ManagementPutCase
{
    const char *name;
    int kind;
    // The full recorded line, including the kind's fixed version and index 01, neither of which
    // the test types in.
    const char *call;
    const char *typeValue;
};

void PrintTo(const ManagementPutCase &c, std::ostream *os)
{
    *os << c.name;
}

class ManagementRsaTest : public PutKeyPagesTest,
                          public ::testing::WithParamInterface<ManagementPutCase>
{
};

TEST_P(ManagementRsaTest, TheKindDecidesPublicOrPrivate)
{
    const ManagementPutCase &c = GetParam();
    ConnectVirtualReader();
    auto page = Make<views::CNewManagementKeyDlg>(c.kind);
    page->SchemeRadio(views::kSchemeRsa)->click();
    EXPECT_EQ(page->TypeValueEdit()->text(), QString::fromLatin1(c.typeValue));
    // 256 digits are recorded as a 128-byte modulus.
    page->KeyEdit()->setText(QString(256, QLatin1Char('B')));
    page->ExponentEdit()->setText(QStringLiteral("010001"));
    Click(page->SetButton());
    EXPECT_EQ(m_captured.calls, std::vector<std::string>{c.call});
    // The settings key is the kind's name followed by "KeyType" in the kind's own section, for
    // example DAPKeyType in NewDAPKey. The value 2 stands for RSA.
    EXPECT_EQ(
        Stored(views::kManagementKinds[static_cast<size_t>(c.kind)].section,
               std::string(views::kManagementKinds[static_cast<size_t>(c.kind)].name) + "KeyType"),
        "2");
}

// Only the receipt kind sends a private key, with the clear flag at 0 and type A0&A2. The other
// two send a public key as A0&A1.
INSTANTIATE_TEST_SUITE_P(
    Table, ManagementRsaTest,
    ::testing::Values(ManagementPutCase{"Token", 0, "public 00 70 01 128 010001", "A0&A1"},
                      ManagementPutCase{"Receipt", 1, "private 00 71 01 128 010001 clear=0",
                                        "A0&A2"},
                      ManagementPutCase{"Dap", 2, "public 00 73 01 128 010001", "A0&A1"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(PutKeyPagesTest, KeyType3ChoosesNoSchemeAndSendsNothing)
{
    // The stored type must be in place before the page is made, since the page picks its scheme
    // from it when it opens.
    WriteSysConfig("[NewDAPKey]\r\nDAPKeyType=3\r\n");
    ConnectVirtualReader();
    auto page = Make<views::CNewManagementKeyDlg>(2);
    EXPECT_EQ(page->Scheme(), views::kSchemeNone);
    for (int scheme = 0; scheme < 4; ++scheme)
        EXPECT_FALSE(page->SchemeRadio(scheme)->isChecked());
    // The reader is connected, so the click gets past that check and ends in the page's failure
    // box without any put.
    Click(page->SetButton());
    EXPECT_TRUE(m_captured.calls.empty());
    // An assertion, not an expectation, because the next lines index the first box.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("Set DAP Key failed!"));
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Set DAP Key"));
}

// --- configuration mode ---

TEST_F(PutKeyPagesTest, ConfigurationModeCollectsIntoNewGPSConfigAndSetsEveryOutput)
{
    const auto config = IniSection::Mode::Configuration;
    // No runner is passed: in this mode the page only checks, saves and hands out values. These
    // pages are therefore built directly and not through Make.
    views::CNewAuthKeyDlg scp02(nullptr, config);
    EXPECT_TRUE(scp02.ExecuteButton()->isHidden());
    scp02.ModeRadio(0)->click();
    views::KeySetConfig out;
    // Filled with leftovers on purpose. The zeros and empty text checked below prove that the call
    // sets the fields it does not use as well.
    out.oldVersion = 0x55;
    out.newVersion = 0x66;
    out.encKey = QStringLiteral("stale");
    // 0 means the values were accepted and written to out; a refused field returns 1, as further
    // down.
    ASSERT_EQ(scp02.GetMainKeyConfig(out), 0);
    EXPECT_EQ(out.mode, 0u);
    EXPECT_EQ(out.oldVersion, 0);
    EXPECT_EQ(out.newVersion, 0);
    EXPECT_EQ(out.keyId, 1);
    EXPECT_TRUE(out.encKey.isEmpty());
    EXPECT_EQ(out.mainKey.toStdString(), SystemSettings::kDefaultDesKey);
    // All pages share one section here, so the key is the page's usual section name followed by
    // the usual key name: "NewAuthKey" and "MainKey".
    EXPECT_EQ(Stored("NewGPSConfig", "NewAuthKeyMainKey"), SystemSettings::kDefaultDesKey);
    EXPECT_EQ(Stored("NewGPSConfig", "NewAuthKeyNewKeyMode"), "0");

    scp02.ModeRadio(1)->click();
    scp02.ReplaceVersionEdit()->setText(QStringLiteral("25"));
    // No current version is needed and nothing is asked.
    ASSERT_EQ(scp02.GetThreeKeysConfig(out), 0);
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(out.mode, 1u);
    EXPECT_EQ(out.oldVersion, 0);
    // The typed version is read as hexadecimal, so "25" becomes 0x25, which is 37.
    EXPECT_EQ(out.newVersion, 0x25);
    // The main key left in out by the earlier call must be cleared when three keys are collected.
    EXPECT_TRUE(out.mainKey.isEmpty());
    EXPECT_EQ(Stored("NewGPSConfig", "NewAuthKeyNewVerReplace"), "25");
    EXPECT_EQ(Stored("NewGPSConfig", "NewAuthKeyDekKey"), SystemSettings::kDefaultDesKey);
    // FF lies outside 01 to 7F. In this mode the replace version is held to that range, and the
    // refusal shows the same box as for a created version.
    scp02.ReplaceVersionEdit()->setText(QStringLiteral("FF"));
    EXPECT_EQ(scp02.GetThreeKeysConfig(out), 1);
    EXPECT_EQ(BoxTexts(), std::vector<QString>{kBad});

    views::CNewKeySymmetricKeyDlg aes(nullptr, 1, config);
    EXPECT_TRUE(aes.SetButton()->isHidden());
    SetVersions(aes.Versions(), "00", "01", "31");
    // 64 digits are a 32-byte AES key, the longest of the allowed lengths.
    aes.KeyEdit()->setText(QString(64, QLatin1Char('E')));
    views::SingleKeyConfig single;
    ASSERT_EQ(aes.GetKeyConfig(single), 0);
    EXPECT_EQ(single.newVersion, 0x31);
    EXPECT_EQ(Stored("NewGPSConfig", "NewSymmeticKeyAesNewVer"), "31");
    EXPECT_EQ(Stored("NewGPSConfig", "NewSymmeticKeyAESKey"), std::string(64, 'E'));

    views::CNewKeySetRsaKeyDlg rsa(nullptr, config);
    EXPECT_TRUE(rsa.Controls().set->isHidden());
    // 7 is neither of the possible answers, so the zeros below must have been written by
    // GetKeyKind.
    uint32_t isPrivate = 7, crt = 7;
    rsa.GetKeyKind(isPrivate, crt);
    EXPECT_EQ(isPrivate, 0u);
    EXPECT_EQ(crt, 0u);
    rsa.Controls().rows[0]->setText(QStringLiteral("AABB"));
    rsa.Controls().rows[1]->setText(QStringLiteral("03"));
    views::RsaKeyConfig rsaOut;
    ASSERT_EQ(rsa.GetModExpConfig(rsaOut), 0);
    EXPECT_EQ(rsaOut.modulus, QStringLiteral("AABB"));
    EXPECT_EQ(Stored("NewGPSConfig", "NewRsaKeyPublicKeyModulus"), "AABB");

    views::CNewManagementKeyDlg receipt(nullptr, 1, config);
    EXPECT_TRUE(receipt.SetButton()->isHidden());
    receipt.KeyEdit()->setText(QString(32, QLatin1Char('D')));
    views::ManagementKeyConfig management;
    ASSERT_EQ(receipt.GetSymmetricKeyConfig(management), 0);
    // The fixed version of kind 1, shown as "71" in the field, arrives as the number 0x71.
    EXPECT_EQ(management.keyVersion, 0x71);
    EXPECT_EQ(management.keyIndex, 1);
    // Section name and key name are joined here too, which is why ReceiptKey appears twice. The
    // value 0 is the DES scheme.
    EXPECT_EQ(Stored("NewGPSConfig", "NewReceiptKeyReceiptKeyType"), "0");
    EXPECT_EQ(Stored("NewGPSConfig", "NewReceiptKeyReceiptDesKey"), std::string(32, 'D'));

    // The direct-mode sections are untouched.
    for (const char *section : {"NewAuthKey", "NewSymmeticKey", "NewRsaKey", "NewReceiptKey"})
        EXPECT_EQ(ini::KeyNames(ini::SysConfigPath(), section).size(), 0u) << section;
    EXPECT_TRUE(m_captured.calls.empty());
}

TEST(FieldRulesTest, KeySetVersionsRunFrom01To7F)
{
    using views::rules::IsKeySetVersion;
    // Both ends of the range and both letter cases are accepted.
    for (const char *good : {"01", "0a", "0A", "7F", "7f", "21"})
        EXPECT_TRUE(IsKeySetVersion(QString::fromLatin1(good))) << good;
    // Exactly two digits are required: "001" has a valid value but is too long. " 1" has the right
    // length, so it is refused for the blank, which a lenient number parser might skip.
    for (const char *bad : {"", "1", "001", "00", "80", "FE", "FF", "ff", "0G", " 1"})
        EXPECT_FALSE(IsKeySetVersion(QString::fromLatin1(bad))) << bad;
}

} // namespace
