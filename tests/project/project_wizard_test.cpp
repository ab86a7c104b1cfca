// The new-project wizard's windows, offscreen: the pages, the profile and instance dialogs (run
// through the dialog seam, so a test fills and confirms them), the pickers, and the frame's
// command on a temporary folder.
#include "app/file_chooser.h"
#include "app/main_frame.h"
#include "app/quorvane_app.h"
#include "controls/cool_tab_ctrl.h"
#include "controls/hyper_link_static.h"
#include "platform/ini/ini_file.h"
#include "scripting/ui/project/app_profile_page.h"
#include "scripting/ui/project/card_profile_page.h"
#include "scripting/ui/project/instance_dialogs.h"
#include "scripting/ui/project/load_file_profile_page.h"
#include "scripting/ui/project/new_project_wizard_sheet.h"
#include "scripting/ui/project/profile_pickers.h"
#include "scripting/ui/project/project_widgets.h"
#include "scripting/ui/work_space_dlg.h"
#include "tests/project/project_cap.h"
#include "tests/support/gui_test.h"
#include "views/app_sd_select_dlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

namespace {

using namespace project_ui;

// What one message box said, kept so that a test can check texts and order after the action is
// over.
struct Box
{
    QString text;
    QString caption;
};

// Replaces the three places where the wizard would wait for a user: modal dialogs, file choosers
// and message boxes. A test queues its steps and answers first, then triggers the command, then
// reads what was recorded.
class WizardTest : public testing_support::GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        ASSERT_TRUE(m_dir.isValid());
        // With nothing queued a dialog is rejected at once, so an unexpected one cannot block the
        // test run.
        SetDialogRunner([this](QDialog &dialog) {
            if (m_dialogs.empty())
                return static_cast<int>(QDialog::Rejected);
            auto step = m_dialogs.front();
            // Removed before it runs. A step that opens a dialog of its own then finds the next
            // entry in front, and not itself again.
            m_dialogs.pop_front();
            return step(dialog);
        });
        filechooser::SetHandler([this](const filechooser::Request &r) {
            if (r.kind == filechooser::Kind::Folder) {
                // Kept because the edit and the stored setting can differ, and the tests check
                // which of them the browser starts from.
                m_browseStarts.push_back(r.start);
                return filechooser::Answer{m_folderChoice, {}};
            }
            return filechooser::Answer{m_capChoice, {}};
        });
        // The predicate reads m_openName when it is called, not when the sheet is built.
        m_sheet = std::make_unique<CNewProjectWizardSheet>(
            QStringLiteral("Automation Wizards"), nullptr, 0,
            [this](const std::string &name) { return name == m_openName; });
    }
    void TearDown() override
    {
        // The sheet goes first, while the handlers it may call are still in place. The handlers
        // are then replaced by empty ones because they hold this pointer, which must not outlive
        // the fixture.
        m_sheet.reset();
        SetDialogRunner({});
        filechooser::SetHandler({});
        GuiTest::TearDown();
    }
    QMessageBox::StandardButton OnMessageBox(const msgbox::Request &r) override
    {
        m_boxes.push_back({r.text, r.caption});
        // Unscripted boxes are answered with OK, which suits plain notices. Tests that delete
        // something script the answer to the question themselves.
        if (m_answers.empty())
            return QMessageBox::Ok;
        const auto answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }
    QStringList Texts() const
    {
        QStringList texts;
        for (const Box &b : m_boxes)
            texts << b.text;
        return texts;
    }
    // A dialog step that runs fill on the dialog (as type T) and then accepts it as OK would:
    // the dialog's result is whether its OK checks closed it.
    template <typename T> void OnNextDialog(std::function<void(T &)> fill)
    {
        // fill is copied into the step, since the step runs later, when the dialog opens, and the
        // argument is gone by then.
        m_dialogs.push_back([fill](QDialog &dialog) {
            auto *d = dynamic_cast<T *>(&dialog);
            EXPECT_NE(d, nullptr);
            if (!d)
                return static_cast<int>(QDialog::Rejected);
            // Preset so that the returned value depends on fill alone: an OnOK() whose checks fail
            // leaves it rejected, and so does a fill that does not confirm at all.
            d->setResult(QDialog::Rejected);
            fill(*d);
            return d->result();
        });
    }
    QString HelloWorld() const
    {
        return QString::fromLatin1(QUORVANE_SHARED_TESTDATA) + QStringLiteral("/helloworld.cap");
    }
    // The file is closed when f goes out of scope on return, so the caller can load the path
    // straight away.
    QString WriteFile(const QString &name, const testing_support::ArchiveBytes &bytes) const
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<qint64>(bytes.size()));
        return path;
    }
    // Adds a load-file profile of path with oid through the page's "+".
    void AddLoadFile(const QString &path, const QString &oid, const QString &name)
    {
        m_capChoice = path;
        // Capturing by reference is enough here: the step is used up inside OnBnClickedAdd()
        // below, before this method returns.
        OnNextDialog<CNewModifyLoadFileInforDlg>([&](CNewModifyLoadFileInforDlg &d) {
            d.OnBnClickedBrowser();
            // Needed before OK, as the AID and modules come from the analysis and not from the
            // chosen path. It also shows a box of its own, so tests that add a file find that text
            // in front of any refusal.
            d.OnBnClickedAnalyze();
            d.Oid()->setText(oid);
            d.Name()->setText(name);
            d.OnOK();
        });
        m_sheet->LoadFilePage()->OnBnClickedAdd();
    }
    void AddAppProfile(int radio, const QString &oid, const QString &name)
    {
        OnNextDialog<CNewModifyAppProfileInfo>([=](CNewModifyAppProfileInfo &d) {
            // A negative radio clicks nothing and leaves the group as the dialog opened it; the
            // profile then becomes a CM.
            if (radio >= 0)
                d.Radio(radio)->click();
            d.Oid()->setText(oid);
            d.Name()->setText(name);
            d.OnOK();
        });
        m_sheet->AppProfilePage()->OnBnClickedAdd();
    }
    // An application instance of the profile at index with its App Aid.
    void AddAppInstance(int profile, const QString &aid)
    {
        OnNextDialog<CNewModifyApplicationInstanceInforDlg>(
            [=](CNewModifyApplicationInstanceInforDlg &d) {
                // Picked before the AID is set, because the profile's type decides whether the AID
                // is copied into the SD Aid. The tests call SyncRecords() before using this, since
                // profiles added to the list are not in the page's records until then.
                d.OnAppProfilePicked(profile);
                d.AppAid()->setText(aid);
                d.OnOK();
            });
        m_sheet->CardProfilePage()->OnBnClickedAddAppInstance();
    }
    // Reads the top-level rows from top to bottom, so a comparison checks the order as well as the
    // cells.
    static QStringList Column(const QTreeWidget *list, int column)
    {
        QStringList cells;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            cells << list->topLevelItem(i)->text(column);
        return cells;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<CNewProjectWizardSheet> m_sheet;
    std::string m_openName = "Open";
    std::deque<std::function<int(QDialog &)>> m_dialogs;
    std::vector<Box> m_boxes;
    std::deque<QMessageBox::StandardButton> m_answers;
    QString m_capChoice;
    QString m_folderChoice;
    QStringList m_browseStarts;
};

