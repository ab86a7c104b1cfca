// The card key management view end to end on the in-process virtual card: reading the key list,
// putting key sets and single keys, deleting keys with their questions.
#include "views_fixture.h"

#include "app/frame_commands.h"
#include "app/output_information_dlg.h"
#include "controls/editable_list_ctrl.h"
#include "engine/operations/card_operations.h"
#include "engine/status/card_status.h"
#include "views/key_management/card_key_management_view.h"
#include "views/key_management/new_auth_key_dlg.h"
#include "views/key_management/new_key_dlgs.h"
#include "views/key_management/new_management_key_dlg.h"
#include "views/key_rule_group.h"

#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace {

using views::CCardKeyManagementView;

// This is 32 hex digits, so 16 bytes; the AES value below has 64 digits, so 32 bytes. The
// configuration names the DES value once and the AES value three times.
const QByteArray kDefaultDes = "9C27E1B05DA83F6612C4E7093BD58A71";
const QByteArray kDefaultAes = "7D3A91C05E28B6F4A1D7093C6E52B8F17A4C0E93D6B2158F3C7A09E4D61B8325";
// The three values differ, so keys put in the wrong roles would not match the set that later opens
// the channel.
const QString kEnc = QStringLiteral("11111111111111111111111111111111");
const QString kMac = QStringLiteral("22222222222222222222222222222222");
const QString kDek = QStringLiteral("33333333333333333333333333333333");
// SCP03, with the issuer security domain selected by its AID (the card's challenge covers it).
const QByteArray kScp03Config = "[SecurityChannel]\r\nSecurityChannelProtocl=5\r\n"
                                "[CardManager]\r\nAidSelectMode=0\r\nDefaultSDName=ISD\r\n"
                                "SDInfo=ISD-A000000003000000|\r\n";
const QString kReadOk = QStringLiteral("Get Security Domain Key Information Successful");
const QString kPutSetOk = QStringLiteral("Set New Authentication Key,Put Key Successful!!");

// Tests open the view, write the key sets and connect the reader, then work the pages. After a
// change they read the key list again, so they judge by what the card reports.
class KeyManagementViewTest : public FrameViewsTest
{
protected:
    CCardKeyManagementView *Open()
    {
        return OpenView<CCardKeyManagementView>(CMainFrame::Command::CardKeyManagement,
                                                "Card Key Management");
    }
    // The virtual card's default sets as the default key sets, the protocol, then the reader.
    void ConnectVirtual(const QByteArray &extra = {})
    {
        // The extra sections go last, after both key sets, and the whole text is written before
        // the reader is connected.
        WriteSysConfig("[KeySet]\r\nKeySetInfo=Default-20-0-" + kDefaultDes +
                       "-0|\r\nDefaultKeySetName=Default\r\n[AESKeySet]\r\nKeySetInfo=Aes-30-20-" +
                       kDefaultAes + kDefaultAes + kDefaultAes + "|\r\nDefaultKeySetName=Aes\r\n" +
                       extra);
        ConnectVirtualReader();
    }
    // Runs the view's read to its end and returns the rows as "id ver type name".
    QStringList Read(CCardKeyManagementView *view)
    {
        // Cleared here so that a test can compare BoxTexts() with the outcome of this read alone.
        m_boxes.clear();
        view->OnBnClickedGetKeyInfo();
        WaitIdle();
        QStringList rows;
        const CEditAbleListCtrl *list = view->KeyList();
        for (int i = 0; i < list->GetItemCount(); ++i)
            rows << QStringList{list->GetItemText(i, 0), list->GetItemText(i, 1),
                                list->GetItemText(i, 2), list->GetItemText(i, 3)}
                        .join(QLatin1Char(' '));
        return rows;
    }
    static bool HasVersion(const QStringList &rows, const QString &version)
    {
        // Only the second word is compared. In "01 20 80 DES-mode ..." that is 20, so the key type
        // 80 or a word of the name is never taken for a version.
        for (const QString &row : rows)
            if (row.section(QLatin1Char(' '), 1, 1) == version)
                return true;
        return false;
    }
    // The card-content listing with the default key set, as the content view runs it.
    int ListContent(QWidget *owner)
    {
        // Starts at -1 so that a run that never reports back is not mistaken for success, which is
        // 0.
        int result = -1;
        // The first function does the card work and the second receives its result. The second
        // writes to a local variable by reference, so this method must not return before the
        // runner is idle.
        views::Runner()->Run(
            owner, kFullOperation,
            [] {
                AppStatusTable apps;
                // Passing no load-file table limits the listing to applications. The table itself
                // is dropped, as only the status shows whether the channel opened.
                return GpGetCardContent(nullptr, &apps, 0, 0);
            },
            [&result](int r, bool) { result = r; });
        WaitIdle();
        return result;
    }
    void Click(QPushButton *button)
    {
        // Old boxes go before the click and the wait follows it, so m_boxes then holds exactly
        // what this button led to.
        m_boxes.clear();
        button->click();
        WaitIdle();
    }
    int CheckRows(CCardKeyManagementView *view, const std::function<bool(int row)> &pick)
    {
        int checked = 0;
        for (int i = 0; i < view->KeyList()->GetItemCount(); ++i) {
            // Every row is set, to false as well as true, so ticks from an earlier call do not
            // remain. pick runs twice for each row and must give the same answer both times.
            view->KeyList()->SetCheck(i, pick(i));
            checked += pick(i) ? 1 : 0;
        }
        // Callers compare this count with the number of keys they expect, which also shows that
        // those keys were listed.
        return checked;
    }
};

