/*
 * Collects the card's OID and description and edits its two lists of instances. Application
 * instances live in m_rows; after every add, change or delete they are copied into m_records,
 * which the instance dialog checks against, and into m_sdRecords, which the security-domain
 * pickers read. Load-file instances have a single vector that is read directly. The dialogs reach
 * the profiles of the other wizard pages through this page, which asks the sheet for them.
 */
#include "scripting/ui/project/card_profile_page.h"

#include "app/message_box.h"
#include "scripting/ui/project/app_profile_page.h"
#include "scripting/ui/project/instance_dialogs.h"
#include "scripting/ui/project/load_file_profile_page.h"
#include "scripting/ui/project/new_project_wizard_sheet.h"
#include "scripting/ui/project/project_widgets.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace project_ui {

namespace {

// Follows the column order of m_appList, which starts with the AID, not the field order of the
// record, which starts with the OID.
QStringList AppRowOf(const project::AppInstanceRecord &r)
{
    return {Q(r.aid),   Q(r.type),        Q(r.name),       Q(r.oid),
            Q(r.sdAid), Q(r.loadFileOid), Q(r.description)};
}

QStringList LoadFileRowOf(const project::LoadFileInstanceRecord &r)
{
    return {Q(r.loadFileOid), Q(r.sdAid), Q(r.label)};
}

// Only Ok counts as consent; Cancel or any other answer leaves the instance in place.
bool Confirmed(QWidget *owner, const std::string &question)
{
    return msgbox::Show(owner, Q(question), QStringLiteral("Delete Confirm"),
                        QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// A group with a list and its "+" and "--" buttons.
QGroupBox *ListGroup(QWidget *parent, const char *title, QTreeWidget *list,
                     const std::function<void()> &add, const std::function<void()> &remove)
{
    auto *group = new QGroupBox(QString::fromLatin1(title), parent);
    auto *layout = new QVBoxLayout(group);
    // The list was created as a child of the page; adding it to the group's layout makes the group
    // its parent.
    layout->addWidget(list);
    AddListButtons(layout, group, add, remove);
    return group;
}

constexpr const char *kSelectToDelete = "Please select the item want to delete";

} // namespace

CNewProjectCardProfilePage::CNewProjectCardProfilePage(CNewProjectWizardSheet *sheet,
                                                       QWidget *parent)
    : QWizardPage(parent), m_sheet(sheet)
{
    setTitle(QStringLiteral("New Project Card Profile Page"));
    m_appList = MakeList(this, {{"Aid", 220},
                                {"Type", 60},
                                {"Name", 100},
                                {"OID", 120},
                                {"SD Aid", 120},
                                {"LoadFile OID", 120},
                                {"Description", 150}});
    m_loadFileList = MakeList(this, {{"LoadFile OID", 140}, {"SD Aid", 140}, {"Label", 240}});
    m_oid = MakeEdit(this, 100);
    InstallHexInputFilter(m_oid);
    m_description = MakeEdit(this, 200);

    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("OID:"), m_oid);
    form->addRow(QStringLiteral("Description:"), m_description);
    layout->addLayout(form);
    layout->addWidget(ListGroup(
        this, "Application Instances (Security Domain)", m_appList,
        [this] { OnBnClickedAddAppInstance(); }, [this] { OnBnClickedDeleteAppInstance(); }));
    layout->addWidget(ListGroup(
        this, "Load File Instances", m_loadFileList, [this] { OnBnClickedAddLoadFileInstance(); },
        [this] { OnBnClickedDeleteLoadFileInstance(); }));
    // The single-click handler is empty because this page has no detail fields to fill.
    OnRowClicks(m_appList, {}, [this](int row) { OnNMDblclkAppInstanceList(row); });
    OnRowClicks(m_loadFileList, {}, [this](int row) { OnNMDblclkLoadFileInstanceList(row); });
}

const std::vector<project::LoadFileProfileRecord> &
CNewProjectCardProfilePage::LoadFileProfiles() const
{
    // A reference to the other page's vector, not a copy: the dialogs pass its address to their
    // pickers, which a temporary could not serve.
    return m_sheet->LoadFilePage()->Records();
}

const std::vector<project::AppProfileRecord> &CNewProjectCardProfilePage::AppProfiles() const
{
    // These are the records, not the live rows, so an edit on the profile page shows up here only
    // after that page was left forward.
    return m_sheet->AppProfilePage()->Records();
}

void CNewProjectCardProfilePage::OnBnClickedAddAppInstance()
{
    if (m_rows.size() >= project::kMaxProfiles) {
        msgbox::Show(this, QString::fromLatin1(project::kCapacityMessage));
        return;
    }
    CNewModifyApplicationInstanceInforDlg dialog(this, -1, {}, this);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    m_rows.push_back(dialog.Record());
    // An empty tree row comes first because StoreAppInstance only overwrites existing rows. With 3
    // instances, the push_back makes 4 and row 3 is filled. The record passed is the stored
    // element itself, so the assignment there is a harmless self-assignment.
    AppendRow(m_appList, {});
    StoreAppInstance(static_cast<int>(m_rows.size()) - 1, m_rows.back());
}

void CNewProjectCardProfilePage::OnNMDblclkAppInstanceList(int row)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    CNewModifyApplicationInstanceInforDlg dialog(this, row, m_rows[static_cast<size_t>(row)], this);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    StoreAppInstance(row, dialog.Record());
}