TEST_F(WizardTest, SheetHasItsCaptionAndFivePages)
{
    EXPECT_EQ(m_sheet->windowTitle(), QStringLiteral("Automation Wizards"));
    const QStringList titles = {
        QStringLiteral("New Project Profile Page"),
        QStringLiteral("New Project Load File Profile Page"),
        QStringLiteral("New Project Application(Security Domain) Profile Page"),
        QStringLiteral("New Project Card Profile Page"),
        QStringLiteral("New Project Data Mapping Page")};
    // Asserted before the loop: page() returns null for an id the wizard does not have, and the
    // titles are read through that pointer.
    ASSERT_EQ(m_sheet->pageIds().size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(m_sheet->page(i)->title(), titles[i]);
}

// Follows the stored folder through its three sources of change: typing does not store it,
// cancelling the browser does not, and picking a folder does.
TEST_F(WizardTest, LocationComesFromTheConfigurationAndOnlyAPickIsRemembered)
{
    WriteSysConfig("[OpenPath]\nGPProject=/srv/projects\n");
    // Built again because the sheet from SetUp() read the configuration before it was written. The
    // null predicate means no names are reported as open.
    m_sheet = std::make_unique<CNewProjectWizardSheet>(QStringLiteral("Automation Wizards"),
                                                       nullptr, 0, nullptr);
    CNewProjectProfilePage *page = m_sheet->ProfilePage();
    EXPECT_EQ(page->Location()->text(), QStringLiteral("/srv/projects"));

    // Typed by hand: used, not remembered.
    page->Location()->setText(m_dir.path());
    m_folderChoice.clear(); // Cancel in the browser changes nothing
    page->OnBnClickedBrowse();
    // The browser starts in the stored folder although the edit already holds another path.
    EXPECT_EQ(m_browseStarts, QStringList{QStringLiteral("/srv/projects")});
    EXPECT_EQ(page->Location()->text(), m_dir.path());
    EXPECT_EQ(ini::GetString(ini::SysConfigPath(), "OpenPath", "GPProject", "", 1024),
              "/srv/projects");

    m_folderChoice = m_dir.path();
    page->OnBnClickedBrowse();
    EXPECT_EQ(page->Location()->text(), m_dir.path());
    // Stored at the moment of the pick; the wizard is neither finished nor closed at this point.
    EXPECT_EQ(ini::GetString(ini::SysConfigPath(), "OpenPath", "GPProject", "", 1024),
              m_dir.path().toStdString());
    // The next run shows the picked folder.
    CNewProjectWizardSheet again(QStringLiteral("Automation Wizards"), nullptr, 0, nullptr);
    EXPECT_EQ(again.ProfilePage()->Location()->text(), m_dir.path());
}

TEST_F(WizardTest, WithoutAStoredFolderTheWorkingFolderIsShown)
{
    EXPECT_EQ(m_sheet->ProfilePage()->Location()->text(), QDir::currentPath());
}

TEST_F(WizardTest, OwnerOverwritesDeveloperAndProvider)
{
    CNewProjectProfilePage *page = m_sheet->ProfilePage();
    page->Developer()->setText(QStringLiteral("typed by hand"));
    page->Provider()->setText(QStringLiteral("also typed"));
    // Sent key by key, and both fields follow the owner each time. The hand-typed texts are
    // replaced, not extended.
    QTest::keyClicks(page->Owner(), QStringLiteral("Acme"));
    EXPECT_EQ(page->Developer()->text(), QStringLiteral("Acme"));
    EXPECT_EQ(page->Provider()->text(), QStringLiteral("Acme"));
}

// Runs the filter inside a real edit, where filtered text and caret have to be written back
// together.
TEST_F(WizardTest, HexEditsFilterTypingAndPasting)
{
    QLineEdit *oid = m_sheet->ProfilePage()->Oid();
    oid->setText(QStringLiteral("09"));
    oid->setCursorPosition(1);
    QApplication::clipboard()->setText(QStringLiteral("ab-1 f"));
    oid->paste();
    // Pasting at 1 into "09" first gives "0ab-1 f9" with the caret at 7. The minus and the space
    // go, and the caret moves one place to 6, the end of the text.
    EXPECT_EQ(oid->text(), QStringLiteral("0AB1F9"));
    EXPECT_EQ(oid->cursorPosition(), 6); // one place left of where the paste left it

    oid->clear();
    QTest::keyClicks(oid, QStringLiteral("a-b"));
    EXPECT_EQ(oid->text(), QStringLiteral("AB"));
    // The minus makes "A-" with the caret at 2; the filter restores "A" with the caret at 1, so
    // "b" lands behind it and not in front.
    EXPECT_EQ(oid->cursorPosition(), 2);
}

TEST_F(WizardTest, NextOnTheFirstPageRunsTheProfileChecks)
{
    // A QWizard has no current page until it is shown or restarted, so next() would have nothing
    // to leave.
    m_sheet->show();
    CNewProjectProfilePage *page = m_sheet->ProfilePage();
    page->Location()->setText(m_dir.path());
    page->Name()->setText(QStringLiteral("Open"));
    page->Oid()->setText(QStringLiteral("A0"));
    page->Owner()->setText(QStringLiteral("Acme"));
    m_sheet->next();
    // A failed check keeps the wizard on the first page. Its id is 0, and ids run in page order.
    EXPECT_EQ(m_sheet->currentId(), 0);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0].text, QStringLiteral("This project name was opened"));
    EXPECT_EQ(m_boxes[0].caption, QStringLiteral("Repeat new project"));

    page->Name()->setText(QStringLiteral("../up"));
    m_sheet->next();
    EXPECT_EQ(Texts().back(), QStringLiteral("Project Name invalid"));
    EXPECT_EQ(m_sheet->currentId(), 0);

    page->Name()->setText(QStringLiteral("Demo"));
    m_sheet->next();
    EXPECT_EQ(m_sheet->currentId(), 1);
    // Going back is possible without a new message.
    m_sheet->back();
    EXPECT_EQ(m_sheet->currentId(), 0);
}