TEST_F(KeyManagementViewTest, TheCommandOpensTheViewWithItsTenPages)
{
    CCardKeyManagementView *view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Open(), view);
    QStringList tabs;
    for (int i = 0; i < view->Tabs()->count(); ++i)
        tabs << view->Tabs()->tabText(i);
    // Other tests reach pages by number and depend on this order: SymmetricPage(0) is the DES tab,
    // ManagementPage(0) the Token tab and ManagementPage(2) the DAP tab.
    EXPECT_EQ(tabs, (QStringList{"SCP02 KMC", "SCP03 KMC", "Token Key", "Receipt Key", "DAP Key",
                                 "Ciphered Load File Data Block Key", "DES Mode Key", "AES Key",
                                 "RSA Key", "ECC Key"}));
    EXPECT_EQ(view->KeyList()->headerItem()->text(0), QStringLiteral("Key Index"));
    EXPECT_EQ(view->KeyList()->headerItem()->text(3), QStringLiteral("Key Type Name"));
    // One page shown at a time; a hidden page keeps what was typed.
    view->SymmetricPage(0)->KeyEdit()->setText(QStringLiteral("ABCD"));
    // Tab 6 is the DES page that was just typed into; moving on to tab 8 hides it again.
    view->Tabs()->setCurrentIndex(6);
    view->Tabs()->setCurrentIndex(8);
    EXPECT_EQ(view->Tabs()->currentWidget(), view->RsaPage());
    EXPECT_EQ(view->SymmetricPage(0)->KeyEdit()->text(), QStringLiteral("ABCD"));
}

TEST_F(KeyManagementViewTest, GetKeyInforListsBothSetsAndHandsTheVersionToTheKeySetPages)
{
    CCardKeyManagementView *view = Open();
    ASSERT_NE(view, nullptr);
    ConnectVirtual();
    const QStringList rows = Read(view);
    // The read has to succeed before the rows mean anything, so this stops the test otherwise.
    ASSERT_EQ(BoxTexts(), std::vector<QString>{kReadOk});
    EXPECT_TRUE(rows.contains(QStringLiteral("01 20 80 DES-mode (ECB/CBC) implicitly known")))
        << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("01 30 88 AES (16, 24, or 32 long keys)")))
        << rows.join(QLatin1Char('\n')).toStdString();
    // Version 30 is listed too, but 20 is the one handed over, and the SCP03 page receives it as
    // well.
    EXPECT_EQ(view->VersionEdit()->text(), QStringLiteral("20"));
    EXPECT_EQ(view->Scp02Page()->CurrentVersion(), QStringLiteral("20"));
    EXPECT_EQ(view->Scp03Page()->CurrentVersion(), QStringLiteral("20"));

    // Clearing empties the version field along with the list, so no version stays behind without
    // its rows.
    view->OnBnClickedClear();
    EXPECT_EQ(view->KeyList()->GetItemCount(), 0);
    EXPECT_TRUE(view->VersionEdit()->text().isEmpty());
}

