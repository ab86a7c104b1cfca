/*
 * Shows what a card reports about its ISD, keys and secure channel protocols, optionally its state
 * and privileges, and sends a new state to it. A read starts in the button handler, which clears
 * the display and gives the runner two functions: the first fills a CardInfoRead from the card,
 * the second puts it into the controls and picks the message box. The management check box decides
 * both whether the status is read and which controls are enabled, and it is kept in the settings.
 * The privilege bytes are held in m_privileges and drawn by the lamp panel, which has to be
 * refreshed after each change.
 */
#include "views/gp_card_info_view.h"

#include "views/privilege_panels.h"

#include "app/card_operation_runner.h"
#include "app/message_box.h"
#include "engine/operations/card_operations.h"
#include "engine/operations/card_operations_notice.h"
#include "engine/status/card_status.h"
#include "util/hex.h"
#include "util/log.h"
#include "util/text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace views {

namespace {

const char *const kSection = "GPCardInfo";
const char *const kMngDataKey = "GetMngDataInfo";

// Compared with the number parsed from the front of a state text, so an entry starting with "7F"
// counts as locked and one starting with "FF" as terminated.
constexpr uint8_t kLocked = 0x7F;
constexpr uint8_t kTerminated = 0xFF;

// What a read came to, for the box shown afterwards.
enum ReadOutcome {
    kReadDoneQuiet = 0,  // management data not asked for: no box
    kReadDoneWithStatus, // the success box
    kReadCardDataFailed, // the failure box, unless the engine showed one
    kReadStatusFailed,   // the engine showed a box; none of the view
    kReadStatusLogged,   // the engine only logged it: the view shows the logged failure
};

// Makes a flat table out of a tree widget: each row is a top-level item, and each column is given
// as a title with its width in pixels.
QTreeWidget *ReportList(QWidget *parent, const std::vector<std::pair<const char *, int>> &columns)
{
    auto *list = new QTreeWidget(parent);
    list->setRootIsDecorated(false);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setAlternatingRowColors(false);
    list->setColumnCount(static_cast<int>(columns.size()));
    QStringList headers;
    for (const auto &[title, width] : columns)
        headers << QString::fromLatin1(title);
    list->setHeaderLabels(headers);
    for (int i = 0; i < static_cast<int>(columns.size()); ++i)
        list->setColumnWidth(i, columns[static_cast<size_t>(i)].second);
    list->setStyleSheet(QStringLiteral("QTreeWidget::item { border: 1px solid #d0d0d0; }"));
    return list;
}

// Centres the first centredColumns cells and left-aligns the rest: with four cells and a value of
// 3, only the last is left-aligned. The list takes ownership of the item.
void AddRow(QTreeWidget *list, const QStringList &cells, int centredColumns)
{
    auto *item = new QTreeWidgetItem(cells);
    for (int i = 0; i < cells.size(); ++i)
        item->setTextAlignment(i, i < centredColumns ? Qt::AlignCenter
                                                     : Qt::AlignLeft | Qt::AlignVCenter);
    list->addTopLevelItem(item);
}

// Only the low byte is shown, so 0x1FF gives "FF" and the result is always two digits.
QString Hex2(unsigned value)
{
    return QString::asprintf("%02X", value & 0xFFu);
}

// The format must stay equal to that of the entries added in OnInitialUpdate, because
// ShowIsdStatus finds an entry by this text. The two leading hex digits are also what
// OnBnClickedSetNewState parses.
QString StateText(uint32_t state)
{
    std::string name;
    CardLifeCycleName(state, name);
    return QString::asprintf("%02X,%s", state & 0xFFu, name.c_str());
}

} // namespace

CGPCardInfoView::CGPCardInfoView(CardOperationRunner &runner, QWidget *parent)
    : QWidget(parent), m_runner(runner), m_settings(IniSection(kSection))
{
    setObjectName(QStringLiteral("GPCardInfoView"));
    // Has to come first: OnInitialUpdate fills the combo box and loads the check box, and a load
    // by key does nothing until the box is bound.
    CreateControls();
    OnInitialUpdate();
}

CGPCardInfoView::~CGPCardInfoView() = default;

