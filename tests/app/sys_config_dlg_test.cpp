// The system configuration dialog (what it shows, what OK and Cancel leave in SysConfig.ini) and
// the profile store of the stored login.
#include "app_fixture.h"

#include "app/main_frame.h"
#include "app/quorvane_app.h"
#include "app/sys_config_dlg.h"
#include "platform/ini/ini_file.h"
#include "platform/profile/app_profile.h"
#include "platform/profile/registry.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QRadioButton>
#include <QTimer>

#include <memory>

namespace {

// Checks settings that outlive the program: the two choices of the system configuration dialog in
// SysConfig.ini, and the entries CRegistry keeps in the profile file. Each row of the table gives
// a starting file, the radio buttons it should lead to and the values OK should store. The file is
// written before the dialog is constructed, because the dialog shows the stored choices from then
// on. The same rows also serve the Cancel test, and the frame's command and the profile's access
// rights have tests of their own.
struct SysConfigCase
{
    const char *name;
    const char *config; // null: no SysConfig.ini
    bool tray;
    // The index is not the stored value: 0 is stored as "1", 1 as "0" and 2 as "2".
    int close;       // -1 none, 0 "Close normal", 1 "Confirmation", 2 "Minimaize to tray"
    int chooseClose; // before OK; -1 leaves the shown choice
    const char *minimiseAfterOk;
    const char *closeAfterOk;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside the struct;
// without it a failing row would be printed as raw bytes.
void PrintTo(const SysConfigCase &c, std::ostream *os)
{
    *os << c.name;
}

class SysConfigDlgTest : public AppTest, public ::testing::WithParamInterface<SysConfigCase>
{
protected:
    QByteArray Ini() const
    {
        QFile f(QDir(m_home.path()).filePath(QStringLiteral("SysConfig.ini")));
        // The marker keeps an absent file apart from an empty one, so the Cancel test also notices
        // a file that was newly created.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
    }
    static std::string Stored(const char *key)
    {
        // The default tells a key that is absent from one stored with an empty value, which is
        // what OK writes when no close choice is checked.
        return ini::GetString(ini::SysConfigPath(), CSysConfigDlg::kSection, key, "<missing>", 10);
    }
};

TEST_P(SysConfigDlgTest, ShowsTheStoredChoicesAndOkWritesBoth)
{
    const SysConfigCase &c = GetParam();
    if (c.config)
        WriteSysConfig(c.config);
    CSysConfigDlg dialog;
    EXPECT_EQ(dialog.ToTrayRadio()->isChecked(), c.tray);
    EXPECT_EQ(dialog.ToTaskbarRadio()->isChecked(), !c.tray);
    // With c.close at -1 the comparison fails for each i, so none of the three buttons may be
    // checked.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(dialog.CloseRadio(i)->isChecked(), i == c.close) << i;
    if (c.chooseClose >= 0)
        dialog.CloseRadio(c.chooseClose)->setChecked(true);
    dialog.OnOK();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // OK writes the choice shown, not the old text: "12" becomes "1" and "7" becomes "0".
    EXPECT_EQ(Stored("isMinmizeToTray"), c.minimiseAfterOk);
    EXPECT_EQ(Stored("isNormalExit"), c.closeAfterOk);
}

TEST_P(SysConfigDlgTest, CancelLeavesTheFileAsItWas)
{
    const SysConfigCase &c = GetParam();
    if (c.config)
        WriteSysConfig(c.config);
    const QByteArray before = Ini();
    CSysConfigDlg dialog;
    dialog.ToTrayRadio()->setChecked(!c.tray);
    // No row has this choice stored, so there is an unsaved change in each of them when the dialog
    // is rejected.
    dialog.CloseRadio(2)->setChecked(true);
    dialog.reject();
    EXPECT_EQ(Ini(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SysConfigDlgTest,
    ::testing::Values(
        // The frame minimises to the taskbar unless the value starts with "1".
        SysConfigCase{"NoFile", nullptr, false, -1, -1, "0", ""},
        SysConfigCase{"EmptyValues",
                      "[Terminal_Paramerter]\r\nisMinmizeToTray=\r\nisNormalExit=\r\n", false, -1,
                      -1, "0", ""},
        SysConfigCase{"TrayAndConfirmation",
                      "[Terminal_Paramerter]\r\nisMinmizeToTray=1\r\nisNormalExit=0\r\n", true, 1,
                      -1, "1", "0"},
        SysConfigCase{"OnlyTheFirstCharacterCounts",
                      "[Terminal_Paramerter]\r\nisMinmizeToTray=12\r\nisNormalExit=1x\r\n", true, 0,
                      -1, "1", "1"},
        SysConfigCase{"OtherValues",
                      "[Terminal_Paramerter]\r\nisMinmizeToTray=7\r\nisNormalExit=9\r\n", false, -1,
                      2, "0", "2"}),
    [](const ::testing::TestParamInfo<SysConfigCase> &row) {
        return std::string(row.param.name);
    });

class SystemConfigCommandTest : public AppTest
{
};

TEST_F(SystemConfigCommandTest, TheTraysCommandOpensOneDialogAndIsIgnoredWhileItIsOpen)
{
    CQuorvaneApp app;
    ASSERT_EQ(app.InitInstance(), 1);
    CMainFrame *frame = app.MainFrame();
    QAction *command = frame->Action(CMainFrame::Command::SystemConfig);
    ASSERT_TRUE(command->isEnabled());
    int open = 0;
    // Has to be queued before the trigger below, which does not return until the dialog closes.
    // The dialog's own event loop runs this code, and its reject is what lets the outer trigger
    // return.
    QTimer::singleShot(0, frame, [&] {
        command->trigger(); // returns at once: the dialog is open
        open = static_cast<int>(frame->findChildren<CSysConfigDlg *>().size());
        frame->findChild<CSysConfigDlg *>()->reject();
    });
    command->trigger();
    EXPECT_EQ(open, 1);
    EXPECT_EQ(frame->findChild<CSysConfigDlg *>(), nullptr);
}

class RegistryTest : public AppTest
{
};

TEST_F(RegistryTest, AMissingEntryReadsEmptyAndAWrittenOneReadsBack)
{
    CRegistry registry;
    // The old text shows that a missing entry clears the value. The result is 1 all the same, so
    // it does not tell a missing entry from an empty one.
    QString value = QStringLiteral("untouched");
    EXPECT_EQ(registry.ReadString(QStringLiteral("LoginName"), value), 1);
    EXPECT_TRUE(value.isEmpty());
    EXPECT_EQ(registry.WriteString(QStringLiteral("LoginName"), QStringLiteral("alice")), 1);
    EXPECT_EQ(registry.ReadString(QStringLiteral("LoginName"), value), 1);
    EXPECT_EQ(value, QStringLiteral("alice"));
    // Reads past CRegistry to fix the place of the entry: the name stands below the QUOR_SysConfig
    // group.
    EXPECT_EQ(profile::Open()->value(QStringLiteral("QUOR_SysConfig/LoginName")).toString(),
              QStringLiteral("alice"));
}

TEST_F(RegistryTest, TheProfileFileIsReadableByItsOwnerOnly)
{
    CRegistry().WriteString(QStringLiteral("Token"), QStringLiteral("secret"));
    const QString path = profile::Open()->fileName();
    ASSERT_TRUE(QFile::exists(path));
    // Masks out the read and write bits of the owner and the current user; whatever remains, for
    // the group, for others or for execution, must be nothing.
    EXPECT_EQ(QFile::permissions(path) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser |
                                           QFileDevice::ReadOwner | QFileDevice::WriteOwner),
              QFileDevice::Permissions());
    // A file found with wider rights is narrowed.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                    QFileDevice::ReadOther);
    QString value;
    // Reading is enough to narrow the rights, and the stored value survives it.
    CRegistry().ReadString(QStringLiteral("Token"), value);
    EXPECT_FALSE(QFile::permissions(path) & QFileDevice::ReadOther);
    EXPECT_EQ(value, QStringLiteral("secret"));
}

} // namespace