TEST_F(KeyManagementViewTest, Scp02ReplaceWithANewVersionIsListedAndOpensTheChannel)
{
    CCardKeyManagementView *view = Open();
    ASSERT_NE(view, nullptr);
    ConnectVirtual();
    // The read hands the card's current version, 20, to the page. Replacing a set needs it to say
    // which keys are replaced.
    Read(view);
    views::CNewAuthKeyDlg *page = view->Scp02Page();
    // Mode 1 is the replacement, and it takes its new version from a field of its own. The same 1
    // is expected in the stored settings below.
    page->ModeRadio(1)->click();
    page->ReplaceVersionEdit()->setText(QStringLiteral("21"));
    // With this rule the three keys are typed one by one; its number is stored as DerivRule and
    // also stands in the key set written at the end.
    page->RuleGroup()->RuleRadios()[1]->click();
    page->RuleGroup()->EncKeyEdit()->setText(kEnc);
    page->RuleGroup()->MacKeyEdit()->setText(kMac);
    page->RuleGroup()->DekKeyEdit()->setText(kDek);
    Click(page->ExecuteButton());
    ASSERT_EQ(BoxTexts(), std::vector<QString>{kPutSetOk});
    // No key value reaches the log unless asked for.
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_frame->OutputPane()->ConsoleText().contains(kEnc));
    EXPECT_EQ(Stored("NewAuthKey", "NewKeyMode"), "1");
    EXPECT_EQ(Stored("NewAuthKey", "DerivRule"), "1");
    EXPECT_EQ(Stored("NewAuthKey", "NewVerReplace"), "21");

    const QStringList rows = Read(view);
    EXPECT_TRUE(HasVersion(rows, QStringLiteral("21"))) << rows.join('\n').toStdString();
    // Replacing must also remove the old version; a set that was merely added would leave 20 in
    // the list.
    EXPECT_FALSE(HasVersion(rows, QStringLiteral("20"))) << rows.join('\n').toStdString();

    // The configuration still names version 20, which the card no longer has, so the listing
    // fails. It works once the new keys are written, which shows that the card really holds them.
    EXPECT_NE(ListContent(view), 0);
    WriteSysConfig("[KeySet]\r\nKeySetInfo=Default-21-1-" + (kEnc + kMac + kDek).toLatin1() +
                   "|\r\nDefaultKeySetName=Default\r\n");
    EXPECT_EQ(ListContent(view), 0);
}

TEST_F(KeyManagementViewTest, Scp03CreatesANewAesSetThatOpensTheChannel)
{
    CCardKeyManagementView *view = Open();
    ASSERT_NE(view, nullptr);
    ConnectVirtual(kScp03Config);
    views::CNewAuthKeySCP03Dlg *page = view->Scp03Page();
    // Mode 2 creates a set next to the existing ones. The key list is not read first, so no
    // current version has been handed to the page.
    page->ModeRadio(2)->click();
    page->CreateVersionEdit()->setText(QStringLiteral("31"));
    // Forty-eight hex digits make a 24-byte AES key, a different length from the card's 32-byte
    // default.
    const QString key = QString(48, QLatin1Char('4'));
    for (int i = 0; i < 3; ++i)
        page->KeyEdit(i)->setText(key);
    Click(page->ExecuteButton());
    // Queued console text is brought in first, so that a failure below prints the complete log.
    QCoreApplication::processEvents();
    ASSERT_EQ(BoxTexts(), std::vector<QString>{kPutSetOk})
        << m_frame->OutputPane()->ConsoleText().toStdString();
    EXPECT_TRUE(HasVersion(Read(view), QStringLiteral("31")));

    // The new set becomes the default under the same channel settings, so the listing can succeed
    // only if version 31 holds these keys.
    WriteSysConfig("[AESKeySet]\r\nKeySetInfo=New-31-18-" + (key + key + key).toLatin1() +
                   "|\r\nDefaultKeySetName=New\r\n" + kScp03Config);
    EXPECT_EQ(ListContent(view), 0);
}

