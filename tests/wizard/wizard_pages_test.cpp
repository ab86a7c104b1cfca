// The four script-generation pages on their own: their checks with each field's message, the
// settings they keep in [NewGPSConfig], and the fragment each choice produces.

#include "wizard_fixture.h"

#include "engine/cap/cap_file.h"
#include "scripting/ui/wizard/install_app_instance_page.h"
#include "scripting/ui/wizard/load_applet_config_page.h"
#include "scripting/ui/wizard/put_key_config_page.h"
#include "scripting/ui/wizard/secure_channel_config_page.h"
#include "util/hex.h"
#include "views/key_management/new_auth_key_dlg.h"
#include "views/key_management/new_key_dlgs.h"
#include "views/key_management/new_management_key_dlg.h"
#include "views/privileges_map_dlg.h"
#include "views/key_rule_group.h"
#include "views/sscp_config_pages.h"
#include "app/file_chooser.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// Builds the wizard pages without the sheet around them, fills their edits and calls
// GenerateScript() directly. A result is judged from four sides: the return code (0 passes, 1
// fails), the recorded message boxes, the settings file and the page's fragment. Tables cover the
// field checks, and separate tests cover what outlives a single call, such as stored settings,
// linked controls and a fragment kept from an earlier call. OnInitDialog() has to run first, since
// it loads the stored settings into the controls. Boxes accumulate during a test, so a test that
// fails a page late looks at the last one.
bool Has(const std::string &text, const std::string &part)
{
    return text.find(part) != std::string::npos;
}

class PageTest : public ViewsTest
{
protected:
    void TearDown() override
    {
        // Handlers set by a test capture its locals by reference, so none may survive into the
        // next test.
        filechooser::SetHandler({});
        ViewsTest::TearDown();
    }
};

// ---- Open secure channel

struct SecureCase
{
    const char *name;
    // Index of the AID radio: 0 uses the typed AID, 1 selects without setting one, 2 writes no
    // select at all.
    int choice;
    const char *sdAid;
    const char *box; // nullptr: the generation passes
    // Must be set on passing rows, because it is turned into a std::string there. The lacks text
    // may stay null, which skips that check.
    const char *has;
    const char *lacks;
};

// The parameter comes in through WithParamInterface because PageTest already derives from the
// gtest base class; TestWithParam would bring in a second one.
class SecureChannelTest : public PageTest, public ::testing::WithParamInterface<SecureCase>
{
};

TEST_P(SecureChannelTest, SdAidChoices)
{
    const SecureCase &c = GetParam();
    CSecureChannelConfigPage page;
    page.OnInitDialog();
    page.AidRadio(c.choice)->click();
    // The AID is typed whatever the choice, which lets a row show that choices 1 and 2 do not
    // check or use it.
    page.SdAid().edit->setText(QString::fromLatin1(c.sdAid));
    const int rc = page.GenerateScript();
    if (c.box) {
        EXPECT_EQ(rc, 1);
        // Comparing the whole list also proves that a single box was shown.
        EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromLatin1(c.box)});
        EXPECT_EQ(page.Fragment(), "");
        // A refused AID must not reach the settings file. The text "<missing>" tells an absent
        // entry from one stored empty.
        EXPECT_EQ(Stored("NewGPSConfig", "SDAid"), "<missing>");
        return;
    }
    ASSERT_EQ(rc, 0) << BoxTexts().front().toStdString();
    EXPECT_TRUE(Has(page.Fragment(), c.has)) << page.Fragment();
    if (c.lacks) {
        EXPECT_FALSE(Has(page.Fragment(), c.lacks)) << page.Fragment();
    }
    EXPECT_TRUE(Has(page.Fragment(), "scp02.setBaseKey(keyKMC,")) << page.Fragment();
}

