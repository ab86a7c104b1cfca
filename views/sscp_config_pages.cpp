/*
 * Builds and checks two key entry pages on a common base. The base lays out the version row and
 * the level group around a key area supplied by each derived page. Each derived constructor calls
 * Build and then OnInitDialog, in that order, because the second fills widgets the first creates.
 * Validate gathers the version checks and then the key checks in one Checks object and runs them
 * together.
 */
#include "views/sscp_config_pages.h"

#include "engine/keysets/aes_keyset_store.h"
#include "engine/settings/system_settings.h"
#include "views/field_rules.h"
#include "views/key_rule_group.h"
#include "views/key_set_checks.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace views {

namespace {

// The order must match the key fields of both pages, since the same index picks the field and the
// name in its message.
const char *const kKeyNames[] = {"ENC", "MAC", "DEK"};

// Puts the key name into both messages, for example "The ENC key length invalid".
void AddInvalidKeyChecks(Checks &checks, const QString &key, const char *name,
                         std::initializer_list<int> digits)
{
    const QString prefix = QStringLiteral("The %1 key ").arg(QString::fromLatin1(name));
    AddKeyChecks(checks, key, digits, prefix + QStringLiteral("length invalid"),
                 prefix + QStringLiteral("value invalid"));
}

} // namespace

CSSCPConfigPage::CSSCPConfigPage(QWidget *parent) : QWidget(parent)
{
}

// Called from the derived constructors, not from the base one: addKeys sets derived members, whose
// own initialisers would run after the base constructor and reset them. addKeys is called before
// Build returns.
void CSSCPConfigPage::Build(const std::function<void(QVBoxLayout *)> &addKeys)
{
    auto *top = new QVBoxLayout(this);
    auto *version = new QHBoxLayout;
    m_editVersion = new QLineEdit(this);
    LimitInput(m_editVersion, 2);
    m_editVersion->setMaximumWidth(60);
    version->addWidget(new QLabel(QStringLiteral("Key Ver:"), this));
    version->addWidget(m_editVersion);
    version->addWidget(new QLabel(QStringLiteral("00-Default"), this));
    version->addStretch();
    top->addLayout(version);
    addKeys(top);
    auto *level = new QGroupBox(QStringLiteral("Security Level"), this);
    auto *levelRow = new QHBoxLayout(level);
    // The doubled ampersand shows as a single one; Qt would read a lone one as a shortcut mark.
    const char *const texts[] = {"Not Security", "Mac", "Mac && Encryption"};
    for (int i = 0; i < 3; ++i) {
        m_radLevel[i] = new QRadioButton(QString::fromLatin1(texts[i]), level);
        levelRow->addWidget(m_radLevel[i]);
    }
    top->addWidget(level);
    top->addStretch();
}

// Needs the widgets from Build. The level radios share a parent and exclude each other, so
// checking the first clears the others.
void CSSCPConfigPage::InitCommon()
{
    m_editVersion->setText(QStringLiteral("00"));
    m_radLevel[0]->setChecked(true);
}

int CSSCPConfigPage::KeyVersion() const
{
    return AESKeySetRecord::GetVersionValue(m_editVersion->text().toStdString());
}

// The result is not the button index: the third button gives 3. In GlobalPlatform secure channels
// the lowest bit asks for a command MAC and the next for command encryption, which is used
// together with the MAC.
int CSSCPConfigPage::SecurityLevel() const
{
    if (m_radLevel[1]->isChecked())
        return 1;
    return m_radLevel[2]->isChecked() ? 3 : 0;
}

// The lambdas hold a copy of the text taken now, so later edits do not affect checks already
// added.
void CSSCPConfigPage::AddVersionChecks(Checks &checks) const
{
    const QString version = m_editVersion->text();
    checks
        .Require([version] { return version.size() == 2; },
                 QStringLiteral("The key version length invalid"))
        .Require([version] { return rules::IsHexDigits(version); },
                 QStringLiteral("The key version value invalid"));
}