void CGPCardInfoView::CreateControls()
{
    auto *top = new QVBoxLayout(this);

    auto *operation = new QGroupBox(QStringLiteral("Operation"), this);
    auto *operationLayout = new QHBoxLayout(operation);
    m_btnGetInfo = new QPushButton(QStringLiteral("Get GP Card Information"), operation);
    m_btnClear = new QPushButton(QStringLiteral("Clear"), operation);
    m_chkManagement = new QCheckBox(QStringLiteral("Management Data Information"), operation);
    operationLayout->addWidget(m_btnGetInfo);
    operationLayout->addWidget(m_btnClear);
    operationLayout->addWidget(m_chkManagement);
    operationLayout->addStretch(1);
    top->addWidget(operation);

    auto *capability = new QGroupBox(QStringLiteral("Card Capability Information"), this);
    auto *capabilityLayout = new QGridLayout(capability);
    m_editAid = new QLineEdit(capability);
    m_editAid->setReadOnly(true);
    m_labelAidLength = new QLabel(QStringLiteral("0 bytes"), capability);
    m_editVersion = new QLineEdit(capability);
    m_editVersion->setReadOnly(true);
    // The column order must match the cells that ShowCardData passes for a row.
    m_listKeys = ReportList(
        capability,
        {{"Key Index", 80}, {"Key Version", 100}, {"Key Type Value", 110}, {"Key Type Name", 330}});
    m_listProtocols =
        ReportList(capability, {{"SCP", 80}, {"Parameter i", 100}, {"Default Key Version", 200}});
    capabilityLayout->addWidget(new QLabel(QStringLiteral("ISD AID:"), capability), 0, 0);
    capabilityLayout->addWidget(m_editAid, 0, 1);
    capabilityLayout->addWidget(m_labelAidLength, 0, 2);
    capabilityLayout->addWidget(new QLabel(QStringLiteral("GP Version:"), capability), 1, 0);
    capabilityLayout->addWidget(m_editVersion, 1, 1);
    capabilityLayout->addWidget(new QLabel(QStringLiteral("ISD Key Information:"), capability), 2,
                                0, 1, 3);
    capabilityLayout->addWidget(m_listKeys, 3, 0, 1, 3);
    capabilityLayout->addWidget(new QLabel(QStringLiteral("Secure Channel Protocol:"), capability),
                                4, 0, 1, 3);
    capabilityLayout->addWidget(m_listProtocols, 5, 0, 1, 3);
    top->addWidget(capability);

    // The management group is a frame with a title of its own, so that the title can be disabled
    // without disabling the state list and its button.
    auto *management = new QFrame(this);
    management->setFrameShape(QFrame::StyledPanel);
    auto *managementLayout = new QGridLayout(management);
    m_groupManagement = new QLabel(QStringLiteral("Management Data Information"), management);
    m_labelState = new QLabel(QStringLiteral("Card Manager State:"), management);
    m_editState = new QLineEdit(management);
    m_editState->setReadOnly(true);
    m_cmbState = new QComboBox(management);
    m_btnSetState = new QPushButton(QStringLiteral("Set New State"), management);
    m_labelPrivileges = new QLabel(QStringLiteral("Privileges:"), management);
    m_editPrivileges = new QLineEdit(management);
    m_editPrivileges->setReadOnly(true);
    managementLayout->addWidget(m_groupManagement, 0, 0, 1, 4);
    managementLayout->addWidget(m_labelState, 1, 0);
    managementLayout->addWidget(m_editState, 1, 1);
    managementLayout->addWidget(m_cmbState, 1, 2);
    managementLayout->addWidget(m_btnSetState, 1, 3);
    managementLayout->addWidget(m_labelPrivileges, 2, 0);
    managementLayout->addWidget(m_editPrivileges, 2, 1, 1, 3);
    m_lamps = new CPrivilegeLampPanel(kLampCaptions, management);
    managementLayout->addWidget(m_lamps, 3, 0, 1, 4);
    top->addWidget(management);
    top->addStretch(1);

    connect(m_btnGetInfo, &QPushButton::clicked, this, [this] { OnBnClickedGetCardInfo(); });
    connect(m_btnClear, &QPushButton::clicked, this, [this] { OnBnClickedClear(); });
    // Connected to clicked, which setChecked does not raise, so loading the setting neither saves
    // it again nor touches the state list and its button.
    connect(m_chkManagement, &QCheckBox::clicked, this, [this] { OnBnClickedManagementData(); });
    connect(m_btnSetState, &QPushButton::clicked, this, [this] { OnBnClickedSetNewState(); });

    // No default is given, so a missing key reads as empty text and the box starts checked; only a
    // stored "0" unchecks it.
    m_settings.Check(m_chkManagement, kMngDataKey, CheckStore::Normal,
                     CheckRestore::UnlessUncheckedText);
}

