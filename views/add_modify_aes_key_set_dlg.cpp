/*
 * Lets the user type a name, a version and three AES keys, and turns them into a key-set record.
 * The mode and, for a modify, m_KeySet must be set before OnInitDialog, which fills the fields and
 * picks the caption that OnOK reuses for its messages. OnOK copies the fields into locals, runs
 * the checks on them and writes m_KeySet only when they pass, so a refused input leaves the record
 * as it was.
 */
#include "views/add_modify_aes_key_set_dlg.h"

#include "engine/settings/system_settings.h"
#include "views/key_set_checks.h"
#include "views/key_set_texts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace views {

namespace {
const char *const kKeyLabels[] = {"Enc Key:", "Mac Key:", "Dek Key:"};
} // namespace

CAddModifyAESKeySetDlg::CAddModifyAESKeySetDlg(QWidget *parent) : CRecordDialog(parent)
{
    setWindowTitle(QStringLiteral("Add Modify Key Set"));
    auto *top = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    top->addLayout(grid);
    m_editName = new QLineEdit(this);
    LimitInput(m_editName, kMaxKeySetNameLength);
    m_editVersion = new QLineEdit(this);
    LimitInput(m_editVersion, 2);
    grid->addWidget(new QLabel(QStringLiteral("Key Set Name:"), this), 0, 0);
    grid->addWidget(m_editName, 0, 1);
    auto *version = new QHBoxLayout;
    version->addWidget(m_editVersion);
    version->addWidget(new QLabel(QStringLiteral("00-Default"), this));
    grid->addWidget(new QLabel(QStringLiteral("Key Version:"), this), 1, 0);
    grid->addLayout(version, 1, 1);
    // The index order ENC, MAC, DEK is shared by the labels, KeyTripleTexts and OnOK; the key rows
    // follow the two rows for name and version.
    for (int i = 0; i < 3; ++i) {
        m_keys[i] = AddHexField(grid, 2 + i, QString::fromLatin1(kKeyLabels[i]), kMaxKeyDigits);
        m_keys[i].edit->setMinimumWidth(460);
    }
    AddButtons(top);
}

void CAddModifyAESKeySetDlg::OnInitDialog()
{
    if (m_nMode == kAddMode) {
        m_strCaption = QStringLiteral("Add Key Set Information");
        const QString key = QString::fromStdString(SystemSettings().GetDefaultAesKey());
        for (const HexField &field : m_keys)
            field.edit->setText(key);
        m_editVersion->setText(QStringLiteral("00"));
    } else {
        m_strCaption = QStringLiteral("Modify Key Set Information");
        m_editName->setReadOnly(true);
        m_editName->setText(QString::fromStdString(m_KeySet.Name()));
        m_editVersion->setText(QString::fromStdString(m_KeySet.Version()));
        const std::array<QString, 3> texts = KeyTripleTexts(m_KeySet);
        for (size_t i = 0; i < texts.size(); ++i)
            m_keys[i].edit->setText(texts[i]);
    }
    // Comes after both branches have set the key texts, so the lengths belong to the keys now
    // shown.
    ShowByteLengths({m_keys[0], m_keys[1], m_keys[2]});
    setWindowTitle(m_strCaption);
}

void CAddModifyAESKeySetDlg::OnOK()
{
    const QString name = m_editName->text();
    const QString version = m_editVersion->text();
    const QString enc = m_keys[0].Text();
    const QString mac = m_keys[1].Text();
    const QString dek = m_keys[2].Text();
    Checks checks(this);
    AddNameAndVersionChecks(checks, name, version, m_strCaption);
    // A modify skips the lookup, since the name of the set being changed is expected to exist. The
    // equal-length rule is needed because the record keeps a single key length: 32, 32 and 48
    // digits are each allowed alone but not together.
    checks
        .Require([&] { return m_nMode != kAddMode || !AesKeySetExists(name); },
                 QStringLiteral("This Key Set name is exist already"), m_strCaption)
        .Require([&] { return enc.size() == mac.size() && mac.size() == dek.size(); },
                 QStringLiteral("Key length incorrect"), m_strCaption);
    AddKeyChecks(checks, enc, {32, 48, 64}, "Enc Key", m_strCaption);
    AddKeyChecks(checks, mac, {32, 48, 64}, "Mac Key", m_strCaption);
    AddKeyChecks(checks, dek, {32, 48, 64}, "Dek Key", m_strCaption);
    if (!checks.Run())
        return;
    // In a modify the record keeps the name it came with.
    if (m_nMode == kAddMode)
        m_KeySet.SetName(name.toStdString());
    m_KeySet.SetVersion(version.toStdString());
    m_KeySet.SetEncHex(enc.toStdString());
    m_KeySet.SetMacHex(mac.toStdString());
    m_KeySet.SetDekHex(dek.toStdString());
    // Two hex digits make a byte, so 48 digits store the length 24. The ENC size can stand for all
    // three because the checks have proved them equal.
    m_KeySet.SetKeyLength(static_cast<uint32_t>(enc.size() / 2));
    accept();
}

} // namespace views
