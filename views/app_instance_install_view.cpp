/*
 * Builds the page for installing application instances, making them selectable, personalizing them
 * and updating their registry entry, next to lists of what the card holds. Picking a list row
 * copies AIDs and privileges into the input groups. Each action button checks its own group, saves
 * that group's texts, converts them to bytes in a request and gives the card work to the runner
 * with a result box. The listing buttons fill the lists through m_listing. Widgets must exist
 * before the settings are bound, and bindings before they are loaded.
 */
#include "views/app_instance_install_view.h"

#include "app/card_operation_runner.h"
#include "controls/editable_list_ctrl.h"
#include "engine/operations/card_operations.h"
#include "views/field_rules.h"
#include "views/privilege_panels.h"
#include "views/privileges_map_dlg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace views {

namespace {

const char *const kSection = "AppInstanceInstall";
// Sizes handed over with each settings binding. They are larger than the matching input limits,
// such as 100 against 32 AID digits and 10 against 6 privilege digits.
constexpr size_t kAidRead = 100;
constexpr size_t kParamRead = 1024;
constexpr size_t kPrivilegesRead = 10;
// An AID has at most 16 bytes, which is 32 hex digits; the privileges take three bytes, which is
// 6.
constexpr int kAidDigits = 32;
constexpr int kPrivilegeDigits = 6;

QCheckBox *AutoTokenBox(QWidget *parent)
{
    return MakeCheckBox("Auto Token", parent, false);
}

// Fills columns 0 and 1 of the row. Column 2 stays free, and the registry and make-selectable
// groups put their View Show button there.
QLineEdit *PrivilegesEdit(QGridLayout *grid, int row, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    LimitInput(edit, kPrivilegeDigits, true);
    grid->addWidget(new QLabel(QStringLiteral("App Privileges:"), parent), row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

} // namespace

// The order of the calls matters. CreateControls makes the list widgets whose pointers the listing
// receives and the edits that BindSettings registers; LoadSettings then works on the registered
// fields. Moving a step up would hand on pointers that are not set yet.
CAppInstanceInstallView::CAppInstanceInstallView(CardOperationRunner &runner, QWidget *parent)
    : QWidget(parent), m_runner(runner), m_settings(IniSection(kSection))
{
    setObjectName(QStringLiteral("AppInstanceInstallView"));
    CreateControls();
    m_listing =
        std::make_unique<CardContentListing>(ContentLists{m_listElf, m_listModules, m_listApps});
    BindSettings();
    LoadSettings();
}

// Defined here, where the includes make CardContentListing a complete type, as deleting the object
// held by m_listing requires.
CAppInstanceInstallView::~CAppInstanceInstallView() = default;

void CAppInstanceInstallView::CreateControls()
{
    auto *top = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right, 1);

    auto *elfGroup =
        new QGroupBox(QStringLiteral("Card Executable Load Files and Executable Modules"), this);
    auto *appGroup = new QGroupBox(QStringLiteral("Card App Instance"), this);
    CreateListingGroups(elfGroup, appGroup);
    left->addWidget(elfGroup, 1);
    left->addWidget(CreateInstallGroup());
    right->addWidget(appGroup, 1);
    right->addWidget(CreateRegistryGroup());
    right->addWidget(CreateSelectableGroup());
    right->addWidget(CreatePersonalizationGroup());

    // Holds copies of the field structs, so it has to be filled after the group functions have
    // created the edits. LoadSettings passes it on to show the byte lengths. A new hex field must
    // be added here too; the privileges are plain edits and are not part of it.
    m_lengthFields = {m_install.elfAid,        m_install.moduleAid,  m_install.appAid,
                      m_install.specificParam, m_install.otherParam, m_install.token,
                      m_selectable.param,      m_selectable.token,   m_selectable.appAid,
                      m_personalizationAid,    m_registry.appAid,    m_registry.sdAid,
                      m_registry.param,        m_registry.token};
}

void CAppInstanceInstallView::CreateListingGroups(QWidget *elfGroup, QWidget *appGroup)
{
    auto *elfLayout = new QGridLayout(elfGroup);
    QPushButton *getElf = MakeButton("Get Card Content", elfGroup);
    m_chkElfRegistry = MakeCheckBox("GP Registry related data", elfGroup);
    m_chkElfTags = MakeCheckBox("(ELF) Tag(5C) List", elfGroup);
    QPushButton *clearElf = MakeButton("Clear", elfGroup);
    // The ids given to the lists come back in listClicked, and OnListItemPicked uses them to tell
    // the lists apart.
    m_listElf = new CEditAbleListCtrl(elfGroup, kLoadFileListId);
    m_listModules = new CEditAbleListCtrl(elfGroup, kModuleListId);
    SetUpLoadFileList(m_listElf, false);
    SetUpModuleList(m_listModules);
    auto *elfButtons = new QHBoxLayout;
    for (QWidget *w :
         std::initializer_list<QWidget *>{getElf, m_chkElfRegistry, m_chkElfTags, clearElf})
        elfButtons->addWidget(w);
    elfButtons->addStretch(1);
    // The button row spans both columns. The lists below share the width 3 to 1 in favour of the
    // load files.
    elfLayout->addLayout(elfButtons, 0, 0, 1, 2);
    elfLayout->addWidget(m_listElf, 1, 0);
    elfLayout->addWidget(m_listModules, 1, 1);
    elfLayout->setColumnStretch(0, 3);
    elfLayout->setColumnStretch(1, 1);

    auto *appLayout = new QGridLayout(appGroup);
    QPushButton *getApp = MakeButton("Get Card Content", appGroup);
    m_chkAppRegistry = MakeCheckBox("GP Registry related data", appGroup);
    m_chkAppTags = MakeCheckBox("(App) Tag(5C) List", appGroup);
    QPushButton *clearApp = MakeButton("Clear", appGroup);
    m_listApps = new CEditAbleListCtrl(appGroup, kApplicationListId);
    SetUpApplicationList(m_listApps, false);
    auto *appButtons = new QHBoxLayout;
    for (QWidget *w :
         std::initializer_list<QWidget *>{getApp, m_chkAppRegistry, m_chkAppTags, clearApp})
        appButtons->addWidget(w);
    appButtons->addStretch(1);
    appLayout->addLayout(appButtons, 0, 0);
    appLayout->addWidget(m_listApps, 1, 0);

    // The view is the context object of these connections, so Qt drops them when the view is
    // destroyed and no lambda runs on a dead this.
    connect(getElf, &QPushButton::clicked, this, [this] { OnBnClickedGetElfContent(); });
    connect(getApp, &QPushButton::clicked, this, [this] { OnBnClickedGetAppContent(); });
    connect(clearElf, &QPushButton::clicked, this, [this] { OnBnClickedClearElfLists(); });
    connect(clearApp, &QPushButton::clicked, this, [this] { OnBnClickedClearAppList(); });
    for (CEditAbleListCtrl *list : {m_listElf, m_listModules, m_listApps})
        connect(list, &CEditAbleListCtrl::listClicked, this,
                [this](int id) { OnListItemPicked(id); });
}

QWidget *CAppInstanceInstallView::CreateInstallGroup()
{
    auto *group = new QGroupBox(QStringLiteral("App Instance Install"), this);
    auto *grid = new QGridLayout(group);
    // A reference, not a copy: the assignments below fill m_install, which the settings and the
    // install handler use later.
    Install &g = m_install;
    g.elfAid = AddHexField(grid, 0, QStringLiteral("ELF Aid:"), kAidDigits, true);
    g.moduleAid = AddHexField(grid, 1, QStringLiteral("EM Aid:"), kAidDigits);
    g.appAid = AddHexField(grid, 2, QStringLiteral("App Aid:"), kAidDigits);
    g.specificParam = AddHexField(grid, 3, QStringLiteral("Specific Param:"));
    g.otherParam = AddHexField(grid, 4, QStringLiteral("Other Param:"), 1024);
    g.token = AddHexField(grid, 5, QStringLiteral("Token:"));
    auto *boxes = new QHBoxLayout;
    g.makeSelectable = MakeCheckBox("Make Selectable", group);
    g.deleteSame = MakeCheckBox("Delete same app instance", group);
    boxes->addWidget(AutoTokenBox(group));
    boxes->addWidget(g.makeSelectable);
    boxes->addWidget(g.deleteSame);
    boxes->addStretch(1);
    grid->addLayout(boxes, 6, 0, 1, 3);
    g.privileges = PrivilegesEdit(grid, 7, group);
    m_switches = new CPrivilegeSwitchPanel(kSwitchCaptions, group);
    // Bind needs the edit, so the privileges field is created before the panel. The panel offers
    // the same privileges as switches, and this group therefore has no View Show button.
    m_switches->Bind(g.privileges);
    grid->addWidget(m_switches, 8, 0, 1, 3);
    auto *buttons = new QHBoxLayout;
    QPushButton *install = MakeButton("Install", group);
    QPushButton *clear = MakeButton("Clear", group);
    buttons->addStretch(1);
    buttons->addWidget(install);
    buttons->addWidget(clear);
    grid->addLayout(buttons, 9, 0, 1, 3);
    connect(install, &QPushButton::clicked, this, [this] { OnBnClickedInstall(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnBnClickedClearInstall(); });
    return group;
}

QWidget *CAppInstanceInstallView::CreateRegistryGroup()
{
    auto *group = new QGroupBox(QStringLiteral("App Instance Registry Update"), this);
    auto *grid = new QGridLayout(group);
    Registry &g = m_registry;
    g.appAid = AddHexField(grid, 0, QStringLiteral("App Aid:"), kAidDigits);
    g.sdAid = AddHexField(grid, 1, QStringLiteral("SD Aid:"), kAidDigits);
    g.privileges = PrivilegesEdit(grid, 2, group);
    QPushButton *show = MakeButton("View Show", group);
    // Row 2, column 2: beside the privileges edit created just above. If that row number changes,
    // this one must change with it.
    grid->addWidget(show, 2, 2);
    g.param = AddHexField(grid, 3, QStringLiteral("Param:"));
    g.token = AddHexField(grid, 4, QStringLiteral("Token:"), 512);
    auto *buttons = new QHBoxLayout;
    QPushButton *update = MakeButton("Registry Update", group);
    buttons->addWidget(AutoTokenBox(group));
    buttons->addStretch(1);
    buttons->addWidget(update);
    // The group's Clear has no action of its own.
    buttons->addWidget(MakeButton("Clear", group));
    grid->addLayout(buttons, 5, 0, 1, 3);
    // The member is read at the click, not when the connection is made, so the dialog works on the
    // edit this group owns.
    connect(show, &QPushButton::clicked, this, [this] { ViewPrivileges(m_registry.privileges); });
    connect(update, &QPushButton::clicked, this, [this] { OnBnClickedRegistryUpdate(); });
    return group;
}

QWidget *CAppInstanceInstallView::CreateSelectableGroup()
{
    auto *group = new QGroupBox(QStringLiteral("App Instance Make Selectable"), this);
    auto *grid = new QGridLayout(group);
    // Again a reference, so the fields land in m_selectable, where OnBnClickedMakeSelectable and
    // OnListItemPicked reach them.
    MakeSelectable &g = m_selectable;
    g.appAid = AddHexField(grid, 0, QStringLiteral("App Aid:"), kAidDigits);
    g.privileges = PrivilegesEdit(grid, 1, group);
    QPushButton *show = MakeButton("View Show", group);
    grid->addWidget(show, 1, 2);
    g.param = AddHexField(grid, 2, QStringLiteral("Param:"), 512);
    g.token = AddHexField(grid, 3, QStringLiteral("Token:"), 512);
    auto *buttons = new QHBoxLayout;
    QPushButton *select = MakeButton("Make Selectable", group);
    buttons->addWidget(AutoTokenBox(group));
    buttons->addStretch(1);
    buttons->addWidget(select);
    buttons->addWidget(MakeButton("Clear", group));
    grid->addLayout(buttons, 4, 0, 1, 3);
    connect(show, &QPushButton::clicked, this, [this] { ViewPrivileges(m_selectable.privileges); });
    connect(select, &QPushButton::clicked, this, [this] { OnBnClickedMakeSelectable(); });
    return group;
}

QWidget *CAppInstanceInstallView::CreatePersonalizationGroup()
{
    auto *group = new QGroupBox(QStringLiteral("App Instance Personalization"), this);
    auto *grid = new QGridLayout(group);
    m_personalizationAid = AddHexField(grid, 0, QStringLiteral("App Aid:"), kAidDigits);
    QPushButton *personalize = MakeButton("Personnalization", group);
    grid->addWidget(personalize, 0, 3);
    connect(personalize, &QPushButton::clicked, this, [this] { OnBnClickedPersonalization(); });
    return group;
}

// Ties each input to a key in this view's settings section. All groups share the section, so keys
// for similar fields differ by a suffix: the four application AIDs are AppAid, AppAidSelectable,
// AppAidPersonalization and AppAidRegistry. The SaveKeys calls in the click handlers repeat these
// names as literals, so a renamed key has to be changed in both places.
void CAppInstanceInstallView::BindSettings()
{
    FieldBinder &s = m_settings;
    const struct
    {
        QLineEdit *edit;
        const char *key;
        size_t size;
    } texts[] = {
        {m_install.elfAid.edit, "ELFAid", kAidRead},
        {m_install.moduleAid.edit, "EMAid", kAidRead},
        {m_install.appAid.edit, "AppAid", kAidRead},
        {m_install.specificParam.edit, "InstallSpecificParam", kParamRead},
        {m_install.otherParam.edit, "InstallOtherParam", kParamRead},
        {m_install.token.edit, "InstallToken", kParamRead},
        {m_install.privileges, "AppPrivileges", kPrivilegesRead},
        {m_selectable.appAid.edit, "AppAidSelectable", kAidRead},
        {m_selectable.param.edit, "SelectableParam", kParamRead},
        {m_selectable.token.edit, "SelectableToken", kParamRead},
        {m_selectable.privileges, "AppPrivilegesSelectable", kPrivilegesRead},
        {m_personalizationAid.edit, "AppAidPersonalization", kAidRead},
        {m_registry.appAid.edit, "AppAidRegistry", kAidRead},
        {m_registry.sdAid.edit, "SDAidRegistry", kAidRead},
        {m_registry.param.edit, "RegistryParam", kParamRead},
        {m_registry.token.edit, "RegistryToken", kParamRead},
        {m_registry.privileges, "AppPrivilegesRegistry", kPrivilegesRead},
    };
    for (const auto &t : texts)
        s.Text(t.edit, t.key, {}, t.size);
    // The handlers' SaveKeys lists leave these boxes out, because their state is saved on its own
    // and not with an action. The spelling of the keys is part of the stored format; a corrected
    // spelling would no longer find values saved earlier.
    BindClickSavedBoxes(s, {
                               {m_install.makeSelectable, "MakeSelectable"},
                               {m_install.deleteSame, "IsDeleteSameAppAid"},
                               {m_chkElfRegistry, "GPRegistryRelatedData"},
                               {m_chkAppRegistry, "GPRegistryRelatedDataApp"},
                               {m_chkElfTags, "IsELFSepacificTagList"},
                               {m_chkAppTags, "IsAppSepacificTagList"},
                           });
}

// Loading comes first because the other two steps derive from the loaded text: the length labels
// count its digits, and the switches are set from the privileges. A field changed by Load after
// them would leave both out of step.
void CAppInstanceInstallView::LoadSettings()
{
    m_settings.Load();
    ShowByteLengths(m_lengthFields);
    m_switches->SetFromText(m_install.privileges->text());
}

// Runs in three stages: check the group, save its texts, then build the request and start the card
// operation. A failed check returns before any request exists, so the card is not touched.
void CAppInstanceInstallView::OnBnClickedInstall()
{
    const Install &g = m_install;
    // Read once, so that the size checks and the parameters built further down work on the same
    // two texts.
    const QString specific = g.specificParam.Text();
    const QString other = g.otherParam.Text();
    const bool passed =
        Checks(this)
            .Require([&] { return rules::IsAid(g.elfAid.Text()); },
                     QStringLiteral("ELF Aid Length incorrect!!"))
            .Require([&] { return rules::IsAid(g.moduleAid.Text()); },
                     QStringLiteral("EM Aid Length incorrect!!"))
            .Require([&] { return rules::IsAid(g.appAid.Text()); },
                     QStringLiteral("App Aid Length incorrect!!"))
            .Require(
                [&] {
                    // The hex test stands first, so the size is computed only for text that is
                    // empty or whole bytes: "810" fails at once, "8102" goes on to be measured.
                    // The specific part is measured alone here and together with the other part in
                    // the next check, so the message names the field that goes over the limit.
                    return rules::IsEmptyOrEvenHex(specific) &&
                           rules::InstallParametersSize(specific, {}) <= rules::kMaxFieldBytes;
                },
                QStringLiteral("Install Specific Param incorrect!!"))
            .Require(
                [&] {
                    return rules::IsEmptyOrEvenHex(other) &&
                           rules::InstallParametersSize(specific, other) <= rules::kMaxFieldBytes;
                },
                QStringLiteral("Install Other Param incorrect!!"))
            .Require([&] { return rules::IsEmptyOrEvenHex(g.token.Text()); },
                     QStringLiteral("Install token incorrect!!"))
            .Require([&] { return rules::IsPrivileges(g.privileges->text()); },
                     QStringLiteral("App Privileges incorrect!!"))
            .Then([this] {
                // Saved before the card operation starts, so the inputs are kept even when the
                // install fails on the card.
                SaveKeys(m_settings, {"ELFAid", "EMAid", "AppAid", "InstallSpecificParam",
                                      "InstallOtherParam", "InstallToken", "AppPrivileges"});
            })
            .Run();
    if (!passed)
        return;
    InstallRequest request;
    request.elfAid = rules::HexBytes(g.elfAid.Text());
    request.moduleAid = rules::HexBytes(g.moduleAid.Text());
    request.applicationAid = rules::HexBytes(g.appAid.Text());
    request.privileges = rules::HexBytes(g.privileges->text());
    // Joins both parts into one parameter field, from the same pair of texts whose combined size
    // was checked above.
    request.parameters = rules::InstallParameters(specific, other);
    request.token = rules::HexBytes(g.token.Text());
    request.makeSelectable = g.makeSelectable->isChecked() ? 1 : 0;
    // Not a field of the request: it is handed to GpInstallForInstall beside it.
    const uint8_t deleteSame = g.deleteSame->isChecked() ? 1 : 0;
    // The lambda holds copies of the request and the flag. The operation therefore depends neither
    // on this function's locals nor on what the user types into the fields after the click.
    m_runner.Run(
        this, kFullOperation,
        [request, deleteSame] { return GpInstallForInstall(deleteSame, request); },
        ResultBox(this, {QStringLiteral("Install Application Instance"),
                         QStringLiteral("Install Application Instance Successful"),
                         QStringLiteral("Install Application Instance failed")}));
}

// Follows the same path as the install, on the fields of m_selectable: check, save, convert, run.
// The application AID is required, while parameters and token may be empty.
void CAppInstanceInstallView::OnBnClickedMakeSelectable()
{
    const MakeSelectable &g = m_selectable;
    const bool passed =
        Checks(this)
            .Require([&] { return rules::IsAid(g.appAid.Text()); },
                     QStringLiteral("App Aid Length incorrect!!"))
            .Require([&] { return rules::IsEmptyOrEvenHex(g.param.Text()); },
                     QStringLiteral("Make Selectable Param incorrect"))
            .Require([&] { return rules::IsEmptyOrEvenHex(g.token.Text()); },
                     QStringLiteral("Make Selectable token incorrect"))
            .Require([&] { return rules::IsPrivileges(g.privileges->text()); },
                     QStringLiteral("App Privileges incorrect"))
            .Then([this] {
                SaveKeys(m_settings, {"AppAidSelectable", "SelectableParam", "SelectableToken",
                                      "AppPrivilegesSelectable"});
            })
            .Run();
    if (!passed)
        return;
    MakeSelectableRequest request;
    request.applicationAid = rules::HexBytes(g.appAid.Text());
    request.privileges = rules::HexBytes(g.privileges->text());
    request.parameters = rules::HexBytes(g.param.Text());
    request.token = rules::HexBytes(g.token.Text());
    // Unlike the other actions, which pass kFullOperation, this one starts from a default
    // OperationSteps and sets just the message for a failed reset.
    OperationSteps steps;
    steps.resetFailureText = "Reset Reader Drive failed";
    m_runner.Run(
        this, steps, [request] { return GpInstallForMakeSelectable(request); },
        ResultBox(this,
                  {QStringLiteral("Make Selectable"), QStringLiteral("Make Selectable Successful"),
                   QStringLiteral("Make Selectable failed")}));
}

void CAppInstanceInstallView::OnBnClickedPersonalization()
{
    const bool passed = Checks(this)
                            .Require([this] { return rules::IsAid(m_personalizationAid.Text()); },
                                     QStringLiteral("App Aid Length incorrect!!"))
                            .Then([this] { SaveKeys(m_settings, {"AppAidPersonalization"}); })
                            .Run();
    if (!passed)
        return;
    // Converted after the check has passed and copied into the lambda, so the operation uses the
    // AID as it was at the click.
    const std::vector<uint8_t> aid = rules::HexBytes(m_personalizationAid.Text());
    m_runner.Run(
        this, kFullOperation, [aid] { return GpInstallForPersonalization(aid); },
        ResultBox(this, {QStringLiteral("Persionalization"),
                         QStringLiteral("Persionalization Successful!!"),
                         QStringLiteral("Persionalization failed!!")}));
}

// Both AIDs may be left empty here, whereas install and make-selectable insist on an application
// AID. A text that is present must still be a valid AID.
void CAppInstanceInstallView::OnBnClickedRegistryUpdate()
{
    const Registry &g = m_registry;
    const bool passed =
        Checks(this)
            .Require([&] { return rules::IsEmptyOrAid(g.appAid.Text()); },
                     QStringLiteral("App Aid Length incorrect!!"))
            .Require([&] { return rules::IsEmptyOrAid(g.sdAid.Text()); },
                     QStringLiteral("SD Aid Length incorrect!!"))
            .Require([&] { return rules::IsEmptyOrEvenHex(g.param.Text()); },
                     QStringLiteral("Registry Update Param incorrect!!"))
            .Require([&] { return rules::IsEmptyOrEvenHex(g.token.Text()); },
                     QStringLiteral("Registry Update token incorrect!!"))
            .Require([&] { return rules::IsPrivileges(g.privileges->text(), true); },
                     QStringLiteral("App Privileges incorrect!!"))
            .Then([this] {
                // The same five keys that BindSettings gives to this group. The inputs of the
                // other groups are not saved by this action.
                SaveKeys(m_settings, {"AppAidRegistry", "SDAidRegistry", "RegistryParam",
                                      "RegistryToken", "AppPrivilegesRegistry"});
            })
            .Run();
    if (!passed)
        return;
    RegistryUpdateRequest request;
    request.applicationAid = rules::HexBytes(g.appAid.Text());
    request.sdAid = rules::HexBytes(g.sdAid.Text());
    request.privileges = rules::HexBytes(g.privileges->text());
    request.parameters = rules::HexBytes(g.param.Text());
    request.token = rules::HexBytes(g.token.Text());
    m_runner.Run(
        this, kFullOperation, [request] { return GpInstallForRegistryUpdate(request); },
        ResultBox(this, {QStringLiteral("Registry Update"),
                         QStringLiteral("Registry Update Successful!!"),
                         QStringLiteral("Registry Update failed!!")}));
}

// Both lists are emptied together because the module rows belong to a load file; alone they would
// show modules of a row that is gone.
void CAppInstanceInstallView::ClearLoadFileRows()
{
    m_listElf->DeleteAllItems();
    m_listModules->DeleteAllItems();
}

// Old rows go before the card is asked, so a failed listing cannot leave earlier content looking
// current. Only the load files are requested, and the application list keeps its rows.
void CAppInstanceInstallView::OnBnClickedGetElfContent()
{
    ClearLoadFileRows();
    ContentRequest request;
    request.loadFiles = true;
    // The two boxes act independently: one chooses the response format, the other adds the tag
    // list flags. With neither ticked, both values are 0.
    request.format = m_chkElfRegistry->isChecked() ? kGetStatusTagFormat : 0;
    request.tagFlags = m_chkElfTags->isChecked() ? kAskLoadFileTags : 0;
    m_listing->Run(m_runner, this, request);
}

// Counterpart of OnBnClickedGetElfContent for applications. It has its own pair of boxes and
// clears just the application list, so the two halves of the page can be refreshed separately.
void CAppInstanceInstallView::OnBnClickedGetAppContent()
{
    m_listApps->DeleteAllItems();
    ContentRequest request;
    request.applications = true;
    request.format = m_chkAppRegistry->isChecked() ? kGetStatusTagFormat : 0;
    request.tagFlags = m_chkAppTags->isChecked() ? kAskApplicationTags : 0;
    m_listing->Run(m_runner, this, request);
}

// Empties the lists only; AIDs already copied into the input groups stay there.
void CAppInstanceInstallView::OnBnClickedClearElfLists()
{
    ClearLoadFileRows();
}

void CAppInstanceInstallView::OnBnClickedClearAppList()
{
    m_listApps->DeleteAllItems();
}

void CAppInstanceInstallView::OnBnClickedClearInstall()
{
    for (const HexField &f : {m_install.elfAid, m_install.moduleAid, m_install.appAid,
                              m_install.specificParam, m_install.token})
        SetHexField(f, {});
    // In Qt setChecked emits toggled but not clicked, so slots tied to a click do not run for
    // these two changes.
    m_install.deleteSame->setChecked(false);
    m_install.makeSelectable->setChecked(false);
    // Three zero bytes, so no privilege bit is set. The field gets a full-length value and not an
    // empty text.
    m_install.privileges->setText(QStringLiteral("000000"));
}

// Copies the picked row into the input groups. It changes text on the page only: nothing is sent
// to the card, and SaveKeys is not called until an action is started.
void CAppInstanceInstallView::OnListItemPicked(int listId)
{
    switch (listId) {
    case kLoadFileListId:
        // The module list follows the load file selected in the list beside it, so it is shown
        // anew at each pick.
        m_listing->ShowModules(SelectionMark(m_listElf));
        break;
    case kModuleListId: {
        const int elfRow = SelectionMark(m_listElf);
        const int moduleRow = SelectionMark(m_listModules);
        // A module is installed out of its load file, so both AIDs are needed. If either list has
        // no selected row, both fields keep their old text and no mismatched pair can arise.
        if (elfRow < 0 || moduleRow < 0)
            break;
        SetHexField(m_install.elfAid, m_listElf->GetItemText(elfRow, kLoadFileAidColumn));
        SetHexField(m_install.moduleAid, m_listModules->GetItemText(moduleRow, 0));
        break;
    }
    case kApplicationListId: {
        const int row = SelectionMark(m_listApps);
        if (row < 0)
            break;
        const QString aid = m_listApps->GetItemText(row, kApplicationAidColumn);
        const QString privileges = m_listApps->GetItemText(row, kApplicationPrivilegesColumn);
        // One pick prepares three groups: registry update, make selectable and personalization.
        // The install group keeps its own application AID.
        for (const HexField &f : {m_registry.appAid, m_selectable.appAid, m_personalizationAid})
            SetHexField(f, aid);
        // Personalization has no privileges field, so the privileges go to two groups while the
        // AID goes to three.
        m_registry.privileges->setText(privileges);
        m_selectable.privileges->setText(privileges);
        break;
    }
    default:
        break;
    }
}

// Serves the registry and make-selectable groups; the caller passes the edit to work on. exec
// blocks until the dialog closes, and the text is replaced only on acceptance, so a cancel leaves
// the edit as it was. The dialog lives on the stack and is destroyed before its parent, so the
// parent does not delete it a second time.
void CAppInstanceInstallView::ViewPrivileges(QLineEdit *privileges)
{
    CPrivilegesMapDlg dialog(this);
    dialog.SetPrivilegesText(privileges->text());
    if (dialog.exec() == QDialog::Accepted)
        privileges->setText(dialog.PrivilegesText());
}

} // namespace views