void CGPCardInfoView::OnInitialUpdate()
{
    std::map<uint32_t, std::string> states;
    FillCardStateMap(states);
    // The map is sorted by value, so the list runs from the lowest state to the highest.
    for (const auto &[value, name] : states)
        m_cmbState->addItem(QString::asprintf("%02X,%s", value & 0xFFu, name.c_str()));
    m_cmbState->setCurrentIndex(0);
    LoadSettings();
    // Empties the display fields and puts out the lamps; the check box and the state list just set
    // up are not affected.
    OnBnClickedClear();
}

std::vector<QWidget *> CGPCardInfoView::ManagementControls() const
{
    // Leaves out the state list and its button, which EnableManagement switches separately on
    // request.
    std::vector<QWidget *> controls = {m_groupManagement, m_labelState, m_labelPrivileges,
                                       m_editState, m_editPrivileges};
    for (int bit = 0; bit < kPrivilegeCount; ++bit)
        controls.push_back(m_lamps->Lamp(bit));
    return controls;
}

void CGPCardInfoView::EnableManagement(bool enable, bool withStateControls)
{
    for (QWidget *control : ManagementControls())
        control->setEnabled(enable);
    if (withStateControls) {
        m_cmbState->setEnabled(enable);
        m_btnSetState->setEnabled(enable);
    }
}

void CGPCardInfoView::LoadSettings()
{
    m_settings.Load(kMngDataKey);
    // The state list and its button keep their state until the box is clicked.
    EnableManagement(m_chkManagement->isChecked(), false);
}

void CGPCardInfoView::OnBnClickedManagementData()
{
    // Unlike the initial load, a click also enables or disables the state list and its button.
    EnableManagement(m_chkManagement->isChecked(), true);
    m_settings.Save(kMngDataKey);
}

QLabel *CGPCardInfoView::PrivilegeLabel(int bit) const
{
    return m_lamps->Lamp(bit);
}

bool CGPCardInfoView::PrivilegeBitSet(const std::array<uint8_t, 3> &privileges, int bit)
{
    return privileges::BitSet(privileges, bit);
}

bool CGPCardInfoView::PrivilegeLabelLit(int bit) const
{
    return m_lamps->IsLit(bit);
}

void CGPCardInfoView::RefreshPrivilegeLabels()
{
    // The panel does not see changes of m_privileges by itself, so code that alters the bytes must
    // call this afterwards.
    m_lamps->SetPrivileges(m_privileges);
}

void CGPCardInfoView::OnBnClickedClear()
{
    m_editAid->clear();
    m_editVersion->clear();
    // An empty state field also means "no known current state" to OnBnClickedSetNewState, which
    // then skips the question about going back.
    m_editState->clear();
    m_editPrivileges->clear();
    m_labelAidLength->setText(BytesText(0));
    m_listKeys->clear();
    m_listProtocols->clear();
    // Zeroed together with the text fields, so that the refresh below shows no privileges of the
    // card read before.
    m_privileges.fill(0);
    RefreshPrivilegeLabels();
}

void CGPCardInfoView::ResetDisplay()
{
    // Needed before each read, because ShowCardData appends rows to the two lists and does not
    // empty them.
    OnBnClickedClear();
    update();
}

uint8_t CGPCardInfoView::ProposedState(uint32_t current)
{
    // Suggests a state to select, and changes nothing on the card: 01 leads to 07, 07 to 0F and 0F
    // to 7F, while 7F leads back to 0F. Any other value suggests 07.
    switch (current) {
    case 0x01:
        return 0x07;
    case 0x07:
        return 0x0F;
    case 0x0F:
        return kLocked;
    case kLocked:
        return 0x0F;
    default:
        return 0x07;
    }
}

