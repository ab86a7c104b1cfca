// The card information view: its setting, reading the virtual card into the controls, the failed
// reads, the questions of Set New State and the life-cycle change on the virtual card.
#include "views_fixture.h"

#include "app/output_information_dlg.h"
#include "platform/reader/reader_drive.h"
#include "views/gp_card_info_view.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTreeWidget>

#include <cstring>
#include <vector>

namespace {

using views::CGPCardInfoView;

// Exercises the card information view from the frame command down to a card, which is either the
// virtual reader's or a small remote one built here from static callbacks. A test opens the view,
// prepares a card or leaves it out, clicks a button and waits for the runner to go idle before it
// reads controls and boxes. Settings that decide the view's initial controls are written before
// Open, and the key set before the card is used. Answers to questions go into m_answers before the
// click that raises them.
const QString kVirtual = QString::fromLatin1(kVirtualReaderName);

class CardInfoViewTest : public FrameViewsTest
{
protected:
    CGPCardInfoView *Open()
    {
        return OpenView<CGPCardInfoView>(CMainFrame::Command::CardInformation,
                                         "GP Card Information");
    }
    // The virtual card's DES keys as the default key set, then the virtual reader connected.
    void ConnectVirtual()
    {
        WriteSysConfig("[KeySet]\r\n"
                       "KeySetInfo=Default-20-0-9C27E1B05DA83F6612C4E7093BD58A71-0|\r\n"
                       "DefaultKeySetName=Default\r\n" +
                       m_extraConfig);
        ConnectVirtualReader();
    }
    // Further settings sections that ConnectVirtual writes together with the key set. Set it
    // before that call; it is empty by default.
    QByteArray m_extraConfig;
    // Selects the state entry that begins with prefix.
    static void ChooseState(CGPCardInfoView *view, const QString &prefix)
    {
        QComboBox *list = view->StateList();
        for (int i = 0; i < list->count(); ++i)
            if (list->itemText(i).startsWith(prefix))
                list->setCurrentIndex(i);
        // A fatal assertion leaves only this helper. The failure is recorded, but the calling test
        // goes on.
        ASSERT_TRUE(list->currentText().startsWith(prefix));
    }
    // The click only starts the read. After the wait the controls and m_boxes hold its final
    // outcome.
    void Read(CGPCardInfoView *view)
    {
        view->GetCardInfoButton()->click();
        WaitIdle();
    }
    static QStringList Row(const QTreeWidget *list, int row)
    {
        QStringList cells;
        const QTreeWidgetItem *item = list->topLevelItem(row);
        // topLevelItem returns null for a row that does not exist. The loop condition then ends at
        // once and the result is an empty list, so a comparison fails without a crash.
        for (int i = 0; item && i < list->columnCount(); ++i)
            cells << item->text(i);
        return cells;
    }
};

TEST_F(CardInfoViewTest, FrameCommandOpensOneViewWithItsListsAndStates)
{
    ASSERT_TRUE(m_frame->Action(CMainFrame::Command::CardInformation)->isEnabled());
    CGPCardInfoView *view = Open();
    ASSERT_NE(view, nullptr);
    // A second command must bring back the view already open instead of creating another.
    EXPECT_EQ(Open(), view);
    QStringList states;
    for (int i = 0; i < view->StateList()->count(); ++i)
        states << view->StateList()->itemText(i);
    // The texts are compared letter for letter, and other tests put the same spelling into the
    // state field, so a changed label has to be changed there too.
    EXPECT_EQ(states, (QStringList{"01,OP_Ready", "07,Initilalized", "0F,Secured", "7F,Card_Locked",
                                   "FF,Terminated"}));
    EXPECT_EQ(view->StateList()->currentIndex(), 0);
    EXPECT_EQ(view->KeyList()->headerItem()->text(3), QStringLiteral("Key Type Name"));
    EXPECT_EQ(view->ProtocolList()->headerItem()->text(2), QStringLiteral("Default Key Version"));
    EXPECT_EQ(view->AidLengthLabel()->text(), QStringLiteral("0 bytes"));
}

TEST_F(CardInfoViewTest, FreshSettingsCheckTheManagementBox)
{
    CGPCardInfoView *view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->ManagementCheck()->isChecked());
    for (QWidget *control : view->ManagementControls())
        EXPECT_TRUE(control->isEnabled());
    EXPECT_TRUE(view->StateList()->isEnabled());
}

