// The reader settings view on the virtual reader: opening from the frame, connect, disconnect,
// refresh, the testing zone's presets and APDU text, and a test APDU seen in the APDU pane.
#include "views_fixture.h"

#include "app/apdu_log_show_dlg.h"
#include "app/output_information_dlg.h"
#include "platform/reader/pcsc_api.h"
#include "platform/reader/reader_drive.h"
#include "tests/support/fake_pcsc.h"
#include "views/icc_reader_res_setting_view.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>

namespace {

using views::CIccReaderResSettingView;

// The name as a QString, built once so it compares directly with list, combo and label texts.
const QString kVirtual = QString::fromLatin1(kVirtualReaderName);

// Common ground for the reader view tests. Open runs the frame's command and waits for the reader
// list, and ConnectVirtual needs a view from it because it looks the reader up in that list.
// ApduLog and Console read the frame's two text panes, where a test checks what a connect or a
// send left behind.
class ReaderViewTest : public FrameViewsTest
{
protected:
    // The remote reader source is static, so it outlives the view and the test that set it.
    // Without the reset, a later test would also find "Phone OMA" in its list.
    void TearDown() override
    {
        CIccReaderResSettingView::SetRemoteReaderSource({});
        FrameViewsTest::TearDown();
    }

    CIccReaderResSettingView *Open()
    {
        auto *view = OpenView<CIccReaderResSettingView>(CMainFrame::Command::ReaderSetting,
                                                        "Icc Reader Setting");
        WaitIdle(); // the view's reader list
        return view;
    }
    // Returns -1 when no item has exactly this name, so tests check for presence with GE 0 and for
    // absence with LT 0. Rows are looked up by name so that no test relies on the order of the
    // list.
    static int Row(const CIccReaderResSettingView *view, const QString &name)
    {
        const auto found = view->ReaderList()->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? -1 : view->ReaderList()->row(found.first());
    }
    // Picks the virtual reader and presses Connect, as a user does.
    void ConnectVirtual(CIccReaderResSettingView *view)
    {
        const int row = Row(view, kVirtual);
        ASSERT_GE(row, 0);
        view->ReaderList()->setCurrentRow(row);
        // Connect is disabled until a row is selected, so this also shows that the selection
        // reached the view.
        ASSERT_TRUE(view->ConnectButton()->isEnabled());
        view->ConnectButton()->click();
        WaitIdle();
        ASSERT_EQ(BoxTexts(),
                  std::vector<QString>{QStringLiteral("Connect Card And Reset Successful")});
        // The success box is consumed here, so a test that checks the boxes afterwards sees only
        // those its own steps raised.
        m_boxes.clear();
    }
    QString ApduLog() const { return m_frame->ApduPane()->LogText(); }
    QString Console() const { return m_frame->OutputPane()->ConsoleText(); }
};

// Runs the open command twice: the second run must give back the same view and leave one MDI
// child, not two.
TEST_F(ReaderViewTest, FrameCommandOpensOneViewThatTheFrameDelegatesTo)
{
    QAction *command = m_frame->Action(CMainFrame::Command::ReaderSetting);
    ASSERT_TRUE(command->isEnabled());
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    // The cast yields the IReaderSettingView part of the view, which is what the frame's pointer
    // is compared with.
    EXPECT_EQ(m_frame->ReaderSettingView(), static_cast<IReaderSettingView *>(view));
    EXPECT_TRUE(m_frame->FindChildByTitle(QStringLiteral("Icc Reader Setting"))->isMaximized());
    EXPECT_EQ(Open(), view);
    EXPECT_EQ(m_frame->MdiArea()->subWindowList().size(), 1);
    // The frame's list is the view's list.
    EXPECT_GE(m_frame->ReaderCombo()->findText(kVirtual), 0);
    // Nothing is selected or connected yet, so the name shows the placeholder and both buttons
    // that act on a selected row are disabled.
    EXPECT_EQ(view->NameText(), QStringLiteral("Not reader connected!"));
    EXPECT_FALSE(view->ConnectButton()->isEnabled());
    EXPECT_FALSE(view->DeleteRemoteButton()->isEnabled());
}

TEST_F(ReaderViewTest, EveryReaderCarriesItsTypeAsImageInTheListAndTheFrameCombo)
{
    // Set before Open, because opening the view is what builds the list. The entry holds the type
    // first and the shown name second; its last field, empty here, is the applet AID.
    CIccReaderResSettingView::SetRemoteReaderSource([] {
        return std::vector<views::RemoteReaderEntry>{
            {views::kAndroidOma, QStringLiteral("Phone OMA"), QStringLiteral("4123456"), {}}};
    });
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->ReaderList()->iconSize(), QSize(24, 24));
    const int local = Row(view, kVirtual);
    const int remote = Row(view, QStringLiteral("Phone OMA"));
    ASSERT_GE(local, 0);
    ASSERT_GE(remote, 0);
    EXPECT_EQ(view->ReaderList()->GetItemImage(local), views::kLocalPcsc);
    EXPECT_EQ(view->ReaderList()->GetItemImage(remote), views::kAndroidOma);
    // The combo is filled separately from the view's list, so its images are checked again here,
    // by name and not by row.
    CComboBoxXI *combo = m_frame->ReaderCombo();
    EXPECT_EQ(combo->GetItemImage(combo->findText(kVirtual)), views::kLocalPcsc);
    EXPECT_EQ(combo->GetItemImage(combo->findText(QStringLiteral("Phone OMA"))),
              views::kAndroidOma);
}

