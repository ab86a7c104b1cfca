/*
 * Runs the two dialogs that add or change an application instance or a load-file instance. Most
 * values are not typed but picked: a link opens a picker over the page's records, its rowPicked
 * signal comes back with the choice, and the handler copies the texts into the dialog's fields.
 * The fields are the only state of the edit; Record() reads them back, and OnOK checks that record
 * against the page's instances before accepting. The dialogs never write to the page, which stores
 * Record() itself after an accepted run.
 */
#include "scripting/ui/project/instance_dialogs.h"

#include "app/message_box.h"
#include "controls/hyper_link_static.h"
#include "scripting/ui/project/card_profile_page.h"
#include "scripting/ui/project/profile_pickers.h"
#include "scripting/ui/project/project_widgets.h"
#include "views/app_sd_select_dlg.h"
#include "views/form_kit.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace project_ui {

namespace {

constexpr QSize kDialogSize(1000, 560);

// Puts several widgets, left to right, into one field of a form. The zero margins keep such a
// field in line with the plain edits above and below it. The widgets become children of the new
// box, whatever parent they were created with.
QWidget *Row(QWidget *parent, std::initializer_list<QWidget *> widgets)
{
    auto *box = new QWidget(parent);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget *w : widgets)
        row->addWidget(w);
    return box;
}

// The "Load File Information" group with its link.
QGroupBox *LoadFileGroup(QWidget *parent, LoadFileFields &fields, CHyperLinkStatic *&link,
                         std::function<void()> clicked)
{
    auto *group = new QGroupBox(QStringLiteral("Load File Information"), parent);
    fields.oid = MakeEdit(group, 0, true);
    fields.name = MakeEdit(group, 0, true);
    fields.aid = MakeEdit(group, 0, true);
    fields.aidLength = new QLabel(views::BytesText(0), group);
    fields.description = MakeEdit(group, 0, true);
    link = MakeLink(QStringLiteral("Select Load File"), group, std::move(clicked));
    auto *form = new QFormLayout(group);
    form->addRow(QStringLiteral("OID(Hex):"), Row(group, {fields.oid, link}));
    form->addRow(QStringLiteral("Name:"), fields.name);
    form->addRow(QStringLiteral("Aid:"), Row(group, {fields.aid, fields.aidLength}));
    form->addRow(QStringLiteral("Description:"), fields.description);
    return group;
}

// name: the profile's name after a pick, the package name when a stored instance is reopened.
void ShowLoadFile(const LoadFileFields &fields, const project::LoadFileProfileRecord &record,
                  const std::string &name)
{
    fields.oid->setText(Q(record.oid));
    fields.name->setText(Q(name));
    fields.aid->setText(Q(record.loadFileAid));
    // The AID is hex text with two digits to a byte: 14 characters give 7 bytes. The division
    // drops an odd last digit.
    fields.aidLength->setText(views::BytesText(static_cast<int>(record.loadFileAid.size() / 2)));
    fields.description->setText(Q(record.description));
}

// Shows the stored load-file OID's profile (its package name) when there is one.
void LoadInstance(const LoadFileFields &fields, const CNewProjectCardProfilePage *page,
                  const std::string &loadFileOid)
{
    // The OID is set before the lookup so that it stays in its field, and therefore in Record(),
    // even when the profile is no longer in the list. The other fields are then left empty.
    fields.oid->setText(Q(loadFileOid));
    if (const project::LoadFileProfileRecord *r =
            project::FindLoadFile(page->LoadFileProfiles(), loadFileOid))
        ShowLoadFile(fields, *r, r->loadFileName);
}

// The result points into the page's vector, so it is for immediate use only and must not be kept.
// An index outside the records gives null, and the callers then leave their fields as they are.
const project::LoadFileProfileRecord *PickedLoadFile(const CNewProjectCardProfilePage *page,
                                                     int index)
{
    const auto &records = page->LoadFileProfiles();
    return index >= 0 && index < static_cast<int>(records.size())
               ? &records[static_cast<size_t>(index)]
               : nullptr;
}

// The OK button runs the given function instead of QDialog::accept, so a failed check can keep the
// dialog open. Cancel closes it without any check.
QDialogButtonBox *OkCancel(QDialog *dialog, std::function<void()> ok)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, std::move(ok));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// An empty text means that the check passed. Otherwise the message is shown and the caller must
// not accept.
bool Refused(QWidget *owner, const std::string &failure)
{
    if (failure.empty())
        return false;
    msgbox::Show(owner, Q(failure));
    return true;
}

} // namespace

