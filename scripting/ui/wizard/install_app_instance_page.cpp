/*
 * Collects the inputs of an application install in a wizard page and turns them into a script
 * fragment. LoadSettings fills the controls from the wizard's profile section, and Generate goes
 * the other way: it checks the inputs, stores them under the same keys and passes them to
 * GenScriptInstall. The two check boxes take a separate path, since each click writes its state at
 * once. A key or its encoding therefore has to be changed in both the reading and the writing
 * code.
 */
#include "scripting/ui/wizard/install_app_instance_page.h"

#include "app/message_box.h"
#include "scripting/wizard/script_frame.h"
#include "scripting/wizard/script_generators.h"
#include "views/field_rules.h"
#include "views/form_kit.h"
#include "views/privileges_map_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CInstallAppInstancePage::CInstallAppInstancePage(QWidget *parent) : CAutomationPage(parent)
{
    setTitle(QStringLiteral("Generate Install Application Instance Script Config"));
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(QStringLiteral("Application Instance Insall"), this);
    layout->addWidget(group);
    auto *grid = new QGridLayout(group);
    // The limits of the hex fields count digits, two for each byte, so the 32 of the AID fields
    // allows 16 bytes.
    const int paramDigits = 2 * views::rules::kMaxFieldBytes;
    m_elfAid = views::AddHexField(grid, 0, QStringLiteral("ELF Aid:"), 32);
    m_emAid = views::AddHexField(grid, 1, QStringLiteral("EM Aid:"), 32);
    m_appAid = views::AddHexField(grid, 2, QStringLiteral("App Aid:"), 32);
    grid->addWidget(new QLabel(QStringLiteral("App Privileges:"), group), 3, 0);
    m_privileges = new QLineEdit(group);
    views::LimitInput(m_privileges, 6);
    grid->addWidget(m_privileges, 3, 1);
    auto *viewShow = new QPushButton(QStringLiteral("View Show"), group);
    grid->addWidget(viewShow, 3, 2);
    connect(viewShow, &QPushButton::clicked, this, [this] { OnBnClickedViewShow(); });
    m_specific = views::AddHexField(grid, 4, QStringLiteral("Specific Param:"), paramDigits);
    m_other = views::AddHexField(grid, 5, QStringLiteral("Other Param:"), paramDigits);
    m_token = views::AddHexField(grid, 6, QStringLiteral("Token:"), paramDigits);
    m_selectable = new QCheckBox(QStringLiteral("Make Selectable"), group);
    m_delete = new QCheckBox(QStringLiteral("Delete same app instance"), group);
    grid->addWidget(m_selectable, 7, 1);
    grid->addWidget(m_delete, 8, 1);
    const struct
    {
        QCheckBox *box;
        const char *key;
    } boxes[] = {{m_selectable, "MakeSelectable"}, {m_delete, "IsDeleteSameAppAid"}};
    // The clicked signal comes from user action only, so setChecked in LoadSettings does not write
    // the value back. The lambda copies the key pointer, which stays valid after the local table
    // is gone because it points to a string literal.
    for (const auto &b : boxes)
        connect(b.box, &QCheckBox::clicked, this, [key = b.key](bool checked) {
            WizardSettings().Write(key, views::CheckText(checked, views::CheckStore::Inverted));
        });
    layout->addStretch();
}

void CInstallAppInstancePage::LoadSettings()
{
    const views::IniSection &s = WizardSettings();
    // The stored sense is inverted: "0" means ticked, matching CheckStore::Inverted in the click
    // handlers. Any other text leaves the box clear.
    m_selectable->setChecked(s.Read("MakeSelectable", {}, 3) == QStringLiteral("0"));
    m_delete->setChecked(s.Read("IsDeleteSameAppAid", {}, 3) == QStringLiteral("0"));
    const struct
    {
        const views::HexField &field;
        const char *key;
        size_t size;
    } fields[] = {{m_elfAid, "ELFAid", 100},
                  {m_emAid, "EMAid", 100},
                  {m_appAid, "AppAid", 100},
                  {m_specific, "InstallSpecificParam", 1024},
                  {m_other, "InstallOtherParam", 1024},
                  {m_token, "InstallToken", 1024}};
    for (const auto &f : fields) {
        f.field.edit->setText(s.Read(f.key, {}, f.size));
        // The length is taken from the edit after setText, so it counts the text the control
        // really holds. Integer division drops an odd last digit: 7 digits count as 3 bytes.
        f.field.length->setText(views::BytesText(static_cast<int>(f.field.edit->text().size() / 2)));
    }
    m_privileges->setText(s.Read("AppPrivileges", {}, 10));
}

