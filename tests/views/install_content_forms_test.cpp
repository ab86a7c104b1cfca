// The forms of the install and card content views without a card: the validation of each
// operation (first failing field, in order), what passing writes to SysConfig.ini, the settings
// round trip, the privilege switches of the install group, and the set-status questions,
// preselection and delete confirmation of the content view.
#include "views_fixture.h"

#include "app/output_information_dlg.h"
#include "controls/editable_list_ctrl.h"
#include "controls/switch_button.h"
#include "tests/support/cap_archive.h"
#include "views/app_instance_install_view.h"
#include "views/applet_management_view.h"
#include "views/privilege_panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <functional>
#include <string>

namespace {

using views::CAppInstanceInstallView;
using views::CAppletManagementView;

// Drives the install and card content views through their fields, handlers and lists while the
// reader is marked as not connected. A press is judged by the first message box it raises. A form
// that passes its field checks usually goes on to the missing reader, so the box about the reader
// is the usual sign of a valid form. Table cases change one field of a valid form; the longer
// tests walk one view from error to error and depend on the order of their steps. Settings are
// checked both ways, written before a view is built and read back after a press or click.
const QString kNotConnected = QStringLiteral("The IC Card Reader not connected yet!");

// Counts bytes, not characters: Hex(17) gives 34 digits. An odd number of digits can't be made
// with it and needs a literal. The function of the same name in key_set_dialogs_test.cpp counts
// digits, so a call can't be moved between the two files unchanged.
QString Hex(int bytes, char digit = 'A')
{
    return QString(bytes * 2, QLatin1Char(digit));
}

// One press of an operation: the fields it changes from a valid form, and the first box.
template <typename View> struct FormCase
{
    // Becomes part of the generated test name, so it must be unique within its table and use
    // letters, digits and underscores only.
    const char *name;
    // Runs on a form that is already valid, so it should spoil nothing but the field under test.
    std::function<void(View &)> edit;
    // A case that should pass names the reader message here, not an empty string: FirstBox returns
    // an empty string when no box came up at all.
    QString box;
};

// Shared by both views. The view is built by the test and not by the fixture, so that a test can
// write SysConfig.ini first; the settings tests rely on this.
template <typename View> class FormTest : public FrameViewsTest
{
protected:
    void SetUp() override
    {
        FrameViewsTest::SetUp();
        // Makes the end of a passing form predictable: it meets the missing reader instead of
        // sending commands to a card.
        MarkConnected(false);
    }
    // The test owns the view, which is destroyed at the end of its scope. The result of
    // views::Runner() is dereferenced here, so a runner has to exist by the time this is called.
    std::unique_ptr<View> Make() { return std::make_unique<View>(*views::Runner()); }
    // Returns the first box of this press, not the last: with two wrong fields the one checked
    // first decides the result. Boxes that follow stay in m_boxes for a test that wants to count
    // them.
    QString FirstBox(View &view, const std::function<void(View &)> &press)
    {
        // Without this a box left by an earlier press would still be at the front and hide the new
        // one.
        m_boxes.clear();
        press(view);
        // The boxes are read only after this wait, so one raised after press() has returned is
        // still counted.
        WaitIdle();
        return m_boxes.empty() ? QString() : m_boxes.front().text;
    }
};

// --- Install view ---

using InstallCase = FormCase<CAppInstanceInstallView>;

// The starting point of each table case: a 7-byte ELF AID, 8-byte module and application AIDs,
// empty optional fields and one privilege byte. Every field that a case may change is set here, so
// values loaded by the view can't influence the result.
void ValidInstall(CAppInstanceInstallView &v)
{
    const auto &g = v.InstallGroup();
    g.elfAid.edit->setText(QStringLiteral("D0D1D2D3D4D501"));
    g.moduleAid.edit->setText(QStringLiteral("D0D1D2D3D4D50101"));
    g.appAid.edit->setText(QStringLiteral("D0D1D2D3D4D50101"));
    g.specificParam.edit->clear();
    g.otherParam.edit->clear();
    g.token.edit->clear();
    // Can't be cleared like the three fields above: the PrivilegesEmpty case shows that Install
    // refuses an empty value.
    g.privileges->setText(QStringLiteral("00"));
}

class InstallValidationTest : public FormTest<CAppInstanceInstallView>,
                              public ::testing::WithParamInterface<InstallCase>
{
};

TEST_P(InstallValidationTest, FirstFailingFieldShowsItsMessage)
{
    auto view = Make();
    // Has to run before the edit. The other way round it would overwrite the value under test, and
    // each row would end in the reader box.
    ValidInstall(*view);
    GetParam().edit(*view);
    EXPECT_EQ(FirstBox(*view, [](auto &v) { v.OnBnClickedInstall(); }), GetParam().box);
}

// The argument is pasted into the lambda as its return expression, so it must be written in terms
// of v, the lambda's parameter. Having no capture, the lambda converts to the plain function
// pointer that SetInstall takes. The field is looked up late because no view exists while the
// table is being built.
#define INSTALL_FIELD(member) [](CAppInstanceInstallView &v) -> QLineEdit * { return member; }
// Builds a case that replaces the text of one field. The function pointer and the text are
// captured by value, since the edit runs long after this call has returned.
InstallCase SetInstall(const char *name, QLineEdit *(*field)(CAppInstanceInstallView &),
                       QString text, const char *box)
{
    return {name, [field, text](CAppInstanceInstallView &v) { field(v)->setText(text); },
            QString::fromLatin1(box)};
}

const auto kElf = INSTALL_FIELD(v.InstallGroup().elfAid.edit);
const auto kEm = INSTALL_FIELD(v.InstallGroup().moduleAid.edit);
const auto kApp = INSTALL_FIELD(v.InstallGroup().appAid.edit);
const auto kSpecific = INSTALL_FIELD(v.InstallGroup().specificParam.edit);
const auto kOther = INSTALL_FIELD(v.InstallGroup().otherParam.edit);
const auto kToken = INSTALL_FIELD(v.InstallGroup().token.edit);
const auto kPrivileges = INSTALL_FIELD(v.InstallGroup().privileges);

// The rows lie on both sides of each limit. An ELF AID of 5 or 16 bytes passes, while 4 and 17
// fail; specific parameters pass with 252 bytes but not 253, other parameters with 253 but not
// 254, and a token with 255 but not 256. An odd digit count or a character that is not hex gives
// the same message as a wrong length. Privileges may have one or three bytes, but not two and not
// none.
INSTANTIATE_TEST_SUITE_P(
    Table, InstallValidationTest,
    ::testing::Values(
        SetInstall("Valid", kElf, QStringLiteral("D0D1D2D3D4D501"),
                   "The IC Card Reader not connected yet!"),
        SetInstall("ElfAid4Bytes", kElf, Hex(4), "ELF Aid Length incorrect!!"),
        SetInstall("ElfAid5Bytes", kElf, Hex(5), "The IC Card Reader not connected yet!"),
        SetInstall("ElfAid16Bytes", kElf, Hex(16), "The IC Card Reader not connected yet!"),
        SetInstall("ElfAid17Bytes", kElf, Hex(17), "ELF Aid Length incorrect!!"),
        SetInstall("ElfAidOdd", kElf, QStringLiteral("D0D1D2D3D4D"), "ELF Aid Length incorrect!!"),
        SetInstall("ElfAidTypo", kElf, QStringLiteral("D0D1D2D3D4DO"),
                   "ELF Aid Length incorrect!!"),
        SetInstall("EmAidShort", kEm, Hex(4), "EM Aid Length incorrect!!"),
        SetInstall("EmAidTypo", kEm, QStringLiteral("D0D1D2D3D4D5010G"),
                   "EM Aid Length incorrect!!"),
        SetInstall("AppAidLong", kApp, Hex(17), "App Aid Length incorrect!!"),
        SetInstall("SpecificOdd", kSpecific, QStringLiteral("ABC"),
                   "Install Specific Param incorrect!!"),
        SetInstall("SpecificTypo", kSpecific, QStringLiteral("GG"),
                   "Install Specific Param incorrect!!"),
        SetInstall("Specific252Bytes", kSpecific, Hex(252),
                   "The IC Card Reader not connected yet!"),
        SetInstall("Specific253Bytes", kSpecific, Hex(253), "Install Specific Param incorrect!!"),
        SetInstall("OtherOdd", kOther, QStringLiteral("EF0"), "Install Other Param incorrect!!"),
        SetInstall("OtherBeyondOneCommand", kOther, Hex(254), "Install Other Param incorrect!!"),
        SetInstall("Other253Bytes", kOther, Hex(253), "The IC Card Reader not connected yet!"),
        SetInstall("TokenOdd", kToken, QStringLiteral("123"), "Install token incorrect!!"),
        SetInstall("Token255Bytes", kToken, Hex(255), "The IC Card Reader not connected yet!"),
        SetInstall("Token256Bytes", kToken, Hex(256), "Install token incorrect!!"),
        SetInstall("PrivilegesTwoBytes", kPrivileges, QStringLiteral("8000"),
                   "App Privileges incorrect!!"),
        SetInstall("PrivilegesNotHex", kPrivileges, QStringLiteral("ZZ"),
                   "App Privileges incorrect!!"),
        SetInstall("PrivilegesEmpty", kPrivileges, QString(), "App Privileges incorrect!!"),
        SetInstall("PrivilegesThreeBytes", kPrivileges, QStringLiteral("800000"),
                   "The IC Card Reader not connected yet!")),
    [](const ::testing::TestParamInfo<InstallCase> &param) {
        return std::string(param.param.name);
    });

using InstallFormTest = FormTest<CAppInstanceInstallView>;

// One view goes through the three other operations. Each step repairs the previous fault before it
// makes the next one, because a fault left behind could keep its own box in front. When a step is
// added, the field has to be valid again before the next field is tried.
TEST_F(InstallFormTest, OtherOperationsCheckTheirFieldsInOrder)
{
    auto view = Make();
    auto &v = *view;
    const auto &s = v.SelectableGroup();
    const auto &r = v.RegistryGroup();
    // The presses call the click handlers directly, so they don't depend on a button being visible
    // or enabled.
    const auto selectable = [](auto &w) { w.OnBnClickedMakeSelectable(); };
    const auto registry = [](auto &w) { w.OnBnClickedRegistryUpdate(); };
    const auto personalize = [](auto &w) { w.OnBnClickedPersonalization(); };

    s.appAid.edit->setText(Hex(4));
    EXPECT_EQ(FirstBox(v, selectable), QStringLiteral("App Aid Length incorrect!!"));
    s.appAid.edit->setText(Hex(8));
    s.param.edit->setText(QStringLiteral("C"));
    EXPECT_EQ(FirstBox(v, selectable), QStringLiteral("Make Selectable Param incorrect"));
    s.param.edit->setText(Hex(2));
    // Two characters would make a whole byte, so it is the content and not the length that is
    // refused.
    s.token.edit->setText(QStringLiteral("XY"));
    EXPECT_EQ(FirstBox(v, selectable), QStringLiteral("Make Selectable token incorrect"));
    s.token.edit->clear();
    s.privileges->setText(QStringLiteral("8000"));
    EXPECT_EQ(FirstBox(v, selectable), QStringLiteral("App Privileges incorrect"));
    s.privileges->setText(QStringLiteral("80"));
    EXPECT_EQ(FirstBox(v, selectable), kNotConnected);
    // The value is stored although the press ended in the reader box: saving does not wait for a
    // card command to succeed.
    EXPECT_EQ(Stored("AppInstanceInstall", "AppPrivilegesSelectable"), "80");

    // Everything empty passes Registry Update.
    EXPECT_EQ(FirstBox(v, registry), kNotConnected);
    // The AID may be left out here, as the empty form has just shown, but one that is given must
    // still be whole: three digits are one and a half bytes.
    r.appAid.edit->setText(QStringLiteral("A00"));
    EXPECT_EQ(FirstBox(v, registry), QStringLiteral("App Aid Length incorrect!!"));
    r.appAid.edit->clear();
    r.sdAid.edit->setText(Hex(17));
    EXPECT_EQ(FirstBox(v, registry), QStringLiteral("SD Aid Length incorrect!!"));
    r.sdAid.edit->clear();
    r.param.edit->setText(Hex(256));
    EXPECT_EQ(FirstBox(v, registry), QStringLiteral("Registry Update Param incorrect!!"));
    r.param.edit->clear();
    r.token.edit->setText(QStringLiteral("0"));
    EXPECT_EQ(FirstBox(v, registry), QStringLiteral("Registry Update token incorrect!!"));
    r.token.edit->clear();
    // This field passed while empty, unlike the one of the install group, yet two bytes are
    // refused in both.
    r.privileges->setText(QStringLiteral("8000"));
    EXPECT_EQ(FirstBox(v, registry), QStringLiteral("App Privileges incorrect!!"));

    // Ten characters are the right length for 5 bytes, so the G alone causes the refusal.
    v.PersonalizationAid().edit->setText(QStringLiteral("A0000000G1"));
    EXPECT_EQ(FirstBox(v, personalize), QStringLiteral("App Aid Length incorrect!!"));
    v.PersonalizationAid().edit->setText(Hex(5));
    EXPECT_EQ(FirstBox(v, personalize), kNotConnected);
}

// The values are read after a press that failed for want of a reader, so they can't depend on the
// installation itself. The other parameter gets a value of its own, which tells it apart from the
// two fields that are stored empty.
TEST_F(InstallFormTest, PassingInstallWritesItsSevenKeysBeforeTheReaderCheck)
{
    auto view = Make();
    ValidInstall(*view);
    view->InstallGroup().otherParam.edit->setText(QStringLiteral("EF00"));
    EXPECT_EQ(FirstBox(*view, [](auto &v) { v.OnBnClickedInstall(); }), kNotConnected);
    EXPECT_EQ(Stored("AppInstanceInstall", "ELFAid"), "D0D1D2D3D4D501");
    EXPECT_EQ(Stored("AppInstanceInstall", "EMAid"), "D0D1D2D3D4D50101");
    EXPECT_EQ(Stored("AppInstanceInstall", "AppAid"), "D0D1D2D3D4D50101");
    // An empty result means that the key was written without a value. A key that was never written
    // reads as "<missing>", as the last check shows for one that this press does not touch.
    EXPECT_EQ(Stored("AppInstanceInstall", "InstallSpecificParam"), "");
    EXPECT_EQ(Stored("AppInstanceInstall", "InstallOtherParam"), "EF00");
    EXPECT_EQ(Stored("AppInstanceInstall", "InstallToken"), "");
    EXPECT_EQ(Stored("AppInstanceInstall", "AppPrivileges"), "00");
    EXPECT_EQ(Stored("AppInstanceInstall", "AppAidSelectable"), "<missing>");
}

TEST_F(InstallFormTest, SettingsRestoreTextsLabelsAndOnlyZeroChecksABox)
{
    // Written before Make(), because the view takes over its settings while it is built. The
    // values are awkward on purpose: more digits than the field keeps, an odd AID, a single
    // privilege digit and a key without a value.
    WriteSysConfig("[AppInstanceInstall]\r\n"
                   "ELFAid=" +
                   QByteArray(120, 'A') +
                   "\r\n"
                   "AppAid=ABC\r\n"
                   "AppPrivileges=9\r\n"
                   "MakeSelectable=0\r\n"
                   "IsDeleteSameAppAid=1\r\n"
                   "GPRegistryRelatedData=\r\n");
    auto view = Make();
    const auto &g = view->InstallGroup();
    // Of the 120 stored characters 99 are kept. The label then halves them without a remainder: 99
    // / 2 = 49.
    EXPECT_EQ(g.elfAid.Text().size(), 99);
    EXPECT_EQ(g.elfAid.length->text(), QStringLiteral("49 bytes"));
    // Loaded texts show "%d bytes" of half their characters, odd or not.
    EXPECT_EQ(g.appAid.length->text(), QStringLiteral("1 bytes"));
    // The stored numbers run opposite to the usual sense: 0 is a checked box and 1 an unchecked
    // one.
    EXPECT_TRUE(g.makeSelectable->isChecked());
    EXPECT_FALSE(g.deleteSame->isChecked());
    EXPECT_FALSE(view->ElfRegistryCheck()->isChecked());
    // Its key, IsAppSepacificTagList, is not in the file above, and an absent key leaves the box
    // unchecked.
    EXPECT_FALSE(view->AppTagListCheck()->isChecked());
    // 9 reads as 90: Security Domain and Card Lock.
    for (int bit = 0; bit < views::kPrivilegeCount; ++bit)
        EXPECT_EQ(view->Switches()->Switch(bit)->GetState(), bit == 0 || bit == 3 ? 1 : 0) << bit;
    // Typing follows with the half-byte label.
    g.appAid.edit->setText(QStringLiteral("ABCDE"));
    // Five typed digits show 5 / 2 = 2.5, whereas the three loaded ones showed 3 / 2 = 1. Loading
    // and typing therefore format the label differently, and both forms are expected.
    EXPECT_EQ(g.appAid.length->text(), QStringLiteral("2.5 bytes"));

    // A click is stored at once, without pressing an operation, and with the same reversed values:
    // unchecking this box writes 1, and checking the tag list box writes 0.
    g.makeSelectable->click();
    EXPECT_EQ(Stored("AppInstanceInstall", "MakeSelectable"), "1");
    view->AppTagListCheck()->click();
    EXPECT_EQ(Stored("AppInstanceInstall", "IsAppSepacificTagList"), "0");
}

TEST_F(InstallFormTest, SwitchesRewriteThePrivilegesAndClearResetsTheGroup)
{
    auto view = Make();
    const auto &g = view->InstallGroup();
    // Starts with a single byte to show that the text grows when a switch needs a later byte.
    g.privileges->setText(QStringLiteral("00"));
    view->Switches()->Switch(0)->click();
    view->Switches()->Switch(8)->click();
    // Switch 0 is the top bit of the first byte and switch 8 the top bit of the second, so each
    // contributes 80. The text goes from one byte straight to three, giving 808000; a two-byte
    // value would be refused by Install.
    EXPECT_EQ(g.privileges->text(), QStringLiteral("808000"));
    view->Switches()->Switch(8)->click();
    // The length does not shrink again: with the second byte back at zero the text is 800000, not
    // 80.
    EXPECT_EQ(g.privileges->text(), QStringLiteral("800000"));

    g.elfAid.edit->setText(Hex(5));
    g.otherParam.edit->setText(QStringLiteral("EF00"));
    // setChecked() emits no clicked() signal, so this prepares the box without counting as a
    // user's click.
    g.deleteSame->setChecked(true);
    view->OnBnClickedClearInstall();
    EXPECT_TRUE(g.elfAid.Text().isEmpty());
    EXPECT_EQ(g.elfAid.length->text(), QStringLiteral("0 bytes"));
    // Clearing is partial: the ELF AID, the delete box and the privileges are reset, but the other
    // parameter keeps its text.
    EXPECT_EQ(g.otherParam.Text(), QStringLiteral("EF00"));
    EXPECT_FALSE(g.deleteSame->isChecked());
    // Three zero bytes, a length that Install accepts, and not an empty text, which it refuses.
    EXPECT_EQ(g.privileges->text(), QStringLiteral("000000"));
    EXPECT_EQ(view->Switches()->Switch(0)->GetState(), 0);
}

TEST_F(InstallFormTest, ApplicationPickFillsTheThreeAidsAndTwoPrivileges)
{
    auto view = Make();
    CEditAbleListCtrl *apps = view->ApplicationList();
    // Before any row is picked nothing changes.
    view->OnListItemPicked(CAppInstanceInstallView::kModuleListId);
    view->OnListItemPicked(CAppInstanceInstallView::kApplicationListId);
    EXPECT_TRUE(view->SelectableGroup().appAid.Text().isEmpty());
    const int row = apps->InsertItem(0, QStringLiteral("1"));
    // Thirteen digits, which is no valid AID: a pick copies the text as it stands and leaves
    // checking to the operations. The label shows 13 / 2 = 6.
    apps->SetItemText(row, views::kApplicationAidColumn, QStringLiteral("A0000000AABBC"));
    apps->SetItemText(row, views::kApplicationPrivilegesColumn, QStringLiteral("80"));
    // OnListItemPicked receives only the id of the list and no row, so the row has to be made
    // current first.
    apps->setCurrentItem(apps->topLevelItem(row));
    view->OnListItemPicked(CAppInstanceInstallView::kApplicationListId);
    // The braces copy the three field records, but the pointers inside still lead to the widgets
    // of the view.
    for (const views::HexField &f : {view->RegistryGroup().appAid, view->SelectableGroup().appAid,
                                     view->PersonalizationAid()}) {
        EXPECT_EQ(f.Text(), QStringLiteral("A0000000AABBC"));
        EXPECT_EQ(f.length->text(), QStringLiteral("6 bytes"));
    }
    EXPECT_EQ(view->RegistryGroup().privileges->text(), QStringLiteral("80"));
    EXPECT_EQ(view->SelectableGroup().privileges->text(), QStringLiteral("80"));
}

TEST_F(InstallFormTest, ListingWithoutReaderEmptiesTheLists)
{
    auto view = Make();
    // Planted by hand, since a listing can't fill the list without a reader. It must be gone
    // afterwards even though the new listing fails, or old content would look current.
    view->LoadFileList()->InsertItem(0, QStringLiteral("stale"));
    EXPECT_EQ(FirstBox(*view, [](auto &v) { v.OnBnClickedGetElfContent(); }), kNotConnected);
    EXPECT_EQ(view->LoadFileList()->GetItemCount(), 0);
}

// --- Card content view ---

using ContentFormTest = FormTest<CAppletManagementView>;

// Goes through three stages in one view: nothing analysed, a file analysed but fields wrong, and a
// second file chosen, which brings back the first stage.
TEST_F(ContentFormTest, LoadNeedsAnAnalysisAndCheckedFields)
{
    auto view = Make();
    const auto &e = view->ElfGroup();
    const auto load = [](auto &v) { v.OnBnClickedLoad(); };
    // The reader is missing as well, but this box comes first, so the analysis is asked for before
    // the reader.
    EXPECT_EQ(FirstBox(*view, load), QStringLiteral("Not ELF information data!!"));
    // Replaces the file dialog with a function that returns a path at once. It is set on the class
    // and not on one view, so it stays in force until it is replaced.
    CAppletManagementView::SetFileChooser([](QWidget *, const QString &) {
        return QStringLiteral(QUORVANE_SHARED_TESTDATA "/helloworld.cap");
    });
    view->OnBnClickedBrowse();
    view->OnBnClickedAnalyze();
    // Stops the test if the analysis failed, because each case below would then get the box about
    // missing ELF data instead of its own.
    ASSERT_NE(view->AnalysedCap(), nullptr);
    // The cases run in this order on the same form, and a text stays until it is replaced. That is
    // why the SD AID and the parameter each end with an empty text, which is valid, before the
    // next field is broken. The token row comes last and leaves its bad text behind, to be cleared
    // after the loop.
    const struct
    {
        views::HexField field;
        QString text;
        const char *box;
    } cases[] = {
        {e.sdAid, QStringLiteral("A00"), "Load SD Aid Length incorrect!!"},
        {e.sdAid, Hex(17), "Load SD Aid Length incorrect!!"},
        {e.sdAid, QStringLiteral("A0000000Q3"), "Load SD Aid Length incorrect!!"},
        {e.sdAid, QString(), "The IC Card Reader not connected yet!"},
        {e.param, QStringLiteral("EF0"), "Load Param Length incorrect!!"},
        {e.param, Hex(256), "Load Param Length incorrect!!"},
        {e.param, QString(), "The IC Card Reader not connected yet!"},
        {e.token, QStringLiteral("Z0"), "Load Token Length incorrect!!"},
    };
    for (const auto &c : cases) {
        c.field.edit->setText(c.text);
        // The text is added to the failure output because these rows have no names.
        EXPECT_EQ(FirstBox(*view, load), QString::fromLatin1(c.box)) << c.text.toStdString();
    }

    // Another file drops what was analysed: Load asks for an analysis again.
    e.token.edit->clear();
    // Choosing the file is enough: Analyze is not pressed for this path, and the earlier result is
    // dropped all the same.
    CAppletManagementView::SetFileChooser(
        [](QWidget *, const QString &) { return QStringLiteral("/tmp/other.cap"); });
    view->OnBnClickedBrowse();
    // Takes the replacement back, so that it can't reach a later test through the class.
    CAppletManagementView::SetFileChooser({});
    EXPECT_EQ(view->AnalysedCap(), nullptr);
    EXPECT_TRUE(e.aid.Text().isEmpty());
    EXPECT_EQ(e.applets->GetItemCount(), 0);
    EXPECT_EQ(FirstBox(*view, load), QStringLiteral("Not ELF information data!!"));
}

TEST_F(ContentFormTest, AnalyzeShowsThePackageNameWithDotsAndRefusesAnEmptyPath)
{
    auto view = Make();
    EXPECT_EQ(FirstBox(*view, [](auto &v) { v.OnBnClickedAnalyze(); }),
              QStringLiteral("ELF Path can't empty"));
    // A CAP 2.2 header naming its package com/acme/wallet, and one applet.
    const std::vector<uint8_t> header = {0x01, 0x00, 0x21, 0xDE, 0xCA, 0xFF, 0xED, 0x02, 0x02,
                                         0x04, 0x00, 0x01, 0x07, 0xA0, 0x00, 0x00, 0x00, 0x62,
                                         0x03, 0x01, 0x0F, 'c',  'o',  'm',  '/',  'a',  'c',
                                         'm',  'e',  '/',  'w',  'a',  'l',  'l',  'e',  't'};
    const std::vector<uint8_t> applet = {0x03, 0x00, 0x0B, 0x01, 0x05, 0xA0, 0x00,
                                         0x00, 0x00, 0x62, 0x00, 0x10, 0x00, 0x00};
    // The entries are laid out as in a CAP file, in a javacard directory below the package path.
    // Building the archive in memory keeps the name and the AID checked below next to the data
    // they come from.
    const std::vector<uint8_t> archive =
        testing_support::MakeZip({{"com/acme/wallet/javacard/Header.cap", header},
                                  {"com/acme/wallet/javacard/Applet.cap", applet}});
    const QString path = m_home.filePath(QStringLiteral("wallet.cap"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char *>(archive.data()), static_cast<qint64>(archive.size()));
    // Closing writes out buffered data. Analyze opens the file by its path and could otherwise
    // read an incomplete archive.
    file.close();
    // A path put straight into the field is enough for Analyze; Browse is not needed.
    view->ElfGroup().path->setText(path);
    EXPECT_EQ(FirstBox(*view, [](auto &v) { v.OnBnClickedAnalyze(); }),
              QStringLiteral("Analyze ELF successful"));
    // Only the form shows dots. The console line checked below keeps the slashes of the package
    // name.
    EXPECT_EQ(view->ElfGroup().name->text(), QStringLiteral("com.acme.wallet"));
    EXPECT_EQ(view->ElfGroup().aid.Text(), QStringLiteral("A0000000620301"));
    EXPECT_TRUE(m_frame->OutputPane()->ConsoleText().contains(
        QStringLiteral("ELF Name : com/acme/wallet")));
}

TEST_F(ContentFormTest, ExtraditionChecksWithoutReaderOrReset)
{
    auto view = Make();
    const auto &x = view->ExtraditionGroup();
    const auto extradite = [](auto &v) { v.OnBnClickedExtradition(); };
    // Nothing has been typed yet: both AIDs are required here, unlike the SD AID of Load, which
    // may be empty.
    EXPECT_EQ(FirstBox(*view, extradite),
              QStringLiteral("Extradition APP/ELF Aid Length incorrect"));
    x.aid.edit->setText(Hex(17));
    EXPECT_EQ(FirstBox(*view, extradite),
              QStringLiteral("Extradition APP/ELF Aid Length incorrect"));
    // Three bytes are too short for the AIDs of the install view, but here the complaint moves on
    // to the SD AID, so this field has passed.
    x.aid.edit->setText(Hex(3));
    EXPECT_EQ(FirstBox(*view, extradite), QStringLiteral("Extradition SD Aid Length incorrect"));
    // Ten characters have the right length for 5 bytes. The K is the fault, although the message
    // speaks of the length.
    x.sdAid.edit->setText(QStringLiteral("A0000000K3"));
    EXPECT_EQ(FirstBox(*view, extradite), QStringLiteral("Extradition SD Aid Length incorrect"));
    x.sdAid.edit->setText(Hex(8));
    x.param.edit->setText(QStringLiteral("1"));
    EXPECT_EQ(FirstBox(*view, extradite), QStringLiteral("Extradition Param Length incorrect!!"));
    x.param.edit->clear();
    x.token.edit->setText(Hex(256));
    EXPECT_EQ(FirstBox(*view, extradite), QStringLiteral("Extradition Token Length incorrect!!"));
    x.token.edit->clear();
    // A 3-byte AID passes; with no reader the engine's own failure is the answer.
    EXPECT_EQ(FirstBox(*view, extradite), QStringLiteral("Extradition failed"));
    // Saved even though the extradition failed, so the form finds the last attempt again.
    EXPECT_EQ(Stored("CardContentManagement", "ExtraditionAid"), Hex(3).toStdString());
}

TEST_F(ContentFormTest, SettingsRoundTripCutsLongValuesAndRestoresBoxesFromZero)
{
    WriteSysConfig("[CardContentManagement]\r\n"
                   "LoadParam=" +
                   QByteArray(600, 'B') +
                   "\r\n"
                   "IsGetElfEmInfo=0\r\n"
                   "IsGeAppInstanceInfo=1\r\n"
                   "IsDeleteRelated=0\r\n");
    auto view = Make();
    // The 600 stored digits are cut to 512, which is 256 bytes. The cut does not replace the field
    // check: Load still refuses a parameter of 256 bytes.
    EXPECT_EQ(view->ElfGroup().param.Text().size(), 512);
    EXPECT_EQ(view->ElfGroup().param.length->text(), QStringLiteral("256 bytes"));
    const auto &c = view->ContentGroup();
    // Each box also decides whether its list can be used: the stored 0 checks this one and enables
    // the load files, while the 1 of the application box leaves its list disabled.
    EXPECT_TRUE(c.elf->isChecked());
    EXPECT_TRUE(c.loadFiles->isEnabled());
    EXPECT_FALSE(c.app->isChecked());
    EXPECT_FALSE(c.applications->isEnabled());
    EXPECT_TRUE(c.deleteRelated->isChecked());
    EXPECT_FALSE(c.registry->isChecked());
    // This is the caption before a row is picked; PreselectionTest shows it change to "App Aid :"
    // for an application.
    EXPECT_EQ(view->ExtraditionGroup().aidCaption->text(), QStringLiteral("APP/ELF Aid :"));

    // A click does two things at once: it stores the reversed value and switches the list.
    // Checking this box writes 0 and enables its list, while unchecking the other one writes 1 and
    // disables its list.
    c.app->click();
    EXPECT_EQ(Stored("CardContentManagement", "IsGeAppInstanceInfo"), "0");
    EXPECT_TRUE(c.applications->isEnabled());
    c.elf->click();
    EXPECT_EQ(Stored("CardContentManagement", "IsGetElfEmInfo"), "1");
    EXPECT_FALSE(c.loadFiles->isEnabled());
}

TEST_F(ContentFormTest, ListingAndDeleteNeedAChoiceFirst)
{
    auto view = Make();
    // Both boxes are switched off explicitly, so the test does not depend on what a view without
    // settings starts with.
    view->ContentGroup().elf->setChecked(false);
    view->ContentGroup().app->setChecked(false);
    EXPECT_EQ(FirstBox(*view, [](auto &v) { v.OnBnClickedGetCardContent(); }),
              QStringLiteral("It is must choose at least one CARD CONTENT ITEM to get content "
                             "information"));
    // One box only: the listing ends at the missing choice and does not go on to complain about
    // the reader.
    EXPECT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(FirstBox(*view, [](auto &v) { v.OnBnClickedDeleteCardContent(); }),
              QStringLiteral("Not any card content selected want to delete!!"));
}

TEST(DeleteConfirmationTest, ListsApplicationsThenLoadFiles)
{
    // Each AID is followed by a line break, and one more separates the two blocks. The text does
    // not end in a blank line.
    EXPECT_EQ(CAppletManagementView::DeleteConfirmationText(
                  {QStringLiteral("A000000001"), QStringLiteral("A000000002")},
                  {QStringLiteral("A0000000FF")}),
              QStringLiteral("Application Instance : \r\nA000000001\r\nA000000002\r\n\r\n"
                             "Executable Load File : \r\nA0000000FF\r\n"));
    // An empty list leaves out its heading as well as the blank line after it.
    EXPECT_EQ(CAppletManagementView::DeleteConfirmationText({}, {QStringLiteral("A0000000FF")}),
              QStringLiteral("Executable Load File : \r\nA0000000FF\r\n"));
}

TEST(StateEntriesTest, ApplicationAndSecurityDomainLists)
{
    // An entry is a code, a comma and a name. SetStateQuestion and the new-state box use the same
    // texts, so a changed entry has to be changed in the tables below too. The order is checked
    // along with the content.
    EXPECT_EQ(CAppletManagementView::StateEntries(QStringLiteral("Application")),
              (QStringList{"03,INSTALLED", "07,SELECTABLE", "07~7F,Application Specific",
                           "80,LOCKED", "00,Previous State"}));
    // Differs from the application list in its third entry only, which is 0F,PERSONALIZED in place
    // of the application-specific range.
    EXPECT_EQ(CAppletManagementView::StateEntries(QStringLiteral("Security Domain")),
              (QStringList{"03,INSTALLED", "07,SELECTABLE", "0F,PERSONALIZED", "80,LOCKED",
                           "00,Previous State"}));
}

struct QuestionCase
{
    const char *name;
    const char *type;
    // The bare name as the list shows it, while entry carries the code as well: SELECTABLE against
    // 07,SELECTABLE.
    const char *state;
    const char *entry;
    const char *question; // null: none
};

class SetStateQuestionMatrixTest : public ::testing::TestWithParam<QuestionCase>
{
};

// These texts are compared in full, line breaks included, so a change of wording in the view has
// to be repeated here.
const char *const kLockedQuestion =
    "For a Security Domain setting the Life Cycle State of another Application or Supplementary "
    "Security Domain,the only possible transitions are to the LOCKED state and subsequently back "
    "to the previous state.\r\nAre you sure continue?";
// Differs from kRule only in the missing question mark. This one belongs to leaving Application
// Specific for SELECTABLE, the other to a step backwards.
const char *const kRuleNoMark =
    "It's maybe not adhere to Application Life Cycle State Transitions rule.\r\nAre you sure "
    "continue";
const char *const kRule =
    "It's maybe not adhere to Application Life Cycle State Transitions rule.\r\nAre you sure "
    "continue?";
const char *const kSame = "A request to transition a Security Domain or an Application to its "
                          "current Life Cycle State shall be rejected.\r\nAre you sure continue?";

TEST_P(SetStateQuestionMatrixTest, AsksWhatTheTransitionDeserves)
{
    const QuestionCase &c = GetParam();
    // A null question becomes an empty QString. Qt compares null and empty strings as equal, so
    // either of them means that nothing is asked.
    EXPECT_EQ(CAppletManagementView::SetStateQuestion(QString::fromLatin1(c.type),
                                                      QString::fromLatin1(c.state),
                                                      QString::fromLatin1(c.entry)),
              c.question ? QString::fromLatin1(c.question) : QString());
}

// The question depends on the current state and the chosen entry. From SELECTABLE, going to
// INSTALLED is a step back and gives kRule, SELECTABLE again gives kSame, and LOCKED is a step
// forward without a question. From LOCKED the previous state needs no question, but SELECTABLE
// does. An empty or unknown current state asks nothing.
INSTANTIATE_TEST_SUITE_P(
    Table, SetStateQuestionMatrixTest,
    ::testing::Values(
        QuestionCase{"NoState", "Application", "", "03,INSTALLED", nullptr},
        QuestionCase{"LockedBack", "Application", "LOCKED", "00,Previous State", nullptr},
        QuestionCase{"LockedElsewhere", "Application", "LOCKED", "07,SELECTABLE", kLockedQuestion},
        QuestionCase{"SpecificToLocked", "Application", "Application Specific", "80,LOCKED",
                     nullptr},
        QuestionCase{"SpecificElsewhere", "Application", "Application Specific", "07,SELECTABLE",
                     kRuleNoMark},
        QuestionCase{"Backwards", "Application", "SELECTABLE", "03,INSTALLED", kRule},
        QuestionCase{"Same", "Application", "SELECTABLE", "07,SELECTABLE", kSame},
        QuestionCase{"Forwards", "Application", "SELECTABLE", "80,LOCKED", nullptr},
        QuestionCase{"SdBackwards", "Security Domain", "PERSONALIZED", "07,SELECTABLE", kRule},
        QuestionCase{"SdSame", "Security Domain", "PERSONALIZED", "0F,PERSONALIZED", kSame},
        QuestionCase{"UnknownState", "Application", "TERMINATED", "03,INSTALLED", nullptr}),
    [](const ::testing::TestParamInfo<QuestionCase> &param) {
        return std::string(param.param.name);
    });

struct PickCase
{
    const char *name;
    const char *type;
    const char *state;
    const char *entry;
    // True in just those rows that propose the range 07~7F, for which an exact value has still to
    // be entered.
    bool specificShown;
};

class PreselectionTest : public FormTest<CAppletManagementView>,
                         public ::testing::WithParamInterface<PickCase>
{
};

TEST_P(PreselectionTest, PickedRowProposesItsNextState)
{
    auto view = Make();
    CEditAbleListCtrl *apps = view->ContentGroup().applications;
    const int row = apps->InsertItem(0, QStringLiteral("1"));
    apps->SetItemText(row, views::kApplicationAidColumn, QStringLiteral("A0000000AA01"));
    apps->SetItemText(row, views::kApplicationTypeColumn, QString::fromLatin1(GetParam().type));
    apps->SetItemText(row, views::kApplicationStateColumn, QString::fromLatin1(GetParam().state));
    // C0 is 1100 0000 in binary. Counted from the top bit, lamps 0 and 1 must be lit and lamp 2
    // dark.
    apps->SetItemText(row, views::kApplicationPrivilegesColumn, QStringLiteral("C0"));
    // The row is complete and current before the pick is reported, since the handler is told only
    // which list was used.
    apps->setCurrentItem(apps->topLevelItem(row));
    view->OnListItemPicked(CAppletManagementView::kApplicationListId);
    const auto &s = view->StatusGroup();
    EXPECT_EQ(s.type->currentText(), QString::fromLatin1(GetParam().type));
    EXPECT_EQ(s.state->text(), QString::fromLatin1(GetParam().state));
    EXPECT_EQ(s.newState->currentText(), QString::fromLatin1(GetParam().entry));
    // isVisibleTo() asks whether the field would show if the view did. The test never shows the
    // view, so isVisible() would be false in each case.
    EXPECT_EQ(s.specificState->isVisibleTo(view.get()), GetParam().specificShown);
    EXPECT_EQ(s.aid.length->text(), QStringLiteral("6 bytes"));
    EXPECT_EQ(s.privileges->text(), QStringLiteral("C0"));
    EXPECT_TRUE(s.lamps->IsLit(0));
    EXPECT_TRUE(s.lamps->IsLit(1));
    EXPECT_FALSE(s.lamps->IsLit(2));
    // The same pick also prepares the extradition group, with a caption that now speaks of an
    // application alone.
    EXPECT_EQ(view->ExtraditionGroup().aidCaption->text(), QStringLiteral("App Aid :"));
    EXPECT_EQ(view->ExtraditionGroup().aid.Text(), QStringLiteral("A0000000AA01"));
}

// A pick proposes the next step of the life cycle: INSTALLED leads to SELECTABLE, and SELECTABLE
// to the specific range for an application or to PERSONALIZED for a security domain. An
// application-specific state proposes its own range again, and LOCKED proposes the way back.
// TERMINATED is not among the entries, so the first one, 03,INSTALLED, is selected.
INSTANTIATE_TEST_SUITE_P(
    Table, PreselectionTest,
    ::testing::Values(
        PickCase{"LockedApp", "Application", "LOCKED", "00,Previous State", false},
        PickCase{"InstalledApp", "Application", "INSTALLED", "07,SELECTABLE", false},
        PickCase{"SelectableApp", "Application", "SELECTABLE", "07~7F,Application Specific", true},
        PickCase{"SpecificApp", "Application", "Application Specific", "07~7F,Application Specific",
                 true},
        PickCase{"SelectableSd", "Security Domain", "SELECTABLE", "0F,PERSONALIZED", false},
        PickCase{"PersonalizedSd", "Security Domain", "PERSONALIZED", "80,LOCKED", false},
        PickCase{"OtherState", "Application", "TERMINATED", "03,INSTALLED", false}),
    [](const ::testing::TestParamInfo<PickCase> &param) { return std::string(param.param.name); });

} // namespace