TEST_F(KeyManagementViewTest, SingleAndManagementKeysArePutAndListedWithTheirTypes)
{
    CCardKeyManagementView *view = Open();
    ASSERT_NE(view, nullptr);
    ConnectVirtual();
    // The fields are set through pointers, so a const reference is enough. Index 01 and the new
    // version form the start of the expected row: "40" leads to "01 40".
    auto versions = [](const views::VersionFields &f, const char *newVersion) {
        f.current->setText(QStringLiteral("00"));
        f.index->setText(QStringLiteral("01"));
        f.newVersion->setText(QString::fromLatin1(newVersion));
    };
    views::CNewKeySymmetricKeyDlg *des = view->SymmetricPage(0);
    versions(des->Versions(), "40");
    des->KeyEdit()->setText(kEnc);
    Click(des->SetButton());
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Put DES Mode Key Successful!"});

    views::CNewKeySymmetricKeyDlg *aes = view->SymmetricPage(1);
    versions(aes->Versions(), "41");
    // Again 48 digits, so a 24-byte key.
    aes->KeyEdit()->setText(QString(48, QLatin1Char('5')));
    Click(aes->SetButton());
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Put AES Mode Key Successful!"});

    // Two digits plus 254 make 256, so 128 bytes or a 1024-bit modulus. The leading C1 has its top
    // bit set, so the number uses the full length.
    const QString modulus = QStringLiteral("C1") + QString(254, QLatin1Char('7'));
    views::CNewKeySetRsaKeyDlg *rsa = view->RsaPage();
    versions(rsa->Controls().versions, "42");
    // Row 0 takes the modulus and row 1 the public exponent; 010001 is 65537 in three bytes.
    rsa->Controls().rows[0]->setText(modulus);
    rsa->Controls().rows[1]->setText(QStringLiteral("010001"));
    Click(rsa->Controls().set);
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Put key Successful"});

    views::CNewManagementKeyDlg *dap = view->ManagementPage(2);
    // The page is switched to RSA before the values are entered, as the exponent belongs to that
    // kind of key.
    dap->OnBnClickedRsa();
    dap->KeyEdit()->setText(modulus);
    dap->ExponentEdit()->setText(QStringLiteral("03"));
    Click(dap->SetButton());
    // The caption is checked here as well as the text, so the boxes are read directly and the
    // count has to be known first.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("Set DAP Key Successful!"));
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Set DAP Key"));

    // No RSA button is pressed on this page, so the 16-byte value is put as a DES key and listed
    // with type 80.
    views::CNewManagementKeyDlg *token = view->ManagementPage(0);
    token->KeyEdit()->setText(kMac);
    Click(token->SetButton());
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Set Token Key Successful!"});

    const QStringList rows = Read(view);
    const std::string all = rows.join('\n').toStdString();
    // Each prefix ends in a space so that the type has to match in full. The DAP and Token pages
    // were given no version here, yet their keys are expected under 73 and 70.
    for (const char *row : {"01 40 80 ", "01 41 88 ", "01 42 A1 ", "01 73 A1 ", "01 70 80 "}) {
        bool found = false;
        for (const QString &r : rows)
            found = found || r.startsWith(QString::fromLatin1(row));
        EXPECT_TRUE(found) << row << " in\n" << all;
    }
    EXPECT_TRUE(rows.contains(QStringLiteral("01 70 80 DES-mode (ECB/CBC) implicitly known")))
        << all;
}

