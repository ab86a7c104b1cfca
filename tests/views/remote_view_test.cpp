// The reader view's remote part offscreen, against the real server on 127.0.0.1: connect codes
// for the virtual reader (generate, store, synchronise, withdraw, delete, a refusal), remote
// readers added through the add dialog and deleted, the applet AID rules, and both lists after a
// restart. Also the add dialog's refusals as a table.
#include "views_fixture.h"

#include "platform/profile/app_profile.h"
#include "server/messages/sign_in_messages.h"
#include "server/messages/sign_in_state.h"
#include "server/remote/connect_code_service.h"
#include "server/remote/local_reader_connect_list.h"
#include "server/remote/remote_reader_info_list.h"
#include "server/ui/add_modify_remote_reader_info_dlg.h"
#include "tests/server/server_process.h"
#include "tests/server/visitor_sign_in.h"
#include "tools/server/account_store.h"
#include "views/icc_reader_res_setting_view.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiSubWindow>
#include <QPushButton>

namespace {

using views::CIccReaderResSettingView;

// The "Quorvane Virtual Card" row of the add dialog table has to equal this name, because the
// predicate passed to the dialog there compares against it.
const QString kVirtual = QString::fromLatin1(kVirtualReaderName);

// Each test gets its own server process plus a second handle on that server's account database.
// The tests drive the program through its widgets and then read the database directly, so a check
// on the server's state does not depend on what the program believes.
class RemoteViewTest : public FrameViewsTest
{
protected:
    void SetUp() override
    {
        // The program starts on an empty profile: both lists are empty.
        FrameViewsTest::SetUp();
        m_app->SetShowProcedureWait(std::chrono::milliseconds(0));
        m_server = std::make_unique<ServerProcess>();
        ASSERT_TRUE(m_server->Running());
        m_server->ResetClient();
        ClientIdentityBlock identity;
        identity.SetHostName("host");
        identity.Serialize();
        SetGlobalIdentity(identity);
        // The tests mostly do not sign in themselves. This guard supplies a new visitor when an
        // exchange needs one, which is why ServerState can read a visitor name after the first
        // click on "Remote Enable".
        SetSignInGuard(SignInNewVisitor);
        std::string error;
        // This is the file the running server works on, so the store shows what the server wrote
        // and can also change it behind the program's back.
        m_store = OpenSqliteAccountStore(m_server->DataDir() + "/accounts.db", error);
        ASSERT_NE(m_store, nullptr) << error;
    }
    void TearDown() override
    {
        // The dialog runner and the sign-in guard are process-wide, so both are emptied here or
        // they would leak into the next test. The base teardown runs while the server is still up,
        // and the store is closed before the server goes.
        CIccReaderResSettingView::SetAddRemoteDialogRunner({});
        FrameViewsTest::TearDown();
        SetSignInGuard({});
        m_store.reset();
        m_server.reset();
    }

