/*
 * Builds and edits the list of load-file profiles, each made from the analysis of one CAP file.
 * The page opens the dialog for a new row or an existing one; the dialog loads the file, shows
 * what the analysis gives, and hands back a record only after its OK check passes. The page then
 * writes that record both to m_records and to the visible list. The row index links the two, so
 * they must grow and change together. A click on a row fills the detail area from the stored
 * record, without opening the CAP file again.
 */
#include "scripting/ui/project/load_file_profile_page.h"

#include "app/message_box.h"
#include "scripting/ui/project/project_widgets.h"
#include "views/form_kit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace project_ui {

namespace {

// Puts an edit and its length label side by side, so they can fill one form row. The box takes the
// edit's parent before the layout moves both widgets into the box; asking for the parent after
// addWidget would give the box itself.
QWidget *WithLength(QLineEdit *edit, QLabel *length)
{
    auto *box = new QWidget(edit->parentWidget());
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edit);
    row->addWidget(length);
    return box;
}

// Replaces the list's content. Without the clear, a second analysis or a click on another row
// would add its modules below the earlier ones.
void ShowModules(QTreeWidget *list, const std::vector<std::string> &modules)
{
    list->clear();
    for (const std::string &aid : modules)
        AppendRow(list, {Q(aid)});
}

// The order must match the columns the page gives its list: OID, Name, Aid, Ver, Description.
// OnBnClickedAdd and Store both use it, so new and changed rows look alike.
QStringList RowOf(const project::LoadFileProfileRecord &r)
{
    return {Q(r.oid), Q(r.name), Q(r.loadFileAid), Q(r.version), Q(r.description)};
}

} // namespace

CNewModifyLoadFileInforDlg::CNewModifyLoadFileInforDlg(CNewProjectLoadFileProfilePage *page,
                                                       int modifyRow,
                                                       const project::LoadFileProfileRecord &start,
                                                       QWidget *parent)
    : QDialog(parent), m_page(page), m_modifyRow(modifyRow)
{
    setWindowTitle(modifyRow < 0 ? QStringLiteral("New Load File Information")
                                 : QStringLiteral("Modify Load File Information"));
    m_path = MakeEdit(this, 0, true);
    m_elfName = MakeEdit(this, 0, true);
    m_elfAid = MakeEdit(this, 0, true);
    m_elfAidLength = new QLabel(views::BytesText(0), this);
    m_version = MakeEdit(this, 0, true);
    m_emCount = MakeEdit(this, 0, true);
    m_emList = MakeList(this, {{"EM Aid", 240}});
    m_oid = MakeEdit(this, 100);
    InstallHexInputFilter(m_oid);
    m_name = MakeEdit(this, 120);
    m_description = MakeEdit(this, 200);

    auto *browser = new QPushButton(QStringLiteral("Browser"), this);
    auto *analyze = new QPushButton(QStringLiteral("Analyze"), this);
    auto *clear = new QPushButton(QStringLiteral("Clear"), this);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path);
    pathRow->addWidget(browser);
    pathRow->addWidget(analyze);
    pathRow->addWidget(clear);
    form->addRow(QStringLiteral("ELF Path:"), pathRow);
    form->addRow(QStringLiteral("ELF Name:"), m_elfName);
    form->addRow(QStringLiteral("ELF Aid:"), WithLength(m_elfAid, m_elfAidLength));
    form->addRow(QStringLiteral("Version:"), m_version);
    form->addRow(QStringLiteral("EM Count:"), m_emCount);
    form->addRow(QStringLiteral("EM List:"), m_emList);
    layout->addLayout(form);
    auto *group = new QGroupBox(QStringLiteral("Profile Information"), this);
    auto *profile = new QFormLayout(group);
    profile->addRow(QStringLiteral("OID(Hex):"), m_oid);
    profile->addRow(QStringLiteral("Name:"), m_name);
    profile->addRow(QStringLiteral("Description:"), m_description);
    layout->addWidget(group);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    connect(browser, &QPushButton::clicked, this, &CNewModifyLoadFileInforDlg::OnBnClickedBrowser);
    connect(analyze, &QPushButton::clicked, this, &CNewModifyLoadFileInforDlg::OnBnClickedAnalyze);
    connect(clear, &QPushButton::clicked, this, &CNewModifyLoadFileInforDlg::OnBnClickedClear);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNewModifyLoadFileInforDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // In modify mode only the path, OID, name and description come from the old record. The ELF
    // fields and the module list are read anew from the file, so the path must be set before
    // Analyze runs. The silent flag spares the user a success message on every opening.
    if (modifyRow >= 0) {
        m_path->setText(Q(start.path));
        m_oid->setText(Q(start.oid));
        m_name->setText(Q(start.name));
        m_description->setText(Q(start.description));
        Analyze(true);
    }
}