TEST_F(KeyManagementViewTest, DeleteAsksAfterTheResetAndRemovesTheCheckedKeys)
{
    CCardKeyManagementView *view = Open();
    ASSERT_NE(view, nullptr);
    ConnectVirtual();
    views::CNewKeySymmetricKeyDlg *des = view->SymmetricPage(0);
    // Two extra keys are put next to the default sets, so the deletion has something to remove and
    // something to leave alone.
    for (const char *version : {"40", "41"}) {
        des->Versions().current->setText(QStringLiteral("00"));
        des->Versions().index->setText(QStringLiteral("01"));
        des->Versions().newVersion->setText(QString::fromLatin1(version));
        des->KeyEdit()->setText(kEnc);
        Click(des->SetButton());
    }
    Read(view);
    m_boxes.clear();
    // With nothing ticked the handler shows its message and starts no operation, so no wait is
    // needed before the boxes are read.
    view->OnBnClickedDelete();
    EXPECT_EQ(BoxTexts(), std::vector<QString>{"Not any key selected want to delete!!"});

    auto versionOf = [view](int row) { return view->KeyList()->GetItemText(row, 1); };
    // A count of 2 proves that both keys were listed; otherwise the deletion below would cover
    // fewer keys than its question is expected to name.
    ASSERT_EQ(CheckRows(view,
                        [&](int row) {
                            return versionOf(row) == QLatin1String("40") ||
                                   versionOf(row) == QLatin1String("41");
                        }),
              2);
    m_boxes.clear();
    view->OnBnClickedDelete();
    WaitIdle();
    // The first box is the question with the list of keys, the second the result. Neither version
    // is the default, so the extra warning does not appear.
    ASSERT_EQ(m_boxes.size(), 2u);
    const QString name = QStringLiteral("DES-mode (ECB/CBC) implicitly known");
    // The spaces between the columns are part of the compared text, and the keys stand in list
    // order, 40 before 41.
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("ID      Ver      Name\r\n01      40       ") + name +
                                   QStringLiteral("\r\n01      41       ") + name +
                                   QStringLiteral("\r\n"));
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Are you sure Delete the following Key List"));
    EXPECT_EQ(m_boxes[1].text, QStringLiteral("Delete Key Information successful"));
    const QStringList rows = Read(view);
    EXPECT_FALSE(HasVersion(rows, QStringLiteral("40")));
    EXPECT_FALSE(HasVersion(rows, QStringLiteral("41")));
    // The default set was not ticked and has to survive the deletion.
    EXPECT_TRUE(HasVersion(rows, QStringLiteral("20")));
}

TEST_F(KeyManagementViewTest, TheDefaultSetAsksFirstAndCancelOnEitherQuestionSendsNothing)
{
    CCardKeyManagementView *view = Open();
    ASSERT_NE(view, nullptr);
    ConnectVirtual();
    Read(view);
    // Ticks the keys of the default set, which is what brings up the additional warning. The ticks
    // are set once and serve both rounds below.
    CheckRows(view, [view](int row) { return view->KeyList()->GetItemText(row, 1) == "20"; });
    for (int cancelAt = 0; cancelAt < 2; ++cancelAt) {
        // In round 0 the first question is cancelled, so one box appears. In round 1 it is
        // accepted and the second is cancelled, so there are two; a result box would make the
        // count too high.
        m_boxes.clear();
        // The answers are replaced in each round and used in order, so their number matches the
        // questions expected.
        m_answers = cancelAt == 0 ? std::deque{QMessageBox::Cancel}
                                  : std::deque{QMessageBox::Ok, QMessageBox::Cancel};
        view->OnBnClickedDelete();
        WaitIdle();
        ASSERT_EQ(m_boxes.size(), static_cast<size_t>(cancelAt + 1));
        EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Delete key information"));
        EXPECT_EQ(m_boxes[0].text,
                  QStringLiteral("It maybe delete fail,because selected key list contain default "
                                 "key version\r\n\r\nAre you sue delete"));
    }
    // The list is read again from the card, which shows that neither cancelled round removed the
    // default keys.
    EXPECT_TRUE(HasVersion(Read(view), QStringLiteral("20")));
}

} // namespace
