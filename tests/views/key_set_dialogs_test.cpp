// The key-set and security-domain dialogs and the configuration-mode key editors: what each
// refuses, with which message, and what an accepted one hands back.
#include "views_fixture.h"

#include "views/add_modify_aes_key_set_dlg.h"
#include "views/add_modify_key_set_dlg.h"
#include "views/add_modify_sd_info_dlg.h"
#include "views/key_rule_group.h"
#include "views/sscp_config_pages.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace {

using views::CRecordDialog;

// Fills in the key-set, security-domain and configuration-mode editors, presses OK or validates,
// and compares the message with the expected one. In the tables an empty message stands for
// acceptance, after which the dialog tests also look at the values handed back. Dialogs need their
// mode and any record to modify before OnInitDialog(), and their input before OK. Sets written to
// SysConfig.ini supply the names that are already taken. kDes is the valid 32-digit key of the
// tables, and also the preset expected in a new DES form.
const QString kDes = QStringLiteral("9C27E1B05DA83F6612C4E7093BD58A71");

// Counts digits, so that odd lengths are possible: Hex(31) is fifteen and a half bytes.
QString Hex(int digits, char c = 'A')
{
    return QString(digits, QLatin1Char(c));
}

class DialogTest : public FrameViewsTest
{
protected:
    // The box of the last OK (empty when accepted) and whether the dialog closed with OK.
    QString Outcome(CRecordDialog &dialog)
    {
        // Removes boxes of an earlier OK, which could otherwise be taken for the answer to this
        // one.
        m_boxes.clear();
        // Called directly, without exec(), so no event loop has to run and the result can be read
        // on the next line.
        dialog.OnOK();
        if (dialog.result() == QDialog::Accepted)
            return QString();
        // A refusal without a message gets a text of its own, because an empty string would look
        // like acceptance.
        return m_boxes.empty() ? QStringLiteral("<no box>") : m_boxes.back().text;
    }
};

struct DesCase
{
    const char *name;
    const char *setName;
    const char *version;
    // 0 is Disperse and uses mainKey; 1 is Specify and uses enc, mac and dek.
    int rule;
    QString mainKey;
    QString enc;
    QString mac;
    QString dek;
    const char *box; // empty: accepted
};

// GoogleTest finds this overload through the type of its argument and prints the name of a case.
// Without it a failure would show the bytes of the struct.
void PrintTo(const DesCase &c, std::ostream *os)
{
    *os << c.name;
}

class DesDialogTest : public DialogTest, public ::testing::WithParamInterface<DesCase>
{
};

TEST_P(DesDialogTest, AddChecks)
{
    const DesCase &c = GetParam();
    // Makes the name Default a taken one. The record is split by '-' and ended by '|', so neither
    // character may appear in a name or version.
    WriteSysConfig("[KeySet]\r\nKeySetInfo=Default-20-0-" + kDes.toLatin1() + "-0|\r\n");
    views::CAddModifyKeySetDlg dialog;
    // Set before OnInitDialog(), since the window title checked below already depends on it.
    dialog.m_nMode = CRecordDialog::kAddMode;
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Add Key Set Information"));
    EXPECT_EQ(dialog.RuleGroup()->MainKeyEdit()->text(), kDes);
    dialog.NameEdit()->setText(QString::fromLatin1(c.setName));
    dialog.VersionEdit()->setText(QString::fromLatin1(c.version));
    dialog.RuleGroup()->SetRule(c.rule);
    dialog.RuleGroup()->MainKeyEdit()->setText(c.mainKey);
    dialog.RuleGroup()->EncKeyEdit()->setText(c.enc);
    dialog.RuleGroup()->MacKeyEdit()->setText(c.mac);
    dialog.RuleGroup()->DekKeyEdit()->setText(c.dek);
    EXPECT_EQ(Outcome(dialog), QString::fromLatin1(c.box));
    if (*c.box) {
        EXPECT_EQ(m_boxes.back().caption, QStringLiteral("Add Key Set Information"));
        return;
    }
    EXPECT_TRUE(dialog.m_KeySet.IsStorable());
    EXPECT_EQ(dialog.m_KeySet.Name(), c.setName);
    EXPECT_EQ(dialog.m_KeySet.GetRule(), static_cast<uint32_t>(c.rule));
}

