/*
 * Asks for the folder and name of a new file and, for a script, assembles its first text. The base
 * dialog supplies the fields and the name checks, which the derived dialogs call when OK is
 * pressed. The script dialog then puts the pages of the ticked boxes into a list, runs them in a
 * modal sheet and passes their fragments to GenScriptFrame. Folder and box choices are kept in the
 * system configuration file as they are made, not at OK.
 */
#include "scripting/ui/wizard/new_script_file_dlgs.h"

#include "app/file_chooser.h"
#include "app/message_box.h"
#include "platform/ini/ini_file.h"
#include "scripting/ui/wizard/install_app_instance_page.h"
#include "scripting/ui/wizard/load_applet_config_page.h"
#include "scripting/ui/wizard/put_key_config_page.h"
#include "scripting/ui/wizard/secure_channel_config_page.h"
#include "scripting/wizard/script_frame.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <vector>

namespace {

// The limit applies to the typed name alone; the extension is added on top, so 100 characters
// become 103 with ".js".
constexpr int kMaxNameLength = 100;
// Texts, keys, m_boxes and Page() are all indexed by the Box enum, so a change of order has to be
// made in all of them. A changed key would also lose the stored choice.
const char *const kBoxTexts[] = {"Open Secure Channel", "Load Applet", "Install App Instance",
                                 "Put Key"};
const char *const kBoxKeys[] = {"OpenSC", "LoadApplet", "InstallApp", "PutKey"};

std::string Stored(const char *section, const char *key, const std::string &def, int size)
{
    return ini::GetString(ini::SysConfigPath(), section, key, def, size);
}

void Store(const char *section, const char *key, const QString &value)
{
    ini::WriteString(ini::SysConfigPath(), section, key, value.toStdString());
}

// Only the first character of a stored flag counts.
bool IsSet(const std::string &value)
{
    return !value.empty() && value[0] == '1';
}

} // namespace

CNewFileDlgBase::CNewFileDlgBase(const QString &title, const QString &extension,
                                 const char *folderKey, QWidget *parent)
    : QDialog(parent), m_extension(extension)
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    layout->addLayout(grid);
    grid->addWidget(new QLabel(QStringLiteral("Location:"), this), 0, 0);
    m_location = new QLineEdit(this);
    // Without a stored folder the dialog starts in the current directory of the process.
    m_location->setText(QString::fromStdString(
        Stored("OpenPath", folderKey, QDir::currentPath().toStdString(), 1024)));
    grid->addWidget(m_location, 0, 1);
    auto *browse = new QPushButton(QStringLiteral("..."), this);
    grid->addWidget(browse, 0, 2);
    connect(browse, &QPushButton::clicked, this, [this] { OnBnClickedBrowse(); });
    grid->addWidget(new QLabel(QStringLiteral("File Name:"), this), 1, 0);
    m_name = new QLineEdit(this);
    m_name->setMaxLength(kMaxNameLength);
    grid->addWidget(m_name, 1, 1);
    grid->addWidget(new QLabel(extension, this), 1, 2);
    // The empty body layout takes its place before the buttons are added, so rows that a derived
    // constructor inserts later still appear above them.
    m_body = new QVBoxLayout;
    layout->addLayout(m_body);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accept is virtual, so this connection reaches the override of the derived dialog and its
    // checks run before the dialog closes.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

QString CNewFileDlgBase::FileName() const
{
    // The extension is appended without looking at the name: "a.js" in a script dialog becomes
    // "a.js.js".
    return m_name->text() + m_extension;
}

QString CNewFileDlgBase::Path() const
{
    return QDir(m_location->text()).filePath(FileName());
}

void CNewFileDlgBase::OnBnClickedBrowse()
{
    const QString folder = filechooser::Folder(this, QStringLiteral("Choose Directory"),
                                               m_location->text());
    if (folder.isEmpty())
        return;
    // The hook gets the text read back from the edit, so a folder that is stored has the same
    // native separators as the one shown.
    m_location->setText(QDir::toNativeSeparators(folder));
    FolderChosen(m_location->text());
}

// The order matters: Path() is only asked about after the name is known to be non-empty and plain.
// The first failed test shows its message and ends the check.
bool CNewFileDlgBase::CheckName(const QString &openedText)
{
    const QString name = m_name->text();
    if (name.isEmpty()) {
        msgbox::Show(this, QStringLiteral("Please input file name"));
        return false;
    }
    if (!IsPlainFileName(name.toStdString())) {
        msgbox::Show(this, QStringLiteral("Invalid file name"));
        return false;
    }
    // The callback is optional; without one, the test for an open editor is skipped.
    if (m_isOpen && m_isOpen(Path())) {
        msgbox::Show(this, openedText, QStringLiteral("Repeat new"));
        return false;
    }
    return true;
}