// The expected values come from a separate analysis of the same file and not from literals, so the
// test checks that dialog, record and list carry the result through unchanged.
TEST_F(WizardTest, HelloWorldIsAnalysedAndAdded)
{
    AddLoadFile(HelloWorld(), QStringLiteral("01"), QStringLiteral("Hello"));
    // The one box is from the analysis. An accepted OK says nothing.
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Analyze ELF successful")});
    const auto &records = m_sheet->LoadFilePage()->Records();
    ASSERT_EQ(records.size(), 1u);
    CapFile cap;
    ASSERT_EQ(cap.Load(HelloWorld().toStdString()), 0);
    const project::LoadFileAnalysis a = project::AnalyzeLoadFile(cap);
    EXPECT_EQ(records[0].loadFileName, a.loadFileName);
    EXPECT_EQ(records[0].loadFileAid, a.loadFileAid);
    EXPECT_EQ(records[0].version, a.version);
    EXPECT_EQ(records[0].moduleAids, a.moduleAids);
    EXPECT_EQ(records[0].path, HelloWorld().toStdString());
    QTreeWidget *list = m_sheet->LoadFilePage()->List();
    EXPECT_EQ(RowTexts(list, 0), (QStringList{QStringLiteral("01"), QStringLiteral("Hello"),
                                              Q(a.loadFileAid), Q(a.version), QString()}));

    // A click shows the profile with its module list; adding did not.
    EXPECT_EQ(m_sheet->LoadFilePage()->EmList()->topLevelItemCount(), 0);
    m_sheet->LoadFilePage()->OnNMClickList(0);
    EXPECT_EQ(m_sheet->LoadFilePage()->DetailOid()->text(), QStringLiteral("01"));
    EXPECT_EQ(m_sheet->LoadFilePage()->DetailElfAidLength()->text(),
              QStringLiteral("%1 bytes").arg(cap.GetPackageAidLength()));
    EXPECT_EQ(Column(m_sheet->LoadFilePage()->EmList(), 0).size(),
              static_cast<int>(a.moduleAids.size()));
}