// With choice 0, 13 digits fail and 14 digits (7 bytes) pass, while 14 characters ending in G fail
// on the digit and not on the length. Choice 1 passes with an empty edit. Choice 2 carries a valid
// AID, yet the word select must not appear anywhere in its fragment.
INSTANTIATE_TEST_SUITE_P(
    Table, SecureChannelTest,
    ::testing::Values(
        SecureCase{"SpecifyEmpty", 0, "", "SD Aid invalid", nullptr, nullptr},
        SecureCase{"Specify13", 0, "A000000003000", "SD Aid invalid", nullptr, nullptr},
        SecureCase{"Specify14", 0, "A0000000030000", nullptr,
                   "gpsd.aid = new ByteString(\"A0000000030000\",HEX);", "gpsd.select([0x9000])"},
        SecureCase{"Specify14NonHex", 0, "A000000003000G", "SD Aid invalid", nullptr, nullptr},
        SecureCase{"CmAidEmpty", 1, "", nullptr, "gpsd.select([0x9000]);", "gpsd.aid ="},
        SecureCase{"NoneIgnoresTheEdit", 2, "A0000000030000", nullptr, "gpsd.openSecureChannel",
                   "select"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(PageTest, OnlyTheSdAidIsRememberedTheEditorsStartFromTheirDefaults)
{
    CSecureChannelConfigPage page;
    page.OnInitDialog();
    page.SdAid().edit->setText(QStringLiteral("A0000000030000"));
    page.Scp02()->VersionEdit()->setText(QStringLiteral("20"));
    ASSERT_EQ(page.GenerateScript(), 0);
    EXPECT_EQ(Stored("NewGPSConfig", "SDAid"), "A0000000030000");
    // A second page over the same settings file stands for reopening the wizard. The AID returns,
    // but the version typed as 20 is back at 00.
    CSecureChannelConfigPage again;
    again.OnInitDialog();
    EXPECT_EQ(again.SdAid().edit->text(), QStringLiteral("A0000000030000"));
    EXPECT_EQ(again.SdAid().length->text(), QStringLiteral("7 bytes"));
    EXPECT_EQ(again.Scp02()->VersionEdit()->text(), QStringLiteral("00"));
    again.SdAid().edit->setText(QStringLiteral("A00"));
    // The label is digits divided by two and does not validate: 14 digits read as 7 bytes, 3
    // digits as 1.5 bytes.
    EXPECT_EQ(again.SdAid().length->text(), QStringLiteral("1.5 bytes"));
}

TEST_F(PageTest, TheScp03TabChecksScp03AndGeneratesAnScp03Channel)
{
    CSecureChannelConfigPage page;
    page.OnInitDialog();
    page.AidRadio(CSecureChannelConfigPage::kCmAid)->click();
    // Tab and protocol radio follow each other in both directions. Changing the tab moves the
    // radio here, and clicking the radio at the end moves the tab back.
    page.Tabs()->setCurrentIndex(1);
    EXPECT_TRUE(page.ProtocolRadio(CSecureChannelConfigPage::kScp03)->isChecked());
    EXPECT_FALSE(page.ProtocolRadio(CSecureChannelConfigPage::kScp02)->isChecked());
    ASSERT_EQ(page.GenerateScript(), 0);
    EXPECT_TRUE(Has(page.Fragment(), "scp03.setKey(keyEnc,keyMac,keyDek);")) << page.Fragment();
    page.ProtocolRadio(CSecureChannelConfigPage::kScp02)->click();
    EXPECT_EQ(page.Tabs()->currentIndex(), 0);
}

TEST_F(PageTest, Scp11SucceedsAndKeepsTheEarlierFragment)
{
    CSecureChannelConfigPage page;
    page.OnInitDialog();
    page.AidRadio(CSecureChannelConfigPage::kCmAid)->click();
    page.ProtocolRadio(CSecureChannelConfigPage::kScp11)->click();
    ASSERT_EQ(page.GenerateScript(), 0);
    // This protocol writes no fragment but still returns 0. On a new page that leaves the initial
    // empty text.
    EXPECT_EQ(page.Fragment(), "");
    page.ProtocolRadio(CSecureChannelConfigPage::kScp02)->click();
    page.AidRadio(CSecureChannelConfigPage::kNoSelect)->click();
    ASSERT_EQ(page.GenerateScript(), 0);
    const std::string earlier = page.Fragment();
    // Now there is a fragment from the SCP02 call to lose. A protocol without a generator must
    // leave it as it was, so success alone does not mean that the fragment matches the current
    // choice.
    page.ProtocolRadio(CSecureChannelConfigPage::kScp80)->click();
    ASSERT_EQ(page.GenerateScript(), 0);
    EXPECT_EQ(page.Fragment(), earlier);
}

// Fixes the order of effects inside GenerateScript(): the AID is checked and stored first, and the
// editor's keys are checked afterwards. A failure at the key therefore leaves the new AID in the
// settings, unlike a failure at the AID itself, which stores nothing.
TEST_F(PageTest, AnInvalidEditorKeyFailsAfterTheSdAidWasStored)
{
    CSecureChannelConfigPage page;
    page.OnInitDialog();
    page.SdAid().edit->setText(QStringLiteral("A0000000030000"));
    page.Scp02()->RuleGroup()->MainKeyEdit()->setText(QStringLiteral("12"));
    EXPECT_EQ(page.GenerateScript(), 1);
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(Stored("NewGPSConfig", "SDAid"), "A0000000030000");
    EXPECT_EQ(page.Fragment(), "");
}

// ---- Load applet

struct LoadCase
{
    const char *name;
    const char *path, *sdAid, *params, *token;
    // Null marks a row that must pass; otherwise this is the exact text of the one box expected.
    const char *box;
};

class LoadAppletTest : public PageTest, public ::testing::WithParamInterface<LoadCase>
{
};

TEST_P(LoadAppletTest, Checks)
{
    const LoadCase &c = GetParam();
    CLoadAppletConfigPage page;
    page.OnInitDialog();
    page.ElfPathEdit()->setText(QString::fromLatin1(c.path));
    // Kept the same and valid in every row, so a failure comes from the field that the row varies.
    page.ElfAidEdit()->setText(QStringLiteral("D0D1D2D3D4D501"));
    page.SdAid().edit->setText(QString::fromLatin1(c.sdAid));
    page.Params().edit->setText(QString::fromLatin1(c.params));
    page.Token().edit->setText(QString::fromLatin1(c.token));
    const int rc = page.GenerateScript();
    if (c.box) {
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromLatin1(c.box)});
        // Rows that fail on the parameters or the token also expect no stored AID, so the checks
        // must finish before the first of these settings is written.
        EXPECT_EQ(Stored("NewGPSConfig", "LoadSDAid"), "<missing>");
        EXPECT_EQ(page.Fragment(), "");
        return;
    }
    ASSERT_EQ(rc, 0);
    // Optional fields left empty are stored as empty text, which differs from the missing entry of
    // a failed call.
    EXPECT_EQ(Stored("NewGPSConfig", "LoadSDAid"), c.sdAid);
    EXPECT_EQ(Stored("NewGPSConfig", "LoadParam"), c.params);
    EXPECT_EQ(Stored("NewGPSConfig", "LoadToken"), c.token);
    EXPECT_TRUE(Has(page.Fragment(), std::string("sdAid = new ByteString(\"") + c.sdAid + "\",HEX);"))
        << page.Fragment();
}

// 512 digits are 256 bytes, one more than a single length byte can count. The rows keep pointers
// from c_str(), so the string has to be defined before the table and live as long as the tests.
const std::string kLongHex(512, 'A');
// The load AID has two separate complaints. 8 digits are too short and give "invalid"; 9 digits
// get past that check but are odd and give "incorrect", as does a non-hex character at 10. Ten hex
// digits pass, and so does an empty field. Parameters and token are refused when odd, not hex or
// 256 bytes long.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadAppletTest,
    ::testing::Values(
        LoadCase{"NoPath", "", "", "", "", "Not Applet file path"},
        LoadCase{"SdAidOf8", "a.cap", "A0000000", "", "", "Load SD Aid Length invalid"},
        LoadCase{"SdAidOf9", "a.cap", "A00000000", "", "", "Load SD Aid Length incorrect!!"},
        LoadCase{"SdAidNotHex", "a.cap", "A00000000X", "", "", "Load SD Aid Length incorrect!!"},
        LoadCase{"SdAidEmpty", "a.cap", "", "", "", nullptr},
        LoadCase{"SdAidOf10", "a.cap", "A000000000", "C9", "0102", nullptr},
        LoadCase{"ParamOdd", "a.cap", "", "C90", "", "Load Param Length incorrect!!"},
        LoadCase{"Param256Bytes", "a.cap", "", kLongHex.c_str(), "", "Load Param Length incorrect!!"},
        LoadCase{"TokenNotHex", "a.cap", "", "", "GG", "Load Token Length incorrect!!"},
        LoadCase{"Token256Bytes", "a.cap", "", "", kLongHex.c_str(), "Load Token Length incorrect!!"}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(PageTest, BackslashesOfThePathBecomeForwardSlashes)
{
    CLoadAppletConfigPage page;
    page.OnInitDialog();
    // In this literal each doubled backslash is one character of the path. Copied unchanged into
    // the script's string, it would start an escape sequence there.
    page.ElfPathEdit()->setText(QStringLiteral("C:\\cards\\wallet.cap"));
    ASSERT_EQ(page.GenerateScript(), 0);
    EXPECT_TRUE(Has(page.Fragment(), "filePath = \"C:/cards/wallet.cap\";")) << page.Fragment();
    // The conversion applies to the script text only; the edit keeps what the user typed.
    EXPECT_EQ(page.ElfPathEdit()->text(), QStringLiteral("C:\\cards\\wallet.cap"));
}

TEST_F(PageTest, BrowserFillsTheAidFromACapFileAndRefusesAnotherFile)
{
    const QString cap = QStringLiteral(QUORVANE_SHARED_TESTDATA "/helloworld.cap");
    QString answer = cap;
    // The handler reads answer by reference, so assigning to it later changes the file that the
    // next browse returns.
    filechooser::SetHandler([&](const filechooser::Request &r) {
        EXPECT_EQ(r.filter, QStringLiteral("*.cap (*.cap)"));
        return filechooser::Answer{answer, {}};
    });
    // The expected AID is parsed from the same file here, so the test does not depend on a value
    // written into it.
    CapFile parsed;
    ASSERT_EQ(parsed.Load(cap.toStdString()), 0);
    const std::string aid = ToHex(
        std::span<const uint8_t>(parsed.GetPackageAid(), parsed.GetPackageAidLength()));

    CLoadAppletConfigPage page;
    page.OnInitDialog();
    page.OnBnClickedBrowser();
    EXPECT_EQ(page.ElfAidEdit()->text().toStdString(), aid);
    EXPECT_EQ(page.ElfAidLength()->text(),
              QStringLiteral("%1 bytes").arg(parsed.GetPackageAidLength()));
    // Browsing stores path and AID at once, without waiting for GenerateScript().
    EXPECT_EQ(Stored("NewGPSConfig", "LoadElfPath"), cap.toStdString());
    EXPECT_EQ(Stored("NewGPSConfig", "LoadElfAid"), aid);
    // Typing in the AID leaves its label alone.
    page.ElfAidEdit()->setText(QStringLiteral("A0"));
    EXPECT_EQ(page.ElfAidLength()->text(),
              QStringLiteral("%1 bytes").arg(parsed.GetPackageAidLength()));

    // The name has the right extension and only the content is wrong, so the refusal has to come
    // from parsing.
    answer = QDir(m_home.path()).filePath(QStringLiteral("notes.cap"));
    QFile notCap(answer);
    ASSERT_TRUE(notCap.open(QIODevice::WriteOnly));
    notCap.write("not a cap file");
    notCap.close();
    page.OnBnClickedBrowser();
    EXPECT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("Analyze ELF failed")});
    // The refused file changes neither the edit nor the stored path; the earlier good choice stays
    // in both.
    EXPECT_EQ(page.ElfPathEdit()->text(), cap);
    EXPECT_EQ(Stored("NewGPSConfig", "LoadElfPath"), cap.toStdString());
}

