// The security domain view: what it shows from the stored settings at start, the domain lists and
// their default, the dialogs' refusals through the store, the protocol controls with the
// builder's channel and the tab pages.
#include "views_fixture.h"

#include "engine/builder/gp_command_builder.h"
#include "engine/operations/card_operations_lock.h"
#include "engine/operations/engine_globals.h"
#include "views/add_modify_sd_info_dlg.h"
#include "views/record_dialog.h"
#include "views/scp02_view_dlg.h"
#include "views/scp03_view_dlg.h"
#include "views/security_channel_view.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QTabWidget>

#include <future>
#include <thread>

namespace {

using views::CSecurityChannelView;

class SecurityChannelViewTest : public FrameViewsTest
{
protected:
    // The runner is cleared first because its lambda may refer to locals of a test that has
    // already ended.
    void TearDown() override
    {
        views::SetDialogRunner({});
        FrameViewsTest::TearDown();
    }
    // The view reads its settings when it opens, so a test has to write its configuration before
    // calling this.
    CSecurityChannelView *Open()
    {
        return OpenView<CSecurityChannelView>(CMainFrame::Command::SecurityDomain,
                                              "Security Domain");
    }
    // Gives the entries in display order, which tests depend on when they pick by index.
    static QStringList Items(const QComboBox *combo)
    {
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        return items;
    }
    // The SD dialog answered with name and AID.
    void AnswerSdDialog(const QString &name, const QString &aid)
    {
        // Name and AID are captured by value because the runner is called after this function has
        // returned.
        views::SetDialogRunner([name, aid](views::CRecordDialog &dialog) {
            auto &d = dynamic_cast<views::CAddModifySdInfoDlg &>(dialog);
            // The name can't be edited when a domain is being modified. It is left alone then, so
            // callers may pass an empty one.
            if (!d.NameEdit()->isReadOnly())
                d.NameEdit()->setText(name);
            d.AidEdit()->setText(aid);
            d.OnOK();
            return d.result();
        });
    }
};

// One stored configuration and the state of the controls it has to produce.
struct StartCase
{
    const char *name;
    const char *config;
    // Index of the one AID radio that is checked. The domain lists are enabled with mode 0 and
    // disabled with 1 and 2.
    int checkedAidMode;
    bool listsEnabled;
    int checkedProtocol; // 0 none, 1 SCP01, 2 SCP02, 3 SCP03
    // True when SCP02 is the stored protocol, since the option combo belongs to it alone.
    bool optionEnabled;
    const char *option;
    // Tab index: 0 is the SCP02 page, 1 the SCP03 page.
    int page;
};

// Makes GoogleTest name the row in its messages instead of dumping the struct's bytes.
void PrintTo(const StartCase &c, std::ostream *os)
{
    *os << c.name;
}

class StartTest : public SecurityChannelViewTest, public ::testing::WithParamInterface<StartCase>
{
};

TEST_P(StartTest, ShowsTheStoredSettings)
{
    const StartCase &c = GetParam();
    WriteSysConfig(c.config);
    // Remembered before the view opens, to show that displaying the stored protocol doesn't switch
    // the builder's channel. Even with protocol 5 stored, the pointer has to be the same
    // afterwards.
    SecurityChannel *before = g_pCommandBuilder->GetSecurityChannel();
    CSecurityChannelView *view = Open();
    ASSERT_NE(view, nullptr);
    // Checks all three radios, so a second one left checked fails as well.
    for (int mode = 0; mode < 3; ++mode)
        EXPECT_EQ(view->AidSelectRadio(mode)->isChecked(), mode == c.checkedAidMode) << mode;
    EXPECT_EQ(view->SdNameCombo()->isEnabled(), c.listsEnabled);
    EXPECT_EQ(view->SdAidCombo()->isEnabled(), c.listsEnabled);
    EXPECT_EQ(view->Scp01Radio()->isChecked(), c.checkedProtocol == 1);
    EXPECT_EQ(view->Scp02Radio()->isChecked(), c.checkedProtocol == 2);
    EXPECT_EQ(view->Scp03Radio()->isChecked(), c.checkedProtocol == 3);
    // The order matters because other tests choose by position: index 2 is option 55.
    EXPECT_EQ(Items(view->Scp02OptionCombo()), (QStringList{"05", "15", "55"}));
    EXPECT_EQ(view->Scp02OptionCombo()->isEnabled(), c.optionEnabled);
    EXPECT_EQ(view->Scp02OptionCombo()->currentText(), QString::fromLatin1(c.option));
    EXPECT_EQ(view->Tabs()->currentIndex(), c.page);
    EXPECT_EQ(view->CurrentPage(), static_cast<unsigned>(c.page));
    EXPECT_EQ(g_pCommandBuilder->GetSecurityChannel(), before);
    EXPECT_TRUE(m_boxes.empty());
}

// The stored number covers protocol and option together: 1 is SCP01, 3 is SCP02 with option 15,
// and 5 is SCP03, which also brings up tab 1. With no number stored no radio is checked, and the
// combo is disabled at 05.
INSTANTIATE_TEST_SUITE_P(
    Table, StartTest,
    ::testing::Values(
        StartCase{"Fresh", "", 0, true, 0, false, "05", 0},
        StartCase{"Protocol3", "[SecurityChannel]\r\nSecurityChannelProtocl=3\r\n", 0, true, 2,
                  true, "15", 0},
        StartCase{"Protocol5", "[SecurityChannel]\r\nSecurityChannelProtocl=5\r\n", 0, true, 3,
                  false, "05", 1},
        StartCase{"Protocol1", "[SecurityChannel]\r\nSecurityChannelProtocl=1\r\n", 0, true, 1,
                  false, "05", 0},
        StartCase{"CmAid", "[CardManager]\r\nAidSelectMode=1\r\n", 1, false, 0, false, "05", 0},
        StartCase{"NoneAid", "[CardManager]\r\nAidSelectMode=2\r\n", 2, false, 0, false, "05", 0}),
    [](const ::testing::TestParamInfo<StartCase> &row) { return std::string(row.param.name); });

TEST_F(SecurityChannelViewTest, ADefaultNamingNoDomainIsReplacedByTheShownOne)
{
    // B is stored before A and the default names a domain C that isn't in the list. The view sorts
    // by name, so A comes first, is shown and is written back as the new default.
    WriteSysConfig("[CardManager]\r\nDefaultSDName=C\r\nSDInfo=B-A000000003000002|A-"
                   "A000000003000001|\r\n");
    CSecurityChannelView *view = Open();
    EXPECT_EQ(Items(view->SdNameCombo()), (QStringList{"A", "B"}));
    EXPECT_EQ(view->SdNameCombo()->currentText(), QStringLiteral("A"));
    EXPECT_EQ(view->SdAidCombo()->currentText(), QStringLiteral("A000000003000001"));
    EXPECT_EQ(Stored("CardManager", "DefaultSDName"), "A");

    view->SdNameCombo()->setCurrentIndex(1);
    // The name and AID lists are kept in step: choosing in one moves the other to the same domain
    // and stores that domain's name as the default. The test does this once from each side.
    view->OnCbnSelchangeSdName();
    EXPECT_EQ(view->SdAidCombo()->currentText(), QStringLiteral("A000000003000002"));
    EXPECT_EQ(Stored("CardManager", "DefaultSDName"), "B");
    view->SdAidCombo()->setCurrentIndex(0);
    view->OnCbnSelchangeSdAid();
    EXPECT_EQ(view->SdNameCombo()->currentText(), QStringLiteral("A"));
    EXPECT_EQ(Stored("CardManager", "DefaultSDName"), "A");

    // Deleting the default domain makes the one shown next the default.
    view->OnBnClickedDeleteSd();
    EXPECT_EQ(BoxTexts().back(), QStringLiteral("Delete SD information Successful"));
    EXPECT_EQ(Items(view->SdNameCombo()), (QStringList{"B"}));
    // A was the default and is gone, so the stored name has to move to B; otherwise it would again
    // name a domain that doesn't exist.
    EXPECT_EQ(Stored("CardManager", "DefaultSDName"), "B");
}

TEST_F(SecurityChannelViewTest, AddRefusesAnExistingNameOrAidAndModifyChangesTheAid)
{
    WriteSysConfig("[CardManager]\r\nDefaultSDName=ISD\r\nSDInfo=ISD-A000000003000000|\r\n");
    CSecurityChannelView *view = Open();
    // The first try has a known name with a new AID, the second a new name with a known AID, so
    // each meets just one of the two duplicate checks.
    AnswerSdDialog(QStringLiteral("ISD"), QStringLiteral("A000000003000009"));
    view->OnBnClickedAddSd();
    AnswerSdDialog(QStringLiteral("SSD"), QStringLiteral("A000000003000000"));
    view->OnBnClickedAddSd();
    EXPECT_EQ(BoxTexts(), (std::vector<QString>{"This SD Name information exist already",
                                                "This SD Aid information exist already"}));
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Add SD information"));
    // The dialog itself was accepted both times; the refusal comes afterwards, and the stored list
    // is unchanged.
    EXPECT_EQ(Stored("CardManager", "SDInfo"), "ISD-A000000003000000|");

    AnswerSdDialog(QStringLiteral("SSD"), QStringLiteral("A000000003000001"));
    view->OnBnClickedAddSd();
    EXPECT_EQ(BoxTexts().back(), QStringLiteral("Add SD information Successful"));
    EXPECT_EQ(Items(view->SdNameCombo()), (QStringList{"ISD", "SSD"}));
    // Adding doesn't move the selection away from ISD, so the modification below applies to ISD
    // and not to the new domain.
    EXPECT_EQ(view->SdNameCombo()->currentText(), QStringLiteral("ISD"));

    AnswerSdDialog(QString(), QStringLiteral("A0000000030000FF"));
    view->OnBnClickedModifySd();
    EXPECT_EQ(BoxTexts().back(), QStringLiteral("Modify SD information Successful"));
    // The record is changed in place: ISD keeps its name and its position before SSD, and just its
    // AID is replaced.
    EXPECT_EQ(Stored("CardManager", "SDInfo"), "ISD-A0000000030000FF|SSD-A000000003000001|");
}

TEST_F(SecurityChannelViewTest, ModifyAndDeleteOnEmptyListsShowNothing)
{
    // Opened without any stored domain, so there is no current entry for either button to act on.
    CSecurityChannelView *view = Open();
    bool dialogShown = false;
    // Notes the call and cancels, so an unexpected dialog shows up in the check below without
    // changing the store.
    views::SetDialogRunner([&](views::CRecordDialog &) {
        dialogShown = true;
        return int(QDialog::Rejected);
    });
    view->OnBnClickedModifySd();
    view->OnBnClickedDeleteSd();
    EXPECT_FALSE(dialogShown);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(SecurityChannelViewTest, ProtocolRadiosStoreAndRepointTheBuildersChannel)
{
    CSecurityChannelView *view = Open();
    // No card operation is running here, so the builder's channel has already changed when click
    // returns.
    view->Scp03Radio()->click();
    EXPECT_EQ(Stored("SecurityChannel", "SecurityChannelProtocl"), "5");
    EXPECT_EQ(g_pCommandBuilder->GetSecurityChannel(), g_pGPSCP03);
    EXPECT_EQ(view->Tabs()->currentIndex(), 1);
    EXPECT_FALSE(view->Scp02OptionCombo()->isEnabled());

    // Choosing an option stores it and leaves the builder's channel alone.
    view->Scp02OptionCombo()->setCurrentIndex(2);
    view->OnCbnSelchangeScp02Option();
    // Option 55 is stored as protocol 4. The store now says SCP02 while the builder still has the
    // SCP03 channel; the two meet again when SCP02 itself is chosen.
    EXPECT_EQ(Stored("SecurityChannel", "SecurityChannelProtocl"), "4");
    EXPECT_EQ(g_pCommandBuilder->GetSecurityChannel(), g_pGPSCP03);

    // The tab after the radio: only the SCP02 page is visible, and it is chosen as by its radio.
    view->Tabs()->setCurrentIndex(0);
    // isVisibleTo asks whether the page would be visible if the view were shown, so the check
    // doesn't depend on a window being on screen.
    EXPECT_TRUE(view->Scp02Page()->isVisibleTo(view));
    EXPECT_FALSE(view->Scp03Page()->isVisibleTo(view));
    EXPECT_TRUE(view->Scp02Radio()->isChecked());
    EXPECT_FALSE(view->Scp03Radio()->isChecked());
    EXPECT_EQ(g_pCommandBuilder->GetSecurityChannel(), g_pGPSCP02);
    // Still 4, because option 55 is the one selected in the combo.
    EXPECT_EQ(Stored("SecurityChannel", "SecurityChannelProtocl"), "4");
    EXPECT_EQ(view->CurrentPage(), 0u);
}

// A second thread plays the card operation by holding the lock. Two promises fix the order: the
// click comes after the lock is taken, and the lock is let go after the checks made during the
// wait.
TEST_F(SecurityChannelViewTest, TheChannelIsNotRepointedUnderARunningOperation)
{
    CSecurityChannelView *view = Open();
    std::promise<void> locked;
    std::promise<void> release;
    std::shared_future<void> releaseFuture(release.get_future());
    std::thread operation([&] {
        CardOperationLock lock;
        // Set after the lock is taken; signalling earlier would let the click get in first and
        // switch the channel at once.
        locked.set_value();
        releaseFuture.wait();
        // The channel is still the one the operation started with.
        EXPECT_EQ(g_pCommandBuilder->GetSecurityChannel(), g_pGPSCP02);
    });
    // Without this wait the test would be a race between the click and the new thread.
    locked.get_future().wait();
    view->Scp03Radio()->click(); // returns at once: the switch waits for the operation
    EXPECT_EQ(g_pCommandBuilder->GetSecurityChannel(), g_pGPSCP02);
    // The setting is stored straight away; just the switch of the channel is put off.
    EXPECT_EQ(Stored("SecurityChannel", "SecurityChannelProtocl"), "5");
    release.set_value();
    // Joined before the promises and the future go out of scope, since the thread uses them by
    // reference. Destroying a thread that is still joinable would also end the program.
    operation.join();
    // The end of the operation makes room for the delayed switch, which still has to run before
    // the pointer is read.
    WaitIdle();
    EXPECT_EQ(g_pCommandBuilder->GetSecurityChannel(), g_pGPSCP03);
}

} // namespace