// Names are compared with their case, so DEFAULT is accepted beside the stored Default. Disperse
// ignores the three keys and lets a 5-digit ENC key pass, while Specify checks them and does
// without a main key. A key needs 32 digits: 30 fail by length, whereas 31 digits and a G have the
// right length and fail by value.
INSTANTIATE_TEST_SUITE_P(
    Table, DesDialogTest,
    ::testing::Values(
        DesCase{"Accepted", "Mine", "21", 0, kDes, "", "", "", ""},
        DesCase{"OtherCaseOfAStoredName", "DEFAULT", "20", 0, kDes, "", "", "", ""},
        DesCase{"DisperseIgnoresTheThreeKeys", "Mine", "20", 0, kDes, Hex(5), "", "", ""},
        DesCase{"SpecifyAccepted", "Mine", "20", 1, "", kDes, Hex(32, 'b'), kDes, ""},
        DesCase{"EmptyName", "", "20", 0, kDes, "", "", "", "Key Set Name can't null"},
        DesCase{"EmptyVersion", "Mine", "", 0, kDes, "", "", "", "Key version can't null"},
        DesCase{"StoredName", "Default", "20", 0, kDes, "", "", "",
                "This Key Set name is exist already"},
        DesCase{"NameWithHyphen", "My-Set", "20", 0, kDes, "", "", "",
                "Key Set Name can't contain '-' or '|'"},
        DesCase{"NameWithBar", "My|Set", "20", 0, kDes, "", "", "",
                "Key Set Name can't contain '-' or '|'"},
        DesCase{"OneCharacterVersion", "Mine", "2", 0, kDes, "", "", "",
                "Key version length incorrect"},
        DesCase{"VersionWithBar", "Mine", "2|", 0, kDes, "", "", "",
                "Key version can't contain '-' or '|'"},
        DesCase{"ShortMainKey", "Mine", "20", 0, Hex(30), "", "", "", "Main Key length incorrect"},
        DesCase{"MainKeyNotHex", "Mine", "20", 0, Hex(31) + "G", "", "", "",
                "Main Key value incorrect"},
        DesCase{"ShortEnc", "Mine", "20", 1, "", Hex(30), kDes, kDes, "Enc Key length incorrect"},
        DesCase{"MacNotHex", "Mine", "20", 1, "", kDes, Hex(31) + "-", kDes,
                "Mac Key value incorrect"},
        DesCase{"ShortDek", "Mine", "20", 1, "", kDes, kDes, "", "Dek Key length incorrect"}),
    [](const ::testing::TestParamInfo<DesCase> &row) { return std::string(row.param.name); });

TEST_F(DialogTest, ModifyKeepsTheNameAndSwitchesTheRule)
{
    views::CAddModifyKeySetDlg dialog;
    dialog.m_nMode = CRecordDialog::kModifyMode;
    // m_KeySet is input as well as result: it is filled here, shown by OnInitDialog() and read
    // again after OK.
    dialog.m_KeySet.SetName("Default");
    dialog.m_KeySet.SetVersion("20");
    dialog.m_KeySet.SetMainKeyHex(kDes.toStdString());
    dialog.m_KeySet.SetDisperseMode(2);
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Modify Key Set Information"));
    EXPECT_TRUE(dialog.NameEdit()->isReadOnly());
    EXPECT_EQ(dialog.RuleGroup()->DisperseMode(), 2);
    EXPECT_TRUE(dialog.RuleGroup()->EncKeyEdit()->text().isEmpty());
    dialog.RuleGroup()->SetRule(views::KeyRuleGroup::kSpecify);
    // Needed after the change to Specify: the three fields are still empty, and OK would refuse
    // them for their length.
    for (QLineEdit *edit : dialog.RuleGroup()->ThreeKeyEdits())
        edit->setText(Hex(32, '7'));
    EXPECT_EQ(Outcome(dialog), QString());
    EXPECT_EQ(dialog.m_KeySet.Name(), "Default");
    EXPECT_EQ(dialog.m_KeySet.Version(), "20");
    EXPECT_EQ(dialog.m_KeySet.GetRule(), 1u);
    std::string enc;
    dialog.m_KeySet.GetEncHex(enc);
    EXPECT_EQ(enc, std::string(32, '7'));
}

