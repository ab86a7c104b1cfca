/*
 * Maintains the wizard's list of application profiles and the dialog that adds or changes one of
 * them. Row i of the tree shows m_rows[i], so adding, deleting and changing always touch both at
 * the same index. The dialog works on a copy: its fields are filled from a start record, its OK
 * handler checks them against the page's rows, and the page takes Record() after an accepted run.
 * Leaving the page forward copies m_rows into the records, which is the state that readers of
 * Records() see.
 */
#include "scripting/ui/project/app_profile_page.h"

#include "app/message_box.h"
#include "scripting/ui/project/project_widgets.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace project_ui {

namespace {

// The order must match the columns given to MakeList in the page's constructor: Type, OID, Name,
// Description.
QStringList RowOf(const project::AppProfileRecord &r)
{
    return {Q(r.type), Q(r.oid), Q(r.name), Q(r.description)};
}

} // namespace

CNewModifyAppProfileInfo::CNewModifyAppProfileInfo(CNewProjectAppProfilePage *page, int modifyRow,
                                                   const project::AppProfileRecord &start,
                                                   QWidget *parent)
    : QDialog(parent), m_page(page), m_modifyRow(modifyRow)
{
    const bool modify = modifyRow >= 0;
    setWindowTitle(modify ? QStringLiteral("Modify Application Profile Information")
                          : QStringLiteral("New Application Profile Information"));
    m_oid = MakeEdit(this, 100);
    InstallHexInputFilter(m_oid);
    m_name = MakeEdit(this, 100);
    m_description = MakeEdit(this, 200);
    const char *const names[] = {"GP Card Manager", "GP Security Domain", "GP Application",
                                 "Other Application"};
    auto *group = new QButtonGroup(this);
    group->setExclusive(false); // so that a type none of the four names leaves all unchecked
    auto *layout = new QVBoxLayout(this);
    auto *radios = new QHBoxLayout;
    for (size_t i = 0; i < m_radios.size(); ++i) {
        m_radios[i] = new QRadioButton(QString::fromLatin1(names[i]), this);
        m_radios[i]->setAutoExclusive(false);
        group->addButton(m_radios[i], static_cast<int>(i));
        radios->addWidget(m_radios[i]);
    }
    // With exclusivity switched off on the group and on each button, this handler keeps one
    // choice. It checks the clicked button and clears the others; a click on the button already
    // checked would toggle it off, and the handler checks it again. setChecked does not emit a
    // click, so the handler does not call itself.
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
        for (size_t i = 0; i < m_radios.size(); ++i)
            m_radios[i]->setChecked(static_cast<int>(i) == id);
    });
    layout->addLayout(radios);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("OID(Hex):"), m_oid);
    form->addRow(QStringLiteral("Name:"), m_name);
    form->addRow(QStringLiteral("Description:"), m_description);
    layout->addLayout(form);
    auto *buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(modify ? QStringLiteral("Modify") : QStringLiteral("Add"),
                              QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNewModifyAppProfileInfo::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The start record is read only when modifying; a new profile begins as "CM" with empty texts.
    // A stored type with a negative radio index leaves the four buttons unchecked.
    const std::string type = modify ? start.type : "CM";
    const int checked = project::RadioOfProfileType(type);
    if (checked >= 0)
        m_radios[static_cast<size_t>(checked)]->setChecked(true);
    if (modify) {
        m_oid->setText(Q(start.oid));
        m_name->setText(Q(start.name));
        m_description->setText(Q(start.description));
    }
}

project::AppProfileRecord CNewModifyAppProfileInfo::Record() const
{
    // The search starts at 1 because 0 is the result both for a checked first button and for none
    // checked.
    int checked = 0;
    for (int i = 1; i < 4; ++i) {
        if (m_radios[static_cast<size_t>(i)]->isChecked()) {
            checked = i;
            break;
        }
    }
    return {project::ProfileTypeOfRadio(checked), S(m_oid->text()), S(m_name->text()),
            S(m_description->text())};
}