// Covers what OK refuses: a package without applets, a repeated AID, and a path without an
// analysis behind it.
TEST_F(WizardTest, LoadFileDialogRefusals)
{
    const QString library = WriteFile(QStringLiteral("lib.cap"), testing_project::LibraryCap());
    AddLoadFile(library, QStringLiteral("01"), QStringLiteral("Lib"));
    // Two boxes for one attempt: analysing the library works, and the refusal comes from the check
    // behind OK.
    EXPECT_EQ(Texts(), (QStringList{QStringLiteral("Analyze ELF successful"),
                                    QStringLiteral("Not ELF information data!!")}));
    EXPECT_TRUE(m_sheet->LoadFilePage()->Records().empty());

    AddLoadFile(HelloWorld(), QStringLiteral("01"), QStringLiteral("Hello"));
    ASSERT_EQ(m_sheet->LoadFilePage()->Records().size(), 1u);
    m_boxes.clear();
    // The OID is new, so the AID of the same CAP is what repeats. The last text is compared
    // because the analysis box comes before it.
    AddLoadFile(HelloWorld(), QStringLiteral("02"), QStringLiteral("Same AID"));
    EXPECT_EQ(Texts().back(), QStringLiteral("The new 'OID' or 'Aid' repeat for existing"));
    EXPECT_EQ(m_sheet->LoadFilePage()->Records().size(), 1u);

    // Modify keeps its own OID and AID; the first analysis on opening is silent.
    m_boxes.clear();
    // The dialog is filled from the record before this step runs, including the AID, which comes
    // from analysing the file again on opening.
    OnNextDialog<CNewModifyLoadFileInforDlg>([](CNewModifyLoadFileInforDlg &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("Modify Load File Information"));
        EXPECT_FALSE(d.ElfAid()->text().isEmpty());
        d.Name()->setText(QStringLiteral("Renamed"));
        d.OnOK();
    });
    m_sheet->LoadFilePage()->OnNMDblclkList(0);
    // No box at all: the analysis on opening succeeded silently, and OK accepted the record's own
    // OID and AID.
    EXPECT_TRUE(m_boxes.empty());
    EXPECT_EQ(m_sheet->LoadFilePage()->Records()[0].name, "Renamed");
    EXPECT_EQ(RowTexts(m_sheet->LoadFilePage()->List(), 0)[1], QStringLiteral("Renamed"));

    // "Browser" drops the analysis: OK needs a fresh "Analyze".
    m_capChoice = HelloWorld();
    // The same file is chosen again, yet the old analysis is not reused. Choosing clears the AID,
    // and OK then sees a profile without one.
    OnNextDialog<CNewModifyLoadFileInforDlg>([](CNewModifyLoadFileInforDlg &d) {
        d.OnBnClickedBrowser();
        EXPECT_TRUE(d.ElfAid()->text().isEmpty());
        EXPECT_EQ(d.ElfAidLength()->text(), QStringLiteral("0 bytes"));
        d.OnOK();
    });
    m_sheet->LoadFilePage()->OnNMDblclkList(0);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Not ELF information data!!")});
}

TEST_F(WizardTest, AMovedCapFileIsReportedOnOpening)
{
    // A copy, because the test removes the file and the shared one has to stay for the others.
    QFile::copy(HelloWorld(), m_dir.filePath(QStringLiteral("moved.cap")));
    AddLoadFile(m_dir.filePath(QStringLiteral("moved.cap")), QStringLiteral("01"),
                QStringLiteral("Hello"));
    ASSERT_EQ(m_sheet->LoadFilePage()->Records().size(), 1u);
    ASSERT_TRUE(QFile::remove(m_dir.filePath(QStringLiteral("moved.cap"))));
    m_boxes.clear();
    OnNextDialog<CNewModifyLoadFileInforDlg>([](CNewModifyLoadFileInforDlg &d) {
        EXPECT_TRUE(d.ElfAid()->text().isEmpty());
        EXPECT_EQ(d.EmList()->topLevelItemCount(), 0);
        d.OnBnClickedAnalyze(); // a later analysis reports as usual
    });
    m_sheet->LoadFilePage()->OnNMDblclkList(0);
    // One text comes from opening the dialog and one from the button. The analysis on opening is
    // silent about success but not about failure.
    EXPECT_EQ(Texts(), (QStringList{QStringLiteral("Parse ELF failed!!"),
                                    QStringLiteral("Parse ELF failed!!")}));
}