// Builds in a fixed order: widgets, pickers, signal connections, then the contents. The page is
// kept as a plain pointer and must outlive the dialog.
CNewModifyApplicationInstanceInforDlg::CNewModifyApplicationInstanceInforDlg(
    CNewProjectCardProfilePage *page, int modifyRow, const project::AppInstanceRecord &start,
    QWidget *parent)
    : QDialog(parent), m_page(page), m_modifyRow(modifyRow)
{
    setWindowTitle(QStringLiteral("New Modify Application Instance Information"));
    // Room for the pickers beside their links.
    resize(kDialogSize);
    auto *layout = new QVBoxLayout(this);

    auto *app = new QGroupBox(QStringLiteral("New Application Information"), this);
    m_profileOid = MakeEdit(app, 0, true);
    m_type = MakeEdit(app, 0, true);
    m_name = MakeEdit(app, 0, true);
    m_description = MakeEdit(app, 200, true);
    m_appAid = MakeEdit(app, 32);
    InstallHexInputFilter(m_appAid);
    m_appAidLength = new QLabel(views::BytesText(0), app);
    // The lambda reads m_profilePicker when clicked, not now, which is why the picker can be
    // created further down. The present OID goes along with the request.
    m_profileLink = MakeLink(QStringLiteral(" Select Application Profile"), app, [this] {
        m_profilePicker->OfferChoice(m_profileLink, m_profileOid->text());
    });
    auto *appForm = new QFormLayout(app);
    appForm->addRow(QStringLiteral("OID(Hex):"), Row(app, {m_profileOid, m_profileLink}));
    appForm->addRow(QStringLiteral("Type:"), m_type);
    appForm->addRow(QStringLiteral("Name:"), m_name);
    appForm->addRow(QStringLiteral("Description:"), m_description);
    appForm->addRow(QStringLiteral("App Aid:"), Row(app, {m_appAid, m_appAidLength}));
    layout->addWidget(app);

    layout->addWidget(LoadFileGroup(this, m_loadFile, m_loadFileLink, [this] {
        m_loadFilePicker->OfferChoice(m_loadFileLink, m_loadFile.oid->text());
    }));

    auto *sd = new QGroupBox(QStringLiteral("Security Domain Information"), this);
    m_self = new QRadioButton(QStringLiteral("Self"), sd);
    m_another = new QRadioButton(QStringLiteral("Another"), sd);
    m_sdAid = MakeEdit(sd, 0, true);
    m_sdLink = MakeLink(QStringLiteral(" Select Security Domain"), sd,
                        [this] { m_sdPicker->OfferChoice(m_sdLink, m_sdAid->text()); });
    auto *sdForm = new QFormLayout(sd);
    // Row gives both radio buttons the same parent, which is what makes Qt treat them as an
    // exclusive pair.
    sdForm->addRow(Row(sd, {m_self, m_another}));
    sdForm->addRow(QStringLiteral("Aid:"), Row(sd, {m_sdAid, m_sdLink}));
    layout->addWidget(sd);
    layout->addWidget(OkCancel(this, [this] { OnOK(); }));

    // The pickers are hidden children raised over the dialog when their link is clicked.
    m_profilePicker = new CAppAndSDProfileSelectDlg(this);
    // The pickers get the address of the page's vectors, and a pick comes back as an index into
    // them. The handlers look that index up in the same vector, so the order must not change in
    // between.
    m_profilePicker->SetRecords(&page->AppProfiles());
    m_loadFilePicker = new CLoadFileSelectDlg(this);
    m_loadFilePicker->SetRecords(&page->LoadFileProfiles());
    m_sdPicker = new views::CAppSDSelectDlg(this);
    m_sdPicker->SetRecords(page->SdRecords());
    connect(m_profilePicker, &CAppAndSDProfileSelectDlg::rowPicked, this,
            &CNewModifyApplicationInstanceInforDlg::OnAppProfilePicked);
    connect(m_loadFilePicker, &CLoadFileSelectDlg::rowPicked, this,
            &CNewModifyApplicationInstanceInforDlg::OnLoadFilePicked);
    connect(m_sdPicker, &views::CAppSDSelectDlg::rowPicked, this,
            &CNewModifyApplicationInstanceInforDlg::OnSdPicked);
    connect(m_self, &QRadioButton::clicked, this,
            &CNewModifyApplicationInstanceInforDlg::OnBnClickedSelf);
    connect(m_another, &QRadioButton::clicked, this,
            &CNewModifyApplicationInstanceInforDlg::OnBnClickedAnother);

    // A new instance has only its initial choice of buttons; a stored one gets its texts first and
    // then the choice that follows from its type and its two AIDs.
    if (modifyRow < 0) {
        ApplySdChoice(project::NewInstanceSdChoice());
    } else {
        m_profileOid->setText(Q(start.oid));
        m_type->setText(Q(start.type));
        m_name->setText(Q(start.name));
        m_description->setText(Q(start.description));
        m_appAid->setText(Q(start.aid));
        m_sdAid->setText(Q(start.sdAid));
        LoadInstance(m_loadFile, page, start.loadFileOid);
        ApplySdChoice(project::StoredInstanceSdChoice(start.type, start.aid, start.sdAid));
    }
    // The text was set before textChanged is connected, so loading does not run OnEnChangeAppAid
    // and cannot touch the stored security-domain AID. The length label therefore has to be set by
    // hand here. LengthText is given the number of characters, while BytesText gets a number of
    // bytes.
    m_appAidLength->setText(views::LengthText(static_cast<int>(m_appAid->text().size())));
    connect(m_appAid, &QLineEdit::textChanged, this,
            &CNewModifyApplicationInstanceInforDlg::OnEnChangeAppAid);
}

