// "New" > "GP Script" with the four pages filled for the virtual card, then Run: the script the
// wizard wrote opens the channel, loads and installs the applet and puts a new key.

#include "wizard_fixture.h"

#include "app/file_chooser.h"
#include "app/output_information_dlg.h"
#include "app/script_build_workers.h"
#include "app/script_commands.h"
#include "engine/cap/cap_file.h"
#include "platform/vcard/card_profile.h"
#include "platform/vcard/virtual_card.h"
#include "scripting/ui/wizard/install_app_instance_page.h"
#include "scripting/ui/wizard/load_applet_config_page.h"
#include "scripting/ui/wizard/new_script_file_dlgs.h"
#include "scripting/ui/wizard/put_key_config_page.h"
#include "scripting/ui/wizard/secure_channel_config_page.h"
#include "scripting/ui/wizard/wizard_commands.h"
#include "util/hex.h"
#include "views/key_management/new_key_dlgs.h"
#include "views/key_rule_group.h"
#include "views/sscp_config_pages.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QWizard>

#include <gtest/gtest.h>

namespace {

// Drives the main frame as a user would, through nested modal windows, then judges the run by its
// output text and by what the virtual card kept on disk. Triggering the new-script action blocks
// while the dialog and the page sheet are open, so the work inside them happens in callbacks armed
// beforehand. The outer callback fills the dialog and arms the inner one, which walks the sheet
// and reports back through a flag. After the run, a second card object loads the state file for
// the final checks.
const char *const kIsdAid = "A000000003000000";
const char *const kApplet = "D0D1D2D3D4D50101";
const char *const kNewDesKey = "404142434445464748494A4B4C4D4E4F";

class WizardEndToEndTest : public FrameViewsTest
{
protected:
    void TearDown() override
    {
        // The test's handler captures a local by reference, and that local is gone once the body
        // has returned. Dropping the handler here keeps a later test from calling into it.
        filechooser::SetHandler({});
        FrameViewsTest::TearDown();
    }
};

TEST_F(WizardEndToEndTest, AScriptOfTheFourPagesRunsOnTheVirtualCard)
{
    ConnectVirtualReader();
    AttachWizardCommands(m_frame);
    const QString cap = QStringLiteral(QUORVANE_SHARED_TESTDATA "/helloworld.cap");
    filechooser::SetHandler([&](const filechooser::Request &) {
        return filechooser::Answer{cap, {}};
    });
    const QString folder = m_home.path();
    bool finished = false;
    // An ASSERT inside this lambda returns from the lambda only, so success is carried out through
    // finished, which becomes true just when the sheet has closed itself.
    auto fillPages = [&](QWizard *w) {
        auto *secure = qobject_cast<CSecureChannelConfigPage *>(w->currentPage());
        ASSERT_NE(secure, nullptr);
        secure->SdAid().edit->setText(QString::fromLatin1(kIsdAid));
        secure->Scp02()->VersionEdit()->setText(QStringLiteral("20"));
        secure->Scp02()->LevelRadio(2)->click();
        w->next();
        // If next() is refused, the current page is still the previous one and this cast gives
        // null. The check therefore also covers the page before it.
        auto *load = qobject_cast<CLoadAppletConfigPage *>(w->currentPage());
        ASSERT_NE(load, nullptr);
        load->ModeRadio(0)->click();
        load->OnBnClickedBrowser();
        // Browsing filled this edit from the CAP file, so the install page below names the package
        // that was really loaded.
        const QString package = load->ElfAidEdit()->text();
        load->SdAid().edit->clear();
        w->next();
        auto *install = qobject_cast<CInstallAppInstancePage *>(w->currentPage());
        ASSERT_NE(install, nullptr);
        install->ElfAid().edit->setText(package);
        install->EmAid().edit->setText(QString::fromLatin1(kApplet));
        install->AppAid().edit->setText(QString::fromLatin1(kApplet));
        install->PrivilegesEdit()->setText(QStringLiteral("00"));
        // A click toggles the box, so it is clicked only when the page started with it unchecked.
        if (!install->SelectableBox()->isChecked())
            install->SelectableBox()->click();
        w->next();
        auto *put = qobject_cast<CPutKeyConfigPage *>(w->currentPage());
        ASSERT_NE(put, nullptr);
        put->Tabs()->setCurrentIndex(CPutKeyConfigPage::kDes);
        const views::VersionFields &v = put->Symmetric(0)->Versions();
        v.current->setText(QStringLiteral("00"));
        // These texts are hexadecimal: index 04 and new version 40 come back below as key id 4 and
        // version 0x40.
        v.index->setText(QStringLiteral("04"));
        v.newVersion->setText(QStringLiteral("40"));
        put->Symmetric(0)->KeyEdit()->setText(QString::fromLatin1(kNewDesKey));
        w->button(QWizard::FinishButton)->click();
        // A refused page leaves the sheet visible. It is then rejected, because its modal loop
        // would otherwise keep the triggered action from returning.
        finished = !w->isVisible();
        if (!finished)
            w->reject();
    };
    wizardtest::WhenModal<CNewGPScriptFileDlg>([&](CNewGPScriptFileDlg *d) {
        d->GenScriptRadio()->click();
        for (int box = 0; box < 4; ++box)
            if (!d->PageBox(box)->isChecked())
                d->PageBox(box)->click();
        d->LocationEdit()->setText(folder);
        d->NameEdit()->setText(QStringLiteral("card"));
        // Must be armed before accept(): the sheet runs its own event loop, and the polling timer
        // fires inside it.
        wizardtest::WhenModal<QWizard>(fillPages);
        d->accept();
        if (d->isVisible())
            d->reject();
    });
    m_frame->Action(FrameCommand::NewScript)->trigger();
    ASSERT_TRUE(finished) << (m_boxes.empty() ? "" : BoxTexts().back().toStdString());
    ASSERT_NE(m_frame->ScriptCommands()->ActiveEditor(), nullptr);

    m_frame->Action(FrameCommand::Run)->trigger();
    CScriptBuildWorkers *workers = m_frame->BuildWorkers();
    ASSERT_TRUE(WaitFor([&] { return !workers->Busy(); }));
    // Lets events still queued when the workers became idle run before the panes are read.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const QString build = m_frame->OutputPane()->BuildText();
    const QString console = m_frame->OutputPane()->ConsoleText();
    EXPECT_TRUE(build.contains(QStringLiteral("card.js - 0 error(s)"))) << build.toStdString();
    EXPECT_FALSE(console.contains(QStringLiteral("Exception : "))) << console.toStdString();

    // The card's stored state: the applet installed, the new key put.
    vcard::CardProfile profile;
    ASSERT_EQ(vcard::ParseCardProfile(vcard::BundledProfileText(vcard::kDefaultProfileName),
                                      profile, nullptr),
              0);
    // A fresh card with the default profile takes its state from the file, so the checks see what
    // was saved, not the memory of the card that ran the script.
    vcard::VirtualCard card(std::move(profile));
    card.AttachStateFile(vcard::VirtualCard::DefaultStatePath());
    bool installed = false;
    for (const vcard::ApplicationEntry &app : card.GetState().applications)
        installed = installed || ToHex(app.aid) == kApplet;
    EXPECT_TRUE(installed);
    bool keyPut = false;
    for (const vcard::CardKey &key : card.GetState().keys)
        keyPut = keyPut || (key.id == 4 && key.version == 0x40);
    EXPECT_TRUE(keyPut);
}

} // namespace
