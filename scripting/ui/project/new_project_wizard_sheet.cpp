/*
 * Runs the new-project wizard and returns the project profile entered on its first page. The sheet
 * creates its pages and registers them under fixed ids, which also set their order. The first page
 * gathers the project's fields, checks them on request and remembers the last browsed folder in
 * the system ini file. The main frame is given the run function through AttachNewProject, and a
 * cancelled wizard yields no profile.
 */
#include "scripting/ui/project/new_project_wizard_sheet.h"

#include "app/main_frame.h"
#include "app/message_box.h"
#include "platform/ini/ini_file.h"
#include "scripting/ui/project/app_profile_page.h"
#include "scripting/ui/project/card_profile_page.h"
#include "scripting/ui/project/load_file_profile_page.h"
#include "scripting/ui/project/project_widgets.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace project_ui {

namespace {

// The constructor reads the last folder under this section and key, and OnBnClickedBrowse writes
// it there. Both must use the same pair or the folder is not found again.
constexpr const char *kOpenPathSection = "OpenPath";
constexpr const char *kProjectKey = "GPProject";
constexpr size_t kLocationSize = 1024;

} // namespace

CNewProjectProfilePage::CNewProjectProfilePage(OpenProjectQuery isOpen, QWidget *parent)
    : QWizardPage(parent), m_isOpen(std::move(isOpen))
{
    setTitle(QStringLiteral("New Project Profile Page"));
    m_location = MakeEdit(this, 0);
    m_browse = new QPushButton(QStringLiteral("..."), this);
    m_name = MakeEdit(this, 100);
    m_oid = MakeEdit(this, 100);
    InstallHexInputFilter(m_oid);
    m_owner = MakeEdit(this, 100);
    m_developer = MakeEdit(this, 100);
    m_provider = MakeEdit(this, 100);
    m_description = MakeEdit(this, 200);

    auto *form = new QFormLayout(this);
    auto *locationRow = new QHBoxLayout;
    locationRow->addWidget(m_location);
    locationRow->addWidget(m_browse);
    form->addRow(QStringLiteral("Location:"), locationRow);
    form->addRow(QStringLiteral("Project Name:"), m_name);
    form->addRow(QStringLiteral("Profile OID:"), m_oid);
    form->addRow(QStringLiteral("Owner:"), m_owner);
    form->addRow(QStringLiteral("Developer:"), m_developer);
    form->addRow(QStringLiteral("Provider:"), m_provider);
    form->addRow(QStringLiteral("Description:"), m_description);

    // The last folder picked with "...", else the working folder.
    m_browseStart =
        QString::fromStdString(ini::GetString(ini::SysConfigPath(), kOpenPathSection, kProjectKey,
                                              QDir::currentPath().toStdString(), kLocationSize));
    m_location->setText(m_browseStart);

    connect(m_browse, &QPushButton::clicked, this, &CNewProjectProfilePage::OnBnClickedBrowse);
    // Each change of the owner is copied to the developer and provider, replacing what they hold.
    // They can be edited on their own afterwards, but the next change of the owner overwrites them
    // again.
    connect(m_owner, &QLineEdit::textChanged, this, [this](const QString &owner) {
        m_developer->setText(owner);
        m_provider->setText(owner);
    });
}

project::ProjectProfile CNewProjectProfilePage::Profile() const
{
    return {S(m_location->text()),   S(m_name->text()),      S(m_oid->text()),
            S(m_owner->text()),      S(m_developer->text()), S(m_provider->text()),
            S(m_description->text())};
}

// Returns 0 when the profile passes and 1 after showing the failure, so the result must not be
// read as a success flag. The stored m_isOpen query is handed to the check along with the fields.
int CNewProjectProfilePage::ValidateProfile()
{
    const std::optional<project::Notice> failure = project::ValidateProfile(Profile(), m_isOpen);
    if (!failure)
        return 0;
    msgbox::Show(this, Q(failure->text), Q(failure->caption));
    return 1;
}

// The chooser starts from the last picked folder, not from text typed into the location field. A
// cancel leaves the field, the start folder and the ini entry alone; a choice updates all three
// with the same path in native separators.
void CNewProjectProfilePage::OnBnClickedBrowse()
{
    const QString folder = ChooseFolder(this, m_browseStart);
    if (folder.isEmpty())
        return;
    const QString path = QDir::toNativeSeparators(folder);
    m_location->setText(path);
    m_browseStart = path;
    ini::WriteString(ini::SysConfigPath(), kOpenPathSection, kProjectKey, path.toStdString());
}

CNewProjectDataMappingPage::CNewProjectDataMappingPage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(QStringLiteral("New Project Data Mapping Page"));
    auto *layout = new QVBoxLayout(this);
    auto *list = new QTreeWidget(this);
    list->setHeaderHidden(true);
    layout->addWidget(list);
    AddListButtons(layout, this, {}, {});
}

CNewProjectWizardSheet::CNewProjectWizardSheet(const QString &caption, QWidget *parent,
                                               int startPage, OpenProjectQuery isOpen)
    : QWizard(parent)
{
    setWindowTitle(caption);
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    // The pages must be added before setStartId, because QWizard rejects a start id that has no
    // page.
    AddPages(std::move(isOpen));
    setStartId(startPage);
    resize(900, 600);
}

void CNewProjectWizardSheet::AddPages(OpenProjectQuery isOpen)
{
    m_profile = new CNewProjectProfilePage(std::move(isOpen), this);
    m_loadFiles = new CNewProjectLoadFileProfilePage(this);
    m_appProfiles = new CNewProjectAppProfilePage(this);
    m_card = new CNewProjectCardProfilePage(this, this);
    m_dataMapping = new CNewProjectDataMappingPage(this);
    // QWizard by default goes on to the next higher id, so these numbers are the page order. The
    // startPage argument of the constructor refers to them as well.
    setPage(0, m_profile);
    setPage(1, m_loadFiles);
    setPage(2, m_appProfiles);
    setPage(3, m_card);
    setPage(4, m_dataMapping);
}

// Returns nullopt unless the wizard is accepted. The sheet is local, so the profile is copied out
// of its fields before the sheet and its pages are destroyed.
std::optional<project::ProjectProfile> RunNewProjectWizard(QWidget *parent, OpenProjectQuery isOpen)
{
    CNewProjectWizardSheet sheet(QStringLiteral("Automation Wizards"), parent, 0,
                                 std::move(isOpen));
    if (RunDialog(sheet) != QDialog::Accepted)
        return std::nullopt;
    return sheet.ProfilePage()->Profile();
}

// Passes a plain function, which holds no state, so the frame depends on no wizard object staying
// alive.
void AttachNewProject(CMainFrame *frame)
{
    frame->SetNewProjectWizard(&RunNewProjectWizard);
}

} // namespace project_ui