// Sets the state of the buttons and the link but not the AID text. The buttons are wired to
// clicked, which setChecked does not emit, so OnBnClickedSelf and OnBnClickedAnother do not run
// from here.
void CNewModifyApplicationInstanceInforDlg::ApplySdChoice(const project::SdChoice &choice)
{
    m_self->setEnabled(choice.selfEnabled);
    m_another->setEnabled(choice.anotherEnabled);
    // When the choice moves from Self to Another, Qt ignores this call, because the checked button
    // of an exclusive pair cannot be unchecked directly. Checking the other one on the next line
    // makes the switch.
    m_self->setChecked(choice.selfChecked);
    m_another->setChecked(choice.anotherChecked);
    m_sdLink->setEnabled(choice.linkEnabled);
}

void CNewModifyApplicationInstanceInforDlg::OnAppProfilePicked(int index)
{
    const auto &profiles = m_page->AppProfiles();
    if (index < 0 || index >= static_cast<int>(profiles.size()))
        return;
    const project::AppProfileRecord &p = profiles[static_cast<size_t>(index)];
    m_profileOid->setText(Q(p.oid));
    m_name->setText(Q(p.name));
    m_description->setText(Q(p.description));
    m_type->setText(Q(p.type));
    // A security domain starts out with its own AID as its security domain. For other types the
    // field is emptied, so that an AID from an earlier pick does not remain.
    if (project::IsSecurityDomainType(p.type))
        m_sdAid->setText(m_appAid->text());
    else
        m_sdAid->clear();
    ApplySdChoice(project::PickedProfileSdChoice(p.type));
}

void CNewModifyApplicationInstanceInforDlg::OnLoadFilePicked(int index)
{
    if (const project::LoadFileProfileRecord *r = PickedLoadFile(m_page, index))
        ShowLoadFile(m_loadFile, *r, r->name);
}

// The signal's index is not used here; the picker itself supplies the text of the chosen row.
void CNewModifyApplicationInstanceInforDlg::OnSdPicked()
{
    m_sdAid->setText(m_sdPicker->ChosenText());
}

// Copies the application's AID as it stands now and blocks the link, since there is nothing to
// pick.
void CNewModifyApplicationInstanceInforDlg::OnBnClickedSelf()
{
    m_sdAid->setText(m_appAid->text());
    m_sdLink->setEnabled(false);
}

// Only opens the way to the picker. The AID shown stays until a row is picked.
void CNewModifyApplicationInstanceInforDlg::OnBnClickedAnother()
{
    m_sdLink->setEnabled(true);
}

void CNewModifyApplicationInstanceInforDlg::OnEnChangeAppAid()
{
    m_appAidLength->setText(views::LengthText(static_cast<int>(m_appAid->text().size())));
    // With Self checked and a security-domain type, the security-domain AID follows each
    // keystroke: typing "A0" makes both fields "A0". With Another checked, the picked AID must not
    // be overwritten.
    if (m_self->isChecked() && project::IsSecurityDomainType(S(m_type->text())))
        m_sdAid->setText(m_appAid->text());
}