TEST_F(PageTest, TheDeleteBoxIsStoredInverted)
{
    {
        CLoadAppletConfigPage page;
        page.OnInitDialog();
        // An absent entry behaves like a stored 1: the box starts unchecked.
        EXPECT_FALSE(page.DeleteBox()->isChecked()); // missing
        EXPECT_TRUE(page.ModeRadio(0)->isChecked());
        page.DeleteBox()->click();
        page.ModeRadio(1)->click();
    }
    // A checked box is written as 0 and an unchecked one as 1, while the load mode is stored
    // directly as the radio's index.
    EXPECT_EQ(Stored("NewGPSConfig", "IsDeleteSameElfAid"), "0");
    EXPECT_EQ(Stored("NewGPSConfig", "LoadMode"), "1");
    CLoadAppletConfigPage page;
    page.OnInitDialog();
    EXPECT_TRUE(page.DeleteBox()->isChecked());
    EXPECT_TRUE(page.ModeRadio(1)->isChecked());
    page.DeleteBox()->click();
    EXPECT_EQ(Stored("NewGPSConfig", "IsDeleteSameElfAid"), "1");
    // Running the initialisation again on the same page reads the value back, so the 1 just
    // written must come out as unchecked.
    page.OnInitDialog();
    EXPECT_FALSE(page.DeleteBox()->isChecked());
}