// The list shows changes at once, while Records() takes them over when the page is left forwards.
// The later pages work on the records, so a change is not visible to them before that.
TEST_F(WizardTest, AppProfilesAreCopiedOnNextOnly)
{
    m_sheet->show();
    // All four fields are filled because the page's checks would otherwise stop the first next().
    m_sheet->ProfilePage()->Location()->setText(m_dir.path());
    m_sheet->ProfilePage()->Name()->setText(QStringLiteral("Demo"));
    m_sheet->ProfilePage()->Oid()->setText(QStringLiteral("A0"));
    m_sheet->ProfilePage()->Owner()->setText(QStringLiteral("Acme"));
    m_sheet->next();
    m_sheet->next();
    ASSERT_EQ(m_sheet->currentId(), 2);
    AddAppProfile(-1, QStringLiteral("01"), QStringLiteral("Card Manager")); // no radio: CM
    AddAppProfile(1, QStringLiteral("02"), QStringLiteral("SD"));
    EXPECT_EQ(Column(m_sheet->AppProfilePage()->List(), 0),
              (QStringList{QStringLiteral("CM"), QStringLiteral("GPSD")}));
    // Two rows are in the list and still none in the records.
    EXPECT_TRUE(m_sheet->AppProfilePage()->Records().empty());
    m_sheet->next();
    EXPECT_EQ(m_sheet->AppProfilePage()->Records().size(), 2u);

    // Back and a change: the records follow only on the next forward leave.
    m_sheet->back();
    // Delete works on the current row, and going back does not set one for the test.
    m_sheet->AppProfilePage()->List()->setCurrentItem(
        m_sheet->AppProfilePage()->List()->topLevelItem(1));
    m_answers = {QMessageBox::Ok};
    m_sheet->AppProfilePage()->OnBnClickedDelete();
    EXPECT_EQ(m_boxes.back().text,
              QStringLiteral("\tSure Delete Security Domain\r\n\r\nOID : 02\r\nName : SD\r\n\r\n"));
    EXPECT_EQ(m_boxes.back().caption, QStringLiteral("Delete Confirm"));
    EXPECT_EQ(m_sheet->AppProfilePage()->List()->topLevelItemCount(), 1);
    // The row is gone but the record is still there; the next forward step brings both to one.
    EXPECT_EQ(m_sheet->AppProfilePage()->Records().size(), 2u);
    m_sheet->next();
    EXPECT_EQ(m_sheet->AppProfilePage()->Records().size(), 1u);

    // Next on the card profile page needs its OID.
    m_boxes.clear();
    m_sheet->next();
    // Id 3 is the card profile page itself: the empty OID held the wizard there.
    EXPECT_EQ(m_sheet->currentId(), 3);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("Please input OID")});
    m_sheet->CardProfilePage()->Oid()->setText(QStringLiteral("C0"));
    m_sheet->next();
    EXPECT_EQ(m_sheet->currentId(), 4);
}

TEST_F(WizardTest, SecondCardManagerRefusedAndNothingDeletedWithoutSelection)
{
    AddAppProfile(0, QStringLiteral("01"), QStringLiteral("Card Manager"));
    AddAppProfile(0, QStringLiteral("09"), QStringLiteral("Second CM"));
    EXPECT_EQ(Texts().back(), QStringLiteral("There allow one 'CM' in the project only"));
    // Does the copying that Next would do, so that the card profile page can offer the profiles
    // without a walk through the pages.
    m_sheet->AppProfilePage()->SyncRecords();
    m_boxes.clear();
    // No row is current, although the list has one: adding a profile does not select it. All three
    // Delete buttons share the same text.
    m_sheet->AppProfilePage()->OnBnClickedDelete();
    m_sheet->CardProfilePage()->OnBnClickedDeleteAppInstance();
    m_sheet->CardProfilePage()->OnBnClickedDeleteLoadFileInstance();
    EXPECT_EQ(Texts(), QStringList(3, QStringLiteral("Please select the item want to delete")));

    AddAppInstance(0, QStringLiteral("A000000151000000"));
    // The AID differs from the first one, so it is the limit of one card manager that refuses it
    // and not a repeat.
    AddAppInstance(0, QStringLiteral("A000000151000001"));
    EXPECT_EQ(Texts().back(), QStringLiteral("There allow have one GP Card Manager only"));
    EXPECT_EQ(m_sheet->CardProfilePage()->InstanceRecords().size(), 1u);
}