// The values follow the field order of AppInstanceRecord. Of the load file only the OID is stored;
// its name, AID and description are looked up again by LoadInstance on reopening.
project::AppInstanceRecord CNewModifyApplicationInstanceInforDlg::Record() const
{
    return {S(m_profileOid->text()), S(m_type->text()),  S(m_name->text()),
            S(m_appAid->text()),     S(m_sdAid->text()), S(m_loadFile.oid->text()),
            S(m_description->text())};
}

void CNewModifyApplicationInstanceInforDlg::OnOK()
{
    // The page refreshes InstanceRecords() after every change, so the comparison covers the
    // instances now in its list. m_modifyRow is the row being changed, -1 for a new one.
    if (!Refused(this, project::CheckAppInstance(Record(), m_page->InstanceRecords(), m_modifyRow)))
        accept();
}

CNewLoadFileInstanceDlg::CNewLoadFileInstanceDlg(CNewProjectCardProfilePage *page, int modifyRow,
                                                 const project::LoadFileInstanceRecord &start,
                                                 QWidget *parent)
    : QDialog(parent), m_page(page), m_modifyRow(modifyRow)
{
    setWindowTitle(QStringLiteral("New Modify Load File Instance Information"));
    resize(kDialogSize);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(LoadFileGroup(this, m_loadFile, m_loadFileLink, [this] {
        m_loadFilePicker->OfferChoice(m_loadFileLink, m_loadFile.oid->text());
    }));
    auto *sd = new QGroupBox(QStringLiteral("Security Domain Information"), this);
    m_sdAid = MakeEdit(sd, 0, true);
    m_sdLink = MakeLink(QStringLiteral(" Select Security Domain"), sd,
                        [this] { m_sdPicker->OfferChoice(m_sdLink, m_sdAid->text()); });
    auto *sdForm = new QFormLayout(sd);
    // Unlike the application dialog there is no Self or Another here: a load file has no AID field
    // to follow, so the security domain comes from the picker or from the stored record.
    sdForm->addRow(QStringLiteral("Aid:"), Row(sd, {m_sdAid, m_sdLink}));
    layout->addWidget(sd);
    auto *instance = new QGroupBox(QStringLiteral("Load File Instance Information"), this);
    m_label = MakeEdit(instance, 100);
    auto *instanceForm = new QFormLayout(instance);
    instanceForm->addRow(QStringLiteral("Label:"), m_label);
    layout->addWidget(instance);
    layout->addWidget(OkCancel(this, [this] { OnOK(); }));

    m_loadFilePicker = new CLoadFileSelectDlg(this);
    m_loadFilePicker->SetRecords(&page->LoadFileProfiles());
    m_sdPicker = new views::CAppSDSelectDlg(this);
    m_sdPicker->SetRecords(page->SdRecords());
    connect(m_loadFilePicker, &CLoadFileSelectDlg::rowPicked, this,
            &CNewLoadFileInstanceDlg::OnLoadFilePicked);
    connect(m_sdPicker, &views::CAppSDSelectDlg::rowPicked, this,
            &CNewLoadFileInstanceDlg::OnSdPicked);

    // A new instance needs no else branch, as its fields simply start empty. Nothing is connected
    // to the changes of these edits, so loading them has no side effects.
    if (modifyRow >= 0) {
        LoadInstance(m_loadFile, page, start.loadFileOid);
        m_sdAid->setText(Q(start.sdAid));
        m_label->setText(Q(start.label));
    }
}

void CNewLoadFileInstanceDlg::OnLoadFilePicked(int index)
{
    // Shows the profile's name, whereas LoadInstance shows the package name. Record() does not
    // read that field, so the difference is not stored.
    if (const project::LoadFileProfileRecord *r = PickedLoadFile(m_page, index))
        ShowLoadFile(m_loadFile, *r, r->name);
}

void CNewLoadFileInstanceDlg::OnSdPicked()
{
    m_sdAid->setText(m_sdPicker->ChosenText());
}

// The texts of the group other than the OID are for display only and do not enter the record.
project::LoadFileInstanceRecord CNewLoadFileInstanceDlg::Record() const
{
    return {S(m_loadFile.oid->text()), S(m_sdAid->text()), S(m_label->text())};
}

void CNewLoadFileInstanceDlg::OnOK()
{
    // Compares with the page's own vector of load-file instances, which holds each change as soon
    // as it is stored.
    if (!Refused(this, project::CheckLoadFileInstance(Record(), m_page->LoadFileInstances(),
                                                      m_modifyRow)))
        accept();
}

} // namespace project_ui