// ---- Install application instance

struct InstallCase
{
    const char *name;
    const char *elf, *em, *app, *privileges, *specific, *other, *token;
    const char *box;
    // Left null in failing rows, which return before it is used. It holds the complete value, tag
    // and length included.
    const char *parameters; // the installParam value on success
};

class InstallTest : public PageTest, public ::testing::WithParamInterface<InstallCase>
{
};

TEST_P(InstallTest, Checks)
{
    const InstallCase &c = GetParam();
    CInstallAppInstancePage page;
    page.OnInitDialog();
    page.ElfAid().edit->setText(QString::fromLatin1(c.elf));
    page.EmAid().edit->setText(QString::fromLatin1(c.em));
    page.AppAid().edit->setText(QString::fromLatin1(c.app));
    page.PrivilegesEdit()->setText(QString::fromLatin1(c.privileges));
    page.SpecificParam().edit->setText(QString::fromLatin1(c.specific));
    page.OtherParam().edit->setText(QString::fromLatin1(c.other));
    page.Token().edit->setText(QString::fromLatin1(c.token));
    const int rc = page.GenerateScript();
    if (c.box) {
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromLatin1(c.box)});
        // The package AID is the first field checked, yet it must stay unstored even when a later
        // field, such as the token, is the one refused.
        EXPECT_EQ(Stored("NewGPSConfig", "ELFAid"), "<missing>");
        return;
    }
    ASSERT_EQ(rc, 0) << BoxTexts().front().toStdString();
    EXPECT_TRUE(Has(page.Fragment(),
                    std::string("installParam = new ByteString(\"") + c.parameters + "\",HEX);"))
        << page.Fragment();
    // The token line is written even for an empty token, as new ByteString("",HEX).
    EXPECT_TRUE(Has(page.Fragment(), std::string("installToken = new ByteString(\"") + c.token +
                                         "\",HEX);"));
    EXPECT_EQ(Stored("NewGPSConfig", "AppPrivileges"), c.privileges);
    EXPECT_EQ(Stored("NewGPSConfig", "InstallOtherParam"), c.other);
}