// The two ways of clearing the box differ. Loading a stored "0" disables the management fields but
// leaves the state list and its button usable, while clearing the box by a click disables those as
// well. The test goes through the loaded state, a click that checks the box and a click that
// clears it.
TEST_F(CardInfoViewTest, StoredZeroDisablesTheFieldsButNotTheStateChangeUntilClickedTwice)
{
    WriteSysConfig("[GPCardInfo]\r\nGetMngDataInfo=0\r\n");
    CGPCardInfoView *view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->ManagementCheck()->isChecked());
    for (QWidget *control : view->ManagementControls())
        EXPECT_FALSE(control->isEnabled());
    EXPECT_TRUE(view->StateList()->isEnabled());
    EXPECT_TRUE(view->SetNewStateButton()->isEnabled());

    view->ManagementCheck()->click();
    // The choice is stored by the click itself, without the view being closed.
    EXPECT_EQ(Stored("GPCardInfo", "GetMngDataInfo"), "1");
    for (QWidget *control : view->ManagementControls())
        EXPECT_TRUE(control->isEnabled());
    view->ManagementCheck()->click();
    EXPECT_EQ(Stored("GPCardInfo", "GetMngDataInfo"), "0");
    EXPECT_FALSE(view->StateList()->isEnabled());
    EXPECT_FALSE(view->SetNewStateButton()->isEnabled());
    EXPECT_FALSE(view->PrivilegeLabel(0)->isEnabled());
}

TEST_F(CardInfoViewTest, ReadsTheVirtualCardIntoTheControls)
{
    CGPCardInfoView *view = Open();
    ASSERT_NE(view, nullptr);
    ConnectVirtual();
    // Leaves the Console first, so that the read has to bring it back.
    m_frame->OutputPane()->SetActivePage(COutputInformationDlg::kBuildPage);
    Read(view);
    EXPECT_EQ(BoxTexts(),
              std::vector<QString>{QStringLiteral("Get GP Card information Successful!!")});
    EXPECT_EQ(m_frame->OutputPane()->ActivePage(), COutputInformationDlg::kConsolePage);
    EXPECT_EQ(view->AidEdit()->text(), QStringLiteral("A000000003000000"));
    EXPECT_EQ(view->AidLengthLabel()->text(), QStringLiteral("8 bytes"));
    EXPECT_FALSE(view->VersionEdit()->text().isEmpty());
    EXPECT_TRUE(view->VersionEdit()->text().contains(QLatin1Char('.')));
    // The profile's protocols: SCP02 i=55 (default key version 20) and SCP03 i=70.
    ASSERT_EQ(view->ProtocolList()->topLevelItemCount(), 2);
    EXPECT_EQ(Row(view->ProtocolList(), 0), (QStringList{"02", "55", "20"}));
    // The third column is left out because this test does not fix the default key version of the
    // second protocol.
    EXPECT_EQ(Row(view->ProtocolList(), 1).mid(0, 2), (QStringList{"03", "70"}));
    ASSERT_GE(view->KeyList()->topLevelItemCount(), 3);
    const QStringList firstKey = Row(view->KeyList(), 0);
    EXPECT_EQ(firstKey.mid(0, 2), (QStringList{"01", "20"}));
    EXPECT_FALSE(firstKey[3].isEmpty());
    EXPECT_EQ(view->StateEdit()->text(), QStringLiteral("0F,Secured"));
    // The list moves to the state proposed next, not to the present one: 0x0F proposes 0x7F.
    EXPECT_EQ(view->StateList()->currentText(), QStringLiteral("7F,Card_Locked"));
    EXPECT_FALSE(view->PrivilegesEdit()->text().isEmpty());
    EXPECT_TRUE(view->PrivilegeLabelLit(0)); // the issuer security domain is a security domain

    // The controls are checked straight after the click without WaitIdle, so clearing has to be
    // complete when the click returns.
    view->ClearButton()->click();
    EXPECT_TRUE(view->AidEdit()->text().isEmpty());
    EXPECT_TRUE(view->StateEdit()->text().isEmpty());
    EXPECT_EQ(view->AidLengthLabel()->text(), QStringLiteral("0 bytes"));
    EXPECT_EQ(view->KeyList()->topLevelItemCount(), 0);
    EXPECT_EQ(view->ProtocolList()->topLevelItemCount(), 0);
    EXPECT_FALSE(view->PrivilegeLabelLit(0));
}

