/*
 * Runs four card tasks from one page: analysing a CAP file and loading it, listing and deleting
 * card content, setting an instance's life cycle state, and extradition. Analysis leaves a parsed
 * file in m_cap, which the load needs; a pick in the listings fills the state and extradition
 * fields. The card handlers read the widgets on the GUI thread, copy the values into a request and
 * give closures to the CardOperationRunner, whose completion reports the result.
 */
#include "views/applet_management_view.h"

#include "app/card_operation_runner.h"
#include "app/main_frame.h"
#include "app/message_box.h"
#include "controls/editable_list_ctrl.h"
#include "engine/cap/cap_file.h"
#include "engine/operations/card_operations.h"
#include "util/hex.h"
#include "util/log.h"
#include "util/text.h"
#include "views/field_rules.h"
#include "views/privilege_panels.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <map>
#include <string>

namespace views {

namespace {

const char *const kSection = "CardContentManagement";
// Read limits handed to the settings binder. Those for AIDs and parameters leave room above what
// the limited fields accept: 100 against 32 digits, and 513 against 512.
constexpr size_t kPathRead = 10240;
constexpr size_t kAidRead = 100;
constexpr size_t kParamRead = 513;
// Two hex digits per byte, so 32 digits are the 16 bytes an AID may have at most.
constexpr int kAidDigits = 32;
// Goes with the status request for both entries of the type box; the chosen type only decides
// which states are offered and how their text is parsed.
constexpr uint8_t kApplicationStatusType = 0x40;
// Returned by a worker closure when the user declines its question. The completion callbacks
// compare against it and then show no result box.
constexpr int kCancelled = -1;

const char *const kApplicationType = "Application";
const char *const kSdType = "Security Domain";
// These three entries are compared as whole strings with the items that StateEntries builds. A
// change to the number format, the comma or a state name has to be made on both sides, or the
// comparisons in SetStateQuestion and OnCbnSelchangeNewState silently stop matching.
const char *const kPreviousState = "00,Previous State";
const char *const kLockedEntry = "80,LOCKED";
const char *const kSpecificEntry = "07~7F,Application Specific";
const char *const kAnyAidCaption = "APP/ELF Aid :";

// The CAP components of the analysis report, in the report's order.
const char *const kComponents[] = {
    "Header.cap", "Directory.cap",   "Import.cap", "Applet.cap",       "Class.cap",
    "Method.cap", "StaticField.cap", "Export.cap", "ConstantPool.cap", "RefLocation.cap"};

CAppletManagementView::FileChooser &Chooser()
{
    // A function-local static, built at first use, so one chooser serves every instance of the
    // view. While it is empty, OnBnClickedBrowse opens the Qt file dialog instead.
    static CAppletManagementView::FileChooser chooser;
    return chooser;
}

QLineEdit *ReadOnlyRow(QGridLayout *grid, int row, const char *caption)
{
    // The parent comes from the grid, so the grid must already be installed on its group box;
    // parentWidget() gives null for a layout that has no widget yet.
    auto *edit = new QLineEdit(grid->parentWidget());
    edit->setReadOnly(true);
    grid->addWidget(new QLabel(QString::fromLatin1(caption), grid->parentWidget()), row, 0);
    grid->addWidget(edit, row, 1);
    return edit;
}

bool IsApplicationType(const QString &type)
{
    return type == QLatin1String(kApplicationType);
}

// The value of a state entry or state name on a type: -1 when it names no state.
int StateValue(const QString &type, const QString &text, uint32_t entryForm)
{
    const std::string s = text.toStdString();
    // The callers pass entryForm 1 for a combo box entry such as "80,LOCKED" and 0 for a bare
    // state name such as "LOCKED". Any type text other than "Application", an empty one included,
    // goes to the security domain parser.
    return IsApplicationType(type) ? ParseAppStatusChoice(entryForm, s)
                                   : ParseSdStatusChoice(entryForm, s);
}

std::string Hex(const uint8_t *bytes, uint32_t length)
{
    std::string out;
    return BytesToHexCString(bytes, static_cast<int>(length), out);
}

} // namespace

void CAppletManagementView::SetFileChooser(FileChooser chooser)
{
    // Takes effect for all instances; setting an empty function brings the Qt dialog back.
    Chooser() = std::move(chooser);
}

CAppletManagementView::CAppletManagementView(CardOperationRunner &runner, QWidget *parent)
    : QWidget(parent), m_runner(runner), m_settings(IniSection(kSection))
{
    setObjectName(QStringLiteral("AppletManagementView"));
    // Creation comes first, because the listing helper and the bindings take the widget pointers
    // that it fills in. LoadSettings comes last, as it restores the fields through those bindings.
    CreateControls();
    m_listing = std::make_unique<CardContentListing>(
        ContentLists{m_content.loadFiles, m_content.modules, m_content.applications});
    BindSettings();
    LoadSettings();
}

CAppletManagementView::~CAppletManagementView() = default;

void CAppletManagementView::CreateControls()
{
    auto *top = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    auto *right = new QVBoxLayout;
    // The columns share the width 2 to 3. On the right the content group takes the spare height,
    // while the stretch on the left keeps both groups packed at the top.
    top->addLayout(left, 2);
    top->addLayout(right, 3);
    left->addWidget(CreateElfGroup());
    left->addWidget(CreateExtraditionGroup());
    left->addStretch(1);
    right->addWidget(CreateContentGroup(), 1);
    right->addWidget(CreateStatusGroup());
}

QWidget *CAppletManagementView::CreateElfGroup()
{
    // The doubled ampersand shows as one; a single one would mark a keyboard shortcut in the
    // title.
    auto *group = new QGroupBox(QStringLiteral("Executable Load File Information && Load"), this);
    auto *grid = new QGridLayout(group);
    ElfInfo &g = m_elf;
    g.path = ReadOnlyRow(grid, 0, "ELF Path:");
    m_btnBrowse = MakeButton("Browser", group);
    QPushButton *analyze = MakeButton("Analyze", group);
    QPushButton *clear = MakeButton("Clear", group);
    auto *pathButtons = new QHBoxLayout;
    pathButtons->addWidget(m_btnBrowse);
    pathButtons->addWidget(analyze);
    pathButtons->addWidget(clear);
    grid->addLayout(pathButtons, 0, 2);
    g.name = ReadOnlyRow(grid, 1, "ELF Name:");
    g.aid = AddHexField(grid, 2, QStringLiteral("ELF Aid:"));
    // This AID is a result of the analysis, and OnBnClickedLoad reads a non-empty text here as a
    // sign that an analysis has run, so typing is shut off.
    g.aid.edit->setReadOnly(true);
    g.version = ReadOnlyRow(grid, 3, "Version:");
    g.count = ReadOnlyRow(grid, 4, "EM Count:");
    grid->addWidget(new QLabel(QStringLiteral("EM List:"), group), 5, 0);
    g.applets = new CEditAbleListCtrl(group, 1064);
    g.applets->setSelectionBehavior(QAbstractItemView::SelectRows);
    g.applets->InsertColumn(0, QStringLiteral("EM Aid"), 240);
    g.applets->InsertColumn(1, QStringLiteral("Install Method Offset"), 180);
    g.applets->CreateInPlaceEdit();
    g.applets->SetEditReadOnly();
    g.applets->setMaximumHeight(110);
    grid->addWidget(g.applets, 5, 1, 1, 2);
    g.sdAid = AddHexField(grid, 6, QStringLiteral("SD Aid:"), kAidDigits);
    grid->addWidget(new QLabel(QStringLiteral("Current SD when No Specific"), group), 7, 1);
    g.param = AddHexField(grid, 8, QStringLiteral("Load Param:"), 512);
    g.token = AddHexField(grid, 9, QStringLiteral("Load Token:"), 512);
    auto *options = new QHBoxLayout;
    options->addWidget(new QLabel(QStringLiteral("Option:"), group));
    for (const char *option : {"Auto Token", "DAP", "Ciphered LF Data Block", "LFDB Hash"})
        options->addWidget(MakeCheckBox(option, group, false));
    options->addStretch(1);
    grid->addLayout(options, 10, 0, 1, 3);
    g.deleteSame = MakeCheckBox("Delete the same ELF Aid", group);
    QPushButton *load = MakeButton("Load", group);
    auto *loadRow = new QHBoxLayout;
    loadRow->addWidget(g.deleteSame);
    loadRow->addStretch(1);
    loadRow->addWidget(load);
    grid->addLayout(loadRow, 11, 0, 1, 3);

    connect(m_btnBrowse, &QPushButton::clicked, this, [this] { OnBnClickedBrowse(); });
    connect(analyze, &QPushButton::clicked, this, [this] { OnBnClickedAnalyze(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnBnClickedClearElfInfo(); });
    connect(load, &QPushButton::clicked, this, [this] { OnBnClickedLoad(); });
    return group;
}

QWidget *CAppletManagementView::CreateContentGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Card Content Information"), this);
    auto *grid = new QGridLayout(group);
    Content &g = m_content;
    QPushButton *get = MakeButton("Get Card Content", group);
    QPushButton *remove = MakeButton("Delete Card Content", group);
    QPushButton *clear = MakeButton("Clear", group);
    g.elf = MakeCheckBox("ELF", group);
    g.app = MakeCheckBox("App Instance", group);
    g.registry = MakeCheckBox("GP Registry related data", group);
    g.elfTags = MakeCheckBox("(ELF) Tag(5C) List", group);
    g.appTags = MakeCheckBox("(App) Tag(5C) List", group);
    g.deleteRelated = MakeCheckBox("Delete Related", group);
    auto *row1 = new QHBoxLayout;
    // The list type is spelled out because the row mixes push buttons and check boxes, from which
    // the compiler cannot deduce one common pointer type.
    for (QWidget *w :
         std::initializer_list<QWidget *>{get, g.elf, g.app, g.registry, g.elfTags, g.appTags})
        row1->addWidget(w);
    row1->addStretch(1);
    auto *row2 = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{
             remove, g.deleteRelated, MakeCheckBox("Auto Token", group, false), clear})
        row2->addWidget(w);
    row2->addStretch(1);
    grid->addLayout(row1, 0, 0, 1, 2);
    grid->addLayout(row2, 1, 0, 1, 2);
    g.elfLabel = new QLabel(QStringLiteral("ELF:"), group);
    g.loadFiles = new CEditAbleListCtrl(group, kLoadFileListId);
    g.modules = new CEditAbleListCtrl(group, kModuleListId);
    g.appLabel = new QLabel(QStringLiteral("Instance:"), group);
    g.applications = new CEditAbleListCtrl(group, kApplicationListId);
    SetUpLoadFileList(g.loadFiles, true);
    SetUpModuleList(g.modules);
    SetUpApplicationList(g.applications, true);
    grid->addWidget(g.elfLabel, 2, 0, 1, 2);
    grid->addWidget(g.loadFiles, 3, 0);
    grid->addWidget(g.modules, 3, 1);
    grid->addWidget(g.appLabel, 4, 0, 1, 2);
    grid->addWidget(g.applications, 5, 0, 1, 2);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 1);

    connect(get, &QPushButton::clicked, this, [this] { OnBnClickedGetCardContent(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnBnClickedDeleteCardContent(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnBnClickedClearContent(); });
    // The three lists report to one handler that tells them apart by control id. A click in the
    // module list arrives there too and has no effect.
    for (CEditAbleListCtrl *list : {g.loadFiles, g.modules, g.applications})
        connect(list, &CEditAbleListCtrl::listClicked, this,
                [this](int id) { OnListItemPicked(id); });
    return group;
}

QWidget *CAppletManagementView::CreateStatusGroup()
{
    auto *group = new QGroupBox(QStringLiteral("App Instance Information"), this);
    auto *grid = new QGridLayout(group);
    Status &g = m_status;
    g.aid = AddHexField(grid, 0, QStringLiteral("App Aid:"), kAidDigits);
    g.type = new QComboBox(group);
    g.type->addItems({QString::fromLatin1(kApplicationType), QString::fromLatin1(kSdType)});
    grid->addWidget(new QLabel(QStringLiteral("Type:"), group), 1, 0);
    grid->addWidget(g.type, 1, 1);
    g.state = ReadOnlyRow(grid, 2, "State:");
    g.newState = new QComboBox(group);
    g.specificState = new QLineEdit(group);
    LimitInput(g.specificState, 2);
    g.specificState->setMaximumWidth(50);
    QPushButton *set = MakeButton("Set New State", group);
    auto *newStateRow = new QHBoxLayout;
    newStateRow->addWidget(g.newState, 1);
    newStateRow->addWidget(g.specificState);
    newStateRow->addWidget(set);
    grid->addWidget(new QLabel(QStringLiteral("New State:"), group), 3, 0);
    grid->addLayout(newStateRow, 3, 1, 1, 2);
    g.privileges = ReadOnlyRow(grid, 4, "Privileges:");
    g.lamps = new CPrivilegeLampPanel(kLampCaptions, group);
    grid->addWidget(g.lamps, 5, 0, 1, 3);

    // The activated signal comes only from a user's choice, so ShowPickedInstance can set the type
    // in code without starting OnCbnSelchangeType.
    connect(g.type, &QComboBox::activated, this, [this] { OnCbnSelchangeType(); });
    // Unlike activated, currentIndexChanged also fires when code moves the index, so the two-digit
    // field follows the entry in both cases. FillStateList blocks the signal while it rebuilds the
    // items.
    connect(g.newState, &QComboBox::currentIndexChanged, this,
            [this] { OnCbnSelchangeNewState(); });
    connect(set, &QPushButton::clicked, this, [this] { OnBnClickedSetNewState(); });
    return group;
}

QWidget *CAppletManagementView::CreateExtraditionGroup()
{
    auto *group = new QGroupBox(QStringLiteral("Extradition"), this);
    auto *grid = new QGridLayout(group);
    Extradition &g = m_extradition;
    g.aid = AddHexField(grid, 0, {});
    // The label is fetched back from cell (0, 0), where AddHexField has to place it, because its
    // text changes later: a load file pick shows "ELF Aid :", an instance pick "App Aid :", and a
    // clear the caption for either kind.
    g.aidCaption = qobject_cast<QLabel *>(grid->itemAtPosition(0, 0)->widget());
    g.aidCaption->setText(QString::fromLatin1(kAnyAidCaption));
    g.sdAid = AddHexField(grid, 1, QStringLiteral("SD Aid:"));
    g.param = AddHexField(grid, 2, QStringLiteral("Param:"));
    g.token = AddHexField(grid, 3, QStringLiteral("Token:"));
    QPushButton *extradite = MakeButton("Extradition", group);
    QPushButton *clear = MakeButton("Clear", group);
    auto *row = new QHBoxLayout;
    row->addWidget(MakeCheckBox("Auto Token", group, false));
    row->addStretch(1);
    row->addWidget(extradite);
    row->addWidget(clear);
    grid->addLayout(row, 4, 0, 1, 3);
    connect(extradite, &QPushButton::clicked, this, [this] { OnBnClickedExtradition(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnBnClickedClearExtradition(); });
    return group;
}

void CAppletManagementView::BindSettings()
{
    FieldBinder &s = m_settings;
    // SaveKeys and Save refer to the fields by these keys, so a key renamed here must be renamed
    // in the handlers as well, and a value stored under the old key is no longer found.
    s.Text(m_elf.path, "ElfPath", {}, kPathRead);
    s.Text(m_elf.sdAid.edit, "LoadSDAid", {}, kAidRead);
    s.Text(m_elf.param.edit, "LoadParam", {}, kParamRead);
    s.Text(m_elf.token.edit, "LoadToken", {}, kParamRead);
    s.Text(m_extradition.aid.edit, "ExtraditionAid", {}, kAidRead);
    s.Text(m_extradition.sdAid.edit, "ExtraditionSDAid", {}, kAidRead);
    s.Text(m_extradition.param.edit, "ExtraditionParam", {}, kParamRead);
    s.Text(m_extradition.token.edit, "ExtraditionToken", {}, kParamRead);
    BindClickSavedBoxes(s, {
                               {m_elf.deleteSame, "IsDeleteSameElfAid"},
                               {m_content.elf, "IsGetElfEmInfo"},
                               {m_content.app, "IsGeAppInstanceInfo"},
                               {m_content.registry, "GPRegistryRelatedData"},
                               {m_content.elfTags, "IsELFSepacificTagList"},
                               {m_content.appTags, "IsAppSepacificTagList"},
                               {m_content.deleteRelated, "IsDeleteRelated"},
                           });
    // This handler is added to the one that saves the box. Qt does not emit clicked when code sets
    // a box, which is why LoadSettings calls both Enable methods itself.
    connect(m_content.elf, &QCheckBox::clicked, this, [this] { EnableElfLists(); });
    connect(m_content.app, &QCheckBox::clicked, this, [this] { EnableAppList(); });
}

void CAppletManagementView::LoadSettings()
{
    // No instance is picked yet, so the list offers the states of "Application", the first entry
    // of the type box.
    FillStateList(QString::fromLatin1(kApplicationType));
    m_status.specificState->hide();
    m_settings.Load();
    // Both calls must follow Load, which restores the check boxes they read.
    EnableElfLists();
    EnableAppList();
    m_btnBrowse->setFocus();
    OnBnClickedClearContent();
    // These two AIDs have no stored value, so their counters start at zero; the seven fields
    // listed below have one, and their counters are worked out from the restored texts.
    m_elf.aid.length->setText(BytesText(0));
    m_status.aid.length->setText(BytesText(0));
    m_extradition.aidCaption->setText(QString::fromLatin1(kAnyAidCaption));
    ShowByteLengths({m_extradition.aid, m_extradition.sdAid, m_extradition.param,
                     m_extradition.token, m_elf.sdAid, m_elf.param, m_elf.token});
}

void CAppletManagementView::EnableElfLists()
{
    // Only the enabled state changes. Rows already listed stay until a clear or the next listing.
    const bool on = m_content.elf->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{m_content.elfLabel, m_content.loadFiles,
                                                       m_content.modules})
        w->setEnabled(on);
}

void CAppletManagementView::EnableAppList()
{
    // The lamps go with the instance list, since they show the privileges of the instance picked
    // there.
    const bool on = m_content.app->isChecked();
    for (QWidget *w : std::initializer_list<QWidget *>{m_content.appLabel, m_content.applications,
                                                       m_status.lamps})
        w->setEnabled(on);
}

// --- Load file ---

void CAppletManagementView::OnBnClickedBrowse()
{
    const QString current = m_elf.path->text();
    const QString folder = current.isEmpty() ? QString() : QFileInfo(current).absolutePath();
    QString chosen;
    if (Chooser())
        chosen = Chooser()(this, folder);
    else
        chosen = QFileDialog::getOpenFileName(this, {}, folder, QStringLiteral("*.cap (*.cap)"));
    // An empty answer means a cancelled dialog: the path, the shown data and the snapshot all
    // stay.
    if (chosen.isEmpty())
        return;
    // Choosing the same path again keeps the last analysis. A file rewritten on disk in the
    // meantime is therefore read anew only when Analyze is pressed.
    if (chosen != current) {
        // The shown information and the snapshot belong to the file analysed before.
        ClearElfInfoFields();
        m_cap.reset();
    }
    m_elf.path->setText(chosen);
    // The path field is read-only, so its text changes here and not by typing; it is saved at once
    // instead of with the load's other fields.
    m_settings.Save("ElfPath");
}

void CAppletManagementView::ClearElfInfoFields()
{
    // The path is left alone. With the AID and the applet rows gone, OnBnClickedLoad refuses even
    // while m_cap still holds a file, so the Clear button can do without resetting the snapshot.
    m_elf.name->clear();
    m_elf.aid.edit->clear();
    m_elf.version->clear();
    m_elf.count->clear();
    m_elf.aid.length->setText(BytesText(0));
    m_elf.applets->DeleteAllItems();
}

void CAppletManagementView::OnBnClickedClearElfInfo()
{
    ClearElfInfoFields();
}

void CAppletManagementView::OnBnClickedAnalyze()
{
    ShowConsolePage();
    const QString path = m_elf.path->text();
    if (path.isEmpty()) {
        msgbox::Show(this, QStringLiteral("ELF Path can't empty"));
        return;
    }
    // The old data goes before the parse, so that a failed one leaves neither shown values nor a
    // snapshot that OnBnClickedLoad could take for the new file.
    ClearElfInfoFields();
    m_cap.reset();
    const std::string pathText = path.toStdString();
    OutputLog("\r\n");
    OutputLog("Start analyze ELF...\r\n");
    OutputLog("ELF path : %s\r\n", pathText.c_str());
    OutputLog("%s\r\n\r\n", std::string(84, '-').c_str());
    // Parsed into a local and moved to m_cap only at the end, so the member holds either nothing
    // or a file whose parse succeeded.
    auto cap = std::make_shared<CapFile>();
    const int rc = cap->Load(pathText);
    if (rc != 0) {
        OutputLog("Parse ELF failed(%d)\r\n", rc);
        msgbox::Show(this, QStringLiteral("Parse ELF failed!!"));
        return;
    }
    OutputLog("Parse ELF Successful!!\r\n\r\n");
    const char *name = cap->GetPackageName();
    // The package name is shown in dotted form: com/example/demo becomes com.example.demo. A null
    // name becomes empty text. ReportAnalysis logs the name with its slashes.
    m_elf.name->setText(
        QString::fromLatin1(name ? name : "").replace(QLatin1Char('/'), QLatin1Char('.')));
    m_elf.aid.edit->setText(
        QString::fromStdString(Hex(cap->GetPackageAid(), cap->GetPackageAidLength())));
    m_elf.aid.length->setText(BytesText(static_cast<int>(cap->GetPackageAidLength())));
    m_elf.version->setText(QString::fromLatin1(cap->GetVersionText()));
    m_elf.count->setText(QString::number(cap->GetAppletCount()));
    // Inserting at GetItemCount() appends, so the rows keep the order of the applet table. The
    // offset is shown in decimal: 0x11 appears as 17.
    for (uint32_t i = 0; i < cap->GetAppletCount(); ++i) {
        const CapAppletEntry &applet = cap->GetAppletTable()[i];
        const int row = m_elf.applets->InsertItem(
            m_elf.applets->GetItemCount(),
            QString::fromStdString(Hex(applet.aid.data(), applet.aidLength)));
        m_elf.applets->SetItemText(row, 1, QString::number(applet.installMethodOffset));
    }
    ReportAnalysis(*cap);
    m_cap = std::move(cap);
    msgbox::Show(this, QStringLiteral("Analyze ELF successful"));
}

void CAppletManagementView::ReportAnalysis(const CapFile &cap) const
{
    for (const char *component : kComponents) {
        // A component of size 0 still gets its heading line, so the report names all ten
        // components; only the hex dump is skipped.
        const uint32_t size = cap.GetComponentSize(component);
        OutputLog("%s (%d): \r\n", component, static_cast<int>(size));
        if (size > 0)
            OutputHex(cap.GetComponentData(component), static_cast<int>(size));
        OutputLog("\r\n");
    }
    const std::string aid = Hex(cap.GetPackageAid(), cap.GetPackageAidLength());
    OutputLog("\r\n\r\n");
    const char *name = cap.GetPackageName();
    OutputLog("ELF Name : %s\r\n", name ? name : "");
    OutputLog("ELF AID : %s\r\n", aid.c_str());
    OutputLog("ELF Version : %s\r\n", cap.GetVersionText());
    OutputLog("ELF Major Version : %d\r\n", cap.GetMajorVersion());
    OutputLog("ELF Minor Version : %d\r\n", cap.GetMinorVersion());
    OutputLog("EM Count : %d\r\n", static_cast<int>(cap.GetAppletCount()));
    for (uint32_t i = 0; i < cap.GetAppletCount(); ++i) {
        const CapAppletEntry &applet = cap.GetAppletTable()[i];
        OutputLog("EM%d : \r\n", static_cast<int>(i));
        // The number in brackets counts bytes, not digits: a 7-byte AID is logged as Aid(7)
        // followed by 14 digits.
        OutputLog("Aid(%d) : %s\r\n", static_cast<int>(applet.aidLength),
                  Hex(applet.aid.data(), applet.aidLength).c_str());
        OutputLog("Install Method Offset : %d\r\n", static_cast<int>(applet.installMethodOffset));
        OutputLog("\r\n");
    }
}

void CAppletManagementView::OnBnClickedLoad()
{
    const ElfInfo &g = m_elf;
    // Takes its own reference to the parsed file. Browse or Analyze may reset m_cap while the
    // operation is still pending, and the worker then goes on with the file that Load was pressed
    // for.
    std::shared_ptr<const CapFile> cap = m_cap;
    const bool passed =
        Checks(this)
            .Require(
                [&] {
                    // All four must hold. A path restored from the settings is not enough, because
                    // no file has been analysed at that point and cap is null.
                    return cap && !g.path->text().isEmpty() && !g.aid.Text().isEmpty() &&
                           g.applets->GetItemCount() > 0;
                },
                QStringLiteral("Not ELF information data!!"))
            .Require([&] { return rules::IsEmptyOrEvenHex(g.sdAid.Text(), rules::kMaxAidBytes); },
                     QStringLiteral("Load SD Aid Length incorrect!!"))
            .Require([&] { return rules::IsEmptyOrEvenHex(g.param.Text()); },
                     QStringLiteral("Load Param Length incorrect!!"))
            .Require([&] { return rules::IsEmptyOrEvenHex(g.token.Text()); },
                     QStringLiteral("Load Token Length incorrect!!"))
            .Then([this] {
                // Placed after the checks, so that text they reject does not replace the stored
                // values.
                SaveKeys(m_settings, {"LoadSDAid", "LoadParam", "LoadToken"});
            })
            .Run();
    if (!passed)
        return;
    // Filled here on the GUI thread, because the closure below runs on the worker, where widgets
    // must not be read.
    LoadRequest request;
    request.sdAid = rules::HexBytes(g.sdAid.Text());
    request.parameters = rules::HexBytes(g.param.Text());
    request.token = rules::HexBytes(g.token.Text());
    const uint8_t deleteSame = g.deleteSame->isChecked() ? 1 : 0;
    QPointer<QWidget> owner(this);
    // The question comes after the reset, on the worker.
    m_runner.Run(
        this, kFullOperation,
        [owner, request, deleteSame, cap] {
            // Any answer but Ok, closing the box included, returns before GpLoadElf is reached. By
            // then the card has already been reset, but no load has begun.
            if (ShowBox(owner,
                        QStringLiteral("Are you sure want to execute load this Executable Load "
                                       "File ?"),
                        QStringLiteral("Load Executable Load File"),
                        QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
                return kCancelled;
            return GpLoadElf(deleteSame, request, *cap);
        },
        [done = ResultBox(this, {QStringLiteral("Load ELF"), QStringLiteral("Load ELF Successful"),
                                 QStringLiteral("Load ELF failed!!")})](int result,
                                                                        bool noticeShown) {
            // A declined question is not a failed load, so the usual result box is left out for
            // it.
            if (result != kCancelled)
                done(result, noticeShown);
        });
}

// --- Extradition ---

void CAppletManagementView::OnBnClickedExtradition()
{
    const Extradition &g = m_extradition;
    // Both AIDs are required here, unlike the load's optional SD Aid; the parameter and the token
    // may stay empty.
    const bool passed =
        Checks(this)
            .Require([&] { return rules::IsEvenHex(g.aid.Text(), rules::kMaxAidBytes); },
                     QStringLiteral("Extradition APP/ELF Aid Length incorrect"))
            .Require([&] { return rules::IsEvenHex(g.sdAid.Text(), rules::kMaxAidBytes); },
                     QStringLiteral("Extradition SD Aid Length incorrect"))
            .Require([&] { return rules::IsEmptyOrEvenHex(g.param.Text()); },
                     QStringLiteral("Extradition Param Length incorrect!!"))
            .Require([&] { return rules::IsEmptyOrEvenHex(g.token.Text()); },
                     QStringLiteral("Extradition Token Length incorrect!!"))
            .Then([this] {
                SaveKeys(m_settings, {"ExtraditionAid", "ExtraditionSDAid", "ExtraditionParam",
                                      "ExtraditionToken"});
            })
            .Run();
    if (!passed)
        return;
    ExtraditionRequest request;
    request.aid = rules::HexBytes(g.aid.Text());
    request.sdAid = rules::HexBytes(g.sdAid.Text());
    request.parameters = rules::HexBytes(g.param.Text());
    request.token = rules::HexBytes(g.token.Text());
    // This operation asks no question first. The request is captured by value, so edits made in
    // the fields after the click do not change what is sent.
    m_runner.Run(
        this, kEngineOnly, [request] { return GpInstallForExtradition(request); },
        ResultBox(this, {QStringLiteral("Extradition"), QStringLiteral("Extradition Successful"),
                         QStringLiteral("Extradition failed")}));
}

void CAppletManagementView::OnBnClickedClearExtradition()
{
    // The field no longer holds a picked AID, so the caption returns to the form that covers both
    // kinds.
    m_extradition.aidCaption->setText(QString::fromLatin1(kAnyAidCaption));
    for (const HexField &f :
         {m_extradition.aid, m_extradition.sdAid, m_extradition.param, m_extradition.token})
        SetHexField(f, {});
}

// --- Card content ---

void CAppletManagementView::OnBnClickedClearContent()
{
    // The lamps show the picked row and go out together with the rows. The AID, type, state and
    // privilege texts of the instance group stay.
    m_content.loadFiles->DeleteAllItems();
    m_content.modules->DeleteAllItems();
    m_content.applications->DeleteAllItems();
    m_status.lamps->Clear();
}

void CAppletManagementView::OnBnClickedGetCardContent()
{
    const Content &g = m_content;
    // Tested before the lists are cleared, so a refused press leaves the rows of the last listing
    // on screen.
    if (!g.elf->isChecked() && !g.app->isChecked()) {
        msgbox::Show(this, QStringLiteral("It is must choose at least one CARD CONTENT ITEM to "
                                          "get content information"));
        return;
    }
    OnBnClickedClearContent();
    ContentRequest request;
    request.loadFiles = g.elf->isChecked();
    request.applications = g.app->isChecked();
    request.format = g.registry->isChecked() ? kGetStatusTagFormat : 0;
    // The two boxes contribute separate flags, so one request can ask for either tag list, for
    // both or for neither.
    request.tagFlags = (g.elfTags->isChecked() ? kAskLoadFileTags : 0) |
                       (g.appTags->isChecked() ? kAskApplicationTags : 0);
    m_listing->Run(m_runner, this, request);
}

QString CAppletManagementView::DeleteConfirmationText(const QStringList &applications,
                                                      const QStringList &loadFiles)
{
    QString text;
    // A heading appears only when its kind has entries. Two instances and no load file give one
    // heading, two AID lines and a closing blank line.
    if (!applications.isEmpty()) {
        text += QStringLiteral("Application Instance : \r\n");
        for (const QString &aid : applications)
            text += aid + QStringLiteral("\r\n");
        text += QStringLiteral("\r\n");
    }
    if (!loadFiles.isEmpty()) {
        text += QStringLiteral("Executable Load File : \r\n");
        for (const QString &aid : loadFiles)
            text += aid + QStringLiteral("\r\n");
    }
    return text;
}

void CAppletManagementView::OnBnClickedDeleteCardContent()
{
    const Content &g = m_content;
    // Only check marks count here; the row selection, which fills the other groups, plays no part.
    const int appCount = g.applications->GetCheckedCount();
    const int elfCount = g.loadFiles->GetCheckedCount();
    if (appCount == 0 && elfCount == 0) {
        msgbox::Show(this, QStringLiteral("Not any card content selected want to delete!!"));
        return;
    }
    QStringList appAids, elfAids;
    std::vector<AidListEntry> apps, elfs;
    for (int i = 0; i < appCount; ++i) {
        // The index i counts checked rows, not rows of the list: with rows 2 and 5 checked it runs
        // over 0 and 1. The bytes are made from the same text that the question shows, so the user
        // confirms exactly the AIDs that are sent.
        appAids << g.applications->GetCheckedItemText(i, kApplicationAidColumn);
        apps.push_back({rules::HexBytes(appAids.back())});
    }
    for (int i = 0; i < elfCount; ++i) {
        elfAids << g.loadFiles->GetCheckedItemText(i, kLoadFileAidColumn);
        elfs.push_back({rules::HexBytes(elfAids.back())});
    }
    // Built before the run, because the worker must not read the lists and their rows may have
    // changed by the time the question appears.
    const QString question = DeleteConfirmationText(appAids, elfAids);
    const int32_t related = g.deleteRelated->isChecked() ? 1 : 0;
    const int count = appCount + elfCount;
    QPointer<QWidget> owner(this);
    // The confirmation comes after the reader check and the reset, on the worker.
    m_runner.Run(
        this, kFullOperation,
        [owner, question, apps, elfs, related] {
            if (ShowBox(owner, question,
                        QStringLiteral("Are you sure Delete the following Card Content Aid List"),
                        QMessageBox::Ok | QMessageBox::Cancel) != QMessageBox::Ok)
                return kCancelled;
            return GpDeleteCardContent(apps, elfs, related);
        },
        [owner, count](int result, bool noticeShown) {
            // The count is the number of rows checked at the click, not a figure from the engine:
            // two instances and one load file report 3. With noticeShown set, a failure has
            // already been announced and gets no second box.
            const QString caption = QStringLiteral("Delete Card Content");
            if (result == 0)
                msgbox::Show(owner,
                             QStringLiteral("Delete successful\r\nDelete count : %1").arg(count),
                             caption);
            else if (result != kCancelled && !noticeShown)
                msgbox::Show(owner, QStringLiteral("Delete failed"), caption);
        });
}

// --- Set status ---

QStringList CAppletManagementView::StateEntries(const QString &type)
{
    // A std::map iterates by ascending key, so the entries come in numeric order however the map
    // was filled. PreselectedEntry relies on the resulting positions.
    std::map<uint32_t, std::string> states;
    if (IsApplicationType(type))
        FillAppStateMap(0, states);
    else
        FillSdStateMap(0, states);
    QStringList entries;
    for (const auto &[value, name] : states) {
        // The value 0x7F stands for a whole range, so its entry shows the range, and the actual
        // byte is typed into the two-digit field. Other values print as two digits: 0x80 with the
        // name LOCKED gives "80,LOCKED".
        if (value == 0x7F)
            entries << QStringLiteral("07~7F,%1").arg(QString::fromStdString(name));
        else
            entries << QString::asprintf("%02X,%s", value & 0xFFu, name.c_str());
    }
    // Appended after the loop, so it comes last although its number is 00; PreselectedEntry finds
    // it at entryCount - 1.
    entries << QString::fromLatin1(kPreviousState);
    return entries;
}

int CAppletManagementView::PreselectedEntry(const QString &stateName, int entryCount)
{
    // Proposes a new state by its position in StateEntries. A locked instance gets the last entry,
    // the way back to its previous state: index 4 of five entries. Unknown names get the first
    // entry. Positions 1 to 3 are fixed, so a state added to the maps would shift these proposals.
    if (stateName == QLatin1String("LOCKED"))
        return entryCount - 1;
    if (stateName == QLatin1String("INSTALLED"))
        return 1;
    if (stateName == QLatin1String("SELECTABLE") ||
        stateName == QLatin1String("Application Specific"))
        return 2;
    if (stateName == QLatin1String("PERSONALIZED"))
        return 3;
    return 0;
}

QString CAppletManagementView::SetStateQuestion(const QString &type, const QString &stateName,
                                                const QString &entry)
{
    // An empty result means that nothing needs asking. With no current state shown, there is
    // nothing to compare the new one with.
    if (stateName.isEmpty())
        return {};
    // From LOCKED only the return to the previous state passes silently; every other entry asks,
    // LOCKED itself included.
    if (stateName == QLatin1String("LOCKED")) {
        if (entry == QLatin1String(kPreviousState))
            return {};
        return QStringLiteral(
            "For a Security Domain setting the Life Cycle State of another Application or "
            "Supplementary Security Domain,the only possible transitions are to the LOCKED state "
            "and subsequently back to the previous state.\r\nAre you sure continue?");
    }
    // The list gives only the name of this state, not its byte within 07 to 7F, so a comparison by
    // number is not possible. Every entry except LOCKED asks.
    if (stateName == QLatin1String("Application Specific")) {
        if (entry == QLatin1String(kLockedEntry))
            return {};
        return QStringLiteral("It's maybe not adhere to Application Life Cycle State Transitions "
                              "rule.\r\nAre you sure continue");
    }
    // The other states are compared by number, target against current. From 07, a target of 03 is
    // a step back and asks, 07 again asks because nothing would change, and 80 passes without a
    // question.
    const int v = StateValue(type, entry, 1);
    const int c = StateValue(type, stateName, 0);
    if (v < c)
        return QStringLiteral("It's maybe not adhere to Application Life Cycle State Transitions "
                              "rule.\r\nAre you sure continue?");
    if (v == c)
        return QStringLiteral("A request to transition a Security Domain or an Application to its "
                              "current Life Cycle State shall be rejected.\r\nAre you sure "
                              "continue?");
    return {};
}

void CAppletManagementView::FillStateList(const QString &type)
{
    // Clearing and refilling would move the current index and call OnCbnSelchangeNewState in the
    // middle of the rebuild. As the signal is blocked, each caller has to set the visibility of
    // the two-digit field itself.
    const QSignalBlocker block(m_status.newState);
    m_status.newState->clear();
    m_status.newState->addItems(StateEntries(type));
    m_status.newState->setCurrentIndex(0);
}

void CAppletManagementView::OnCbnSelchangeType()
{
    // FillStateList gives no signal, so the two-digit field has to be hidden here; an earlier
    // choice of the 07~7F entry may have left it visible.
    FillStateList(m_status.type->currentText());
    m_status.specificState->hide();
}

void CAppletManagementView::OnCbnSelchangeNewState()
{
    m_status.specificState->setVisible(m_status.newState->currentText() ==
                                       QLatin1String(kSpecificEntry));
}

void CAppletManagementView::OnBnClickedSetNewState()
{
    const Status &g = m_status;
    const QString type = g.type->currentText();
    const QString entry = g.newState->currentText();
    const bool specific = entry == QLatin1String(kSpecificEntry);
    // Worked out from the state shown for the picked instance. That text is empty until a pick has
    // filled it, and then no transition question is asked.
    const QString question = SetStateQuestion(type, g.state->text(), entry);
    const QString specificText = g.specificState->text();
    // The AID checks stand ahead of the questions, so nobody is asked to confirm a request that
    // cannot be sent. The lambdas may capture locals by reference because Run() returns its
    // verdict within this statement.
    const bool passed =
        Checks(this)
            .Require([&] { return !g.aid.Text().isEmpty(); },
                     QStringLiteral("Not Any Application Instance AID want to Set New State!!"))
            .Require([&] { return rules::IsAid(g.aid.Text()); },
                     QStringLiteral("Application Instance AID incorrect!!"))
            .Confirm([&] { return !question.isEmpty(); }, question, QStringLiteral("Set New State"))
            .Require([&] { return !specific || rules::IsExactHex(specificText, 2); },
                     QStringLiteral("New State incorrect"))
            .Confirm(
                [&] {
                    // Values outside 07 to 7F are possible after a confirmation: 7F is 127 and
                    // passes, while 80 is 128 and asks, as does 05. With any other entry chosen,
                    // the value is ignored.
                    const int value = CStringHexToInt(specificText.toStdString());
                    return specific && (value < 0x07 || value > 0x7F);
                },
                QStringLiteral("New State Value not the rule of the Application Specific "
                               "State(07 ~ 7F).\r\nAre you sure continue?"),
                QStringLiteral("Set New State"))
            .Run();
    if (!passed)
        return;
    // For the range entry the typed digits are the state byte, so 2A gives 42; for any other entry
    // the value comes from the entry's own text.
    const auto state = static_cast<uint8_t>(specific ? CStringHexToInt(specificText.toStdString())
                                                     : StateValue(type, entry, 1));
    const std::vector<uint8_t> aid = rules::HexBytes(g.aid.Text());
    m_runner.Run(
        this, kEngineOnly,
        [aid, state] { return GpSetApplicationStatus(aid, kApplicationStatusType, state); },
        ResultBox(this, {QStringLiteral("Set Status"), QStringLiteral("Set Status Successful"),
                         QStringLiteral("Set Status failed")}));
}

// --- Picks ---

void CAppletManagementView::OnListItemPicked(int listId)
{
    if (listId == kLoadFileListId) {
        // A negative mark leaves the extradition field as it is, but is still handed on to
        // ShowModules.
        const int row = SelectionMark(m_content.loadFiles);
        if (row >= 0) {
            m_extradition.aidCaption->setText(QStringLiteral("ELF Aid :"));
            m_extradition.aid.edit->setText(
                m_content.loadFiles->GetItemText(row, kLoadFileAidColumn));
        }
        m_listing->ShowModules(row);
    } else if (listId == kApplicationListId) {
        ShowPickedInstance();
    }
}

void CAppletManagementView::ShowPickedInstance()
{
    Status &g = m_status;
    CEditAbleListCtrl *list = m_content.applications;
    const int row = SelectionMark(list);
    g.lamps->Clear();
    const QString aid = list->GetItemText(row, kApplicationAidColumn);
    const QString type = list->GetItemText(row, kApplicationTypeColumn);
    const QString state = list->GetItemText(row, kApplicationStateColumn);
    const QString privileges = list->GetItemText(row, kApplicationPrivilegesColumn);
    SetHexField(g.aid, aid);
    // A prefix is enough for a match. The test for empty text matters because every string starts
    // with the empty one: both entries would match, and the last, "Security Domain", would stay
    // selected.
    for (int i = 0; i < g.type->count(); ++i)
        if (!type.isEmpty() && g.type->itemText(i).startsWith(type))
            g.type->setCurrentIndex(i);
    g.state->setText(state);
    // Setting the type in code does not start OnCbnSelchangeType, so the states are filled here,
    // from the type text of the row.
    FillStateList(type);
    g.specificState->hide();
    const int entry = PreselectedEntry(state, g.newState->count());
    // This may call OnCbnSelchangeNewState, which sets the visibility of the two-digit field from
    // the entry. The setVisible below has to come afterwards to have the last word.
    g.newState->setCurrentIndex(entry);
    // An application in SELECTABLE can move on into its specific range, so it gets the two-digit
    // field as well; a security domain in that state does not.
    const bool showSpecific = state == QLatin1String("Application Specific") ||
                              (state == QLatin1String("SELECTABLE") && IsApplicationType(type));
    g.specificState->setVisible(showSpecific);
    g.privileges->setText(privileges);
    // The picked instance also becomes the one to extradite, and the caption tells which kind of
    // AID the field now holds.
    m_extradition.aidCaption->setText(QStringLiteral("App Aid :"));
    m_extradition.aid.edit->setText(aid);
    // Decoded from the same text that the privileges row shows, so lamps and text describe the
    // same row.
    g.lamps->SetPrivileges(privileges::FromText(privileges));
}

} // namespace views