TEST_F(WizardTest, SecurityDomainPickerFollowsTheInstances)
{
    AddAppProfile(0, QStringLiteral("01"), QStringLiteral("Card Manager"));
    AddAppProfile(1, QStringLiteral("02"), QStringLiteral("SD"));
    AddAppProfile(2, QStringLiteral("03"), QStringLiteral("App"));
    m_sheet->AppProfilePage()->SyncRecords();
    AddAppInstance(0, QStringLiteral("A000000151000000"));
    AddAppInstance(1, QStringLiteral("A0000001510001"));
    AddAppInstance(2, QStringLiteral("A0000001510002"));
    CNewProjectCardProfilePage *card = m_sheet->CardProfilePage();
    ASSERT_EQ(card->InstanceRecords().size(), 3u);
    // A security domain is its own SD; the application has none.
    EXPECT_EQ(card->InstanceRecords()[1].sdAid, "A0000001510001");
    EXPECT_EQ(card->InstanceRecords()[2].sdAid, "");

    // Opens a load-file instance dialog just to read its picker. The step does not call OnOK(), so
    // the dialog stays rejected and no instance is added, and the helper can be used twice.
    const auto offered = [&] {
        QStringList aids;
        OnNextDialog<CNewLoadFileInstanceDlg>([&](CNewLoadFileInstanceDlg &d) {
            // Called by hand because the picker is not opened through its link here.
            d.SdPicker()->FillList();
            aids = Column(d.SdPicker()->List(), 0);
        });
        card->OnBnClickedAddLoadFileInstance();
        return aids;
    };
    EXPECT_EQ(offered(),
              (QStringList{QStringLiteral("A000000151000000"), QStringLiteral("A0000001510001")}));
    card->AppInstanceList()->setCurrentItem(card->AppInstanceList()->topLevelItem(1));
    m_answers = {QMessageBox::Ok};
    card->OnBnClickedDeleteAppInstance();
    EXPECT_EQ(m_boxes.back().text, QStringLiteral("\tSure Delete Application\r\n\r\nAid : "
                                                  "A0000001510001\r\nName : SD\r\nOID : "
                                                  "02\r\n\r\n"));
    // The deleted domain is gone from the next picker: its rows are built from the instances as
    // they are at that time. The application is left out in both lists.
    EXPECT_EQ(offered(), QStringList{QStringLiteral("A000000151000000")});
}

TEST_F(WizardTest, ApplicationInstanceDialog)
{
    AddAppProfile(1, QStringLiteral("02"), QStringLiteral("SD"));
    AddAppProfile(2, QStringLiteral("03"), QStringLiteral("App"));
    m_sheet->AppProfilePage()->SyncRecords();
    // Built directly and not through a page, so the state after each single step can be read. The
    // -1 means a new instance.
    CNewModifyApplicationInstanceInforDlg d(m_sheet->CardProfilePage(), -1, {}, nullptr);
    EXPECT_TRUE(d.Self()->isChecked());
    EXPECT_FALSE(d.SdLink()->isEnabled());

    // A security domain copies its App Aid into the SD Aid as it is typed.
    d.OnAppProfilePicked(0);
    EXPECT_EQ(d.Type()->text(), QStringLiteral("GPSD"));
    QTest::keyClicks(d.AppAid(), QStringLiteral("a0f"));
    EXPECT_EQ(d.AppAid()->text(), QStringLiteral("A0F"));
    // Two digits make a byte, so the three digits "A0F" are shown as one and a half.
    EXPECT_EQ(d.AppAidLength()->text(), QStringLiteral("1.5 bytes"));
    EXPECT_EQ(d.SdAid()->text(), QStringLiteral("A0F"));

    // An application needs another security domain: SD Aid emptied, link enabled.
    d.OnAppProfilePicked(1);
    // The copy made for the security domain must not stay, or the application would be stored with
    // its own earlier AID as its domain.
    EXPECT_TRUE(d.SdAid()->text().isEmpty());
    EXPECT_TRUE(d.Another()->isChecked());
    EXPECT_FALSE(d.Self()->isEnabled());
    EXPECT_TRUE(d.SdLink()->isEnabled());
    QTest::keyClick(d.AppAid(), Qt::Key_1);
    // For an application, typing no longer touches the SD Aid.
    EXPECT_TRUE(d.SdAid()->text().isEmpty());
    d.OnAppProfilePicked(-1); // no row: nothing changes
    EXPECT_EQ(d.Type()->text(), QStringLiteral("GPApp"));
    d.OnOK();
    EXPECT_EQ(d.result(), QDialog::Accepted); // saved without a security domain
}

TEST_F(WizardTest, PickerHidesOnAnOutsideClickAndReopensOnTheCurrentValue)
{
    AddAppProfile(1, QStringLiteral("02"), QStringLiteral("SD"));
    AddAppProfile(2, QStringLiteral("03"), QStringLiteral("App"));
    m_sheet->AppProfilePage()->SyncRecords();
    CNewModifyApplicationInstanceInforDlg d(m_sheet->CardProfilePage(), -1, {}, nullptr);
    // Shown for real: visibility and positions mean nothing for children of a hidden dialog, and
    // the mouse events below depend on both.
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    CAppAndSDProfileSelectDlg *picker = d.ProfilePicker();
    QTest::mouseClick(d.ProfileLink(), Qt::LeftButton);
    ASSERT_TRUE(picker->isVisible());
    // Beside the link, moved left as far as it must to stay inside the dialog.
    const QPoint beside = d.ProfileLink()->mapTo(&d, QPoint(d.ProfileLink()->width(), 0));
    EXPECT_EQ(picker->y(), beside.y());
    // Takes the smaller of two positions. With the link's edge at 300, a dialog 400 wide and a
    // picker 200 wide, x would be 200 and not 300.
    EXPECT_EQ(picker->x(), std::min(beside.x(), d.width() - picker->width()));
    EXPECT_TRUE(d.rect().contains(picker->geometry()));
    EXPECT_EQ(picker->List()->topLevelItemCount(), 2);

    // Pick the second profile with a click on its row.
    QTreeWidget *list = picker->List();
    const QRect row = list->visualItemRect(list->topLevelItem(1));
    // Sent to the viewport because visualItemRect() gives coordinates in it, not in the list
    // widget.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(d.ProfileOid()->text(), QStringLiteral("03"));
    // A pick updates the dialog but leaves the picker open, so the user can still change the
    // choice.
    EXPECT_TRUE(picker->isVisible());

    // A press elsewhere in the dialog hides it.
    ASSERT_FALSE(
        picker->geometry().intersects(QRect(d.SdAid()->mapTo(&d, QPoint()), d.SdAid()->size())));
    // The assertion before this makes sure the picker does not cover the edit; otherwise the press
    // would not be one outside it.
    QTest::mousePress(d.SdAid(), Qt::LeftButton);
    QTest::mouseRelease(d.SdAid(), Qt::LeftButton);
    EXPECT_FALSE(picker->isVisible());

    // Reopened on the current value.
    list->setCurrentItem(list->topLevelItem(0));
    QTest::mouseClick(d.ProfileLink(), Qt::LeftButton);
    EXPECT_TRUE(picker->isVisible());
    EXPECT_EQ(list->indexOfTopLevelItem(list->currentItem()), 1);
    // Return closes the picker, as an outside click does.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(picker->isVisible());
}

