/*
 * Supplies the SCP02 part of a calculator page: its key set fields, its access to the key set
 * store and the calls to its secure channel object. PrepareChannel loads the default key set into
 * m_channel, OpenChannel then derives the session from the card's response, and ShowSession
 * displays the result. Later calculations carry the chaining value between the edit and the
 * channel with TakeChaining and ShowChaining. The store and the security level are program-wide
 * objects, so changes made here are seen by other users of them.
 */
#include "views/scp02_view_dlg.h"

#include "engine/apdu/apdu.h"
#include "engine/keysets/aes_keyset_store.h"
#include "engine/keysets/keyset_store.h"
#include "engine/operations/engine_globals.h"
#include "engine/settings/secure_channel_protocols.h"
#include "engine/settings/security_channel_config.h"
#include "util/hex.h"
#include "views/add_modify_key_set_dlg.h"
#include "views/field_rules.h"
#include "views/key_rule_group.h"
#include "views/key_set_texts.h"
#include "views/scp_key_set_access.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace views {

namespace {

const CScpCalculatorPage::Parameters kParameters{
    "SecurityChannel",   "SCP02 Calculation Procedure",           56, 16, false, true,
    "Dek Key(Session):", "Modify Key Set Information Successfuly"};

QString Hex(const uint8_t *bytes, size_t length)
{
    return QString::fromStdString(ToHex({bytes, length}));
}

} // namespace

CSCP02ViewDlg::CSCP02ViewDlg(CardOperationRunner &runner, QWidget *parent)
    : CScpCalculatorPage(runner, kParameters, parent)
{
    setObjectName(QStringLiteral("SCP02ViewDlg"));
    // Called here and not left to the base constructor, because virtual calls made while the base
    // is being constructed do not reach this class's overrides.
    Create();
}

void CSCP02ViewDlg::CreateKeySetDisplay(QGridLayout *grid)
{
    // The grid must already belong to a widget, which becomes the parent of the new controls. They
    // occupy rows 2 and 3, the rule group across four columns.
    QWidget *parent = grid->parentWidget();
    m_editRuleName = new QLineEdit(parent);
    m_editRuleName->setReadOnly(true);
    grid->addWidget(new QLabel(QStringLiteral("Deriv Rule:"), parent), 2, 0);
    grid->addWidget(m_editRuleName, 2, 1);
    KeyRuleGroup::Options options;
    options.modeCaption = QStringLiteral("Disperse Mode:");
    options.ruleRadios = false;
    options.readOnly = true;
    m_rules = new KeyRuleGroup(options, parent);
    grid->addWidget(m_rules, 3, 0, 1, 4);
}

std::vector<QString> CSCP02ViewDlg::KeySetNames(QString &defaultName)
{
    return StoredKeySetNames(*g_pKeySetStore, defaultName);
}

// Everything is cleared first, so an empty name, a name not in the store or a record with neither
// of the two rules leaves blank fields and disperse mode 0, not the values of the set shown
// before.
void CSCP02ViewDlg::ShowKeySet(const QString &name)
{
    m_editVersion->clear();
    m_editRuleName->clear();
    m_rules->MainKeyEdit()->clear();
    for (QLineEdit *edit : m_rules->ThreeKeyEdits())
        edit->clear();
    m_rules->SetDisperseMode(0);
    if (name.isEmpty())
        return;
    const KeySetRecord *record = g_pKeySetStore->FindByName(name.toStdString());
    if (!record)
        return;
    std::string text;
    if (record->GetRule() == KeySetRecord::kDisperseRule) {
        record->GetMainKeyHex(text);
        m_rules->MainKeyEdit()->setText(QString::fromStdString(text));
        m_rules->SetDisperseMode(static_cast<int>(record->GetDisperseMode()));
        m_rules->SetRule(KeyRuleGroup::kDisperse);
    } else if (record->GetRule() == KeySetRecord::kSpecifyRule) {
        const std::vector<QLineEdit *> edits = m_rules->ThreeKeyEdits();
        // The texts come in the order ENC, MAC, DEK and are matched to the edits by index, so
        // ThreeKeyEdits must list its edits in that same order.
        const std::array<QString, 3> texts = KeyTripleTexts(*record);
        for (size_t i = 0; i < texts.size(); ++i)
            edits[i]->setText(texts[i]);
        m_rules->SetRule(KeyRuleGroup::kSpecify);
    } else {
        return;
    }
    // Reached only for a record with one of the two known rules, so version and rule name do not
    // appear without the keys.
    m_editVersion->setText(QString::fromStdString(record->Version()));
    record->GetRuleName(text);
    m_editRuleName->setText(QString::fromStdString(text));
}