// Opens the chooser in the folder of the current path: "/a/b/x.cap" gives "/a/b", and a path
// without a slash gives an empty start folder. A cancelled choice leaves the path and the earlier
// analysis as they were. After a new choice the ELF fields stay empty until Analyze is pressed.
void CNewModifyLoadFileInforDlg::OnBnClickedBrowser()
{
    const QString path = m_path->text();
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString chosen = ChooseCapFile(this, slash < 0 ? QString() : path.left(slash));
    if (chosen.isEmpty())
        return;
    m_path->setText(chosen);
    // A new file needs its own analysis: the fields never mix two CAP files.
    OnBnClickedClear();
}

void CNewModifyLoadFileInforDlg::OnBnClickedAnalyze()
{
    Analyze(false);
}

// Loads the file at the path and fills the ELF fields and m_modules. Silent holds back the
// empty-path and success messages, but a parse failure is always reported.
void CNewModifyLoadFileInforDlg::Analyze(bool silent)
{
    if (m_path->text().isEmpty()) {
        if (!silent)
            msgbox::Show(this, QStringLiteral("ELF Path can't empty"));
        return;
    }
    // Old results go before the load, so a failed parse leaves empty fields and not the values of
    // the previous file.
    OnBnClickedClear();
    // m_cap is a member used again by each analysis, so it is reset before every load.
    m_cap.Reset();
    if (m_cap.Load(S(m_path->text().left(1023))) != CapFile::kOk) {
        msgbox::Show(this, QStringLiteral("Parse ELF failed!!"));
        return;
    }
    const project::LoadFileAnalysis a = project::AnalyzeLoadFile(m_cap);
    m_elfName->setText(Q(a.loadFileName));
    m_elfAid->setText(Q(a.loadFileAid));
    // The length comes from the parsed package AID, in bytes, and not from the text in the field.
    m_elfAidLength->setText(views::BytesText(static_cast<int>(m_cap.GetPackageAidLength())));
    m_version->setText(Q(a.version));
    m_emCount->setText(QString::number(a.moduleAids.size()));
    // Record() takes the modules from this copy, not from the list widget, so both must be set
    // from the same analysis.
    m_modules = a.moduleAids;
    ShowModules(m_emList, m_modules);
    if (!silent)
        msgbox::Show(this, QStringLiteral("Analyze ELF successful"));
}

// Drops only what an analysis produced. The path, OID, name and description stay, which lets
// Analyze call this first without losing the user's input.
void CNewModifyLoadFileInforDlg::OnBnClickedClear()
{
    m_elfName->clear();
    m_elfAid->clear();
    m_version->clear();
    m_emCount->clear();
    m_elfAidLength->setText(views::BytesText(0));
    m_modules.clear();
    m_emList->clear();
}

// The values are matched by position to the record's members: path, load file name, load file AID,
// version, modules, OID, name, description. Most are strings, so a swapped pair would still
// compile.
project::LoadFileProfileRecord CNewModifyLoadFileInforDlg::Record() const
{
    return {S(m_path->text()), S(m_elfName->text()), S(m_elfAid->text()), S(m_version->text()),
            m_modules,         S(m_oid->text()),     S(m_name->text()),   S(m_description->text())};
}

// An empty string from the check means success. On failure the message is shown and the dialog
// stays open with its input. The page's records and the row being changed (-1 for a new profile)
// go into the check with the new values.
void CNewModifyLoadFileInforDlg::OnOK()
{
    const project::LoadFileProfileRecord r = Record();
    const std::string failure =
        project::CheckLoadFileProfile({r.path, r.loadFileAid, r.moduleAids.size(), r.oid, r.name},
                                      m_page->Records(), m_modifyRow);
    if (!failure.empty()) {
        msgbox::Show(this, Q(failure));
        return;
    }
    accept();
}