TEST_F(WizardTest, LoadFileInstances)
{
    AddLoadFile(HelloWorld(), QStringLiteral("11"), QStringLiteral("Hello"));
    AddAppProfile(0, QStringLiteral("01"), QStringLiteral("Card Manager"));
    m_sheet->AppProfilePage()->SyncRecords();
    AddAppInstance(0, QStringLiteral("A000000151000000"));
    CNewProjectCardProfilePage *card = m_sheet->CardProfilePage();
    // Drops the box from analysing the CAP, so the texts below belong to the load-file instances
    // alone.
    m_boxes.clear();
    // Adds one instance with chosen parts left out. A loadFile of -1 picks no row, and without
    // pickSd the security domain stays empty.
    const auto add = [&](int loadFile, bool pickSd, const QString &label) {
        OnNextDialog<CNewLoadFileInstanceDlg>([=](CNewLoadFileInstanceDlg &d) {
            d.OnLoadFilePicked(loadFile);
            if (pickSd) {
                // The three calls stand for opening the picker, choosing a row and confirming it.
                // The list has to be filled before a row can be found by its text.
                d.SdPicker()->FillList();
                d.SdPicker()->SelectItemByText(QStringLiteral("A000000151000000"));
                d.SdPicker()->TakeSelection();
            }
            d.Label()->setText(label);
            d.OnOK();
        });
        card->OnBnClickedAddLoadFileInstance();
    };
    // Each of the first three calls leaves out one more of the later checks: profile, then domain,
    // then label. The fourth is accepted without a box, and the fifth repeats its OID.
    add(-1, true, QStringLiteral("x"));
    add(0, false, QStringLiteral("x"));
    add(0, true, QString());
    add(0, true, QStringLiteral("first"));
    add(0, true, QStringLiteral("again"));
    EXPECT_EQ(Texts(), (QStringList{QStringLiteral("There has not select Load File profile"),
                                    QStringLiteral("There has not select Security Domain"),
                                    QStringLiteral("There has not input Label"),
                                    QStringLiteral("The new Load File Instance 'OID' repeat for "
                                                   "existing")}));
    EXPECT_EQ(RowTexts(card->LoadFileInstanceList(), 0),
              (QStringList{QStringLiteral("11"), QStringLiteral("A000000151000000"),
                           QStringLiteral("first")}));

    // Reopened, the row shows the load file's package name.
    OnNextDialog<CNewLoadFileInstanceDlg>([&](CNewLoadFileInstanceDlg &d) {
        EXPECT_EQ(d.LoadFile().name->text(), Q(m_sheet->LoadFilePage()->Records()[0].loadFileName));
        d.Label()->setText(QStringLiteral("relabelled"));
        d.OnOK();
    });
    // The double click opens the dialog on the existing row, so OID "11" is the record's own and
    // the new label is accepted.
    card->OnNMDblclkLoadFileInstanceList(0);
    EXPECT_EQ(RowTexts(card->LoadFileInstanceList(), 0)[2], QStringLiteral("relabelled"));
}

TEST_F(WizardTest, CapacityRefusesTheHundredAndFirstProfile)
{
    // Each profile gets its own four-digit OID, or the repeat check would refuse it: 10 becomes
    // "000A" and 99 becomes "0063". Upper case matches what the OID edit keeps.
    for (int i = 0; i < 100; ++i)
        AddAppProfile(2, QStringLiteral("%1").arg(i, 4, 16, QLatin1Char('0')).toUpper(),
                      QStringLiteral("App"));
    ASSERT_EQ(m_sheet->AppProfilePage()->List()->topLevelItemCount(), 100);
    m_boxes.clear();
    // No step is waiting, so a dialog that opened in spite of the limit would be rejected. The box
    // is then the page's own refusal.
    m_dialogs.clear();
    m_sheet->AppProfilePage()->OnBnClickedAdd();
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("There allow 100 profiles only")});
    EXPECT_EQ(m_sheet->AppProfilePage()->List()->topLevelItemCount(), 100);
}

