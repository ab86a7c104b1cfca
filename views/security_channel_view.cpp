/*
 * Turns each pick on the form into an immediate write to g_pCardManagerConfig or
 * g_pSecurityChannelConfig, so there is no apply step. The constructor builds the widgets, fills
 * them from the stored settings and then picks the page. Changes to the domain list go to the
 * config first, and FillSdCombos then rebuilds both lists from it. A protocol can be chosen by
 * radio or by tab; both paths end in OnBnClickedScp02 or OnBnClickedScp03, which bring the page,
 * radios, option list, builder channel and stored number into step.
 */
#include "views/security_channel_view.h"

#include "app/card_operation_runner.h"
#include "app/main_frame.h"
#include "app/message_box.h"
#include "controls/bottom_row_col_show_dlg.h"
#include "controls/status_pane_host.h"
#include "engine/builder/gp_command_builder.h"
#include "engine/operations/card_operations_lock.h"
#include "engine/operations/engine_globals.h"
#include "engine/scp/gp_scp02.h"
#include "engine/scp/gp_scp03.h"
#include "engine/settings/card_manager_config.h"
#include "engine/settings/security_channel_config.h"
#include "views/add_modify_sd_info_dlg.h"
#include "views/form_kit.h"
#include "views/scp02_view_dlg.h"
#include "views/scp03_view_dlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <map>
#include <string>