CNewGPScriptFileDlg::CNewGPScriptFileDlg(QWidget *parent)
    : CNewFileDlgBase(QStringLiteral("New GP Script File"), QStringLiteral(".js"), "GPScript",
                      parent)
{
    auto *group = new QGroupBox(QStringLiteral("Automation:"), this);
    auto *grid = new QGridLayout(group);
    m_gen = new QRadioButton(QStringLiteral("Gen Script"), group);
    m_empty = new QRadioButton(QStringLiteral("Empty"), group);
    grid->addWidget(m_gen, 0, 0);
    grid->addWidget(m_empty, 0, 1);
    for (int i = 0; i < 4; ++i) {
        m_boxes[i] = new QCheckBox(QString::fromLatin1(kBoxTexts[i]), group);
        grid->addWidget(m_boxes[i], 1 + i / 2, i % 2);
        // Only the clicked box is stored. If the sync ticks Open Secure Channel, setChecked emits
        // no clicked signal and its stored flag stays as it was; the constructor runs the sync
        // again after loading, which restores the tick.
        connect(m_boxes[i], &QCheckBox::clicked, this, [this, i](bool checked) {
            Store("GenScript", kBoxKeys[i], checked ? QStringLiteral("1") : QStringLiteral("0"));
            SyncOpenSecureChannel();
        });
    }
    connect(m_gen, &QRadioButton::clicked, this, [this] {
        EnableBoxes(true);
        Store("Automation", "IsGenScript", QStringLiteral("1"));
    });
    // The boxes are disabled but keep their ticks, so switching back to Gen Script brings the
    // earlier selection back.
    connect(m_empty, &QRadioButton::clicked, this, [this] {
        EnableBoxes(false);
        Store("Automation", "IsGenScript", QStringLiteral("0"));
    });
    Body()->addWidget(group);

    // The pages live as long as the dialog; a sheet borrows them.
    m_secure = new CSecureChannelConfigPage(this);
    m_load = new CLoadAppletConfigPage(this);
    m_install = new CInstallAppInstancePage(this);
    m_putKey = new CPutKeyConfigPage(this);
    // The pages are children of this dialog but in none of its layouts, so unless hidden they
    // would show on top of its own widgets.
    for (int i = 0; i < 4; ++i)
        Page(i)->hide();

    const bool gen = IsSet(Stored("Automation", "IsGenScript", "1", 2));
    (gen ? m_gen : m_empty)->setChecked(true);
    EnableBoxes(gen);
    for (int i = 0; i < 4; ++i)
        m_boxes[i]->setChecked(IsSet(Stored("GenScript", kBoxKeys[i], "0", 2)));
    SyncOpenSecureChannel();
}

CNewGPScriptFileDlg::~CNewGPScriptFileDlg() = default;

// The default branch serves kPutKey, and would also answer an index outside the enum.
CAutomationPage *CNewGPScriptFileDlg::Page(int box) const
{
    switch (box) {
    case kOpenSC:
        return m_secure;
    case kLoadApplet:
        return m_load;
    case kInstallApp:
        return m_install;
    default:
        return m_putKey;
    }
}

void CNewGPScriptFileDlg::EnableBoxes(bool enable)
{
    for (QCheckBox *box : m_boxes)
        box->setEnabled(enable);
}

// The other three steps require an open secure channel, so one of them forces the first box on. It
// works one way: unticking them later leaves that box ticked.
void CNewGPScriptFileDlg::SyncOpenSecureChannel()
{
    if (m_boxes[kLoadApplet]->isChecked() || m_boxes[kInstallApp]->isChecked() ||
        m_boxes[kPutKey]->isChecked())
        m_boxes[kOpenSC]->setChecked(true);
}

void CNewGPScriptFileDlg::FolderChosen(const QString &folder)
{
    Store("OpenPath", "GPScript", folder);
}

// Each early return leaves the dialog open and m_text unchanged, so the user can correct the input
// and press OK again.
void CNewGPScriptFileDlg::OnOK()
{
    if (!CheckName(QStringLiteral("this script file name was opened")))
        return;
    if (QFileInfo::exists(Path())) {
        msgbox::Show(this, QStringLiteral("this script file name has exist already"),
                     QStringLiteral("Repeat new"));
        return;
    }
    SyncOpenSecureChannel();
    // OK can be pressed again after a cancelled sheet, so the pages of the earlier attempt have to
    // go first.
    m_list.Clear();
    if (m_gen->isChecked()) {
        for (int i = 0; i < 4; ++i)
            if (m_boxes[i]->isChecked()) {
                // The count before Add is the zero-based position of the page. With Open Secure
                // Channel and Put Key ticked, they get 0 and 1, and the count is 2.
                Page(i)->SetPageIndex(m_list.nCount);
                m_list.Add(Page(i));
            }
        // The total is known only after the first loop, hence a second one.
        for (int i = 0; i < 4; ++i)
            Page(i)->SetPageCount(m_list.nCount);
    }
    if (m_list.nCount > 0) {
        CNewGPScriptAutomationSheet sheet(QString::fromLatin1(CNewGPScriptAutomationSheet::kCaption),
                                          m_list, this, 0);
        if (sheet.exec() != QDialog::Accepted)
            return;
    }
    // A page that did not run adds its empty fragment.
    std::vector<std::string> fragments;
    // The first element is reserved for the secure channel, while the other steps are added only
    // if ticked. After the sync above, an unticked first box means that none is ticked, so the
    // list is then a single empty string.
    if (m_boxes[kOpenSC]->isChecked())
        fragments.push_back(m_secure->Fragment());
    else
        fragments.emplace_back();
    for (int i = kLoadApplet; i <= kPutKey; ++i)
        if (m_boxes[i]->isChecked())
            fragments.push_back(Page(i)->Fragment());
    m_text = GenScriptFrame(fragments);
    // Calling the base class directly is essential: accept() is overridden to call OnOK, and would
    // recurse.
    QDialog::accept();
}

CNewFileDlg::CNewFileDlg(QWidget *parent)
    : CNewFileDlgBase(QStringLiteral("New QUOR Shell File"), QStringLiteral(".qrvl"), "QUORShell",
                      parent)
{
}

void CNewFileDlg::accept()
{
    if (CheckName(QStringLiteral("this shell file name was opened")))
        QDialog::accept();
}