void CSCP02ViewDlg::SetDefaultKeySet(const QString &name)
{
    g_pKeySetStore->SetDefaultKeySetName(name.toStdString());
}

int CSCP02ViewDlg::AddKeySet()
{
    return AddKeySetWith<CAddModifyKeySetDlg>(*g_pKeySetStore, this);
}

int CSCP02ViewDlg::ModifyKeySet(const QString &name)
{
    return ModifyKeySetWith<CAddModifyKeySetDlg>(*g_pKeySetStore, name, this);
}

int CSCP02ViewDlg::DeleteKeySet(const QString &name)
{
    return g_pKeySetStore->Delete(name.toStdString());
}

int CSCP02ViewDlg::StoredLevel() const
{
    return g_pSecurityChannelConfig->GetSecurityLevel();
}

void CSCP02ViewDlg::StoreLevel(int level) const
{
    g_pSecurityChannelConfig->SetSecurityLevel(level);
}

// Loads keys, variant and a zero chaining value into the channel, and must succeed before
// OpenChannel is called. Without a default key set it returns false, leaving the channel and
// version untouched.
bool CSCP02ViewDlg::PrepareChannel(uint8_t &version)
{
    const KeySetRecord *record = DefaultKeySet(*g_pKeySetStore, this);
    if (!record)
        return false;
    // Comes before the keys are set, so that nothing of an earlier session is mixed with the new
    // key set.
    m_channel.Reset();
    // A disperse set hands over its main key and mode; a set with any other rule goes in as three
    // separate static keys.
    if (record->GetRule() == KeySetRecord::kDisperseRule)
        m_channel.SetBaseKey(record->GetMainKey(), record->GetDisperseMode());
    else
        m_channel.SetStaticKeys(record->GetEncKey(), record->GetMacKey(), record->GetDekKey());
    // The variant the engine's channel opening takes for the stored protocol.
    m_channel.SetIcvEncryption(
        SecureChannelProtocolOf(g_pSecurityChannelConfig->GetProtocol()).icvEncryption);
    // Each new channel starts its chaining from eight zero bytes, whatever the edit shows.
    const uint8_t zero[8] = {};
    m_channel.SetIcv(zero);
    // The cast keeps only the low eight bits of the value read from the version text.
    version = static_cast<uint8_t>(AESKeySetRecord::GetVersionValue(record->Version()));
    return true;
}

// Works on the keys PrepareChannel loaded. The result code is the channel's own and is passed on
// unchanged.
int CSCP02ViewDlg::OpenChannel(uint32_t level, const std::vector<uint8_t> &response, Apdu &out)
{
    return m_channel.OpenChannel(level, response.data(), static_cast<uint32_t>(response.size()),
                                 out);
}

// Meant for after OpenChannel, since it reads the session keys out of the channel. The edits are
// filled in the order ENC, MAC, DEK.
void CSCP02ViewDlg::ShowSession()
{
    m_icv.edit->setText(Hex(m_channel.GetIcv(), 8));
    m_editSession[0]->setText(Hex(m_channel.GetSessionEncKey(), GPSCP02::kKeyLength));
    m_editSession[1]->setText(Hex(m_channel.GetSessionMacKey(), GPSCP02::kKeyLength));
    m_editSession[2]->setText(Hex(m_channel.GetSessionDekKey(), GPSCP02::kKeyLength));
}

void CSCP02ViewDlg::TakeChaining()
{
    // SetIcv receives a pointer without a length, so the field must hold eight bytes, 16 hex
    // digits, by the time this runs. The converted bytes live only until the end of this
    // statement.
    m_channel.SetIcv(rules::HexBytes(m_icv.Text()).data());
}

// The counterpart of TakeChaining: puts the channel's present value back in the edit, so that the
// next calculation can continue from it.
void CSCP02ViewDlg::ShowChaining()
{
    m_icv.edit->setText(Hex(m_channel.GetIcv(), 8));
}

} // namespace views
