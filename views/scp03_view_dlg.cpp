/*
 * Fills the hooks of the shared calculator page for SCP03. Key-set calls go to g_pAESKeySetStore
 * and level calls to g_pSecurityChannelConfig, while m_channel holds the computed session. For a
 * calculation the base class calls PrepareChannel, OpenChannel and ShowSession in that order; for
 * a conversion it calls TakeChaining first and ShowChaining after a wrap. The base's ICV field
 * carries the channel's encryption counter on this page.
 */
#include "views/scp03_view_dlg.h"

#include "engine/apdu/apdu.h"
#include "engine/keysets/aes_keyset_store.h"
#include "engine/operations/engine_globals.h"
#include "engine/settings/security_channel_config.h"
#include "util/hex.h"
#include "views/add_modify_aes_key_set_dlg.h"
#include "views/field_rules.h"
#include "views/key_set_texts.h"
#include "views/scp_key_set_access.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace views {

namespace {

// The response is 64 hex digits (32 bytes) and each chaining value 32 digits (16 bytes). The ICV
// check before a calculation is off because PrepareChannel starts from zeros and does not read the
// fields.
const CScpCalculatorPage::Parameters kParameters{
    "SecurityChannel_SCP03", "SCP03 Calculation Procedure",          64, 32, true, false,
    "RMac Key(Session):",    "Modify Key Set Information Successful"};

QString Hex(const uint8_t *bytes, size_t length)
{
    return QString::fromStdString(ToHex({bytes, length}));
}

const char *const kKeyLabels[] = {"Enc Key:", "Mac Key:", "Dek Key:"};

} // namespace

CSCP03ViewDlg::CSCP03ViewDlg(CardOperationRunner &runner, QWidget *parent)
    : CScpCalculatorPage(runner, kParameters, parent)
{
    setObjectName(QStringLiteral("SCP03ViewDlg"));
    // Create calls the virtual hooks, so it must run here: during the base constructor they would
    // not yet reach this class, and m_channel and m_keys would not exist.
    Create();
}

void CSCP03ViewDlg::CreateKeySetDisplay(QGridLayout *grid)
{
    for (int i = 0; i < 3; ++i) {
        // Rows 0 and 1 hold the set list and the version, so the three keys take rows 2 to 4.
        m_keys[i] = AddHexField(grid, 2 + i, QString::fromLatin1(kKeyLabels[i]));
        m_keys[i].edit->setReadOnly(true);
        m_keys[i].edit->setMinimumWidth(420);
    }
}

std::vector<QString> CSCP03ViewDlg::KeySetNames(QString &defaultName)
{
    return StoredKeySetNames(*g_pAESKeySetStore, defaultName);
}

void CSCP03ViewDlg::ShowKeySet(const QString &name)
{
    m_editVersion->clear();
    // Emptied and disabled first, so that an empty or unknown name leaves no key of the previous
    // set on show.
    for (const HexField &field : m_keys) {
        field.edit->clear();
        field.edit->setEnabled(false);
    }
    if (name.isEmpty())
        return;
    const AESKeySetRecord *record = g_pAESKeySetStore->FindByName(name.toStdString());
    if (!record)
        return;
    const std::array<QString, 3> texts = KeyTripleTexts(*record);
    for (size_t i = 0; i < texts.size(); ++i) {
        SetHexField(m_keys[i], texts[i]);
        m_keys[i].edit->setEnabled(true);
    }
    m_editVersion->setText(QString::fromStdString(record->Version()));
}

void CSCP03ViewDlg::SetDefaultKeySet(const QString &name)
{
    g_pAESKeySetStore->SetDefaultKeySetName(name.toStdString());
}

int CSCP03ViewDlg::AddKeySet()
{
    return AddKeySetWith<CAddModifyAESKeySetDlg>(*g_pAESKeySetStore, this);
}

int CSCP03ViewDlg::ModifyKeySet(const QString &name)
{
    return ModifyKeySetWith<CAddModifyAESKeySetDlg>(*g_pAESKeySetStore, name, this);
}

int CSCP03ViewDlg::DeleteKeySet(const QString &name)
{
    return g_pAESKeySetStore->Delete(name.toStdString());
}

int CSCP03ViewDlg::StoredLevel() const
{
    return g_pSecurityChannelConfig->GetSecurityLevelSCP03();
}

void CSCP03ViewDlg::StoreLevel(int level) const
{
    g_pSecurityChannelConfig->SetSecurityLevelSCP03(level);
}

bool CSCP03ViewDlg::PrepareChannel(uint8_t &version)
{
    const AESKeySetRecord *record = DefaultKeySet(*g_pAESKeySetStore, this);
    if (!record)
        return false;
    m_channel.Reset();
    m_channel.SetStaticKeys(record->GetEncKey(), record->GetMacKey(), record->GetDekKey(),
                            record->GetKeyLength());
    // A calculation starts a new session, so the MAC chaining value and the counter begin as 16
    // zero bytes, whatever the page's fields show.
    const uint8_t zero[16] = {};
    m_channel.SetMacChainingValue(zero);
    m_channel.SetEncryptionCounter(zero);
    m_channel.SetCheckChallenge(0);
    version = static_cast<uint8_t>(record->GetVersionValue());
    return true;
}

int CSCP03ViewDlg::OpenChannel(uint32_t level, const std::vector<uint8_t> &response, Apdu &out)
{
    return m_channel.OpenChannel(level, response.data(), static_cast<uint32_t>(response.size()),
                                 out);
}

void CSCP03ViewDlg::ShowSession()
{
    ShowChaining();
    m_icv.length->setText(BytesText(16));
    m_macChain.length->setText(BytesText(16));
    // The session keys are shown at the length of the static keys: a 16-byte key gives 32 hex
    // digits.
    const uint32_t length = m_channel.GetKeyLength();
    m_editSession[0]->setText(Hex(m_channel.GetSessionEncKey(), length));
    m_editSession[1]->setText(Hex(m_channel.GetSessionMacKey(), length));
    m_editSession[2]->setText(Hex(m_channel.GetSessionRmacKey(), length));
}

void CSCP03ViewDlg::TakeChaining()
{
    // Convert has already checked that both texts are 32 hex digits, so each vector holds 16
    // bytes. The vectors are temporaries that live only until their setter returns.
    m_channel.SetMacChainingValue(rules::HexBytes(m_macChain.Text()).data());
    m_channel.SetEncryptionCounter(rules::HexBytes(m_icv.Text()).data());
}

void CSCP03ViewDlg::ShowChaining()
{
    m_macChain.edit->setText(Hex(m_channel.GetMacChainingValue(), 16));
    m_icv.edit->setText(Hex(m_channel.GetEncryptionCounter(), 16));
}

} // namespace views