CNewProjectLoadFileProfilePage::CNewProjectLoadFileProfilePage(QWidget *parent)
    : QWizardPage(parent)
{
    setTitle(QStringLiteral("New Project Load File Profile Page"));
    m_list = MakeList(
        this, {{"OID", 120}, {"Name", 100}, {"Aid", 220}, {"Ver", 50}, {"Description", 220}});
    m_oid = MakeEdit(this, 0, true);
    m_name = MakeEdit(this, 0, true);
    m_elfName = MakeEdit(this, 0, true);
    m_elfAid = MakeEdit(this, 0, true);
    m_elfAidLength = new QLabel(views::BytesText(0), this);
    m_version = MakeEdit(this, 0, true);
    m_emList = MakeList(this, {{"EM Aid", 240}});
    m_description = MakeEdit(this, 0, true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    // Profiles are not removed ("--" does nothing): records and rows stay aligned by index.
    AddListButtons(layout, this, [this] { OnBnClickedAdd(); }, {});
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("OID:"), m_oid);
    form->addRow(QStringLiteral("Name:"), m_name);
    form->addRow(QStringLiteral("ELF Name:"), m_elfName);
    form->addRow(QStringLiteral("ELF Aid:"), WithLength(m_elfAid, m_elfAidLength));
    form->addRow(QStringLiteral("Version:"), m_version);
    form->addRow(QStringLiteral("EM List:"), m_emList);
    form->addRow(QStringLiteral("Description:"), m_description);
    layout->addLayout(form);

    // Both handlers get the row index, which they use directly as an index into m_records.
    OnRowClicks(
        m_list, [this](int row) { OnNMClickList(row); }, [this](int row) { OnNMDblclkList(row); });
}

void CNewProjectLoadFileProfilePage::OnBnClickedAdd()
{
    // The limit is tested before the dialog opens, so the user does not fill in a profile that
    // would then be refused.
    if (m_records.size() >= project::kMaxProfiles) {
        msgbox::Show(this, QString::fromLatin1(project::kCapacityMessage));
        return;
    }
    CNewModifyLoadFileInforDlg dialog(this, -1, {}, this);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    // The dialog is a local object and its widgets still exist after it closes, so Record() can
    // read them here. The record and its row are both added at the end, which keeps their indexes
    // equal.
    m_records.push_back(dialog.Record());
    AppendRow(m_list, RowOf(m_records.back()));
}

void CNewProjectLoadFileProfilePage::OnNMClickList(int row)
{
    // The test for a negative row must come before the cast to size_t, which would turn -1 into a
    // huge index.
    if (row < 0 || row >= static_cast<int>(m_records.size()))
        return;
    const project::LoadFileProfileRecord &r = m_records[static_cast<size_t>(row)];
    m_oid->setText(Q(r.oid));
    m_name->setText(Q(r.name));
    m_description->setText(Q(r.description));
    m_elfName->setText(Q(r.loadFileName));
    m_elfAid->setText(Q(r.loadFileAid));
    // The record keeps the AID as text with two hex digits per byte, so 14 characters show as 7
    // bytes.
    m_elfAidLength->setText(views::BytesText(static_cast<int>(r.loadFileAid.size() / 2)));
    m_version->setText(Q(r.version));
    ShowModules(m_emList, r.moduleAids);
}

// Opens the dialog on the stored record. The record is replaced only after OK; a cancel changes
// nothing.
void CNewProjectLoadFileProfilePage::OnNMDblclkList(int row)
{
    if (row < 0 || row >= static_cast<int>(m_records.size()))
        return;
    CNewModifyLoadFileInforDlg dialog(this, row, m_records[static_cast<size_t>(row)], this);
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    Store(row, dialog.Record());
}

// Updates the record and its row in one place so they cannot drift apart. It does not check the
// row; the caller has done so.
void CNewProjectLoadFileProfilePage::Store(int row, const project::LoadFileProfileRecord &record)
{
    m_records[static_cast<size_t>(row)] = record;
    SetRowTexts(m_list, row, RowOf(record));
}

bool CNewProjectLoadFileProfilePage::IsOidOrAidUsed(const std::string &oid, const std::string &aid,
                                                    int skip) const
{
    return project::IsOidOrAidUsed(m_records, oid, aid, skip);
}

} // namespace project_ui
