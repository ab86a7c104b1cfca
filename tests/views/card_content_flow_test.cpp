// helloworld.cap from file to card and off it again through the two views, on the virtual card
// under SCP02 and under SCP03: Browse and Analyze, Load, the install view's listings and a module
// pick, Install with Make Selectable, lock and unlock through the content view, and the delete
// of the ticked instance and load file.
#include "views_fixture.h"

#include "app/apdu_log_show_dlg.h"
#include "app/output_information_dlg.h"
#include "controls/editable_list_ctrl.h"
#include "engine/cap/cap_file.h"
#include "views/app_instance_install_view.h"
#include "views/applet_management_view.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>

#include <string>

namespace {

using views::CAppInstanceInstallView;
using views::CAppletManagementView;

// Fourteen hex digits make the 7-byte package AID; the applet AID appends 01 and has 8 bytes. The
// length labels checked below rely on these sizes.
const QString kPackage = QStringLiteral("D0D1D2D3D4D501");
const QString kApplet = QStringLiteral("D0D1D2D3D4D50101");

// The virtual card's default DES and AES key sets.
const QByteArray kVirtualCardKeys =
    "[KeySet]\r\n"
    "KeySetInfo=VirtualCard-20-0-9C27E1B05DA83F6612C4E7093BD58A71-0|\r\n"
    "DefaultKeySetName=VirtualCard\r\n"
    "[AESKeySet]\r\n"
    "KeySetInfo=VirtualCard-30-20-7D3A91C05E28B6F4A1D7093C6E52B8F17A4C0E93D6B2158F3C7A09E4D61B8325"
    "7D3A91C05E28B6F4A1D7093C6E52B8F17A4C0E93D6B2158F3C7A09E4D61B8325"
    "7D3A91C05E28B6F4A1D7093C6E52B8F17A4C0E93D6B2158F3C7A09E4D61B8325|\r\n"
    "DefaultKeySetName=VirtualCard\r\n"
    "[CardManager]\r\n"
    "AidSelectMode=0\r\n"
    "DefaultSDName=ISD\r\n"
    "SDInfo=ISD-A000000003000000|\r\n";

// The macro has to expand to a string literal, because it is joined with the file name at compile
// time.
QString HelloWorldPath()
{
    return QStringLiteral(QUORVANE_SHARED_TESTDATA "/helloworld.cap");
}

// The rows of a list as the cells of one column.
QStringList Column(const CEditAbleListCtrl *list, int column)
{
    QStringList cells;
    for (int row = 0; row < list->GetItemCount(); ++row)
        cells << list->GetItemText(row, column);
    return cells;
}

// Gives the first matching row, or -1 when the text is not in the column.
int RowOf(const CEditAbleListCtrl *list, int column, const QString &text)
{
    return static_cast<int>(Column(list, column).indexOf(text));
}

// A failed assertion leaves only this helper, not the calling test. Making the row current is just
// half of a pick: the tests call OnListItemPicked themselves afterwards to run the view's handler.
void Pick(CEditAbleListCtrl *list, int row)
{
    ASSERT_GE(row, 0);
    list->setCurrentItem(list->topLevelItem(row));
}

// One channel variant: name becomes the suffix of the test name, and config is appended to the key
// sets shared by both variants.
struct Protocol
{
    const char *name;
    QByteArray config;
};

class CardContentFlowTest : public FrameViewsTest, public ::testing::WithParamInterface<Protocol>
{
protected:
    void SetUp() override
    {
        FrameViewsTest::SetUp();
        // The configuration is written before the reader is connected, so the key sets and the
        // protocol are in place before any operation runs.
        WriteSysConfig(kVirtualCardKeys + GetParam().config);
        ConnectVirtualReader();
        // Browse gets the path from this function instead of a file dialog, which would wait for a
        // user. The lambda ignores both arguments.
        CAppletManagementView::SetFileChooser(
            [](QWidget *, const QString &) { return HelloWorldPath(); });
    }
    void TearDown() override
    {
        // The chooser is set through the class and not on one view, so it would outlast this test
        // unless it is reset.
        CAppletManagementView::SetFileChooser({});
        FrameViewsTest::TearDown();
    }
    // Runs press, waits for the runner and returns the boxes it showed.
    std::vector<QString> Press(const std::function<void()> &press)
    {
        // Emptying the list first means the result holds the boxes of this press alone, which lets
        // callers compare the whole vector.
        m_boxes.clear();
        press();
        // The operation may still be running when press returns, so its result box is complete
        // only after the wait.
        WaitIdle();
        return BoxTexts();
    }
    void ListContent(CAppletManagementView *view)
    {
        ASSERT_EQ(Press([&] { view->OnBnClickedGetCardContent(); }),
                  std::vector<QString>{QStringLiteral("Get Card Content Successful")});
    }
    // A missing applet gives an empty string, so a comparison with a state name fails instead of
    // reading row -1.
    QString AppState(CAppletManagementView *view)
    {
        CEditAbleListCtrl *apps = view->ContentGroup().applications;
        const int row = RowOf(apps, views::kApplicationAidColumn, kApplet);
        return row < 0 ? QString() : apps->GetItemText(row, views::kApplicationStateColumn);
    }
    // Sets the state through entry and checks that SET STATUS carried stateHex (P1 40, P2 the
    // state) in the APDU log.
    void SetState(CAppletManagementView *view, const QString &entry, const QString &stateHex)
    {
        // Only text logged after this point is searched, so the same command from an earlier step
        // cannot satisfy the check.
        const qsizetype logged = m_frame->ApduPane()->LogText().size();
        CEditAbleListCtrl *apps = view->ContentGroup().applications;
        // The pick comes before the entry is chosen because picking an instance can itself change
        // the selected entry, as it does for a locked one.
        Pick(apps, RowOf(apps, views::kApplicationAidColumn, kApplet));
        view->OnListItemPicked(CAppletManagementView::kApplicationListId);
        QComboBox *states = view->StatusGroup().newState;
        states->setCurrentIndex(states->findText(entry));
        // findText() gives -1 for an unknown entry and the box then shows no text. This stops the
        // helper before it sends a state nobody chose.
        ASSERT_EQ(states->currentText(), entry);
        EXPECT_EQ(Press([&] { view->OnBnClickedSetNewState(); }),
                  std::vector<QString>{QStringLiteral("Set Status Successful")});
        // For stateHex 83 the text searched for is F04083.
        const QString header = QStringLiteral("F040") + stateHex;
        // The log is tested through WaitFor and not read once, so a line that arrives after the
        // result box still counts.
        EXPECT_TRUE(WaitFor([&] {
            return m_frame->ApduPane()->LogText().mid(logged).contains(header);
        })) << header.toStdString();
    }
};

TEST_P(CardContentFlowTest, LoadInstallListLockUnlockAndDelete)
{
    auto *content = OpenView<CAppletManagementView>(CMainFrame::Command::CardContentManagement,
                                                    "Card Content Management");
    ASSERT_NE(content, nullptr);
    // Running the command a second time has to give back the view that is already open, not a
    // second one.
    EXPECT_EQ(OpenView<CAppletManagementView>(CMainFrame::Command::CardContentManagement,
                                              "Card Content Management"),
              content);

    // Browse and Analyze.
    content->OnBnClickedBrowse();
    EXPECT_EQ(content->ElfGroup().path->text(), HelloWorldPath());
    EXPECT_EQ(Stored("CardContentManagement", "ElfPath"), HelloWorldPath().toStdString());
    // The console may already hold text, so its length is noted and only what the analysis adds is
    // compared.
    const int consoleBefore = static_cast<int>(m_frame->OutputPane()->ConsoleText().size());
    EXPECT_EQ(Press([&] { content->OnBnClickedAnalyze(); }),
              std::vector<QString>{QStringLiteral("Analyze ELF successful")});
    const CAppletManagementView::ElfInfo &elf = content->ElfGroup();
    EXPECT_EQ(elf.aid.Text(), kPackage);
    EXPECT_EQ(elf.aid.length->text(), QStringLiteral("7 bytes"));
    EXPECT_EQ(elf.count->text(), QStringLiteral("1"));
    EXPECT_EQ(Column(elf.applets, 0), QStringList{kApplet});
    QFile expected(QStringLiteral(QUORVANE_TEST_DATA "/views/helloworld_analysis.txt"));
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    QString report = m_frame->OutputPane()->ConsoleText().mid(consoleBefore);
    // Carriage returns are taken out of the report only. The expected file is opened without text
    // translation, so it has to use bare line feeds.
    report.remove(QLatin1Char('\r'));
    // The stored report names the file as @CAP@.
    EXPECT_EQ(report.toStdString(), QString::fromLatin1(expected.readAll())
                                        .replace(QStringLiteral("@CAP@"), HelloWorldPath())
                                        .toStdString());

    // Load, the old copy deleted first.
    elf.deleteSame->setChecked(true);
    // The boxes are compared in order: the question first, and the result only because the
    // question was accepted.
    EXPECT_EQ(Press([&] { content->OnBnClickedLoad(); }),
              (std::vector<QString>{
                  QStringLiteral("Are you sure want to execute load this Executable Load File ?"),
                  QStringLiteral("Load ELF Successful")}));

    // The install view's load-file listing in both formats; a module pick.
    auto *install = OpenView<CAppInstanceInstallView>(CMainFrame::Command::InstallManagement,
                                                      "Install Management");
    ASSERT_NE(install, nullptr);
    // The package has to be listed in either format; the flag is printed on failure to tell which
    // round went wrong.
    for (const bool registryFormat : {false, true}) {
        install->ElfRegistryCheck()->setChecked(registryFormat);
        EXPECT_EQ(Press([&] { install->OnBnClickedGetElfContent(); }),
                  std::vector<QString>{QStringLiteral("Get Card Content Successful")});
        EXPECT_TRUE(Column(install->LoadFileList(), views::kLoadFileAidColumn).contains(kPackage))
            << "registry format " << registryFormat;
    }
    // Picking the load file is what fills the module list, and picking a module fills the AIDs of
    // the install group. The two picks cannot change places.
    Pick(install->LoadFileList(),
         RowOf(install->LoadFileList(), views::kLoadFileAidColumn, kPackage));
    install->OnListItemPicked(CAppInstanceInstallView::kLoadFileListId);
    ASSERT_EQ(Column(install->ModuleList(), 0), QStringList{kApplet});
    Pick(install->ModuleList(), 0);
    install->OnListItemPicked(CAppInstanceInstallView::kModuleListId);
    const CAppInstanceInstallView::Install &group = install->InstallGroup();
    EXPECT_EQ(group.elfAid.Text(), kPackage);
    EXPECT_EQ(group.moduleAid.Text(), kApplet);
    EXPECT_EQ(group.moduleAid.length->text(), QStringLiteral("8 bytes"));

    // Install and make selectable.
    group.appAid.edit->setText(kApplet);
    group.privileges->setText(QStringLiteral("00"));
    group.makeSelectable->setChecked(true);
    group.deleteSame->setChecked(true);
    // Unlike Load, Install shows just its result here, with no question before it even though
    // deleteSame is ticked.
    EXPECT_EQ(Press([&] { install->OnBnClickedInstall(); }),
              std::vector<QString>{QStringLiteral("Install Application Instance Successful")});
    EXPECT_EQ(Press([&] { install->OnBnClickedGetAppContent(); }),
              std::vector<QString>{QStringLiteral("Get Card Content Successful")});
    const int appRow = RowOf(install->ApplicationList(), views::kApplicationAidColumn, kApplet);
    // Stops the test if the instance is not listed, before the row is used to read its state.
    ASSERT_GE(appRow, 0);
    EXPECT_EQ(install->ApplicationList()->GetItemText(appRow, views::kApplicationStateColumn),
              QStringLiteral("SELECTABLE"));

    // Lock, then back through the previous state.
    content->ContentGroup().elf->setChecked(true);
    content->ContentGroup().app->setChecked(true);
    ListContent(content);
    EXPECT_EQ(AppState(content), QStringLiteral("SELECTABLE"));
    // The entry is labelled 80 but the byte sent is 83, so the expected value cannot be read off
    // the label.
    SetState(content, QStringLiteral("80,LOCKED"), QStringLiteral("83"));
    ListContent(content);
    EXPECT_EQ(AppState(content), QStringLiteral("LOCKED"));
    CEditAbleListCtrl *apps = content->ContentGroup().applications;
    // The row is looked up again after the new listing, since an index from before the refill may
    // point to another instance.
    Pick(apps, RowOf(apps, views::kApplicationAidColumn, kApplet));
    content->OnListItemPicked(CAppletManagementView::kApplicationListId);
    // A locked instance preselects the way back.
    EXPECT_EQ(content->StatusGroup().newState->currentText(), QStringLiteral("00,Previous State"));
    // Sending 00 names no target state; the listing below shows that the card has gone back to
    // SELECTABLE.
    SetState(content, QStringLiteral("00,Previous State"), QStringLiteral("00"));
    ListContent(content);
    EXPECT_EQ(AppState(content), QStringLiteral("SELECTABLE"));

    // Tick the instance and the load file, delete them.
    CEditAbleListCtrl *files = content->ContentGroup().loadFiles;
    // Both pointers stay usable across listings because a refill changes the rows and not the list
    // widgets. The rows are searched anew.
    ASSERT_TRUE(apps->SetCheck(RowOf(apps, views::kApplicationAidColumn, kApplet), true));
    ASSERT_TRUE(files->SetCheck(RowOf(files, views::kLoadFileAidColumn, kPackage), true));
    // The question names the instance before the load file, and the count of 2 covers one of each.
    EXPECT_EQ(Press([&] { content->OnBnClickedDeleteCardContent(); }),
              (std::vector<QString>{QStringLiteral("Application Instance : \r\n") + kApplet +
                                        QStringLiteral("\r\n\r\nExecutable Load File : \r\n") +
                                        kPackage + QStringLiteral("\r\n"),
                                    QStringLiteral("Delete successful\r\nDelete count : 2")}));
    // The card is listed again before the check, so the missing rows reflect the card's content
    // and not just the view's own list.
    ListContent(content);
    EXPECT_FALSE(Column(apps, views::kApplicationAidColumn).contains(kApplet));
    EXPECT_FALSE(Column(files, views::kLoadFileAidColumn).contains(kPackage));
}

// The state byte SET STATUS carries for each entry (P1 40), on an AID the card does not hold.
TEST_P(CardContentFlowTest, SetNewStateSendsTheChosenStateByte)
{
    auto *content = OpenView<CAppletManagementView>(CMainFrame::Command::CardContentManagement,
                                                    "Card Content Management");
    ASSERT_NE(content, nullptr);
    const auto &status = content->StatusGroup();
    // The AID is typed straight into the field, so no listing or pick is needed. As the card lacks
    // it, each case ends in a failure box, but the command is still logged.
    status.aid.edit->setText(QStringLiteral("A0000000AA01"));
    // sent is P1 followed by the state byte. An application-specific 7F lies within 07 to 7F and
    // goes out as 407F without a question; 80 lies above the range, so the view asks first and
    // then sends 4080.
    const struct
    {
        const char *entry;
        const char *specific;
        const char *sent;
        bool asks;
    } cases[] = {
        {"80,LOCKED", "", "4083", false},
        {"03,INSTALLED", "", "4003", false},
        {"00,Previous State", "", "4000", false},
        {"07~7F,Application Specific", "7F", "407F", false},
        {"07~7F,Application Specific", "80", "4080", true},
    };
    for (const auto &c : cases) {
        status.newState->setCurrentIndex(status.newState->findText(QString::fromLatin1(c.entry)));
        // Written in every round, also for entries that do not use it, so no value is left over
        // from the case before.
        status.specificState->setText(QString::fromLatin1(c.specific));
        const qsizetype logged = m_frame->ApduPane()->LogText().size();
        const std::vector<QString> boxes = Press([&] { content->OnBnClickedSetNewState(); });
        // Calling back() on an empty vector is undefined, so the test stops here if no box
        // appeared.
        ASSERT_FALSE(boxes.empty());
        // One box is the result; a second one is the question about a value outside the range.
        EXPECT_EQ(boxes.size(), c.asks ? 2u : 1u) << c.entry << " " << c.specific;
        EXPECT_EQ(boxes.back(), QStringLiteral("Set Status failed"));
        const QString command = QStringLiteral("F0") + QString::fromLatin1(c.sent);
        EXPECT_TRUE(WaitFor([&] {
            return m_frame->ApduPane()->LogText().mid(logged).contains(command);
        })) << command.toStdString();
    }
}

// A second press while the first operation waits queues behind it with its own request: the
// field changed in between does not reach the first one.
TEST_P(CardContentFlowTest, SecondPressQueuesWithItsOwnRequest)
{
    auto *install = OpenView<CAppInstanceInstallView>(CMainFrame::Command::InstallManagement,
                                                      "Install Management");
    ASSERT_NE(install, nullptr);
    const qsizetype logged = m_frame->ApduPane()->LogText().size();
    const views::HexField &aid = install->PersonalizationAid();
    // Nothing waits between the two presses, so the field changes while the first request is still
    // pending. Each press has to take its own copy of the AID.
    aid.edit->setText(QStringLiteral("A0000000AA0101"));
    install->OnBnClickedPersonalization();
    aid.edit->setText(QStringLiteral("A0000000BB0202"));
    install->OnBnClickedPersonalization();
    WaitIdle();
    const QString log = m_frame->ApduPane()->LogText().mid(logged);
    // 07 is the length byte in front of the 7-byte AID, so the search matches the AID together
    // with its length.
    const qsizetype first = log.indexOf(QStringLiteral("07A0000000AA0101"));
    const qsizetype second = log.indexOf(QStringLiteral("07A0000000BB0202"));
    ASSERT_GE(first, 0);
    // A missing second request gives -1, so this comparison checks both that it was sent and that
    // it came later.
    EXPECT_GT(second, first);
    // If the second press had reused the first request, the first AID would appear twice.
    EXPECT_EQ(log.count(QStringLiteral("07A0000000AA0101")), 1);
}

// A new analysis makes a new snapshot; the one a load was handed stays as it was.
TEST_P(CardContentFlowTest, AnalysisNeverChangesTheSnapshotOfAnEarlierOne)
{
    auto *content = OpenView<CAppletManagementView>(CMainFrame::Command::CardContentManagement,
                                                    "Card Content Management");
    ASSERT_NE(content, nullptr);
    content->OnBnClickedBrowse();
    // The snapshot is read right after this call with no WaitIdle, so the analysis has to be
    // finished when the handler returns.
    content->OnBnClickedAnalyze();
    // Holding the shared pointer keeps the capture alive after the view has dropped it, much as a
    // load holding it would.
    const std::shared_ptr<const CapFile> first = content->AnalysedCap();
    ASSERT_NE(first, nullptr);
    content->ElfGroup().path->setText(QStringLiteral("/nonexistent/other.cap"));
    content->OnBnClickedAnalyze();
    // An analysis that fails leaves the view with no snapshot instead of keeping the previous one.
    EXPECT_EQ(content->AnalysedCap(), nullptr);
    EXPECT_EQ(first->GetAppletCount(), 1u);
    EXPECT_EQ(first->GetPackageAidLength(), 7u);
}

// Each of the four tests runs once per protocol, eight runs in all. The name generator ends them
// in Scp02 or Scp03 instead of an index; such names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Channels, CardContentFlowTest,
                         ::testing::Values(Protocol{"Scp02", {}},
                                           Protocol{"Scp03", "[SecurityChannel]\r\n"
                                                             "SecurityChannelProtocl=5\r\n"}),
                         [](const ::testing::TestParamInfo<Protocol> &param) {
                             return std::string(param.param.name);
                         });

} // namespace