TEST_F(CardInfoViewTest, WithoutManagementDataASuccessfulReadShowsNoBox)
{
    m_extraConfig = "[GPCardInfo]\r\nGetMngDataInfo=0\r\n";
    // Written before Open so that the view loads the cleared box. ConnectVirtual writes the same
    // section again along with the key set, which keeps the setting in place for the read.
    WriteSysConfig(m_extraConfig);
    CGPCardInfoView *view = Open();
    ASSERT_NE(view, nullptr);
    ConnectVirtual();
    Read(view);
    EXPECT_TRUE(m_boxes.empty());
    // With no box to wait for, the filled AID is the sign that the read took place.
    EXPECT_EQ(view->AidEdit()->text(), QStringLiteral("A000000003000000"));
    EXPECT_TRUE(view->StateEdit()->text().isEmpty());
}

TEST_F(CardInfoViewTest, NoReaderLeavesTheClearedDisplay)
{
    CGPCardInfoView *view = Open();
    ASSERT_NE(view, nullptr);
    // Old text is planted to show that the display is cleared even when the operation stops at the
    // reader check.
    view->StateEdit()->setText(QStringLiteral("0F,Secured"));
    Read(view);
    EXPECT_EQ(BoxTexts(),
              std::vector<QString>{QStringLiteral("The IC Card Reader not connected yet!")});
    EXPECT_TRUE(view->StateEdit()->text().isEmpty());
}

// Management data that cannot be read for want of a default key set, or because the card refuses
// the channel, is explained in a box with the failure the Console logs.
struct ManagementFailureCase
{
    const char *name;
    const char *config; // SysConfig.ini
    const char *logged; // the failure's line in the box
};

void PrintTo(const ManagementFailureCase &c, std::ostream *os)
{
    *os << c.name;
}

class ManagementFailureTest : public CardInfoViewTest,
                              public ::testing::WithParamInterface<ManagementFailureCase>
{
};

TEST_P(ManagementFailureTest, ShowsTheLoggedFailureInABox)
{
    const ManagementFailureCase &c = GetParam();
    CGPCardInfoView *view = Open();
    ASSERT_NE(view, nullptr);
    // The key set is written after the view is open and still decides the outcome, so it has to be
    // looked up at the time of the read.
    WriteSysConfig(c.config);
    ConnectVirtualReader();
    Read(view);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text,
              QStringLiteral("Management Data Information could not be read:\r\n") +
                  QString::fromLatin1(c.logged));
    EXPECT_TRUE(view->StateEdit()->text().isEmpty());
    // The card data itself was read.
    EXPECT_EQ(view->AidEdit()->text(), QStringLiteral("A000000003000000"));
}

// The wrong key set differs from the one in ConnectVirtual only in its name and key value, so the
// attempt gets as far as external authentication before it fails. The empty configuration fails
// earlier, for want of a key-set name.
INSTANTIATE_TEST_SUITE_P(
    Table, ManagementFailureTest,
    ::testing::Values(
        ManagementFailureCase{"NoDefaultKeySet", "", "Get default KeySet name failed!"},
        ManagementFailureCase{"WrongKeys",
                              "[KeySet]\r\n"
                              "KeySetInfo=Wrong-20-0-404142434445464748494A4B4C4D4E4F-0|\r\n"
                              "DefaultKeySetName=Wrong\r\n",
                              "Get External Authentication APDU failed!"}),
    [](const auto &tp) { return std::string(tp.param.name); });