const std::string k128Bytes(256, 'B');
// 128 bytes no longer fit the short length form, which ends at 127, so the length takes two bytes:
// 81 says that one length byte follows, and 80 is 128. This string is built from the one above it
// and must stay below it.
const std::string k128Parameters = "C98180" + k128Bytes;
// 200 and 60 bytes are each acceptable in size, but together they exceed 255 before the tag and
// length are even counted. The row using both expects the complaint to name the other parameters.
const std::string k200Bytes(400, 'C');
const std::string k60Bytes(120, 'D');
const char *const kAid = "A000000001";
// The AID fields pass with 10 digits and fail with 8, an odd 11, 34 or a non-hex character. In
// TwoAndTwoBytes, C90211223344 shows that the length 02 counts only the specific part 1122; the
// other part 3344 is appended after it. With no parameters, C900 is still written. Privileges may
// be empty, 2 or 6 digits, but not 1 or 4.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallTest,
    ::testing::Values(
        InstallCase{"ElfOf8", "A0000000", kAid, kAid, "", "", "", "", "ELF Aid Length incorrect!!", nullptr},
        InstallCase{"ElfOf10", kAid, kAid, kAid, "", "", "", "", nullptr, "C900"},
        InstallCase{"ElfOf11", "A0000000011", kAid, kAid, "", "", "", "", "ELF Aid Length incorrect!!", nullptr},
        InstallCase{"ElfOf34", "A00000000102030405060708090A0B0C0D", kAid, kAid, "", "", "", "", "ELF Aid Length incorrect!!", nullptr},
        InstallCase{"ElfNotHex", "A00000000Z", kAid, kAid, "", "", "", "", "ELF Aid Length incorrect!!", nullptr},
        InstallCase{"EmOf8", kAid, "A0000000", kAid, "", "", "", "", "EM Aid Length incorrect!!", nullptr},
        InstallCase{"AppOf11", kAid, kAid, "A0000000011", "", "", "", "", "App Aid Length incorrect!!", nullptr},
        InstallCase{"TwoAndTwoBytes", kAid, kAid, kAid, "00", "1122", "3344", "", nullptr, "C90211223344"},
        InstallCase{"SpecificOf128Bytes", kAid, kAid, kAid, "", k128Bytes.c_str(), "", "", nullptr, k128Parameters.c_str()},
        InstallCase{"SpecificOdd", kAid, kAid, kAid, "", "112", "", "", "Install Specific Param incorrect!!", nullptr},
        InstallCase{"OtherNotHex", kAid, kAid, kAid, "", "", "33ZZ", "", "Install Other Param incorrect!!", nullptr},
        InstallCase{"ParametersOver255Bytes", kAid, kAid, kAid, "", k200Bytes.c_str(), k60Bytes.c_str(), "", "Install Other Param incorrect!!", nullptr},
        InstallCase{"TokenOdd", kAid, kAid, kAid, "", "", "", "123", "Install token incorrect!!", nullptr},
        InstallCase{"PrivilegesOf6", kAid, kAid, kAid, "C00000", "", "", "0102", nullptr, "C900"},
        InstallCase{"PrivilegesOf1", kAid, kAid, kAid, "0", "", "", "", "App Privileges incorrect!!", nullptr},
        InstallCase{"PrivilegesOf4", kAid, kAid, kAid, "0000", "", "", "", "App Privileges incorrect!!", nullptr},
        InstallCase{"PrivilegesNotHex", kAid, kAid, kAid, "0G", "", "", "", "App Privileges incorrect!!", nullptr}),
    [](const auto &p) { return std::string(p.param.name); });