TEST_F(ReaderViewTest, ConnectsTheVirtualReaderAndShowsTheConnection)
{
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    ConnectVirtual(view);
    EXPECT_TRUE(Reader().IsConnected());
    EXPECT_EQ(Reader().ReaderName(), kVirtual);
    // Checked before the comparison below, which two empty strings would also pass.
    EXPECT_FALSE(Reader().Atr().isEmpty());
    EXPECT_EQ(view->AtrText(), Reader().Atr());
    EXPECT_EQ(view->NameText(), kVirtual);
    EXPECT_EQ(view->StatusText(), QStringLiteral("Connect reader Successful"));
    // Connect and Disconnect swap their enabled state with the connection, and Send becomes
    // available with it.
    EXPECT_FALSE(view->ConnectButton()->isEnabled());
    EXPECT_TRUE(view->DisconnectButton()->isEnabled());
    EXPECT_TRUE(view->SendButton()->isEnabled());
    EXPECT_EQ(m_frame->ReaderCombo()->currentText(), kVirtual);
    // The selected and the connected reader have separate legends. Both show the local type here,
    // and the remote one stays unlit to prove that the type is told apart.
    EXPECT_TRUE(view->SelectedLegendLit(views::kLocalPcsc));
    EXPECT_TRUE(view->ConnectedLegendLit(views::kLocalPcsc));
    EXPECT_FALSE(view->ConnectedLegendLit(views::kRemotePcsc));
    EXPECT_EQ(m_frame->OutputPane()->ActivePage(), COutputInformationDlg::kConsolePage);
    // Console text may arrive after the connect has gone idle, so the test waits for the ATR line.
    // The two checks after it do not wait and need their text to be there by then.
    ASSERT_TRUE(WaitFor([&] { return Console().contains(QStringLiteral("ATR : ")); }));
    EXPECT_TRUE(Console().contains(QStringLiteral("Connect Card And Reset Successful\n")));
    EXPECT_TRUE(Console().contains(QStringLiteral("Reader Name : ") + kVirtual));
}