    // Opens the view the way the menu does and finds it by its window title. The cast yields null
    // when the child holds another kind of view, so callers assert on the result before using it.
    CIccReaderResSettingView *Open()
    {
        m_frame->Action(CMainFrame::Command::ReaderSetting)->trigger();
        WaitIdle();
        QMdiSubWindow *child = m_frame->FindChildByTitle(QStringLiteral("Icc Reader Setting"));
        return qobject_cast<CIccReaderResSettingView *>(views::CardViewOf(child));
    }
    // Gives the row whose text matches the whole name, or -1 when there is none. With duplicates
    // the first match counts.
    static int Row(const CIccReaderResSettingView *view, const QString &name)
    {
        const auto found = view->ReaderList()->findItems(name, Qt::MatchExactly);
        return found.isEmpty() ? -1 : view->ReaderList()->row(found.first());
    }
    static void Select(CIccReaderResSettingView *view, const QString &name)
    {
        // A missing name fails the assertion below, but that only leaves this helper. The calling
        // test carries on with the old selection.
        const int row = Row(view, name);
        ASSERT_GE(row, 0) << name.toStdString();
        view->ReaderList()->setCurrentRow(row);
    }
    // Returns false if the exchanges do not settle before WaitFor gives up, so callers wrap it in
    // an assertion.
    bool WaitExchanges(CIccReaderResSettingView *view)
    {
        // A result posted back may start the next exchange: wait until nothing runs twice over.
        return WaitFor([&] {
            if (view->ServerExchangesRunning() != 0)
                return false;
            // The counter can read zero while a result is still queued. For example, the code
            // request ends and the count is 0, then delivering its result here starts the
            // synchronisation and the count is 1, so the second reading keeps the wait going.
            QCoreApplication::processEvents();
            return view->ServerExchangesRunning() == 0;
        });
    }
    // A code of the signed-in visitor at the server: "on", "off" or "absent".
    std::string ServerState(const std::string &code)
    {
        // The lookup uses whichever visitor is signed in now. A code stored under another name
        // reads as "absent", so the credential must not change between creating a code and
        // checking it.
        const std::string visitor = GetGlobalCredential().GetName();
        for (const ConnectCode &c : m_store->FindConnectCodes(1, visitor))
            if (c.code == code)
                return c.enabled ? "on" : "off";
        return "absent";
    }
    // Clicks "Remote Enable" as a user does and waits for the server exchanges.
    void ClickRemoteEnable(CIccReaderResSettingView *view)
    {
        // A click both toggles the box and emits the clicked signal, and it does nothing on a
        // disabled box, so this also fails when the view has wrongly locked the control.
        view->RemoteEnableCheck()->click();
        ASSERT_TRUE(WaitExchanges(view));
    }
    // Adds a remote reader through the add dialog, typed as a user would.
    void AddRemote(CIccReaderResSettingView *view, const QString &name, const QString &id)
    {
        // The runner takes the place of the modal loop, so no dialog waits for input. It is stored
        // beyond this call, hence the name and ID are captured by value; it stays installed until
        // the next call or TearDown replaces it.
        CIccReaderResSettingView::SetAddRemoteDialogRunner(
            [name, id](CAddModifyRemoteReaderInfoDlg &dlg) {
                dlg.NameEdit()->setText(name);
                dlg.ConnectIdEdit()->setText(id);
                // A refusal leaves the result at something other than Accepted, and the view
                // receives that as if the user had closed the dialog without adding.
                dlg.OnOK();
                return dlg.result();
            });
        view->AddRemoteButton()->click();
        WaitIdle();
    }

    // Declared before the store, so the default destruction order also closes the database handle
    // before the server object goes.
    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<AccountStore> m_store;
};

// Follows one code through its whole life. The server's state goes on, off, on and off again,
// while the code itself stays the same until it is deleted.
TEST_F(RemoteViewTest, RemoteEnableGetsAStoredSynchronisedCodeThatUncheckAndDeleteWithdraw)
{
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->AddRemoteButton()->isEnabled());
    Select(view, kVirtual);
    ASSERT_TRUE(view->RemoteEnableCheck()->isVisible());
    EXPECT_FALSE(view->RemoteEnableCheck()->isChecked());

    ClickRemoteEnable(view);
    EXPECT_TRUE(m_boxes.empty()) << m_boxes.front().text.toStdString();
    const QString code = view->ConnectIdEdit()->text();
    // An assertion rather than an expectation, because every later check is built from this code.
    ASSERT_EQ(code.size(), 10);
    EXPECT_TRUE(code.startsWith(QLatin1Char('1')));
    EXPECT_TRUE(view->RemoteEnableCheck()->isChecked());
    EXPECT_TRUE(view->DeleteLink()->isVisible());
    const auto stored = GetLocalReaderConnectList().FindByName(kVirtualReaderName);
    ASSERT_TRUE(stored);
    // For a local reader this field holds whether the code is enabled: 1 here, and 0 after
    // unchecking, with the record itself kept.
    EXPECT_EQ(stored->kind, 1);
    EXPECT_EQ(stored->code, code.toStdString());
    // A saved record is kind, name, code and a "0", separated by percent signs and closed by a
    // bar. With code 1000000007 it would read "1%", the reader name, "%1000000007%0|".
    EXPECT_EQ(profile::Open()->value(QStringLiteral("LocalReader/ConnectInfo")).toString(),
              QStringLiteral("1%") + kVirtual + QStringLiteral("%") + code + QStringLiteral("%0|"));
    EXPECT_EQ(ServerState(code.toStdString()), "on") << "synchronised";

    // Unchecking keeps the code and withdraws it at the server.
    ClickRemoteEnable(view);
    EXPECT_FALSE(view->RemoteEnableCheck()->isChecked());
    EXPECT_TRUE(view->DeleteLink()->isVisible());
    EXPECT_EQ(GetLocalReaderConnectList().FindByName(kVirtualReaderName)->kind, 0);
    EXPECT_EQ(ServerState(code.toStdString()), "off");