// The lambda stores m_rules while Build runs, so it is set by the time OnInitDialog uses it.
CSSCPCofingCP02ViewDlg::CSSCPCofingCP02ViewDlg(QWidget *parent) : CSSCPConfigPage(parent)
{
    Build([this](QVBoxLayout *layout) {
        KeyRuleGroup::Options options;
        options.lengthLabels = true;
        m_rules = new KeyRuleGroup(options, this);
        layout->addWidget(m_rules);
    });
    OnInitDialog();
}

// Puts the one default key into the main key field and all three separate fields, so either rule
// starts with its fields filled. Calling it again discards what the user typed.
void CSSCPCofingCP02ViewDlg::OnInitDialog()
{
    InitCommon();
    const QString key = QString::fromStdString(SystemSettings().GetDefaultDesKey());
    m_rules->MainKeyEdit()->setText(key);
    for (QLineEdit *edit : m_rules->ThreeKeyEdits())
        edit->setText(key);
    m_rules->SetDisperseMode(0);
    m_rules->SetRule(KeyRuleGroup::kDisperse);
}

bool CSSCPCofingCP02ViewDlg::Disperse() const
{
    return m_rules->Rule() == KeyRuleGroup::kDisperse;
}

int CSSCPCofingCP02ViewDlg::DisperseMode() const
{
    return m_rules->DisperseMode();
}

int CSSCPCofingCP02ViewDlg::Validate()
{
    Checks checks(this);
    AddVersionChecks(checks);
    // Only the fields of the chosen rule are checked; whatever stands in the other rule's fields
    // does not block the page.
    if (Disperse()) {
        const QString prefix = QStringLiteral("The Main key ");
        AddKeyChecks(checks, m_rules->MainKeyEdit()->text(), {kDesKeyDigits},
                     prefix + QStringLiteral("length invalid"),
                     prefix + QStringLiteral("value invalid"));
    } else {
        const std::vector<QLineEdit *> edits = m_rules->ThreeKeyEdits();
        for (int i = 0; i < 3; ++i)
            AddInvalidKeyChecks(checks, edits[i]->text(), kKeyNames[i], {kDesKeyDigits});
    }
    return checks.Run() ? 0 : 1;
}

// Each row index is also the key index, so rows 0, 1 and 2 are ENC, MAC and DEK for Key and
// Validate.
CSSCPCofingCP03ViewDlg::CSSCPCofingCP03ViewDlg(QWidget *parent) : CSSCPConfigPage(parent)
{
    Build([this](QVBoxLayout *layout) {
        auto *group = new QGroupBox(QStringLiteral("Specify Rule"), this);
        auto *grid = new QGridLayout(group);
        const char *const labels[] = {"Enc Key:", "Mac Key:", "Dek Key:"};
        for (int i = 0; i < 3; ++i) {
            m_keys[i] = AddHexField(grid, i, QString::fromLatin1(labels[i]), kMaxKeyDigits);
            m_keys[i].edit->setMinimumWidth(420);
        }
        layout->addWidget(group);
    });
    OnInitDialog();
}

// All three keys start out equal, so they also start with equal lengths.
void CSSCPCofingCP03ViewDlg::OnInitDialog()
{
    InitCommon();
    const QString key = QString::fromStdString(SystemSettings().GetDefaultAesKey());
    for (const HexField &field : m_keys)
        SetHexField(field, key);
}

int CSSCPCofingCP03ViewDlg::Validate()
{
    Checks checks(this);
    AddVersionChecks(checks);
    // 32, 48 and 64 hex digits are 16, 24 and 32 bytes, the three AES key sizes.
    for (int i = 0; i < 3; ++i)
        AddInvalidKeyChecks(checks, m_keys[i].Text(), kKeyNames[i], {32, 48, 64});
    const QString enc = m_keys[0].Text();
    const QString mac = m_keys[1].Text();
    const QString dek = m_keys[2].Text();
    // Each key can pass its own check and still fail here: 32, 32 and 48 digits are all allowed
    // lengths, but the last differs. Two comparisons are enough, as the third pair follows from
    // them.
    checks.Require([=] { return enc.size() == mac.size() && mac.size() == dek.size(); },
                   QStringLiteral("The subitem key of KMC must be same length"));
    return checks.Run() ? 0 : 1;
}

} // namespace views