// Shared by adding and changing. m_rows must be updated before the mirroring, which copies from
// it.
void CNewProjectCardProfilePage::StoreAppInstance(int row, const project::AppInstanceRecord &record)
{
    m_rows[static_cast<size_t>(row)] = record;
    SetRowTexts(m_appList, row, AppRowOf(record));
    SyncInstanceRecords();
}

void CNewProjectCardProfilePage::OnBnClickedDeleteAppInstance()
{
    const int row = SelectionMark(m_appList);
    if (row < 0) {
        msgbox::Show(this, QString::fromLatin1(kSelectToDelete));
        return;
    }
    if (!Confirmed(this, project::AppInstanceDeleteQuestion(m_rows[static_cast<size_t>(row)])))
        return;
    m_rows.erase(m_rows.begin() + row);
    delete m_appList->takeTopLevelItem(row);
    // Without this the security-domain picker would go on offering the deleted instance, and the
    // check on OK would still compare against it.
    SyncInstanceRecords();
}

void CNewProjectCardProfilePage::OnBnClickedAddLoadFileInstance()
{
    CNewLoadFileInstanceDlg dialog(this, -1, {}, this);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    // No mirroring is needed after this: LoadFileInstances() returns this very vector.
    m_loadFileInstances.push_back(dialog.Record());
    AppendRow(m_loadFileList, LoadFileRowOf(m_loadFileInstances.back()));
}

void CNewProjectCardProfilePage::OnNMDblclkLoadFileInstanceList(int row)
{
    if (row < 0 || row >= static_cast<int>(m_loadFileInstances.size()))
        return;
    CNewLoadFileInstanceDlg dialog(this, row, m_loadFileInstances[static_cast<size_t>(row)], this);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    StoreLoadFileInstance(row, dialog.Record());
}

void CNewProjectCardProfilePage::StoreLoadFileInstance(
    int row, const project::LoadFileInstanceRecord &record)
{
    m_loadFileInstances[static_cast<size_t>(row)] = record;
    SetRowTexts(m_loadFileList, row, LoadFileRowOf(record));
}

void CNewProjectCardProfilePage::OnBnClickedDeleteLoadFileInstance()
{
    // The row found here is used for the question, the vector and the tree, so all three speak of
    // the same instance.
    const int row = SelectionMark(m_loadFileList);
    if (row < 0) {
        msgbox::Show(this, QString::fromLatin1(kSelectToDelete));
        return;
    }
    if (!Confirmed(this, project::LoadFileInstanceDeleteQuestion(
                             m_loadFileInstances[static_cast<size_t>(row)])))
        return;
    m_loadFileInstances.erase(m_loadFileInstances.begin() + row);
    delete m_loadFileList->takeTopLevelItem(row);
}

// Rebuilds both mirrors in full, so their indexes equal those of m_rows. m_sdRecords is cleared
// and refilled in place, which keeps the address that SdRecords() returns the same.
void CNewProjectCardProfilePage::SyncInstanceRecords()
{
    m_records = m_rows;
    m_sdRecords.clear();
    for (const project::AppInstanceRecord &r : m_records)
        m_sdRecords.push_back(
            {r.oid, r.type, r.name, r.aid, r.sdAid, r.loadFileOid, r.description});
}

// Only the OID is required; the description and both lists may be empty. A result of 1 makes
// validatePage return false, and the wizard stays on this page.
int CNewProjectCardProfilePage::ValidateCardProfile()
{
    if (!m_oid->text().isEmpty())
        return 0;
    msgbox::Show(this, QStringLiteral("Please input OID"));
    return 1;
}

} // namespace project_ui