void CInstallAppInstancePage::OnBnClickedViewShow()
{
    views::CPrivilegesMapDlg dlg(this);
    dlg.SetPrivilegesText(m_privileges->text());
    // Cancelling the dialog leaves the field as it was. An accepted value only changes the control
    // here; it reaches the profile when Generate stores it.
    if (dlg.exec() == QDialog::Accepted)
        m_privileges->setText(dlg.PrivilegesText());
}

// Works in a fixed order: check, store, generate. A failed check returns 1 before anything is
// written, whereas a failure in GenScriptInstall comes after the inputs were stored. The produced
// flag is left alone, so it keeps the true that GenerateScript set and each success replaces the
// fragment.
int CInstallAppInstancePage::Generate(std::string &out, bool & /*produced*/)
{
    namespace rules = views::rules;
    const QString elf = m_elfAid.Text(), em = m_emAid.Text(), app = m_appAid.Text();
    const QString specific = m_specific.Text(), other = m_other.Text(), token = m_token.Text();
    const QString privileges = m_privileges->text();
    views::Checks checks(this);
    checks.Require([&] { return rules::IsAid(elf); }, QStringLiteral("ELF Aid Length incorrect!!"))
        .Require([&] { return rules::IsAid(em); }, QStringLiteral("EM Aid Length incorrect!!"))
        .Require([&] { return rules::IsAid(app); }, QStringLiteral("App Aid Length incorrect!!"))
        .Require([&] { return rules::IsEmptyOrEvenHex(specific); },
                 QStringLiteral("Install Specific Param incorrect!!"))
        // The C9 element and the further parameters travel as one field of the command.
        .Require(
            [&] {
                // Each of the two fields may hold kMaxFieldBytes by itself, so both can be well
                // formed and still be too long together. The hex test comes first, so the size is
                // worked out only when this field is empty or has whole bytes.
                return rules::IsEmptyOrEvenHex(other) &&
                       rules::InstallParametersSize(specific, other) <= rules::kMaxFieldBytes;
            },
            QStringLiteral("Install Other Param incorrect!!"))
        .Require([&] { return rules::IsEmptyOrEvenHex(token); },
                 QStringLiteral("Install token incorrect!!"))
        .Require([&] { return rules::IsPrivileges(privileges, true); },
                 QStringLiteral("App Privileges incorrect!!"));
    if (!checks.Run())
        return 1;
    // The check boxes are missing from these writes because their click handlers have already
    // stored them.
    const views::IniSection &s = WizardSettings();
    s.Write("ELFAid", elf);
    s.Write("EMAid", em);
    s.Write("AppAid", app);
    s.Write("InstallSpecificParam", specific);
    s.Write("InstallOtherParam", other);
    s.Write("InstallToken", token);
    s.Write("AppPrivileges", privileges);
    const std::string parameters =
        InstallParametersText(specific.toStdString(), other.toStdString());
    // The generator's result is returned unchanged, and GenerateScript treats anything but 0 as
    // failure. The boxes are passed in their plain sense, 1 for ticked, unlike their stored form.
    return GenScriptInstall(elf.toStdString(), em.toStdString(), app.toStdString(),
                            privileges.toStdString(), parameters, token.toStdString(),
                            m_selectable->isChecked() ? 1 : 0, m_delete->isChecked() ? 1 : 0, out);
}