// A remote reader served by the test: SELECT of the security domain works, GET DATA 66 fails
// either with a status word or with a transport failure.
struct FakeCard
{
    // The callbacks are plain function pointers without an object, so the switch between the two
    // failures has to be static. It outlives a test and is set back in TearDown.
    static inline bool transportFailure = false;
    static int Connect(const char *) { return 0; }
    static int Reset(uint8_t *atr, uint32_t *length)
    {
        // The caller's buffer must hold at least these five bytes; SetUp passes one of
        // kAtrBufferSize.
        const uint8_t answer[] = {0x3B, 0x80, 0x80, 0x01, 0x01};
        std::memcpy(atr, answer, sizeof answer);
        *length = sizeof answer;
        return 0;
    }
    static int Transmit(const uint8_t *command, uint32_t count, uint8_t *response, uint32_t *length,
                        uint8_t *sw)
    {
        *length = 0;
        // The count is tested before command[1] is read, so a command of one byte is not read past
        // its end. 0xA4 is the SELECT instruction.
        if (count >= 2 && command[1] == 0xA4) {
            // Nested tag-length-value data: the outer length 0x0A is 10, made up of tag 84, its
            // length byte and eight AID bytes. A longer or shorter AID needs both lengths changed,
            // and FailedCardDataReadIsReportedAsAFailure expects this AID in the view.
            const uint8_t fci[] = {0x6F, 0x0A, 0x84, 0x08, 0xA0, 0x00,
                                   0x00, 0x01, 0x51, 0x00, 0x00, 0x00};
            std::memcpy(response, fci, sizeof fci);
            *length = sizeof fci;
            sw[0] = 0x90;
            sw[1] = 0x00;
            return 0;
        }
        // A nonzero return means the exchange itself failed, so no status word is set. Otherwise
        // the exchange works and the card refuses with 6A88, referenced data not found.
        if (transportFailure)
            return 1;
        sw[0] = 0x6A;
        sw[1] = 0x88;
        return 0;
    }
    static void Clear() {}
    static const char *Last() { return "no answer"; }
};

class FailedReadTest : public CardInfoViewTest
{
protected:
    void SetUp() override
    {
        CardInfoViewTest::SetUp();
        ExternDeviceInterface table;
        table.connect = &FakeCard::Connect;
        table.reset = &FakeCard::Reset;
        table.transmit = &FakeCard::Transmit;
        table.clearMessage = &FakeCard::Clear;
        table.lastMessage = &FakeCard::Last;
        // The callbacks must be in place before the reader is selected and reset, because the
        // reset below goes through FakeCard::Reset.
        SetExternDeviceInterface(&table);
        ReaderDriveParam param;
        param.remote = 1;
        std::strcpy(param.name, "Fake Remote");
        SetReaderDriveParam(&param);
        uint8_t atr[kAtrBufferSize];
        uint32_t length = 0;
        // The reset has to work here; otherwise the tests would meet a reader failure instead of
        // the failed read they are about.
        ASSERT_EQ(ResetReaderDrive(1, atr, &length), 0);
        MarkConnected(true);
    }
    void TearDown() override
    {
        // The reader table and the selected reader are shared by the whole process, so both are
        // put back before the base class tears down. Otherwise a later test could still reach
        // FakeCard.
        const ExternDeviceInterface none;
        SetExternDeviceInterface(&none);
        SetReaderDriveParam(nullptr);
        FakeCard::transportFailure = false;
        CardInfoViewTest::TearDown();
    }
};

TEST_F(FailedReadTest, FailedCardDataReadIsReportedAsAFailure)
{
    CGPCardInfoView *view = Open();
    ASSERT_NE(view, nullptr);
    // transportFailure is still false, so SELECT succeeds and GET DATA is answered with 6A88. The
    // view has to report that refusal itself.
    Read(view);
    EXPECT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("Get GP Card information failed!!")});
    // What the read held is shown: the AID, nothing else.
    EXPECT_EQ(view->AidEdit()->text(), QStringLiteral("A000000151000000"));
    EXPECT_TRUE(view->VersionEdit()->text().isEmpty());
    EXPECT_TRUE(view->StateEdit()->text().isEmpty());
}

