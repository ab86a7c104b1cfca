/*
 * Shows the keys a card's security domain reports, deletes the checked ones and hosts the tab
 * pages that put new keys. Card work is handed to the runner as a work step and a result step, and
 * the controls are filled only in the result step. The version text from the last successful read
 * is shared: it fills the read-only field, goes to the SCP02 and SCP03 pages and decides whether a
 * delete asks an extra question. Deleting works from the list's checked rows, so a read has to
 * fill the list first.
 */
#include "views/key_management/card_key_management_view.h"

#include "app/card_operation_runner.h"
#include "app/message_box.h"
#include "controls/editable_list_ctrl.h"
#include "engine/operations/card_operations.h"
#include "engine/status/card_status.h"
#include "views/key_management/new_auth_key_dlg.h"
#include "views/key_management/new_key_dlgs.h"
#include "views/key_management/new_management_key_dlg.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>


namespace views {

namespace {

constexpr int kKeyListId = 1063;

// Keeps the low byte and pads it to two upper-case digits: 10 gives "0A", 0x1FF gives "FF". Delete
// compares versions as text and parses the cells back as hex, so rows and version field must share
// this form.
QString Hex2(int value)
{
    return QStringLiteral("%1").arg(value & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// What a successful read shows.
struct KeyRead
{
    // Non-zero means failure, so a result that was never filled in counts as failed.
    int result = 1;
    // Cells in column order: key id, version and type as two hex digits, then the type name.
    std::vector<std::array<QString, 4>> rows;
    QString version;
};

} // namespace

CCardKeyManagementView::CCardKeyManagementView(CardOperationRunner &runner, QWidget *parent)
    : QWidget(parent), m_runner(runner)
{
    setObjectName(QStringLiteral("CardKeyManagementView"));
    auto *layout = new QVBoxLayout(this);

    auto *info = new QGroupBox(QStringLiteral("Security Domain Key Information"), this);
    auto *infoLayout = new QGridLayout(info);
    auto *getInfo = new QPushButton(QStringLiteral("Get Key Infor"), info);
    auto *remove = new QPushButton(QStringLiteral("Delete"), info);
    auto *clear = new QPushButton(QStringLiteral("Clear"), info);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(getInfo);
    buttons->addWidget(remove);
    buttons->addWidget(clear);
    buttons->addStretch(1);
    infoLayout->addLayout(buttons, 0, 0, 1, -1);
    infoLayout->addWidget(new QLabel(QStringLiteral("Key List:"), info), 1, 0, Qt::AlignTop);
    m_list = new CEditAbleListCtrl(info, kKeyListId);
    m_list->setMinimumHeight(150);
    infoLayout->addWidget(m_list, 1, 1, 1, -1);
    m_version = new QLineEdit(info);
    m_version->setReadOnly(true);
    m_version->setMaximumWidth(60);
    infoLayout->addWidget(new QLabel(QStringLiteral("Key Ver:"), info), 2, 0);
    infoLayout->addWidget(m_version, 2, 1);
    infoLayout->addWidget(
        new QLabel(QStringLiteral("SCP02/03 Default Auth Key Set Version (Hex)"), info), 2, 2);
    // The empty fourth column takes the spare width, which keeps the version field and its caption
    // to the left.
    infoLayout->setColumnStretch(3, 1);
    layout->addWidget(info);

    auto *operate = new QGroupBox(QStringLiteral("New Key Set Operate"), this);
    auto *operateLayout = new QVBoxLayout(operate);
    m_tabs = new QTabWidget(operate);
    operateLayout->addWidget(m_tabs);
    layout->addWidget(operate, 1);

    // The list: grid lines, check boxes, full-row selection, a read-only editor for copying;
    // a click on a row does not toggle its check box.
    m_list->setAllColumnsShowFocus(true);
    m_list->CreateInPlaceEdit();
    m_list->SetEditReadOnly();
    m_list->SetClickToggleCheck(false);
    m_list->SetCheckBoxMode(true);
    // Column numbers are a contract: ShowKeys fills them and OnBnClickedDelete reads id, version,
    // type and name back from 0 to 3.
    m_list->InsertColumn(0, QStringLiteral("Key Index"), 80);
    m_list->InsertColumn(1, QStringLiteral("Key Version"), 100);
    m_list->InsertColumn(2, QStringLiteral("Key Type Value"), 110);
    m_list->InsertColumn(3, QStringLiteral("Key Type Name"), 410);
    // Needs m_tabs, since the pages are added to it at once.
    BuildPages();

    connect(getInfo, &QPushButton::clicked, this, [this] { OnBnClickedGetKeyInfo(); });
    connect(remove, &QPushButton::clicked, this, [this] { OnBnClickedDelete(); });
    connect(clear, &QPushButton::clicked, this, [this] { OnBnClickedClear(); });
}

// Tab order is fixed twice, in m_pages and in the captions, and both must change together: index 2
// is management kind 0, index 6 the DES page, index 9 the ECC page.
void CCardKeyManagementView::BuildPages()
{
    m_scp02 = new CNewAuthKeyDlg(&m_runner);
    m_scp03 = new CNewAuthKeySCP03Dlg(&m_runner);
    // The kind is also the page's index in m_management and selects its caption in
    // kManagementKinds.
    for (int kind = 0; kind < 4; ++kind)
        m_management[static_cast<size_t>(kind)] = new CNewManagementKeyDlg(&m_runner, kind);
    m_symmetric[0] = new CNewKeySymmetricKeyDlg(&m_runner, CNewKeySymmetricKeyDlg::kDes);
    m_symmetric[1] = new CNewKeySymmetricKeyDlg(&m_runner, CNewKeySymmetricKeyDlg::kAes);
    m_rsa = new CNewKeySetRsaKeyDlg(&m_runner);
    m_ecc = new CNewKeySetEccKeyDlg();
    m_pages = {m_scp02,         m_scp03,        m_management[0], m_management[1], m_management[2],
               m_management[3], m_symmetric[0], m_symmetric[1],  m_rsa,           m_ecc};
    const char *const texts[kPageCount] = {"SCP02 KMC",
                                           "SCP03 KMC",
                                           kManagementKinds[0].tabText,
                                           kManagementKinds[1].tabText,
                                           kManagementKinds[2].tabText,
                                           kManagementKinds[3].tabText,
                                           "DES Mode Key",
                                           "AES Key",
                                           "RSA Key",
                                           "ECC Key"};
    // The pages are created without a parent; addTab makes the tab widget own them, so the
    // pointers kept here must not be deleted.
    for (int i = 0; i < kPageCount; ++i)
        m_tabs->addTab(m_pages[static_cast<size_t>(i)], QString::fromLatin1(texts[i]));
    m_tabs->setCurrentIndex(0);
}

// Any kind other than kAes yields the DES page.
CNewKeySymmetricKeyDlg *CCardKeyManagementView::SymmetricPage(int kind) const
{
    return m_symmetric[kind == CNewKeySymmetricKeyDlg::kAes ? 1 : 0];
}

// The kind is used directly as an index, so callers must pass 0 to 3.
CNewManagementKeyDlg *CCardKeyManagementView::ManagementPage(int kind) const
{
    return m_management[static_cast<size_t>(kind)];
}

// Hands the same set of calls to the pages that were built with the runner; the ECC page takes
// neither.
void CCardKeyManagementView::SetPutKeyCalls(const PutKeyCalls &calls)
{
    m_scp02->SetCalls(calls);
    m_scp03->SetCalls(calls);
    for (CNewManagementKeyDlg *page : m_management)
        page->SetCalls(calls);
    for (CNewKeySymmetricKeyDlg *page : m_symmetric)
        page->SetCalls(calls);
    m_rsa->SetCalls(calls);
}

// Empties only this view's field and list; the SCP02 and SCP03 pages are not told and receive a
// version again with the next successful read.
void CCardKeyManagementView::OnBnClickedClear()
{
    m_version->clear();
    m_list->DeleteAllItems();
}

// Appends below the rows already there, so the caller clears the list first. With no rows the
// version is still shown and passed on.
void CCardKeyManagementView::ShowKeys(const std::vector<std::array<QString, 4>> &rows,
                                      const QString &version)
{
    for (const std::array<QString, 4> &row : rows) {
        const int index = m_list->InsertItem(m_list->GetItemCount(), row[0]);
        for (int column = 1; column < 4; ++column)
            m_list->SetItemText(index, column, row[static_cast<size_t>(column)]);
    }
    m_version->setText(version);
    m_scp02->SetCurrentVersion(version);
    m_scp03->SetCurrentVersion(version);
}

void CCardKeyManagementView::OnBnClickedGetKeyInfo()
{
    // Cleared before the read, so a failed one leaves an empty list instead of the previous card's
    // keys.
    OnBnClickedClear();
    // The work step captures nothing and returns plain data, which keeps it away from the widgets;
    // only the result step uses the view.
    m_runner.Run<KeyRead>(
        this, kFullOperation,
        [] {
            KeyRead read;
            std::vector<KeyInfoRecord> keys;
            uint8_t version = 0;
            read.result = GpGetKeyInformation(keys, version);
            if (read.result != 0)
                return read;
            // Keys beyond kMaxKeys are left out of the list.
            const size_t count = std::min<size_t>(keys.size(), kMaxKeys);
            for (size_t i = 0; i < count; ++i) {
                const KeyInfoRecord &k = keys[i];
                std::string name;
                KeyTypeName(k.keyType, name);
                read.rows.push_back({Hex2(k.keyId), Hex2(k.keyVersion), Hex2(k.keyType),
                                     QString::fromStdString(name)});
            }
            read.version = Hex2(version);
            return read;
        },
        [this](const KeyRead &read, bool noticeShown) {
            if (read.result != 0) {
                // The flag suppresses a second box when the failure has already been reported.
                if (!noticeShown)
                    msgbox::Show(this,
                                 QStringLiteral("Get Security Domain Key Information failed!!"));
                return;
            }
            ShowKeys(read.rows, read.version);
            msgbox::Show(this, QStringLiteral("Get Security Domain Key Information Successful"));
        });
}

// Cells are joined with fixed runs of spaces under a heading line: id 01, version 30 and name AES
// give "01      30       AES".
QString CCardKeyManagementView::DeleteConfirmation(const std::vector<std::array<QString, 3>> &rows)
{
    QString text = QStringLiteral("ID      Ver      Name\r\n");
    for (const std::array<QString, 3> &row : rows)
        text += row[0] + QStringLiteral("      ") + row[1] + QStringLiteral("       ") + row[2] +
                QStringLiteral("\r\n");
    return text;
}

void CCardKeyManagementView::OnBnClickedDelete()
{
    // Checked before the operation starts, so an empty selection does not reset the card.
    if (m_list->GetCheckedCount() == 0) {
        msgbox::Show(this, QStringLiteral("Not any key selected want to delete!!"));
        return;
    }
    // The questions come once the card is reset.
    RunCheckedOperation(
        m_runner, this, StepOrder::ResetFirst,
        [this]() -> CollectedWork {
            const QString version = m_version->text();
            // Counted when the work is collected, after the reset, not taken from the check above.
            const int checked = std::min(m_list->GetCheckedCount(), kMaxKeys);
            std::vector<std::array<QString, 3>> lines;
            std::vector<KeyInfoRecord> records;
            bool defaultSet = false;
            for (int i = 0; i < checked; ++i) {
                // The index counts checked rows, not list rows: with rows 2 and 5 checked, 0 reads
                // row 2 and 1 reads row 5.
                const QString id = m_list->GetCheckedItemText(i, 0);
                const QString ver = m_list->GetCheckedItemText(i, 1);
                const QString type = m_list->GetCheckedItemText(i, 2);
                lines.push_back({id, ver, m_list->GetCheckedItemText(i, 3)});
                KeyInfoRecord r;
                // Cells are parsed as hex, so "70" becomes 112; text that does not parse becomes
                // 0.
                r.keyId = static_cast<uint8_t>(id.toUInt(nullptr, 16));
                r.keyVersion = static_cast<uint8_t>(ver.toUInt(nullptr, 16));
                r.keyType = static_cast<uint8_t>(type.toUInt(nullptr, 16));
                records.push_back(r);
                // Stays true once one row matches: with version "30", rows "20", "30" and "21" set
                // it at the second.
                defaultSet = defaultSet || ver == version;
            }
            const auto okCancel = QMessageBox::Ok | QMessageBox::Cancel;
            // Asked only when the default version is among the rows, and ahead of the general
            // question. Any answer but OK returns no work, so GpDeleteKeys is not called.
            if (defaultSet &&
                msgbox::Show(this,
                             QStringLiteral("It maybe delete fail,because selected key list "
                                            "contain default key version\r\n\r\nAre you sue "
                                            "delete"),
                             QStringLiteral("Delete key information"), okCancel) != QMessageBox::Ok)
                return std::nullopt;
            if (msgbox::Show(this, DeleteConfirmation(lines),
                             QStringLiteral("Are you sure Delete the following Key List"),
                             okCancel) != QMessageBox::Ok)
                return std::nullopt;
            // The records are captured by copy because the work runs after this function has
            // returned and its locals are gone.
            return [records] { return GpDeleteKeys(records); };
        },
        [this](int result, bool noticeShown) {
            // The list is not changed here; reading the key information again shows what the card
            // holds now.
            if (result == 0)
                msgbox::Show(this, QStringLiteral("Delete Key Information successful"));
            else if (!noticeShown)
                msgbox::Show(this, QStringLiteral("Delete Key Information failed"));
        });
}

} // namespace views