TEST_F(PageTest, TheInstallBoxesAreStoredInvertedAndTheDeleteBlockFollowsTheBox)
{
    // Written before the page is initialised, because that is when the entries are read. Both
    // flags are inverted: 1 for deleting means unchecked, 0 for selectable means checked.
    WriteSysConfig("[NewGPSConfig]\nIsDeleteSameAppAid=1\nMakeSelectable=0\nELFAid=A000000001\n"
                   "EMAid=A000000001\nAppAid=A000000002\n");
    CInstallAppInstancePage page;
    page.OnInitDialog();
    EXPECT_TRUE(page.SelectableBox()->isChecked());
    EXPECT_FALSE(page.DeleteBox()->isChecked());
    // Loading the stored AID also fills its length label: 10 digits are 5 bytes.
    EXPECT_EQ(page.AppAid().length->text(), QStringLiteral("5 bytes"));
    ASSERT_EQ(page.GenerateScript(), 0);
    EXPECT_FALSE(Has(page.Fragment(), "//Delete Same App AID"));
    EXPECT_TRUE(Has(page.Fragment(), "isMakeSelectable = true;"));
    page.DeleteBox()->click();
    EXPECT_EQ(Stored("NewGPSConfig", "IsDeleteSameAppAid"), "0");
    // The box is read anew on each call, so the same page now adds the delete block that its
    // previous fragment lacked.
    ASSERT_EQ(page.GenerateScript(), 0);
    EXPECT_TRUE(Has(page.Fragment(), "//Delete Same App AID"));
}

TEST_F(PageTest, ViewShowThenCancelKeepsThePrivilegesOkTakesTheMap)
{
    CInstallAppInstancePage page;
    page.OnInitDialog();
    page.PrivilegesEdit()->setText(QStringLiteral("04"));
    // Armed before the handler is called, since the handler stays inside the dialog until it
    // closes. A waiter serves one window, so the second opening below needs its own.
    wizardtest::WhenModal<views::CPrivilegesMapDlg>([](views::CPrivilegesMapDlg *d) { d->reject(); });
    page.OnBnClickedViewShow();
    EXPECT_EQ(page.PrivilegesEdit()->text(), QStringLiteral("04"));
    QString shown;
    wizardtest::WhenModal<views::CPrivilegesMapDlg>([&](views::CPrivilegesMapDlg *d) {
        // The text is taken while the dialog is still open and compared with the edit afterwards,
        // so the test holds whatever form the map gives to 04.
        shown = d->PrivilegesText();
        d->accept();
    });
    page.OnBnClickedViewShow();
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_EQ(page.PrivilegesEdit()->text(), shown);
}

// ---- Put key