void CGPCardInfoView::ShowCardData(const KeyInfoList &info)
{
    // The reported length is capped at kMaxCardData before it is used as the number of bytes to
    // convert. Eight bytes give 16 hex digits and the label "8 bytes".
    const uint32_t aidLength =
        std::min<uint32_t>(info.GetCardDataLength(), KeyInfoList::kMaxCardData);
    m_editAid->setText(QString::fromStdString(ToHex({info.GetCardData(), aidLength})));
    m_labelAidLength->setText(BytesText(static_cast<int>(aidLength)));
    m_editVersion->setText(QString::fromLatin1(info.GetVersionText()));
    for (int i = 0; i < info.GetScpCount(); ++i) {
        const KeyInfoRecord *scp = info.GetScpEntry(i);
        // Protocol entries come in the same record type as keys, so the member names do not fit
        // the columns: keyId goes under "SCP", keyVersion under "Parameter i" and keyType under
        // "Default Key Version".
        AddRow(m_listProtocols, {Hex2(scp->keyId), Hex2(scp->keyVersion), Hex2(scp->keyType)}, 3);
    }
    for (int i = 0; i < info.GetKeyCount(); ++i) {
        const KeyInfoRecord *key = info.GetKeyEntry(i);
        std::string name;
        // Fills the fourth cell, the only one left-aligned, as the first three are centred.
        KeyTypeName(key->keyType, name);
        AddRow(m_listKeys,
               {Hex2(key->keyId), Hex2(key->keyVersion), Hex2(key->keyType),
                QString::fromStdString(name)},
               3);
    }
}

void CGPCardInfoView::ShowIsdStatus(const IsdStatusRecord &record)
{
    // Limits both the hex text and the copy below to three bytes, whatever count the record
    // reports.
    const uint32_t count = std::min<uint32_t>(record.GetPrivilegeCount(), 3);
    m_editPrivileges->setText(QString::fromStdString(ToHex({record.GetPrivileges(), count})));
    m_editState->setText(StateText(record.GetLifeCycle()));
    // A current state of 07 proposes 0F, so the entry with the full text for 0F is searched for.
    // If none matches, the selection stays as it was.
    const QString proposal = StateText(ProposedState(record.GetLifeCycle()));
    for (int i = 0; i < m_cmbState->count(); ++i) {
        if (m_cmbState->itemText(i).startsWith(proposal)) {
            m_cmbState->setCurrentIndex(i);
            break;
        }
    }
    // The copy may cover fewer than three bytes. With a count of 1 the second and third byte must
    // be 0, or lamps of an earlier card would stay lit.
    m_privileges.fill(0);
    std::copy_n(record.GetPrivileges(), count, m_privileges.begin());
    RefreshPrivilegeLabels();
}

namespace {

// What the read of the card's data hands back to the GUI thread.
struct CardInfoRead
{
    KeyInfoList info;
    IsdStatusRecord record;
    // Set only when the status read succeeded; otherwise the record must not be shown.
    bool hasRecord = false;
    // Starts as the quiet success, so a read without management data returns without setting it.
    ReadOutcome outcome = kReadDoneQuiet;
    QString failure; // kReadStatusLogged: the Console's last line
};

} // namespace