// The frame's File > New > "Project" on a temporary folder.
class FrameProjectTest : public WizardTest
{
protected:
    // The fixture's handlers are set before the application starts, so dialogs and boxes raised by
    // the frame end up in the same queues. AttachNewProject() comes last, as it needs the frame.
    void SetUp() override
    {
        WizardTest::SetUp();
        m_app = std::make_unique<CQuorvaneApp>();
        ASSERT_EQ(m_app->InitInstance(), 1);
        m_frame = m_app->MainFrame();
        AttachNewProject(m_frame);
    }
    void TearDown() override
    {
        // The application ends before the base class removes the handlers it may still call.
        m_app.reset();
        WizardTest::TearDown();
    }
    // The next wizard run fills the first page with name and finishes.
    void FinishWizardWith(const QString &name)
    {
        // Stands for the whole wizard run. It returns Accepted without walking through the pages,
        // so their checks do not run, and just the Location and the name are filled in.
        m_dialogs.push_back([this, name](QDialog &dialog) {
            auto *sheet = dynamic_cast<CNewProjectWizardSheet *>(&dialog);
            EXPECT_NE(sheet, nullptr);
            if (!sheet)
                return static_cast<int>(QDialog::Rejected);
            // Noted before it is overwritten, as it shows what the new sheet read from the
            // configuration.
            m_wizardLocations << sheet->ProfilePage()->Location()->text();
            sheet->ProfilePage()->Location()->setText(m_dir.path());
            sheet->ProfilePage()->Name()->setText(name);
            return static_cast<int>(QDialog::Accepted);
        });
    }

    std::unique_ptr<CQuorvaneApp> m_app;
    CMainFrame *m_frame = nullptr;
    QStringList m_wizardLocations;
};

TEST_F(FrameProjectTest, NewProjectMakesTheFolderAndKeepsTheProject)
{
    QAction *action = m_frame->ActionById(32776);
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("Project"));
    EXPECT_EQ(action->toolTip(), QStringLiteral("Create a New Task Profile"));
    ASSERT_TRUE(action->isEnabled());
    FinishWizardWith(QStringLiteral("Demo"));
    action->trigger();
    const QString folder = m_dir.filePath(QStringLiteral("Demo"));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/ProjectProfile.xml")));
    EXPECT_TRUE(QFile::exists(folder + QStringLiteral("/CardProfile.xml")));
    ASSERT_EQ(m_frame->OpenProjects().count("Demo"), 1u);
    // The stored path ends with a slash, the same form in which the run registers it.
    EXPECT_EQ(m_frame->OpenProjects().at("Demo").path, (folder + QLatin1Char('/')).toStdString());
    CWorkSpaceDlg *workSpace = m_frame->WorkSpace();
    EXPECT_EQ(workSpace->Entries(CWorkSpaceDlg::kPageProject), QStringList{QStringLiteral("Demo")});
    // The project hangs below the tree's single starting node, so it is that node's first child.
    QTreeWidgetItem *node = workSpace->Tree(CWorkSpaceDlg::kPageProject)->topLevelItem(0)->child(0);
    QStringList children;
    for (int i = 0; i < node->childCount(); ++i)
        children << node->child(i)->text(0);
    // The three folders come first and the two files after them; the order is part of what is
    // checked.
    EXPECT_EQ(
        children,
        (QStringList{QStringLiteral("Load File Profile"), QStringLiteral("Application Profile"),
                     QStringLiteral("Key Profile"), QStringLiteral("CardProfile.xml"),
                     QStringLiteral("ProjectProfile.xml")}));
    EXPECT_TRUE(node->isExpanded());
    // Adding the project does not bring its tab to the front: the script page stays active.
    EXPECT_EQ(workSpace->Tabs()->GetActivePage(), CWorkSpaceDlg::kPageScript);

    // The same name again: "this project name was opened" and a fresh wizard, Location read
    // again from the configuration.
    WriteSysConfig("[OpenPath]\nGPProject=/srv/again\n");
    FinishWizardWith(QStringLiteral("Demo"));
    // The second wizard of the same command. The first one returns the open name, and this one
    // notes its Location and cancels, which ends the command.
    m_dialogs.push_back([this](QDialog &dialog) {
        m_wizardLocations
            << dynamic_cast<CNewProjectWizardSheet &>(dialog).ProfilePage()->Location()->text();
        return static_cast<int>(QDialog::Rejected);
    });
    m_boxes.clear();
    action->trigger();
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("this project name was opened")});
    // The last entry is from the fresh wizard, which was built after the configuration changed.
    EXPECT_EQ(m_wizardLocations.back(), QStringLiteral("/srv/again"));
    EXPECT_EQ(m_frame->OpenProjects().size(), 1u);
}

} // namespace