struct AesCase
{
    const char *name;
    const char *version;
    // These three are digits, while keyLength is in bytes: 48 digits go with 24.
    int enc;
    int mac;
    int dek;
    // Used for the ENC key alone; the other two keys consist of A.
    char digit;
    const char *box;
    // Compared only when the set is accepted, so refused rows carry 0.
    uint32_t keyLength;
};

void PrintTo(const AesCase &c, std::ostream *os)
{
    *os << c.name;
}

class AesDialogTest : public DialogTest, public ::testing::WithParamInterface<AesCase>
{
};

TEST_P(AesDialogTest, AddChecks)
{
    const AesCase &c = GetParam();
    WriteSysConfig("[AESKeySet]\r\nKeySetInfo=Stored-30-10-" + Hex(96).toLatin1() + "|\r\n");
    views::CAddModifyAESKeySetDlg dialog;
    dialog.m_nMode = CRecordDialog::kAddMode;
    dialog.OnInitDialog();
    // This is a preset and not taken from the stored set, whose 96 digits for three keys come to
    // 16 bytes each.
    EXPECT_EQ(dialog.Key(0).length->text(), QStringLiteral("32 bytes"));
    dialog.NameEdit()->setText(QStringLiteral("Mine"));
    dialog.VersionEdit()->setText(QString::fromLatin1(c.version));
    dialog.Key(0).edit->setText(Hex(c.enc, c.digit));
    dialog.Key(1).edit->setText(Hex(c.mac));
    dialog.Key(2).edit->setText(Hex(c.dek));
    EXPECT_EQ(Outcome(dialog), QString::fromLatin1(c.box));
    if (!*c.box) {
        EXPECT_EQ(dialog.m_KeySet.GetKeyLength(), c.keyLength);
    }
}

// The three keys must share one length. 64 digits beside 48 are refused although each is accepted
// elsewhere in the table, and the message then names no key. 40 digits are refused for the ENC key
// itself. Lower-case digits are accepted.
INSTANTIATE_TEST_SUITE_P(
    Table, AesDialogTest,
    ::testing::Values(AesCase{"Aes192", "30", 48, 48, 48, 'A', "", 24},
                      AesCase{"Aes256LowerCase", "30", 64, 64, 64, 'c', "", 32},
                      AesCase{"MixedLengths", "30", 64, 48, 48, 'A', "Key length incorrect", 0},
                      AesCase{"FortyDigits", "30", 40, 40, 40, 'A', "Enc Key length incorrect", 0},
                      AesCase{"EncNotHex", "30", 32, 32, 32, 'Z', "Enc Key value incorrect", 0},
                      AesCase{"OneCharacterVersion", "3", 32, 32, 32, 'A',
                              "Key version length incorrect", 0}),
    [](const ::testing::TestParamInfo<AesCase> &row) { return std::string(row.param.name); });

TEST_F(DialogTest, AesAddRefusesAStoredNameAndLengthsFollowTheText)
{
    WriteSysConfig("[AESKeySet]\r\nKeySetInfo=Stored-30-10-" + Hex(96).toLatin1() + "|\r\n");
    views::CAddModifyAESKeySetDlg dialog;
    // No mode is set in this test, and the dialog still refuses a stored name, as it does when
    // adding.
    dialog.OnInitDialog();
    dialog.NameEdit()->setText(QStringLiteral("Stored"));
    EXPECT_EQ(Outcome(dialog), QStringLiteral("This Key Set name is exist already"));
    dialog.Key(1).edit->setText(Hex(33));
    EXPECT_EQ(dialog.Key(1).length->text(), QStringLiteral("16.5 bytes"));
}

struct SdCase
{
    const char *name;
    const char *sdName;
    QString aid;
    const char *box;
};