TEST_F(FailedReadTest, ABoxOfTheEngineIsTheOnlyBoxOfTheFailure)
{
    // GET DATA now fails in transport and the engine raises its own box. The view must then not
    // add "Get GP Card information failed!!" to it.
    FakeCard::transportFailure = true;
    CGPCardInfoView *view = Open();
    ASSERT_NE(view, nullptr);
    Read(view);
    EXPECT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("Executing Get Data APDU failed!")});
}

struct StateQuestionCase
{
    const char *name;
    const char *current; // the shown card-manager state
    const char *chosen;  // the state entry's first characters
    // The texts in the order they are asked; an empty list means the change goes ahead without a
    // question.
    std::vector<const char *> questions;
};

// The quotes keep an empty current state, the case of a card not yet read, visible in the output.
void PrintTo(const StateQuestionCase &c, std::ostream *os)
{
    *os << '"' << c.current << "\" -> " << c.chosen;
}

class SetNewStateQuestionTest : public CardInfoViewTest,
                                public ::testing::WithParamInterface<StateQuestionCase>
{
};

TEST_P(SetNewStateQuestionTest, AsksOnlyTheQuestionsOfTheChange)
{
    const StateQuestionCase &c = GetParam();
    SetReaderDriveParam(nullptr); // no card is touched by a change that is not stopped
    CGPCardInfoView *view = Open();
    ASSERT_NE(view, nullptr);
    // The state is put straight into the display and no card is read, so the questions depend on
    // the shown text alone.
    view->StateEdit()->setText(QString::fromLatin1(c.current));
    ChooseState(view, QString::fromLatin1(c.chosen));
    // OK to every question but the last, which is cancelled: the change stops there.
    for (size_t i = 0; i + 1 < c.questions.size(); ++i)
        m_answers.push_back(QMessageBox::Ok);
    // Two questions get Ok, Cancel and a single one gets Cancel. For an empty list the i + 1
    // comparison keeps the loop from running, where size() - 1 would wrap around to a huge value.
    m_answers.push_back(QMessageBox::Cancel);
    view->SetNewStateButton()->click();
    WaitIdle();
    std::vector<QString> expected;
    for (const char *q : c.questions)
        expected.push_back(QString::fromLatin1(q));
    if (c.questions.empty()) {
        // Nothing asked: the change ran (and failed without a card).
        ASSERT_FALSE(m_boxes.empty());
        // A question offers Cancel and a plain report does not, so the buttons of the first box
        // tell the two apart.
        EXPECT_FALSE(m_boxes.front().buttons.testFlag(QMessageBox::Cancel));
        return;
    }
    // Full equality also rules out an extra box, such as the report of a change that ran in spite
    // of Cancel.
    EXPECT_EQ(BoxTexts(), expected);
}

// Expected when the chosen state is not above the shown one, as in 0F to 07, 0F to 0F and FF to
// 7F. A shown 7F is the exception, since leaving it for 0F or 01 asks nothing.
const char *const kBack = "According to the GP Specification,That can't go back previous "
                          "state\r\nAre you sure continue?";
const char *const kLock = "Are you sure Lock the card?";
const char *const kTerminate = "Are you sure Terminate the card?";

// The lock and terminate questions follow from the chosen state alone, so they are asked for an
// unread card too. FF to 7F meets both conditions and asks about going back first. An empty
// current state brings no question about going back.
INSTANTIATE_TEST_SUITE_P(
    Table, SetNewStateQuestionTest,
    ::testing::Values(
        StateQuestionCase{"SecuredToInitialized", "0F,Secured", "07", {kBack}},
        StateQuestionCase{"SecuredToSecured", "0F,Secured", "0F", {kBack}},
        StateQuestionCase{"SecuredToLocked", "0F,Secured", "7F", {kLock}},
        StateQuestionCase{"InitializedToTerminated", "07,Initilalized", "FF", {kTerminate}},
        StateQuestionCase{"LockedToSecured", "7F,Card_Locked", "0F", {}},
        StateQuestionCase{"LockedToReady", "7F,Card_Locked", "01", {}},
        StateQuestionCase{"TerminatedToLocked", "FF,Terminated", "7F", {kBack, kLock}},
        StateQuestionCase{"NotReadToLocked", "", "7F", {kLock}},
        StateQuestionCase{"NotReadToTerminated", "", "FF", {kTerminate}},
        StateQuestionCase{"NotReadToReady", "", "01", {}}),
    [](const auto &tp) { return std::string(tp.param.name); });