void CGPCardInfoView::OnBnClickedGetCardInfo()
{
    // Done before the read starts, so a failure does not leave the previous card's data on
    // display.
    ResetDisplay();
    // Read here and captured by value, so the function that talks to the card touches no widget
    // and needs no pointer to the view.
    const bool management = m_chkManagement->isChecked();
    m_runner.Run<CardInfoRead>(
        this, kFullOperation,
        [management] {
            CardInfoRead read;
            if (GpReadCardData(read.info) != 0) {
                // When the engine has already shown a box, the outcome is the one that adds no
                // second box, although it was the card data and not the status that failed.
                read.outcome = OperationNoticeShown() ? kReadStatusFailed : kReadCardDataFailed;
                return read;
            }
            // The outcome is still kReadDoneQuiet at this point, so the card data appears without
            // a message.
            if (!management)
                return read;
            read.record.SetLifeCycle(0);
            read.record.Clear();
            // Some failures (no default key set, a refused channel) are only logged: the box
            // tells why the management fields stay empty.
            ConsoleCapture log;
            // The capture has to exist before this call, since the failure text is taken from the
            // last line logged.
            if (GpGetStatusIsd(read.record) != 0) {
                if (OperationNoticeShown()) {
                    read.outcome = kReadStatusFailed;
                    return read;
                }
                // Taken while the capture is still alive, and trimmed because it is placed at the
                // end of the message.
                read.failure = QString::fromStdString(log.LastLine()).trimmed();
                read.outcome = kReadStatusLogged;
                return read;
            }
            // Set together with the success outcome, so the state and privileges are filled in
            // exactly when the success box follows.
            read.hasRecord = true;
            read.outcome = kReadDoneWithStatus;
            return read;
        },
        [this](const CardInfoRead &read, bool) {
            // Whatever the list holds is shown, also after a failed read.
            ShowCardData(read.info);
            // After a failed status read the card data above stays visible, while the state and
            // privileges remain cleared.
            if (read.hasRecord)
                ShowIsdStatus(read.record);
            // The two outcomes not tested here, kReadDoneQuiet and kReadStatusFailed, end without
            // a box.
            if (read.outcome == kReadDoneWithStatus)
                msgbox::Show(this, QStringLiteral("Get GP Card information Successful!!"));
            else if (read.outcome == kReadCardDataFailed)
                msgbox::Show(this, QStringLiteral("Get GP Card information failed!!"));
            else if (read.outcome == kReadStatusLogged)
                msgbox::Show(this, QStringLiteral("Management Data Information could not be "
                                                  "read:\r\n") +
                                       read.failure);
        });
}

void CGPCardInfoView::OnBnClickedSetNewState()
{
    // Takes the two hex digits in front of the comma, so an entry starting with "0F," gives 15.
    const int newState = CStringHexToInt(m_cmbState->currentText().left(2).toStdString());
    const QString current = m_editState->text();
    const bool hasCurrent = !current.isEmpty();
    // The 0 is only a filler; hasCurrent keeps it out of the comparison below.
    const int currentState = hasCurrent ? CStringHexToInt(current.left(2).toStdString()) : 0;
    // Each question appears only when its condition holds, and the first one not answered with OK
    // ends the chain. From 0F to 07 the first is asked, since 7 <= 15, and choosing the same state
    // again asks it too. From 7F to 0F nothing is asked, because a locked card is exempt. From 0F
    // to 7F only the lock question appears.
    const bool passed =
        Checks(this)
            .Confirm(
                [=] { return hasCurrent && currentState != kLocked && newState <= currentState; },
                QStringLiteral("According to the GP Specification,That can't go back previous "
                               "state\r\nAre you sure continue?"),
                QStringLiteral("Set New Card State"))
            .Confirm([=] { return newState == kLocked; },
                     QStringLiteral("Are you sure Lock the card?"), QStringLiteral("Lock"))
            .Confirm([=] { return newState == kTerminated; },
                     QStringLiteral("Are you sure Terminate the card?"),
                     QStringLiteral("Terminate"))
            .Run();
    // Nothing has been sent to the card up to here, so a refusal leaves it untouched.
    if (!passed)
        return;
    // Two hex digits fit in a byte. The value is fixed before the operation starts, so a later
    // change of the selection has no effect on it.
    const auto state = static_cast<uint8_t>(newState);
    // No reader test, no reset, no Console switch: the operation selects and opens by itself.
    m_runner.Run(
        this, kEngineOnly, [state] { return GpSetCardStatus(state); },
        [this](int result, bool noticeShown) {
            // A failure that the engine has already reported gets no second box.
            if (result == 0)
                msgbox::Show(this, QStringLiteral("Set Status Successful!!"),
                             QStringLiteral("Set Status"));
            else if (!noticeShown)
                msgbox::Show(this, QStringLiteral("Set Status failed!!"),
                             QStringLiteral("Set Status"));
        });
}

} // namespace views