    // Checking again enables the same code; no second code is asked for.
    ClickRemoteEnable(view);
    EXPECT_EQ(view->ConnectIdEdit()->text(), code);
    EXPECT_EQ(ServerState(code.toStdString()), "on");
    // One code at the server for this visitor proves that checking again reused the stored code
    // instead of generating another.
    EXPECT_EQ(m_store->FindConnectCodes(1, GetGlobalCredential().GetName()).size(), 1u);

    // The "Delete" link asks, forgets the code and tells the server.
    m_answers = {QMessageBox::Ok};
    view->OnBnClickedDeleteConnectId();
    ASSERT_TRUE(WaitExchanges(view));
    // No box has appeared earlier in this test, so the two are the question and the outcome, in
    // that order.
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Delete Confirm"));
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("Sure Delete This Local Reader Connect Information"
                                              "\r\nName : ") +
                                   kVirtual + QStringLiteral("\r\nConnect ID : ") + code +
                                   QStringLiteral("\r\n"));
    EXPECT_EQ(m_boxes[1].text, QStringLiteral("Delete successful"));
    EXPECT_EQ(GetLocalReaderConnectList().Count(), 0);
    EXPECT_TRUE(view->ConnectIdEdit()->text().isEmpty());
    EXPECT_FALSE(view->DeleteLink()->isVisible());
    EXPECT_FALSE(view->RemoteEnableCheck()->isChecked());
    // Deleting forgets the code only on the program's side. The server keeps its entry and marks
    // it disabled, so the answer is "off" and not "absent".
    EXPECT_EQ(ServerState(code.toStdString()), "off");
}

TEST_F(RemoteViewTest, RefusedCodeRequestShowsTheServerText)
{
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    // Signed in as far as the program knows, but the server knows no such login.
    std::string error;
    // A real sign-in comes first so that the credential is complete; only then is its name swapped
    // for one the server does not have.
    ASSERT_EQ(SignInNewVisitor(error), 0) << error;
    UpdateGlobalCredential([](SessionCredential &c) {
        c.SetMode(1);
        c.SetName("nobody");
    });
    Select(view, kVirtual);
    ClickRemoteEnable(view);
    // The message joins the program's own prefix and the server's reason, "Unknown login", with a
    // comma.
    ASSERT_EQ(BoxTexts(),
              std::vector<QString>{QStringLiteral("Generate connect code failed,Unknown login")});
    EXPECT_FALSE(view->RemoteEnableCheck()->isChecked());
    EXPECT_TRUE(view->ConnectIdEdit()->text().isEmpty());
    EXPECT_EQ(GetLocalReaderConnectList().Count(), 0);
    // The mode was set to 1 above, so reading 0 shows that the refusal itself made the program
    // drop its signed-in state.
    EXPECT_EQ(GetGlobalCredential().GetMode(), 0);
}

TEST_F(RemoteViewTest, AddedRemoteReaderIsListedWithItsTypeInTheViewAndTheFrame)
{
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    // The ID is typed with spaces on purpose. It must be kept as "31234", and its first digit
    // gives type 3, which is also the image index expected in both lists.
    AddRemote(view, QStringLiteral("Phone"), QStringLiteral("3 12 34"));
    EXPECT_TRUE(m_boxes.empty());
    const int row = Row(view, QStringLiteral("Phone"));
    ASSERT_GE(row, 0);
    EXPECT_EQ(view->ReaderList()->GetItemImage(row), 3);
    const int frameRow = m_frame->ReaderCombo()->findText(QStringLiteral("Phone"));
    ASSERT_GE(frameRow, 0);
    EXPECT_EQ(m_frame->ReaderCombo()->GetItemImage(frameRow), 3);
    const auto record = GetRemoteReaderInfoList().FindByName("Phone");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->code, "31234");
    // Remote records use hyphens where local ones use percent signs. The applet AID is the last
    // field, so an empty one leaves the final hyphen directly before the bar. This format is the
    // reason the dialog refuses "-" and "|" in names and IDs.
    EXPECT_EQ(profile::Open()->value(QStringLiteral("RemoteReader/ConnectInfo")).toString(),
              QStringLiteral("3-Phone-31234-0-|"));

    // Selecting it shows its ID and the applet AID controls of an Android OMA reader.
    view->ReaderList()->setCurrentRow(row);
    EXPECT_EQ(view->ConnectIdEdit()->text(), QStringLiteral("31234"));
    EXPECT_TRUE(view->AppletAidEdit()->isVisible());
    EXPECT_TRUE(view->DefaultAidCheck()->isChecked());
    EXPECT_FALSE(view->RemoteEnableCheck()->isVisible());
    EXPECT_TRUE(view->DeleteRemoteButton()->isEnabled());

    // The frame's own list update (no view open) lists it too.
    m_frame->findChild<QMdiSubWindow *>()->close();
    WaitIdle();
    m_frame->RefreshReaderList();
    WaitIdle();
    EXPECT_GE(m_frame->ReaderCombo()->findText(QStringLiteral("Phone")), 0);
}