TEST_F(CardInfoViewTest, LocksTheVirtualCardAndUnlocksItAgain)
{
    CGPCardInfoView *view = Open();
    ASSERT_NE(view, nullptr);
    ConnectVirtual();
    Read(view);
    ASSERT_EQ(view->StateEdit()->text(), QStringLiteral("0F,Secured"));
    // The read has already selected the proposed state, so the click below locks the card without
    // the test touching the list.
    ASSERT_EQ(view->StateList()->currentText(), QStringLiteral("7F,Card_Locked"));
    m_boxes.clear();

    // No answer is queued here, and the question is still taken as agreed: the success box follows
    // it.
    view->SetNewStateButton()->click();
    WaitIdle();
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[0].text, QString::fromLatin1(kLock));
    EXPECT_EQ(m_boxes[1].text, QStringLiteral("Set Status Successful!!"));
    EXPECT_EQ(m_boxes[1].caption, QStringLiteral("Set Status"));
    // The shown state is not read again.
    EXPECT_EQ(view->StateEdit()->text(), QStringLiteral("0F,Secured"));
    m_boxes.clear();

    Read(view);
    EXPECT_EQ(view->StateEdit()->text(), QStringLiteral("7F,Card_Locked"));
    // From 7F the proposal is 0F, so the next click unlocks the card.
    EXPECT_EQ(view->StateList()->currentText(), QStringLiteral("0F,Secured"));
    m_boxes.clear();

    // From 7F no question about going back.
    view->SetNewStateButton()->click();
    WaitIdle();
    EXPECT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("Set Status Successful!!")});
    m_boxes.clear();
    // The success box does not show the card's state, so it takes another read to prove the
    // unlock.
    Read(view);
    EXPECT_EQ(view->StateEdit()->text(), QStringLiteral("0F,Secured"));
}

// The proposals climb 01, 07, 0F, 7F, and 7F then points back to 0F, so locking and unlocking
// alternate. FF and the unlisted 00 both give 07.
TEST(ProposedStateTest, NextStateOfEachLifeCycle)
{
    EXPECT_EQ(CGPCardInfoView::ProposedState(0x01), 0x07);
    EXPECT_EQ(CGPCardInfoView::ProposedState(0x07), 0x0F);
    EXPECT_EQ(CGPCardInfoView::ProposedState(0x0F), 0x7F);
    EXPECT_EQ(CGPCardInfoView::ProposedState(0x7F), 0x0F);
    EXPECT_EQ(CGPCardInfoView::ProposedState(0xFF), 0x07);
    EXPECT_EQ(CGPCardInfoView::ProposedState(0x00), 0x07);
}

// Bits are numbered from the top bit of the first byte. Bit 19 lies in byte 19 / 8 = 2 at offset
// 3, mask 0x80 >> 3 = 0x10, which is the one bit set in last. 0xC0 holds bits 0 and 1, and 0x80
// holds bit 0 alone.
TEST(PrivilegeBitsTest, BitIndexSelectsByteAndMask)
{
    const std::array<uint8_t, 3> c0 = {0xC0, 0x00, 0x00};
    const std::array<uint8_t, 3> sdOnly = {0x80, 0x00, 0x00};
    const std::array<uint8_t, 3> last = {0x00, 0x00, 0x10};
    for (int bit = 0; bit < CGPCardInfoView::kPrivilegeCount; ++bit) {
        EXPECT_EQ(CGPCardInfoView::PrivilegeBitSet(c0, bit), bit <= 1) << bit;
        EXPECT_EQ(CGPCardInfoView::PrivilegeBitSet(sdOnly, bit), bit == 0) << bit;
        EXPECT_EQ(CGPCardInfoView::PrivilegeBitSet(last, bit), bit == 19) << bit;
    }
    // Index 20 is the neighbouring mask 0x08 in the same byte, which is clear, so the lookup must
    // not spill over from bit 19.
    EXPECT_FALSE(CGPCardInfoView::PrivilegeBitSet(last, 20));
}

} // namespace