TEST_F(ReaderViewTest, TestApduGoesToTheCardAndItsResponseToTheApduPane)
{
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    ConnectVirtual(view);
    // A custom command: SELECT of the issuer security domain typed into the fields.
    view->ApduTypeCombo()->setCurrentIndex(view->ApduTypeCombo()->count() - 1);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // to make the view react.
    emit view->ApduTypeCombo()->activated(view->ApduTypeCombo()->currentIndex());
    // Typed as key presses, since setText would not emit textEdited as real typing does.
    QTest::keyClicks(view->ClaCombo()->lineEdit(), QStringLiteral("00"));
    // Typed in lower case on purpose: the APDU text below must show it as A4.
    QTest::keyClicks(view->InsEdit(), QStringLiteral("a4"));
    QTest::keyClicks(view->P1Combo()->lineEdit(), QStringLiteral("04"));
    QTest::keyClicks(view->P2Combo()->lineEdit(), QStringLiteral("00"));
    QTest::keyClicks(view->DataCombo()->lineEdit(), QStringLiteral("A000000003000000"));
    QTest::keyClicks(view->LeEdit(), QStringLiteral("00"));
    // Lc is never typed. It follows from the data: 16 hex digits are 8 bytes, so 08.
    EXPECT_EQ(view->LcEdit()->text(), QStringLiteral("08"));
    EXPECT_EQ(view->ApduEdit()->text(), QStringLiteral("00 A4 04 00 08 A000000003000000 00"));
    ASSERT_TRUE(view->SendButton()->isEnabled());
    view->SendButton()->click();
    WaitIdle();
    ASSERT_TRUE(WaitFor([&] { return ApduLog().contains(QStringLiteral("Recv: ")); }));
    // The log shows the command without the blanks that separate the fields in the APDU text.
    EXPECT_TRUE(ApduLog().contains(QStringLiteral("Send: 00A4040008A00000000300000000")));
    const QString log = ApduLog();
    // Skips the 6 characters of "Recv: " and takes the rest of that line, so only the first
    // response in the log is judged.
    const QString response =
        log.mid(log.indexOf(QStringLiteral("Recv: ")) + 6).section('\n', 0, 0).trimmed();
    // A successful SELECT answers with file control information, whose template has tag 6F, and
    // ends with status 9000. The bytes between depend on the card and are not compared.
    EXPECT_TRUE(response.startsWith(QStringLiteral("6F"))) << response.toStdString();
    EXPECT_TRUE(response.endsWith(QStringLiteral("9000"))) << response.toStdString();
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(ReaderViewTest, ConnectWithoutSelectionWhileConnectedOnlySetsTheMessage)
{
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    ConnectVirtual(view);
    // Kept to show afterwards that the existing connection was left as it was.
    const QString atr = Reader().Atr();
    // Row -1 clears the selection.
    view->ReaderList()->setCurrentRow(-1);
    // Called directly because the Connect button is disabled while a reader is connected.
    view->StartConnect(true);
    WaitIdle();
    EXPECT_EQ(BoxTexts(), std::vector<QString>{
                              QStringLiteral("Please disconnected current reader and reconnect")});
    EXPECT_TRUE(Reader().IsConnected());
    EXPECT_EQ(Reader().Atr(), atr);
    EXPECT_EQ(view->NameText(), kVirtual);
    EXPECT_EQ(view->StatusText(), QStringLiteral("Connect reader Successful"));
}

TEST_F(ReaderViewTest, DisconnectDropsTheConnectionAndDoesNothingWhenNotConnected)
{
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    // With no connection the slot must change nothing. The name tells the cases apart: it stays
    // "Not reader connected!" here, while a real disconnect below sets "Not connect reader!".
    view->OnBnClickedDisconnect();
    EXPECT_EQ(view->NameText(), QStringLiteral("Not reader connected!"));

    ConnectVirtual(view);
    view->DisconnectButton()->click();
    WaitIdle();
    EXPECT_FALSE(Reader().IsConnected());
    EXPECT_EQ(view->NameText(), QStringLiteral("Not connect reader!"));
    EXPECT_TRUE(view->AtrText().isEmpty());
    EXPECT_TRUE(view->StatusText().isEmpty());
    EXPECT_FALSE(view->DisconnectButton()->isEnabled());
    // The row is still selected after the disconnect, so Connect is available again at once.
    EXPECT_TRUE(view->ConnectButton()->isEnabled());
    EXPECT_FALSE(view->SendButton()->isEnabled());
    EXPECT_FALSE(view->ConnectedLegendLit(views::kLocalPcsc));
    // The card is powered down: a command has nothing to go to.
    uint8_t command[] = {0x00, 0xA4, 0x04, 0x00, 0x00};
    uint8_t response[kResponseBufferSize];
    uint32_t length = 0;
    uint8_t sw[2];
    // Zero is success for SendAPDU. Any other value will do here, as the test does not depend on a
    // particular error code.
    EXPECT_NE(SendAPDU(command, sizeof command, response, &length, sw), 0);
}

TEST_F(ReaderViewTest, ReopenedWhileConnectedListsRememberedNamesAndRefreshForgets)
{
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    ConnectVirtual(view);
    m_frame->FindChildByTitle(QStringLiteral("Icc Reader Setting"))->close();
    // Lets the close take effect before the frame is asked whether the child is gone.
    QCoreApplication::processEvents();
    ASSERT_EQ(m_frame->FindChildByTitle(QStringLiteral("Icc Reader Setting")), nullptr);

    // The remembered table is what the new view lists: mark it to see it is not enumerated again.
    Reader().SetLocalReaders({"Remembered Reader"});
    view = Open();
    ASSERT_NE(view, nullptr);
    // One row means the virtual reader is missing from the list although it is still connected.
    // Name, status and ATR below therefore come from the connection, not from a listed row.
    ASSERT_EQ(view->ReaderList()->count(), 1);
    EXPECT_EQ(view->ReaderList()->item(0)->text(), QStringLiteral("Remembered Reader"));
    EXPECT_EQ(view->StatusText(), QStringLiteral("Connect reader Successful"));
    EXPECT_EQ(view->NameText(), kVirtual);
    EXPECT_EQ(view->AtrText(), Reader().Atr());

    // Refresh does three things checked below: it drops the connection, forgets the remembered
    // names and enumerates again, which brings the virtual reader back.
    view->RefreshButton()->click();
    WaitIdle();
    EXPECT_FALSE(Reader().IsConnected());
    EXPECT_TRUE(Reader().ReaderName().isEmpty());
    EXPECT_GE(Row(view, kVirtual), 0);
    EXPECT_LT(Row(view, QStringLiteral("Remembered Reader")), 0);
    EXPECT_EQ(view->NameText(), QStringLiteral("Not reader connected!"));
    EXPECT_TRUE(view->AtrText().isEmpty());
}

// Without a reachable pcscd the view lists the virtual reader and shows the driver's reason; the
// reason reaches the Output pane once, also when the frame's list update goes through the view.
TEST_F(ReaderViewTest, AStoppedPcscDaemonIsShownOnceWithTheVirtualReaderListed)
{
    // Opened before the fake is installed, so the first listing runs against the normal PC/SC
    // interface and only the update below meets the stopped service.
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    FakePcsc fake;
    fake.establishResult = SCARD_E_NO_SERVICE;
    SetPcscApi(&fake);
    const QString reason = QStringLiteral("the PC/SC service (pcscd) is not running");
    // The first listing may already have printed this reason on a machine without pcscd, so the
    // test counts from here and expects exactly one more.
    const qsizetype before = Console().count(reason);
    m_frame->Action(CMainFrame::Command::ReaderListUpdate)->trigger();
    WaitIdle();
    ASSERT_TRUE(WaitFor([&] { return Console().count(reason) > before; }));
    // Gives a second copy of the message the chance to appear before the count is taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(Console().count(reason), before + 1);
    EXPECT_TRUE(view->StatusText().contains(reason)) << view->StatusText().toStdString();
    ASSERT_EQ(view->ReaderList()->count(), 1);
    EXPECT_EQ(view->ReaderList()->item(0)->text(), kVirtual);
    // Puts the default interface back before the local fake goes out of scope.
    SetPcscApi(nullptr);
}

// The reverse of picking in the view: the reader is chosen in the frame's combo and connected from
// the frame. The view must show the result and move its own list selection to that reader.
TEST_F(ReaderViewTest, FrameConnectCommandRunsThroughTheOpenView)
{
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    QComboBox *combo = m_frame->ReaderCombo();
    combo->setCurrentIndex(combo->findText(kVirtual));
    m_frame->OnConnectAndReset();
    WaitIdle();
    EXPECT_EQ(BoxTexts(),
              std::vector<QString>{QStringLiteral("Connect Card And Reset Successful")});
    EXPECT_EQ(view->NameText(), kVirtual);
    EXPECT_EQ(view->ReaderList()->currentItem()->text(), kVirtual);
}

struct OmaCase
{
    // Becomes the suffix of the test name, so it must be unique in the table and hold only
    // letters, digits or underscores, as GoogleTest demands.
    const char *name;
    const char *aid;
    // True when the AID's format alone stops the connect, before it is tried.
    bool refused;
};

// GoogleTest finds this by argument lookup and prints the case with it instead of its raw bytes.
// The quotes keep the empty AID visible.
void PrintTo(const OmaCase &c, std::ostream *os)
{
    *os << '"' << c.aid << '"';
}

class OmaAppletAidTest : public ReaderViewTest, public ::testing::WithParamInterface<OmaCase>
{
};

// Feeds an AID through the remote entry into the edit field, then connects. The format check comes
// first and ends a refused case with its own box; an accepted one goes on to a real attempt.
TEST_P(OmaAppletAidTest, EvenLengthOfAtLeastTenOrEmpty)
{
    // The lambda captures nothing and can still read the case, because GetParam is static.
    CIccReaderResSettingView::SetRemoteReaderSource([] {
        return std::vector<views::RemoteReaderEntry>{
            {views::kAndroidOma, QStringLiteral("Phone OMA"), QStringLiteral("4123456"),
             QString::fromLatin1(GetParam().aid)}};
    });
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    const int row = Row(view, QStringLiteral("Phone OMA"));
    ASSERT_GE(row, 0);
    view->ReaderList()->setCurrentRow(row);
    // The AID field is shown for the OMA reader. isHidden is asked because isVisible would also be
    // false when a parent window is not on screen.
    EXPECT_FALSE(view->AppletAidEdit()->isHidden());
    EXPECT_TRUE(view->SelectedLegendLit(views::kAndroidOma));
    EXPECT_EQ(view->AppletAidEdit()->text(), QString::fromLatin1(GetParam().aid));
    view->ConnectButton()->click();
    WaitIdle();
    // Guards the call of back() below, which needs at least one box.
    ASSERT_FALSE(m_boxes.empty());
    if (GetParam().refused) {
        EXPECT_EQ(BoxTexts(),
                  std::vector<QString>{QStringLiteral("The format OMA Applet AID incorrect")});
        return;
    }
    // Accepted: the connect runs (and fails, no remote reader being served here).
    EXPECT_TRUE(m_boxes.back().text.startsWith(QStringLiteral("Connect ICC Reader failed\r\n")));
    EXPECT_EQ(view->StatusText(), QStringLiteral("Connect ICC Reader failed!"));
    EXPECT_FALSE(Reader().IsConnected());
}

// Nine characters break both rules. Eleven are long enough but odd, so only the parity rule
// refuses them. Ten, which are 5 whole bytes, are the shortest non-empty AID accepted.
INSTANTIATE_TEST_SUITE_P(Table, OmaAppletAidTest,
                         ::testing::Values(OmaCase{"Empty", "", false},
                                           OmaCase{"NineCharacters", "A00000000", true},
                                           OmaCase{"ElevenCharacters", "A0000000030", true},
                                           OmaCase{"TenCharacters", "A000000003", false}),
                         [](const auto &tp) { return std::string(tp.param.name); });

struct PresetCase
{
    // The text of the combo entry, used both to find the preset and to name the test.
    const char *type;
    const char *apdu;
    const char *ins;
    // INS is fixed in the presets that stand for one instruction; of those in the table, only
    // Select leaves it open to editing.
    bool insReadOnly;
    bool dataEnabled;
};

void PrintTo(const PresetCase &c, std::ostream *os)
{
    *os << c.type;
}

class ApduPresetTest : public ReaderViewTest, public ::testing::WithParamInterface<PresetCase>
{
};

TEST_P(ApduPresetTest, ChoosingATypeFillsTheFieldsAndTheApduText)
{
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    QComboBox *type = view->ApduTypeCombo();
    type->setCurrentIndex(type->findText(QString::fromLatin1(GetParam().type)));
    // findText gives -1 for an unknown type, so this stops the test when a combo entry no longer
    // matches the table.
    ASSERT_GE(type->currentIndex(), 0);
    emit type->activated(type->currentIndex());
    EXPECT_EQ(view->ApduEdit()->text(), QString::fromLatin1(GetParam().apdu));
    EXPECT_EQ(view->InsEdit()->text(), QString::fromLatin1(GetParam().ins));
    EXPECT_EQ(view->InsEdit()->isReadOnly(), GetParam().insReadOnly);
    EXPECT_EQ(view->DataCombo()->isEnabled(), GetParam().dataEnabled);
}

// Select is the only preset with data: 28 hex digits are 14 bytes, hence Lc 0E, followed by Le.
// The others have no Lc and end with Le right after the four header bytes, as in "00 B2 01 0C 00".
INSTANTIATE_TEST_SUITE_P(
    Table, ApduPresetTest,
    ::testing::Values(PresetCase{"Select", "00 A4 04 00 0E 315041592E5359532E4444463031 00", "A4",
                                 false, true},
                      PresetCase{"GetData", "80 CA 9F 79 00", "CA", true, false},
                      PresetCase{"Read Record", "00 B2 01 0C 00", "B2", true, false},
                      PresetCase{"Read Binary", "00 B0 81 01 00", "B0", true, false},
                      PresetCase{"Get Challenge", "00 84 00 00 08", "84", true, false},
                      PresetCase{"Get Response", "00 C0 00 00 08", "C0", true, false}),
    [](const auto &tp) {
        std::string name = tp.param.type;
        // Test names may not hold blanks, so "Read Record" becomes "ReadRecord".
        std::erase(name, ' ');
        return name;
    });

TEST_F(ReaderViewTest, CustomTypeEmptiesTheFieldsAndTypedDataSetsLc)
{
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    QComboBox *type = view->ApduTypeCombo();
    // The text the view starts with, kept because choosing the custom type empties the fields
    // without rebuilding it.
    const QString before = view->ApduEdit()->text();
    type->setCurrentIndex(type->findText(QStringLiteral("Custom Command Type")));
    emit type->activated(type->currentIndex());
    EXPECT_TRUE(view->ClaCombo()->currentText().isEmpty());
    EXPECT_TRUE(view->InsEdit()->text().isEmpty());
    EXPECT_FALSE(view->InsEdit()->isReadOnly());
    // The P1 entries themselves are removed, not just the current text.
    EXPECT_EQ(view->P1Combo()->count(), 0);
    EXPECT_TRUE(view->LeEdit()->text().isEmpty());
    EXPECT_EQ(view->LcEdit()->text(), QStringLiteral("0E")); // unchanged
    EXPECT_EQ(view->ApduEdit()->text(), before);             // unchanged

    // Typing is what triggers the rebuild: 8 digits are 4 bytes, so Lc goes from 0E to 04.
    QTest::keyClicks(view->DataCombo()->lineEdit(), QStringLiteral("01020304"));
    EXPECT_EQ(view->LcEdit()->text(), QStringLiteral("04"));
    // Empty fields leave two blanks in a row.
    EXPECT_EQ(view->ApduEdit()->text(), QStringLiteral("    04 01020304 "));
    // Choosing a P1 entry rebuilds too; a preset's own fill does not.
    type->setCurrentIndex(type->findText(QStringLiteral("Read Binary")));
    emit type->activated(type->currentIndex());
    EXPECT_EQ(view->ApduEdit()->text(), QStringLiteral("00 B0 81 01 00"));
    // Entry 2 of the preset's P1 list turns 81 into 83.
    view->P1Combo()->setCurrentIndex(2);
    emit view->P1Combo()->activated(2);
    // This rebuild joins all the fields. Lc and data are empty after the preset, so three
    // separators stand between P2 and Le, where the preset's own text has one.
    EXPECT_EQ(view->ApduEdit()->text(), QStringLiteral("00 B0 83 01   00"));
}

// A test APDU that cannot be sent as it stands gets a box naming the fault, and nothing reaches
// the card: text typed by hand is judged whole, text built from the fields names the field.
struct RefusalCase
{
    const char *name;
    // This pointer selects the path: when it is null, cla and ins must be set, otherwise they are
    // not used.
    const char *apdu; // typed into the APDU text; nullptr: built from the fields
    const char *cla;  // the fields typed in the custom mode
    const char *ins;
    const char *box;
};

void PrintTo(const RefusalCase &c, std::ostream *os)
{
    *os << c.name;
}

class TestZoneRefusalTest : public ReaderViewTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(TestZoneRefusalTest, RefusesWithABoxAndSendsNothing)
{
    const RefusalCase &c = GetParam();
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    // Send needs a connected card. The connect also leaves the box list empty, so the refusal must
    // be the only box at the end.
    ConnectVirtual(view);
    if (c.apdu) {
        // Removes the preset's text first, or the typed characters would be added to it.
        view->ApduEdit()->clear();
        QTest::keyClicks(view->ApduEdit(), QString::fromLatin1(c.apdu));
    } else {
        QComboBox *type = view->ApduTypeCombo();
        type->setCurrentIndex(type->findText(QStringLiteral("Custom Command Type")));
        emit type->activated(type->currentIndex());
        QTest::keyClicks(view->ClaCombo()->lineEdit(), QString::fromLatin1(c.cla));
        QTest::keyClicks(view->InsEdit(), QString::fromLatin1(c.ins));
        // P1 and P2 get valid values so that only the field under test can be refused.
        QTest::keyClicks(view->P1Combo()->lineEdit(), QStringLiteral("00"));
        QTest::keyClicks(view->P2Combo()->lineEdit(), QStringLiteral("00"));
    }
    // Send stays enabled for text that cannot be sent; the check happens on the click.
    ASSERT_TRUE(view->SendButton()->isEnabled());
    view->SendButton()->click();
    WaitIdle();
    // Lets a late "Send: " line reach the pane before its absence is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromLatin1(c.box)});
    EXPECT_FALSE(ApduLog().contains(QStringLiteral("Send: "))) << ApduLog().toStdString();
}

// The cases also fix the order of the checks. "00A40" is under 4 bytes but is reported as odd, and
// "ZZ XY" is short too but is reported as not hex, so the length is judged after both. "00A4",
// with 2 whole bytes, is left for the length rule.
INSTANTIATE_TEST_SUITE_P(
    Table, TestZoneRefusalTest,
    ::testing::Values(RefusalCase{"ShorterThanFourBytes", "00A4", nullptr, nullptr,
                                  "The APDU is shorter than 4 bytes!"},
                      RefusalCase{"OddNumberOfDigits", "00A40", nullptr, nullptr,
                                  "The APDU is not an even number of hex digits!"},
                      RefusalCase{"NotHex", "ZZ XY", nullptr, nullptr,
                                  "The APDU holds characters that are not hex digits!"},
                      RefusalCase{"NonHexIns", nullptr, "00", "xy", "INS is not a hex value!"},
                      RefusalCase{"NonHexCla", nullptr, "G0", "A4", "CLA is not a hex value!"}),
    [](const auto &tp) { return std::string(tp.param.name); });

} // namespace