void CNewModifyAppProfileInfo::OnOK()
{
    // m_modifyRow tells the check which of the page's rows is being changed, or -1 for a new one.
    // A non-empty result is the message to show, and the dialog then stays open with its texts
    // kept.
    const std::string failure = project::CheckAppProfile(Record(), m_page->Rows(), m_modifyRow);
    if (!failure.empty()) {
        msgbox::Show(this, Q(failure));
        return;
    }
    accept();
}

CNewProjectAppProfilePage::CNewProjectAppProfilePage(QWidget *parent) : QWizardPage(parent)
{
    setTitle(QStringLiteral("New Project Application(Security Domain) Profile Page"));
    m_list = MakeList(this, {{"Type", 50}, {"OID", 120}, {"Name", 100}, {"Description", 450}});
    m_type = MakeEdit(this, 0, true);
    m_oid = MakeEdit(this, 0, true);
    m_name = MakeEdit(this, 0, true);
    m_description = MakeEdit(this, 0, true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    AddListButtons(
        layout, this, [this] { OnBnClickedAdd(); }, [this] { OnBnClickedDelete(); });
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Type:"), m_type);
    form->addRow(QStringLiteral("OID:"), m_oid);
    form->addRow(QStringLiteral("Name:"), m_name);
    form->addRow(QStringLiteral("Description:"), m_description);
    layout->addLayout(form);

    OnRowClicks(
        m_list, [this](int row) { OnNMClickList(row); }, [this](int row) { OnNMDblclkList(row); });
}

void CNewProjectAppProfilePage::OnBnClickedAdd()
{
    // Tested before the dialog opens, so nobody fills in a profile that cannot be stored. With
    // kMaxProfiles - 1 rows one more can be added; with kMaxProfiles it is refused.
    if (m_rows.size() >= project::kMaxProfiles) {
        msgbox::Show(this, QString::fromLatin1(project::kCapacityMessage));
        return;
    }
    CNewModifyAppProfileInfo dialog(this, -1, {}, this);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    m_rows.push_back(dialog.Record());
    AppendRow(m_list, RowOf(m_rows.back()));
}

void CNewProjectAppProfilePage::OnBnClickedDelete()
{
    // A negative mark means that no row is selected. Otherwise the value indexes both m_rows and
    // the tree.
    const int row = SelectionMark(m_list);
    if (row < 0) {
        msgbox::Show(this, QStringLiteral("Please select the item want to delete"));
        return;
    }
    const QString question = Q(project::AppProfileDeleteQuestion(m_rows[static_cast<size_t>(row)]));
    if (msgbox::Show(this, question, QStringLiteral("Delete Confirm"),
                     QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
        return;
    m_rows.erase(m_rows.begin() + row);
    // takeTopLevelItem hands the item over to the caller, hence the delete. It must use the same
    // row as the erase above, or later clicks would show and change the wrong profile.
    delete m_list->takeTopLevelItem(row);
}

void CNewProjectAppProfilePage::OnNMClickList(int row)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    const project::AppProfileRecord &r = m_rows[static_cast<size_t>(row)];
    m_type->setText(Q(r.type));
    m_oid->setText(Q(r.oid));
    m_name->setText(Q(r.name));
    m_description->setText(Q(r.description));
}

void CNewProjectAppProfilePage::OnNMDblclkList(int row)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size()))
        return;
    CNewModifyAppProfileInfo dialog(this, row, m_rows[static_cast<size_t>(row)], this);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    m_rows[static_cast<size_t>(row)] = dialog.Record();
    SetRowTexts(m_list, row, RowOf(m_rows[static_cast<size_t>(row)]));
}

// Until this runs, added, changed or deleted profiles are missing from Records(), which the card
// profile page reads.
void CNewProjectAppProfilePage::SyncRecords()
{
    m_records = m_rows;
}

// QWizard calls this on Next or Finish but not on Back, so going back leaves the records as they
// were. No rule is checked here; an empty list passes too.
bool CNewProjectAppProfilePage::validatePage()
{
    SyncRecords();
    return true;
}

} // namespace project_ui