TEST_F(RemoteViewTest, AppletAidColourAndStoreRules)
{
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    AddRemote(view, QStringLiteral("Phone"), QStringLiteral("31234"));
    Select(view, QStringLiteral("Phone"));
    struct Case
    {
        const char *typed;
        const char *shown;
        bool green;
        bool defaultChecked;
        const char *stored;
    };
    // The rows run in order against one record, so the second and third expect the AID stored by
    // the first to survive. In the fourth, the hyphen, the space, "g" and "z" are dropped and the
    // rest is upper-cased, leaving A000000151, ten digits or five bytes. An AID is stored from 5
    // to 16 whole bytes, or when empty.
    const Case cases[] = {
        {"A000000151", "A000000151", true, false, "A000000151"},
        {"A00000015", "A00000015", false, false, "A000000151"}, // odd: nothing changes
        {"A0000001", "A0000001", false, false, "A000000151"},   // even but short: not stored
        {"a0-00 00g015z1", "A000000151", true, false, "A000000151"},
        {"A0000001510000000000000000000001", "A0000001510000000000000000000001", true, false,
         "A0000001510000000000000000000001"}, // 16 bytes
        {"", "", false, true, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        view->AppletAidEdit()->setText(QString::fromLatin1(c.typed));
        view->OnEnChangeAppletAid();
        EXPECT_EQ(view->AppletAidEdit()->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(view->AppletAidLooksValid(), c.green);
        EXPECT_EQ(view->DefaultAidCheck()->isChecked(), c.defaultChecked);
        EXPECT_EQ(GetRemoteReaderInfoList().FindByName("Phone")->aid, c.stored);
    }
    // 32 hex digits are the 16 bytes of the longest AID accepted above.
    EXPECT_EQ(view->AppletAidEdit()->maxLength(), 32);

    // "Default" empties a stored AID.
    view->AppletAidEdit()->setText(QStringLiteral("A000000151"));
    view->OnEnChangeAppletAid();
    // The AID entered just before has unchecked the box, so this click checks it and does not
    // clear it.
    view->DefaultAidCheck()->click();
    EXPECT_TRUE(view->AppletAidEdit()->text().isEmpty());
    EXPECT_EQ(GetRemoteReaderInfoList().FindByName("Phone")->aid, "");
}

TEST_F(RemoteViewTest, DeletingTheConnectedRemoteReaderRefreshes)
{
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    AddRemote(view, QStringLiteral("Phone"), QStringLiteral("21234"));
    // A second reader, so the test can tell removing one entry from emptying the list. It also
    // serves the Cancel case below.
    AddRemote(view, QStringLiteral("Lab"), QStringLiteral("11234"));
    // The session takes "Phone" as connected (the relay that connects it comes later).
    Reader().ApplyConnect(QStringLiteral("Phone"), ReaderConnectResult{0, "3B00", {}});
    Select(view, QStringLiteral("Phone"));
    m_answers = {QMessageBox::Ok};
    view->OnBnClickedDeleteRemote();
    WaitIdle();
    // Only the question appears. Unlike deleting a local connect code, deleting a remote reader
    // shows no success message.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Delete Confirm"));
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("Sure Delete This Remote Reader\r\nName : Phone\r\n"
                                              "Connect ID : 21234\r\n"));
    EXPECT_FALSE(Reader().IsConnected()) << "the connection is forgotten";
    EXPECT_EQ(Row(view, QStringLiteral("Phone")), -1);
    EXPECT_GE(Row(view, QStringLiteral("Lab")), 0);
    EXPECT_GE(Row(view, kVirtual), 0) << "the local readers were listed again";
    EXPECT_EQ(m_frame->ReaderCombo()->findText(QStringLiteral("Phone")), -1);
    EXPECT_FALSE(GetRemoteReaderInfoList().FindByName("Phone"));

    // Cancel keeps the reader.
    Select(view, QStringLiteral("Lab"));
    m_answers = {QMessageBox::Cancel};
    view->OnBnClickedDeleteRemote();
    EXPECT_TRUE(GetRemoteReaderInfoList().FindByName("Lab"));
}

TEST_F(RemoteViewTest, AfterARestartBothListsAreBackAndSignInSendsTheEnabledCodes)
{
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    Select(view, kVirtual);
    ClickRemoteEnable(view);
    const std::string code = view->ConnectIdEdit()->text().toStdString();
    ASSERT_FALSE(code.empty());
    AddRemote(view, QStringLiteral("Phone"), QStringLiteral("31234"));
    // Withdrawn at the server behind the program's back: the next sign-in must enable it again.
    ASSERT_TRUE(m_store->SetEnabledConnectCodes(1, GetGlobalCredential().GetName(), {}));
    ASSERT_EQ(ServerState(code), "off");

    // The views are detached before the program that owns the frame is destroyed.
    views::DetachCardViews();
    m_app.reset();
    // Both lists are globals that outlive the program object. Without clearing them, the entries
    // found after the restart could be leftovers from memory and would not prove that the profile
    // was read.
    GetLocalReaderConnectList().Clear();
    GetRemoteReaderInfoList().Clear();
    m_app = std::make_unique<CQuorvaneApp>();
    ASSERT_EQ(m_app->InitInstance(), 1);
    // The old frame went away with the old program, so the pointer must be renewed before anything
    // uses it.
    m_frame = m_app->MainFrame();
    views::AttachCardViews(m_frame);
    WaitIdle();
    ASSERT_TRUE(GetLocalReaderConnectList().FindById(code));
    EXPECT_EQ(GetRemoteReaderInfoList().FindByName("Phone")->kind, 3);
    EXPECT_GE(m_frame->ReaderCombo()->findText(QStringLiteral("Phone")), 0);

    VisitorSignIn vsi;
    // The request is made as the same visitor, since ServerState looks the code up under that
    // name. The sign-in carries the enabled local codes, and that turns the code back on.
    vsi.SetCredential(GetGlobalCredential());
    ASSERT_EQ(vsi.Request(GetGlobalIdentity()), 0) << vsi.GetResultText();
    EXPECT_EQ(ServerState(code), "on");
}

TEST_F(RemoteViewTest, FullListsShowAMessageAndClaimNothing)
{
    // Names and IDs are all distinct and none equals "Phone" or "31234", so the refusals below
    // come from the capacity and not from a duplicate. The lists are filled before the view opens.
    for (int i = 0; i < ReaderConnectList::kCapacity; ++i) {
        const std::string n = std::to_string(i);
        ASSERT_EQ(GetRemoteReaderInfoList().Add({1, "R" + n, "1" + n, "0", ""}), 0);
        ASSERT_EQ(GetLocalReaderConnectList().Add({1, "L" + n, "C" + n, "0", ""}), 0);
    }
    CIccReaderResSettingView *view = Open();
    ASSERT_NE(view, nullptr);
    AddRemote(view, QStringLiteral("Phone"), QStringLiteral("31234"));
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(m_boxes[0].text.startsWith(QStringLiteral("The remote reader list is full")));
    EXPECT_EQ(Row(view, QStringLiteral("Phone")), -1);

    m_boxes.clear();
    Select(view, kVirtual);
    ClickRemoteEnable(view);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_TRUE(
        m_boxes[0].text.startsWith(QStringLiteral("The local reader connect list is full")));
    // The view must look as if the box had never been clicked: a code that could not be stored is
    // neither shown nor offered for deletion.
    EXPECT_FALSE(view->RemoteEnableCheck()->isChecked());
    EXPECT_FALSE(view->DeleteLink()->isVisible());
    EXPECT_TRUE(view->ConnectIdEdit()->text().isEmpty());
    EXPECT_FALSE(GetLocalReaderConnectList().FindByName(kVirtualReaderName));
}

// ---- The add dialog ---------------------------------------------------------------------------

class AddRemoteDialogTest : public ViewsTest
{
};

TEST_F(AddRemoteDialogTest, RefusesWhatTheListCannotKeep)
{
    // The lists are process-wide and may still hold entries from earlier tests, which would change
    // which refusal a row meets.
    GetRemoteReaderInfoList().Clear();
    GetLocalReaderConnectList().Clear();
    // These two entries are what the duplicate rows collide with: "Lab" and "11111" in the remote
    // list, and 1000000007 as a local reader's code.
    ASSERT_EQ(GetRemoteReaderInfoList().Add({1, "Lab", "11111", "0", ""}), 0);
    ASSERT_EQ(GetLocalReaderConnectList().Add({1, "My Reader", "1000000007", "0", ""}), 0);
    struct Case
    {
        const char *name, *id;
        const char *box; // empty: accepted
        int type;
    };
    // Blanks and tabs are removed before checking, so "3 12\t34" becomes 31234 of type 3, and an
    // ID of blanks alone counts as empty. The first character must be 1 to 5. 1000000007 passes
    // that rule and is refused only because a local reader owns it.
    const Case cases[] = {
        {"Phone", "3 12\t34", "", 3},
        {"\tPhone\t", "21234", "", 2},
        {"", "31234", "Remote Reader Name is Empty", 0},
        {"\t", "31234", "Remote Reader Name is Empty", 0},
        {"Phone", " \t ", "Remote Reader Connect ID is Empty", 0},
        {"Phone", "01234", "The Remote Reader ID Format invalid", 0},
        {"Phone", "61234", "The Remote Reader ID Format invalid", 0},
        {"Phone", "91234", "The Remote Reader ID Format invalid", 0},
        {"Phone", "A1234", "The Remote Reader ID Format invalid", 0},
        {"Lab", "21234", "The Name or Connect ID for the remote reader has existed", 0},
        {"Phone", "11111", "The Name or Connect ID for the remote reader has existed", 0},
        {"Quorvane Virtual Card", "21234",
         "The Name or Connect ID for the remote reader has existed for local reader name", 0},
        {"Phone", "1000000007", "This Connect ID is local PCSC Reader", 0},
        {"Lab-2", "21234", "The Remote Reader Name must not contain \"-\" or \"|\"", 0},
        {"Lab|2", "21234", "The Remote Reader Name must not contain \"-\" or \"|\"", 0},
        {"Phone", "2-1234", "The Remote Reader Connect ID must not contain \"-\" or \"|\"", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.id);
        m_boxes.clear();
        // The dialog learns through this predicate whether a name belongs to a local reader. A
        // fresh dialog per row keeps an earlier Accepted result from carrying over.
        CAddModifyRemoteReaderInfoDlg dlg([](const QString &name) { return name == kVirtual; });
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Add Remote Reader Infomation"));
        dlg.NameEdit()->setText(QString::fromLatin1(c.name));
        dlg.ConnectIdEdit()->setText(QString::fromLatin1(c.id));
        dlg.OnOK();
        if (*c.box == '\0') {
            EXPECT_TRUE(m_boxes.empty());
            EXPECT_EQ(dlg.result(), QDialog::Accepted);
            EXPECT_EQ(dlg.Type(), c.type);
            // Every accepted row types "Phone", one of them between tabs, so this also checks the
            // trimming.
            EXPECT_EQ(dlg.Name(), QStringLiteral("Phone"));
            EXPECT_FALSE(dlg.ConnectId().contains(QLatin1Char(' ')));
            EXPECT_EQ(dlg.Spare(), QStringLiteral("0"));
            continue;
        }
        EXPECT_EQ(BoxTexts(), std::vector<QString>{QString::fromLatin1(c.box)});
        EXPECT_NE(dlg.result(), QDialog::Accepted) << "the dialog stays open";
    }
}

TEST_F(AddRemoteDialogTest, TypeLabelsFollowTheFirstDigit)
{
    // The predicate may be empty here because OK is never pressed in this test.
    CAddModifyRemoteReaderInfoDlg dlg({});
    // Returns the lowest lit type, or 0 when none is lit. If the label for 2 stayed lit after
    // typing 5, this would still give 2, so reading 5 also proves the earlier label went dark.
    const auto lit = [&] {
        for (int type = 1; type <= 5; ++type)
            if (dlg.TypeLit(type))
                return type;
        return 0;
    };
    EXPECT_EQ(lit(), 0);
    dlg.ConnectIdEdit()->setText(QStringLiteral("2"));
    EXPECT_EQ(lit(), 2);
    dlg.ConnectIdEdit()->setText(QStringLiteral("7"));
    EXPECT_EQ(lit(), 2) << "another first character keeps the type";
    // The leading blank is skipped, so the type comes from the 5.
    dlg.ConnectIdEdit()->setText(QStringLiteral(" 5"));
    EXPECT_EQ(lit(), 5);
    // An emptied field turns the labels off, unlike an unsuitable first character, which leaves
    // the last type lit.
    dlg.ConnectIdEdit()->clear();
    EXPECT_EQ(lit(), 0);
}

} // namespace
