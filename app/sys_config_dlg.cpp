/*
 * Maps two groups of radios to two stored settings and back. The constructor builds the groups and
 * then calls OnInitDialog to check the radios that match the file; OnOK writes the checked
 * choices. Nothing is written before OK, so rejecting the dialog leaves the file as it was.
 */
#include "app/sys_config_dlg.h"

#include "platform/ini/ini_file.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The stored value of each close choice, in the order of the radios.
const char *const kCloseValues[] = {"1", "0", "2"};

// A size of 2 leaves room for one character and the terminator, so a stored "25" reads as "2". A
// missing key gives an empty string.
std::string Stored(const char *key)
{
    // Only the first character counts.
    return ini::GetString(ini::SysConfigPath(), CSysConfigDlg::kSection, key, "", 2);
}

// The radios arrive without a parent. The group box takes them over and deletes them with itself,
// and the button group allows one checked radio per box.
QGroupBox *Group(QWidget *parent, const QString &title,
                 std::initializer_list<QRadioButton *> radios)
{
    auto *group = new QGroupBox(title, parent);
    auto *layout = new QVBoxLayout(group);
    auto *exclusive = new QButtonGroup(group);
    for (QRadioButton *radio : radios) {
        radio->setParent(group);
        layout->addWidget(radio);
        exclusive->addButton(radio);
    }
    return group;
}

} // namespace

CSysConfigDlg::CSysConfigDlg(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("System Config"));
    auto *top = new QVBoxLayout(this);
    m_radTaskbar = new QRadioButton(QStringLiteral("To Taskbar"));
    m_radTray = new QRadioButton(QStringLiteral("To Tray"));
    top->addWidget(Group(this, QStringLiteral("When Minimize:"), {m_radTaskbar, m_radTray}));
    // The index of each radio must match its place in kCloseValues: 0 stores "1", 1 stores "0" and
    // 2 stores "2".
    m_radClose[0] = new QRadioButton(QStringLiteral("Close normal"));
    m_radClose[1] = new QRadioButton(QStringLiteral("Confirmation"));
    m_radClose[2] = new QRadioButton(QStringLiteral("Minimaize to tray"));
    top->addWidget(
        Group(this, QStringLiteral("When Close:"), {m_radClose[0], m_radClose[1], m_radClose[2]}));
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancle"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CSysConfigDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
    // Must stay after the radios are created, since it checks them through the member pointers.
    OnInitDialog();
}

void CSysConfigDlg::OnInitDialog()
{
    // The frame hides to the tray only for a first character "1": the dialog shows that.
    const std::string minimise = Stored("isMinmizeToTray");
    const bool tray = !minimise.empty() && minimise[0] == '1';
    m_radTray->setChecked(tray);
    m_radTaskbar->setChecked(!tray);
    const std::string close = Stored("isNormalExit");
    // A missing or unknown value matches no entry and leaves all three radios unchecked.
    for (int i = 0; i < 3; ++i)
        if (close == kCloseValues[i])
            m_radClose[i]->setChecked(true);
}

void CSysConfigDlg::OnOK()
{
    const std::string path = ini::SysConfigPath();
    ini::WriteString(path, kSection, "isMinmizeToTray", m_radTaskbar->isChecked() ? "0" : "1");
    // Stays empty when no close radio is checked, and the empty value is written too, so the next
    // opening again shows no choice.
    std::string close;
    for (int i = 0; i < 3; ++i)
        if (m_radClose[i]->isChecked())
            close = kCloseValues[i];
    ini::WriteString(path, kSection, "isNormalExit", close);
    accept();
}