TEST_F(PageTest, PutKeyDispatchesByTabToTheGenerators)
{
    CPutKeyConfigPage page;
    page.OnInitDialog();
    ASSERT_EQ(page.Tabs()->count(), CPutKeyConfigPage::kTabCount);
    EXPECT_EQ(page.Tabs()->tabText(5), QStringLiteral("Ciphered Load File Data Block Key"));

    // SCP02 from the main key, keeping the current version.
    page.Scp02()->ModeRadio(0)->click();
    // No tab has been chosen yet, so this call goes to the tab the page starts on. Keeping the
    // current version makes old and new version the same expression, hence the repeated keyVersion
    // in the expected text.
    ASSERT_EQ(page.GenerateScript(), 0);
    EXPECT_TRUE(Has(page.Fragment(), "gpsd.secureChannel.keyVersion,gpsd.secureChannel.keyVersion,0x01"))
        << page.Fragment();

    page.Tabs()->setCurrentIndex(CPutKeyConfigPage::kToken);
    // The handler is called directly to put the token editor into DES mode before a 32-digit
    // (16-byte) key is entered.
    page.Management(0)->OnBnClickedDes();
    page.Management(0)->KeyEdit()->setText(QString(32, QLatin1Char('D')));
    ASSERT_EQ(page.GenerateScript(), 0);
    EXPECT_TRUE(Has(page.Fragment(), "tokenKey")) << page.Fragment();
    EXPECT_EQ(Stored("NewGPSConfig", "NewTokenKeyTokenDesKey"), std::string(32, 'D'));

    page.Tabs()->setCurrentIndex(CPutKeyConfigPage::kAes);
    // Symmetric editor 1 belongs to the AES tab. Its 48 digits are a 24-byte key, and the E digits
    // cannot be confused with the D digits of the token key before it.
    page.Symmetric(1)->KeyEdit()->setText(QString(48, QLatin1Char('E')));
    ASSERT_EQ(page.GenerateScript(), 0) << (m_boxes.empty() ? "" : BoxTexts().front().toStdString());
    // A copy, because the ECC step below compares the page's fragment with this earlier text.
    const std::string aes = page.Fragment();
    EXPECT_TRUE(Has(aes, std::string(48, 'E'))) << aes;

    // The ECC tab has no function: the fragment stays.
    page.Tabs()->setCurrentIndex(CPutKeyConfigPage::kEcc);
    ASSERT_EQ(page.GenerateScript(), 0);
    EXPECT_EQ(page.Fragment(), aes);
}

TEST_F(PageTest, UnequalScp03KeysShowTheDialogsBoxThenThePagesBox)
{
    CPutKeyConfigPage page;
    page.OnInitDialog();
    page.Tabs()->setCurrentIndex(CPutKeyConfigPage::kScp03);
    page.Scp03()->ModeRadio(0)->click();
    page.Scp03()->KeyEdit(0)->setText(QString(32, QLatin1Char('A')));
    page.Scp03()->KeyEdit(1)->setText(QString(32, QLatin1Char('A')));
    // The first two keys have 16 bytes and this one 24, so each is well formed and only the
    // unequal lengths can be refused.
    page.Scp03()->KeyEdit(2)->setText(QString(48, QLatin1Char('A')));
    EXPECT_EQ(page.GenerateScript(), 1);
    // Two boxes in a fixed order: the key editor reports the reason first, then the page reports
    // that it got no key set.
    EXPECT_EQ(BoxTexts(),
              (std::vector<QString>{QStringLiteral("The key value from a Key- ENC, a Key-MAC,and a "
                                                   "Key-DEK key having the same length"),
                                    QStringLiteral("Get SCP03 KMC Key Set failed")}));
    EXPECT_EQ(page.Fragment(), "");
}

TEST_F(PageTest, AnRsaPublicKeyGoesToTheRsaGenerator)
{
    CPutKeyConfigPage page;
    page.OnInitDialog();
    page.Tabs()->setCurrentIndex(CPutKeyConfigPage::kRsa);
    // Row 0 takes the modulus and row 1 the exponent.
    page.Rsa()->Controls().rows[0]->setText(QStringLiteral("AABB"));
    page.Rsa()->Controls().rows[1]->setText(QStringLiteral("03"));
    ASSERT_EQ(page.GenerateScript(), 0) << (m_boxes.empty() ? "" : BoxTexts().front().toStdString());
    EXPECT_TRUE(Has(page.Fragment(), "AABB")) << page.Fragment();
    // Three digits make no whole number of bytes. The same page that just succeeded must now fail,
    // which shows that the rows are read again on each call.
    page.Rsa()->Controls().rows[0]->setText(QStringLiteral("AAB"));
    EXPECT_EQ(page.GenerateScript(), 1);
    // Only the last box is compared, so a box shown by the key editor before the page's own does
    // not matter here.
    EXPECT_EQ(BoxTexts().back(),
              QStringLiteral("Get RSA Public Key Set (Modulus and Exponent) failed"));
}

} // namespace