namespace views {

namespace {

constexpr int kProtocolScp01 = 1;
// The stored number minus this constant is the index into kScp02Options, so the array order must
// follow the numbers: 4 gives index 2, "55".
constexpr int kProtocolScp02First = 2; // "05"; 3 "15", 4 "55"
constexpr int kProtocolScp03 = 5;
const char *const kScp02Options[] = {"05", "15", "55"};

using SdMap = std::map<std::string, std::string>;

// The map is sorted by name, so its first entry is the lowest name, not the oldest one. Callers
// take a result below 1 as nothing to show.
int LoadSdMap(SdMap &map)
{
    return g_pCardManagerConfig->LoadSDInfo(map);
}

// Text that is not in the list gives index -1 from findText, which clears the selection instead of
// leaving the old one.
void SelectText(QComboBox *combo, const QString &text)
{
    combo->setCurrentIndex(combo->findText(text, Qt::MatchFixedString | Qt::MatchCaseSensitive));
}

QString SelectedText(const QComboBox *combo)
{
    return combo->currentIndex() < 0 ? QString() : combo->currentText();
}

} // namespace

// Both config globals are used without a null test, so they must exist before the view is made.
// The runner is kept by reference and must outlive it.
CSecurityChannelView::CSecurityChannelView(CardOperationRunner &runner, QWidget *parent)
    : QWidget(parent), m_runner(runner)
{
    setObjectName(QStringLiteral("SecurityChannelView"));
    CreateControls();
    LoadSdSettings();
    // The stored protocol chooses the page; the builder's channel is not touched here.
    const bool scp03 = g_pSecurityChannelConfig->GetProtocol() == kProtocolScp03;
    // SCP01, the three SCP02 numbers and any unknown number open on the first page.
    SelectPage(scp03 ? 1 : 0);
}

CSecurityChannelView::~CSecurityChannelView() = default;

void CSecurityChannelView::CreateControls()
{
    auto *top = new QVBoxLayout(this);
    auto *row = new QHBoxLayout;
    top->addLayout(row);

    auto *sd = new QGroupBox(QStringLiteral("Security Domain"), this);
    auto *sdGrid = new QGridLayout(sd);
    auto *aidRow = new QHBoxLayout;
    aidRow->addWidget(new QLabel(QStringLiteral("AID Select:"), sd));
    const char *const aidTexts[] = {"Specify Aid", "CM Aid", "None"};
    for (int mode = 0; mode < 3; ++mode) {
        m_radAidSelect[mode] = new QRadioButton(QString::fromLatin1(aidTexts[mode]), sd);
        // With auto-exclusion on, Qt refuses to uncheck the checked radio of a group. Here the
        // code sets every state itself, and a click on a checked radio toggles it off until the
        // handler checks it again.
        m_radAidSelect[mode]->setAutoExclusive(false);
        aidRow->addWidget(m_radAidSelect[mode]);
    }
    aidRow->addStretch();
    sdGrid->addLayout(aidRow, 0, 0, 1, 3);
    connect(m_radAidSelect[0], &QRadioButton::clicked, this,
            &CSecurityChannelView::OnBnClickedSpecifyAid);
    connect(m_radAidSelect[1], &QRadioButton::clicked, this,
            &CSecurityChannelView::OnBnClickedCmAid);
    connect(m_radAidSelect[2], &QRadioButton::clicked, this,
            &CSecurityChannelView::OnBnClickedNoneAid);
    m_cmbSdName = new QComboBox(sd);
    m_cmbSdAid = new QComboBox(sd);
    m_cmbSdName->setMinimumWidth(160);
    m_cmbSdAid->setMinimumWidth(260);
    sdGrid->addWidget(new QLabel(QStringLiteral("SD Name:"), sd), 1, 0);
    sdGrid->addWidget(m_cmbSdName, 1, 1);
    sdGrid->addWidget(new QLabel(QStringLiteral("SD AID:"), sd), 2, 0);
    sdGrid->addWidget(m_cmbSdAid, 2, 1);
    connect(m_cmbSdName, &QComboBox::activated, this, &CSecurityChannelView::OnCbnSelchangeSdName);
    connect(m_cmbSdAid, &QComboBox::activated, this, &CSecurityChannelView::OnCbnSelchangeSdAid);
    auto *sdButtons = new QHBoxLayout;
    auto *add = new QPushButton(QStringLiteral("Add"), sd);
    auto *modify = new QPushButton(QStringLiteral("Modify"), sd);
    auto *remove = new QPushButton(QStringLiteral("Delete"), sd);
    sdButtons->addWidget(add);
    sdButtons->addWidget(modify);
    sdButtons->addWidget(remove);
    sdGrid->addLayout(sdButtons, 3, 1);
    connect(add, &QPushButton::clicked, this, &CSecurityChannelView::OnBnClickedAddSd);
    connect(modify, &QPushButton::clicked, this, &CSecurityChannelView::OnBnClickedModifySd);
    connect(remove, &QPushButton::clicked, this, &CSecurityChannelView::OnBnClickedDeleteSd);
    row->addWidget(sd, 1);

    auto *protocol = new QGroupBox(QStringLiteral("Secure Channel Protocl"), this);
    auto *pGrid = new QGridLayout(protocol);
    auto radio = [protocol](const char *text) {
        auto *r = new QRadioButton(QString::fromLatin1(text), protocol);
        r->setAutoExclusive(false);
        return r;
    };
    m_radScp01 = radio("SCP01     i = 05");
    m_radScp01->setEnabled(false);
    m_radScp02 = radio("SCP02");
    m_cmbScp02Option = new QComboBox(protocol);
    m_radScp03 = radio("SCP03     i = Auto");
    pGrid->addWidget(m_radScp01, 0, 0);
    pGrid->addWidget(m_radScp02, 1, 0);
    pGrid->addWidget(m_cmbScp02Option, 1, 1);
    pGrid->addWidget(m_radScp03, 2, 0);
    int r = 3;
    // The rows run from 3 to 5, and only rows below 5 get a disabled list: SCP10 and SCP11 have
    // one, SCP80 has none.
    for (const char *text : {"SCP10", "SCP11", "SCP80"}) {
        QRadioButton *other = radio(text);
        other->setEnabled(false);
        pGrid->addWidget(other, r, 0);
        if (r < 5) {
            auto *none = new QComboBox(protocol);
            none->setEnabled(false);
            pGrid->addWidget(none, r, 1);
        }
        ++r;
    }
    connect(m_radScp02, &QRadioButton::clicked, this, &CSecurityChannelView::OnBnClickedScp02);
    connect(m_radScp03, &QRadioButton::clicked, this, &CSecurityChannelView::OnBnClickedScp03);
    connect(m_cmbScp02Option, &QComboBox::activated, this,
            &CSecurityChannelView::OnCbnSelchangeScp02Option);
    row->addWidget(protocol);

    m_tabs = new QTabWidget(this);
    m_tabs->setObjectName(QStringLiteral("SecurityChannelTabs"));
    // The pages are made without a parent; addTab hands them to the tab control, which destroys
    // them with the view.
    m_pScp02 = new CSCP02ViewDlg(m_runner);
    m_pScp03 = new CSCP03ViewDlg(m_runner);
    m_tabs->addTab(m_pScp02, QStringLiteral("SCP02"));
    m_tabs->addTab(m_pScp03, QStringLiteral("SCP03"));
    // Connected only after both pages are in: the first addTab makes its page current and emits
    // currentChanged, which would otherwise run the SCP02 handler and overwrite the stored
    // protocol during construction.
    connect(m_tabs, &QTabWidget::currentChanged, this, &CSecurityChannelView::OnTcnSelchangeTab);
    top->addWidget(m_tabs, 1);
}

// Changes the display only; storing the mode is left to the click handlers. The two lists can be
// used in mode 0 alone, where the user names the domain.
void CSecurityChannelView::ShowAidSelectMode(int mode)
{
    for (int i = 0; i < 3; ++i)
        m_radAidSelect[i]->setChecked(i == mode);
    m_cmbSdName->setEnabled(mode == 0);
    m_cmbSdAid->setEnabled(mode == 0);
}

void CSecurityChannelView::LoadSdSettings()
{
    const int mode = g_pCardManagerConfig->GetAidSelectMode();
    // Any stored mode other than 0 or 1 is shown as "None"; a stored 7, for example, checks radio
    // 2 and is not written back.
    ShowAidSelectMode(mode == 0 || mode == 1 ? mode : 2);
    m_cmbScp02Option->clear();
    // The options must be in the list before LoadProtocolSettings runs, since that selects one of
    // them by index.
    for (const char *option : kScp02Options)
        m_cmbScp02Option->addItem(QString::fromLatin1(option));
    m_cmbScp02Option->setCurrentIndex(0);
    m_cmbScp02Option->setEnabled(false);
    FillSdCombos();
    LoadProtocolSettings();
}

// Clears all three radios first, so a stored number outside 1 to 5 leaves none checked.
void CSecurityChannelView::LoadProtocolSettings()
{
    m_radScp01->setChecked(false);
    m_radScp02->setChecked(false);
    m_radScp03->setChecked(false);
    m_cmbScp02Option->setEnabled(false);
    const int protocol = g_pSecurityChannelConfig->GetProtocol();
    if (protocol == kProtocolScp01) {
        m_radScp01->setChecked(true);
    } else if (protocol >= kProtocolScp02First && protocol < kProtocolScp03) {
        m_radScp02->setChecked(true);
        m_cmbScp02Option->setEnabled(true);
        // A stored 3 becomes index 1, "15".
        m_cmbScp02Option->setCurrentIndex(protocol - kProtocolScp02First);
    } else if (protocol == kProtocolScp03) {
        m_radScp03->setChecked(true);
    }
}

// Rebuilds both lists and selects the stored default. With no domains the lists stay empty and the
// stored default is left alone.
void CSecurityChannelView::FillSdCombos()
{
    m_cmbSdName->clear();
    m_cmbSdAid->clear();
    std::string stored;
    g_pCardManagerConfig->GetDefaultSDName(stored);
    SdMap map;
    if (LoadSdMap(map) < 1)
        return;
    // Fallback for a default that is not in the map: with domains A and B stored and C as the
    // default, A is selected and then written as the default.
    std::string wanted = map.begin()->first;
    for (const auto &[name, aid] : map) {
        if (name == stored)
            wanted = name;
        m_cmbSdName->addItem(QString::fromStdString(name));
        m_cmbSdAid->addItem(QString::fromStdString(aid));
    }
    SelectText(m_cmbSdName, QString::fromStdString(wanted));
    // wanted is always a key of the map here, so the index operator adds no entry.
    SelectText(m_cmbSdAid, QString::fromStdString(map[wanted]));
    // A default that names no stored domain would leave the engine selecting no AID while the
    // view shows one: the shown domain becomes the default.
    if (wanted != stored)
        g_pCardManagerConfig->SetDefaultSDName(wanted);
}

void CSecurityChannelView::OnBnClickedSpecifyAid()
{
    ShowAidSelectMode(0);
    g_pCardManagerConfig->SetAidSelectMode(0);
}

void CSecurityChannelView::OnBnClickedCmAid()
{
    ShowAidSelectMode(1);
    g_pCardManagerConfig->SetAidSelectMode(1);
}

void CSecurityChannelView::OnBnClickedNoneAid()
{
    ShowAidSelectMode(2);
    g_pCardManagerConfig->SetAidSelectMode(2);
}

// Looks the AID up in a freshly loaded map and moves the other list to match. Moving it by code
// emits no activated signal, so the two list handlers do not call each other.
void CSecurityChannelView::OnCbnSelchangeSdName()
{
    SdMap map;
    if (LoadSdMap(map) < 1)
        return;
    const QString name = SelectedText(m_cmbSdName);
    const auto it = map.find(name.toStdString());
    if (it != map.end())
        SelectText(m_cmbSdAid, QString::fromStdString(it->second));
    else
        m_cmbSdAid->setCurrentIndex(-1);
    g_pCardManagerConfig->SetDefaultSDName(name.toStdString());
}

void CSecurityChannelView::OnCbnSelchangeSdAid()
{
    SdMap map;
    if (LoadSdMap(map) < 1)
        return;
    const std::string aid = SelectedText(m_cmbSdAid).toStdString();
    std::string name;
    // The map is keyed by name, so finding an AID takes a scan; if several names carry the same
    // AID, the first in name order wins.
    for (const auto &[key, value] : map) {
        if (value == aid) {
            name = key;
            break;
        }
    }
    if (!name.empty())
        SelectText(m_cmbSdName, QString::fromStdString(name));
    else
        m_cmbSdName->setCurrentIndex(-1);
    g_pCardManagerConfig->SetDefaultSDName(name);
}

// Only the three results tested below lead to a message; any other code ends without one. The
// lists are refilled before the success message, so the new domain is already there while it is
// open. The selection follows the stored default, not the domain just added.
void CSecurityChannelView::OnBnClickedAddSd()
{
    CAddModifySdInfoDlg dialog(this);
    dialog.m_nMode = CRecordDialog::kAddMode;
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    const int result = g_pCardManagerConfig->AddSDInfo(dialog.m_strResultName.toStdString(),
                                                       dialog.m_strResultAid.toStdString());
    const QString caption = QStringLiteral("Add SD information");
    if (result == CardManagerConfig::kNamePresent) {
        msgbox::Show(this, QStringLiteral("This SD Name information exist already"), caption);
    } else if (result == CardManagerConfig::kAidPresent) {
        msgbox::Show(this, QStringLiteral("This SD Aid information exist already"), caption);
    } else if (result == CardManagerConfig::kOk) {
        FillSdCombos();
        msgbox::Show(this, QStringLiteral("Add SD information Successful"), caption);
    }
}

// Needs a selection in both lists, because the dialog starts from the shown name and AID.
void CSecurityChannelView::OnBnClickedModifySd()
{
    const QString name = SelectedText(m_cmbSdName);
    const QString aid = SelectedText(m_cmbSdAid);
    if (name.isEmpty() || aid.isEmpty())
        return;
    CAddModifySdInfoDlg dialog(this);
    dialog.m_nMode = CRecordDialog::kModifyMode;
    dialog.m_strResultName = name;
    dialog.m_strResultAid = aid;
    if (RunDialog(dialog) != QDialog::Accepted)
        return;
    const int result = g_pCardManagerConfig->ModifySDInfo(dialog.m_strResultName.toStdString(),
                                                          dialog.m_strResultAid.toStdString());
    const QString caption = QStringLiteral("Modify SD information");
    if (result == CardManagerConfig::kNameAbsent) {
        msgbox::Show(this, QStringLiteral("This SD Name information not exist"), caption);
    } else if (result == CardManagerConfig::kOk) {
        FillSdCombos();
        msgbox::Show(this, QStringLiteral("Modify SD information Successful"), caption);
    }
}

void CSecurityChannelView::OnBnClickedDeleteSd()
{
    const QString name = SelectedText(m_cmbSdName);
    const QString aid = SelectedText(m_cmbSdAid);
    if (name.isEmpty() || aid.isEmpty())
        return;
    const QString caption = QStringLiteral("Delete SD information");
    if (!Checks(this)
             .Confirm([] { return true; }, QStringLiteral("Confirm delete?"), caption)
             .Run())
        return;
    if (g_pCardManagerConfig->DeleteSDInfo(name.toStdString()) != CardManagerConfig::kOk)
        return;
    // If the deleted domain was the default, the refill makes the first remaining name the
    // default. After the last one is deleted, both lists are empty.
    FillSdCombos();
    msgbox::Show(this, QStringLiteral("Delete SD information Successful"), caption);
}

void CSecurityChannelView::SelectPage(int index)
{
    // A tab chosen by the code runs no tab handler.
    const QSignalBlocker blocker(m_tabs);
    m_tabs->setCurrentIndex(index);
    // Set by hand because the blocked signal keeps OnTcnSelchangeTab, which normally records the
    // page, from running.
    m_nCurrentPage = static_cast<unsigned>(index);
}

// Maps the list index to the stored number: "55" is index 2 and is stored as 4. Without a
// selection the stored protocol stays.
void CSecurityChannelView::StoreScp02Option()
{
    const int option = m_cmbScp02Option->currentIndex();
    if (option < 0)
        return;
    g_pSecurityChannelConfig->SetProtocol(kProtocolScp02First + option);
}

void CSecurityChannelView::SwitchBuilderChannel(SecurityChannel *channel)
{
    // The lock is only tried, so the GUI thread does not wait. If obtained, it is held until the
    // function returns and so covers the switch. Holding it is not enough by itself: with
    // operations still pending, an immediate switch would overtake them and change the channel
    // they run on.
    const CardOperationLock lock(std::try_to_lock);
    if (lock.OwnsLock() && m_runner.Pending() == 0) {
        g_pCommandBuilder->SetSecurityChannel(channel);
        return;
    }
    // A card operation runs (or waits): the switch follows the operations handed over before it.
    m_runner.Run(nullptr, kEngineOnly, [channel] {
        // Runs later with the pointer captured at the click, so the channel object must still
        // exist then.
        g_pCommandBuilder->SetSecurityChannel(channel);
        return 0;
    });
}

// The option list keeps its index while disabled, so coming back from SCP03 stores the SCP02
// option chosen before. The protocol number is stored at once even when the builder's switch has
// been queued.
void CSecurityChannelView::OnBnClickedScp02()
{
    SelectPage(0);
    m_radScp02->setChecked(true);
    m_radScp03->setChecked(false);
    m_cmbScp02Option->setEnabled(true);
    SwitchBuilderChannel(g_pGPSCP02);
    StoreScp02Option();
}

void CSecurityChannelView::OnBnClickedScp03()
{
    SelectPage(1);
    m_radScp02->setChecked(false);
    m_radScp03->setChecked(true);
    m_cmbScp02Option->setEnabled(false);
    SwitchBuilderChannel(g_pGPSCP03);
    g_pSecurityChannelConfig->SetProtocol(kProtocolScp03);
}

// All three options share the one SCP02 channel object, so only the stored number changes and the
// builder is left alone.
void CSecurityChannelView::OnCbnSelchangeScp02Option()
{
    StoreScp02Option();
}

// Runs for tab changes made by the user. The radio handler selects the same page again, which
// changes nothing.
void CSecurityChannelView::OnTcnSelchangeTab(int index)
{
    m_nCurrentPage = static_cast<unsigned>(index);
    if (index == 0) {
        OnBnClickedScp02();
        return;
    }
    OnBnClickedScp03();
}

void CSecurityChannelView::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // No line and column while the form is in front.
    if (!g_pMainFrame || !g_pMainFrame->StatusPanes())
        return;
    CBottomRowColShowDlg *caret = g_pMainFrame->StatusPanes()->CaretPane();
    if (!caret || caret->m_strText.isEmpty())
        return;
    // Emptying the text first makes later paints return early, so one text leads to one posted
    // call. The call is queued so that the pane is not updated from inside this paint event.
    caret->m_strText.clear();
    QMetaObject::invokeMethod(caret, &CBottomRowColShowDlg::OnShowText, Qt::QueuedConnection);
}

} // namespace views