void PrintTo(const SdCase &c, std::ostream *os)
{
    *os << c.name;
}

class SdDialogTest : public DialogTest, public ::testing::WithParamInterface<SdCase>
{
};

TEST_P(SdDialogTest, OkChecks)
{
    const SdCase &c = GetParam();
    views::CAddModifySdInfoDlg dialog;
    dialog.OnInitDialog();
    dialog.NameEdit()->setText(QString::fromLatin1(c.sdName));
    dialog.AidEdit()->setText(c.aid);
    EXPECT_EQ(Outcome(dialog), QString::fromLatin1(c.box));
    if (*c.box) {
        EXPECT_EQ(m_boxes.back().caption, QStringLiteral("Add SD information"));
        return;
    }
    // The AID comes back as it was typed: the row with 32 times f stays in lower case.
    EXPECT_EQ(dialog.m_strResultAid, c.aid);
}

// Accepted AIDs have 10 or 32 digits here, while the odd counts 9 and 11 are refused. The AID that
// is not hex has ten characters, so its length is right and only its value can be at fault.
INSTANTIATE_TEST_SUITE_P(
    Table, SdDialogTest,
    ::testing::Values(SdCase{"TenDigits", "SSD", Hex(10), ""},
                      SdCase{"ThirtyTwoDigits", "SSD", Hex(32, 'f'), ""},
                      SdCase{"EmptyName", "", Hex(10), "SD Name can't null"},
                      SdCase{"EmptyAid", "SSD", "", "SD Aid can't null"},
                      SdCase{"NineDigits", "SSD", Hex(9), "SD Aid length incorrect"},
                      SdCase{"ElevenDigits", "SSD", Hex(11), "SD Aid length incorrect"},
                      SdCase{"AidNotHex", "SSD", Hex(8) + "|G", "SD Aid value incorrect"},
                      SdCase{"NameWithHyphen", "S-D", Hex(10), "SD Name can't contain '-' or '|'"}),
    [](const ::testing::TestParamInfo<SdCase> &row) { return std::string(row.param.name); });

TEST_F(DialogTest, SdModifyHandsBackTheNameItWasGiven)
{
    views::CAddModifySdInfoDlg dialog;
    dialog.m_nMode = CRecordDialog::kModifyMode;
    // In modify mode the two result members are also the input, so they must be set before
    // OnInitDialog(). The name can't be edited and comes back unchanged.
    dialog.m_strResultName = QStringLiteral("ISD");
    dialog.m_strResultAid = QStringLiteral("A000000003000000");
    dialog.OnInitDialog();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Modify SD Information"));
    EXPECT_TRUE(dialog.NameEdit()->isReadOnly());
    dialog.AidEdit()->setText(QStringLiteral("A000000003000001"));
    EXPECT_EQ(Outcome(dialog), QString());
    EXPECT_EQ(dialog.m_strResultName, QStringLiteral("ISD"));
    EXPECT_EQ(dialog.m_strResultAid, QStringLiteral("A000000003000001"));
}

struct ValidateCase
{
    const char *name;
    bool scp03;
    const char *version;
    int rule; // SCP02 page
    QString main;
    QString enc;
    QString mac;
    QString dek;
    const char *box; // empty: valid
};

void PrintTo(const ValidateCase &c, std::ostream *os)
{
    *os << c.name;
}

class ValidateTest : public DialogTest, public ::testing::WithParamInterface<ValidateCase>
{
};

TEST_P(ValidateTest, Checks)
{
    const ValidateCase &c = GetParam();
    // Typed as the base class so that the checks after the branches serve both pages. The key
    // fields belong to the derived classes and have to be filled before the page is moved in here.
    std::unique_ptr<views::CSSCPConfigPage> page;
    if (c.scp03) {
        auto p = std::make_unique<views::CSSCPCofingCP03ViewDlg>();
        EXPECT_EQ(p->Key(0).length->text(), QStringLiteral("32 bytes"));
        p->Key(0).edit->setText(c.enc);
        p->Key(1).edit->setText(c.mac);
        p->Key(2).edit->setText(c.dek);
        page = std::move(p);
    } else {
        auto p = std::make_unique<views::CSSCPCofingCP02ViewDlg>();
        // The test writes no settings, so this value is the page's own preset.
        EXPECT_EQ(p->RuleGroup()->MainKeyEdit()->text(), kDes);
        p->RuleGroup()->SetRule(c.rule);
        p->RuleGroup()->MainKeyEdit()->setText(c.main);
        p->RuleGroup()->EncKeyEdit()->setText(c.enc);
        p->RuleGroup()->MacKeyEdit()->setText(c.mac);
        p->RuleGroup()->DekKeyEdit()->setText(c.dek);
        page = std::move(p);
    }
    EXPECT_TRUE(page->LevelRadio(0)->isChecked());
    page->VersionEdit()->setText(QString::fromLatin1(c.version));
    const int result = page->Validate();
    // The result is not a success flag: 0 means valid and 1 means refused.
    EXPECT_EQ(result, *c.box ? 1 : 0);
    if (*c.box) {
        // Compares the whole list, so a second message would also fail the test.
        EXPECT_EQ(BoxTexts(), (std::vector<QString>{QString::fromLatin1(c.box)}));
    }
    else
        EXPECT_TRUE(m_boxes.empty());
}

// The version needs two hex digits: 0 fails by length, while 0G is long enough and fails by value.
// For SCP03, 64, 64 and 48 digits are refused for not being equal, but a 40-digit ENC key already
// fails by its own length, before the three are compared. As in the dialogs, Disperse ignores the
// ENC key.
INSTANTIATE_TEST_SUITE_P(
    Table, ValidateTest,
    ::testing::Values(ValidateCase{"DisperseIgnoresEnc", false, "00", 0, kDes, Hex(5), "", "", ""},
                      ValidateCase{"VersionNotHex", false, "0G", 0, kDes, "", "", "",
                                   "The key version value invalid"},
                      ValidateCase{"OneCharacterVersion", false, "0", 0, kDes, "", "", "",
                                   "The key version length invalid"},
                      ValidateCase{"ShortMainKey", false, "00", 0, Hex(31), "", "", "",
                                   "The Main key length invalid"},
                      ValidateCase{"SpecifyLowerCase", false, "0a", 1, "", Hex(32, 'b'), kDes, kDes,
                                   ""},
                      ValidateCase{"SpecifyMacNotHex", false, "00", 1, "", kDes, Hex(32, 'x'), kDes,
                                   "The MAC key value invalid"},
                      ValidateCase{"SpecifyShortDek", false, "00", 1, "", kDes, kDes, Hex(30),
                                   "The DEK key length invalid"},
                      ValidateCase{"Scp03All48", true, "30", 0, "", Hex(48), Hex(48), Hex(48), ""},
                      ValidateCase{"Scp03MixedLengths", true, "30", 0, "", Hex(64), Hex(64),
                                   Hex(48), "The subitem key of KMC must be same length"},
                      ValidateCase{"Scp03ShortEnc", true, "30", 0, "", Hex(40), Hex(64), Hex(64),
                                   "The ENC key length invalid"}),
    [](const ::testing::TestParamInfo<ValidateCase> &row) {
        return std::string(row.param.name);
    });

TEST_F(DialogTest, Scp02EditorReportsItsValuesAndLengths)
{
    views::CSSCPCofingCP02ViewDlg page;
    page.RuleGroup()->MainKeyEdit()->setText(Hex(31));
    // Stops the test before index 0 is read from an empty list.
    ASSERT_FALSE(page.RuleGroup()->LengthLabels().empty());
    EXPECT_EQ(page.RuleGroup()->LengthLabels()[0]->text(), QStringLiteral("15.5 bytes"));
    page.LevelRadio(2)->setChecked(true);
    page.VersionEdit()->setText(QStringLiteral("2F"));
    // The text is read as hex, so 2F is 47 and not a decimal number.
    EXPECT_EQ(page.KeyVersion(), 0x2F);
    // The level is not the index of its radio button: button 2 stands for level 3.
    EXPECT_EQ(page.SecurityLevel(), 3);
    EXPECT_TRUE(page.Disperse());
}

} // namespace
