/*
 * Turns the fields of a key-set form into one engine put call, or into a KeySetConfig for a
 * collector's caller. Both pages pass their key steps to CollectKeySet, which places them between
 * the version step and a final step that copies mode, versions and key identifier, so a failing
 * check means no key set is handed on. Execute works in direct mode and gives the collected values
 * to RunPut; in configuration mode it returns at once and the public collectors serve instead.
 * Replacing a key set directly depends on m_currentVersion, which has to be set before Execute.
 */
#include "views/key_management/new_auth_key_dlg.h"

#include "app/message_box.h"
#include "engine/settings/system_settings.h"
#include "views/field_rules.h"
#include "views/form_parts.h"
#include "views/key_rule_group.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <array>

namespace views {

namespace {

constexpr size_t kModeSize = 3;
constexpr size_t kVersionSize = 4;
constexpr size_t kDesKeySize = 33;
// One more than kAesKeyDigits, so the size given to the binder leaves room for a full 64-digit
// key.
constexpr size_t kAesKeySize = 65;
constexpr int kVersionDigits = 2;
constexpr int kAesKeyDigits = 64;

const QString kAskCaption = QStringLiteral("New Auth Key");
const QString kNeedCurrent =
    QStringLiteral("Please get current key set information before replace key execute");
const QString kNeedVersion = QStringLiteral("Please input new key version number");
const QString kBadVersion =
    QStringLiteral("New key set version number incorrect,just set 01~7F (hex)");
const QString kSameVersion =
    QStringLiteral("New Key Version is same to current key set version\r\nAre you sure continue");
// Modes 0 and 1 compare the current version with this, ignoring case, and a match leads to a
// question before going on.
const QString kKeySetFF = QStringLiteral("FF");
const OperationTexts kPutTexts{{},
                               QStringLiteral("Set New Authentication Key,Put Key Successful!!"),
                               QStringLiteral("Set New Authentication Key,Put Key failed!!")};

// The three keys of a key set with their settings names and messages, in the order checked.
struct KeyRow
{
    // Read by the SCP03 page, which builds its own rows; the SCP02 page takes its edits from
    // KeyRuleGroup.
    const char *caption;
    const char *key;
    const char *message;
};
// The order has to match ThreeKeyEdits(), m_keys and the texts arrays in both AddKeySteps, because
// one index walks them together.
constexpr std::array<KeyRow, 3> kThreeKeys{{{"Enc Key:", "EncKey", "ENC Key incorrect"},
                                            {"Mac Key:", "MacKey", "MAC Key incorrect"},
                                            {"Dek Key:", "DekKey", "DEK Key incorrect"}}};

} // namespace

// --- the version block ---

CKeySetPage::CKeySetPage(CardOperationRunner *runner, std::string section, IniSection::Mode mode,
                         QWidget *parent)
    : CPutKeyPage(runner, section, mode, parent), m_binder(IniSection(section, mode))
{
}

// Creates the controls that BindVersionBlock, NewKeyMode and ShowMode dereference, so a page calls
// it before any of these. The three radios share group as parent, which makes them exclude one
// another without touching radios elsewhere on the page.
QWidget *CKeySetPage::BuildVersionBlock()
{
    auto *group = new QGroupBox(QStringLiteral("Key Set Version configuration"), this);
    auto *grid = new QGridLayout(group);
    m_modes[0] =
        new QRadioButton(QStringLiteral("Replace The Value Keep Current Version Number"), group);
    m_modes[1] =
        new QRadioButton(QStringLiteral("Create And Replace With An New Version Number"), group);
    m_modes[2] =
        new QRadioButton(QStringLiteral("Create An Key Set With New Version Number"), group);
    m_replaceVersion = new QLineEdit(group);
    m_createVersion = new QLineEdit(group);
    m_replaceLabel = new QLabel(QStringLiteral("New Key Set Version Number (01 ~ 7F)"), group);
    m_createLabel = new QLabel(QStringLiteral("New Key Set Version Number (01 ~ 7F)"), group);
    for (QLineEdit *edit : {m_replaceVersion, m_createVersion}) {
        LimitInput(edit, kVersionDigits);
        edit->setMaximumWidth(60);
    }
    grid->addWidget(m_modes[0], 0, 0, 1, 3);
    grid->addWidget(m_modes[1], 1, 0);
    grid->addWidget(m_replaceLabel, 1, 1);
    grid->addWidget(m_replaceVersion, 1, 2);
    grid->addWidget(m_modes[2], 2, 0);
    grid->addWidget(m_createLabel, 2, 1);
    grid->addWidget(m_createVersion, 2, 2);
    grid->setColumnStretch(3, 1);
    for (QRadioButton *radio : m_modes) {
        // toggled also fires when code changes the check, so loading a setting updates the enabled
        // edits too. clicked is not emitted by setChecked, so loading does not write the mode back
        // through the handler below.
        connect(radio, &QRadioButton::toggled, this, [this] { ShowMode(); });
        // A click is saved at once.
        connect(radio, &QRadioButton::clicked, this, [this] { m_binder.Save("NewKeyMode"); });
    }
    return group;
}

// Ties the controls to their setting names and defaults. The values arrive later, when
// LoadSettings calls m_binder.Load after the page has bound its keys.
void CKeySetPage::BindVersionBlock()
{
    m_binder.Radios({m_modes[0], m_modes[1], m_modes[2]}, "NewKeyMode", QStringLiteral("0"));
    m_binder.Text(m_replaceVersion, "NewVerReplace", QStringLiteral("01"), kVersionSize);
    m_binder.Text(m_createVersion, "NewVerCreate", QStringLiteral("01"), kVersionSize);
}

// The index of the checked radio is the mode. With no radio checked the answer is 0, which is also
// the bound default.
int CKeySetPage::NewKeyMode() const
{
    for (int i = 0; i < 3; ++i)
        if (m_modes[i]->isChecked())
            return i;
    return 0;
}

// Changes the enabled state alone, so an edit of another mode stays visible and keeps its text.
// Mode 0 disables both edits because the version number is kept.
void CKeySetPage::ShowMode()
{
    const int mode = NewKeyMode();
    m_replaceVersion->setEnabled(mode == 1);
    m_replaceLabel->setEnabled(mode == 1);
    m_createVersion->setEnabled(mode == 2);
    m_createLabel->setEnabled(mode == 2);
}

// Mode and current version are taken once at the start, while the typed version is read inside the
// steps. In direct mode, current 20 gives old and new 0x20 in mode 0; with 21 typed, mode 1 gives
// old 0x20 and new 0x21; mode 2 with 30 typed gives old 0 and new 0x30.
void CKeySetPage::AddVersionSteps(Checks &checks, Versions &versions) const
{
    const int mode = NewKeyMode();
    const bool direct = !IsConfiguration();
    const QString current = m_currentVersion;
    // Needed because mode 0 in configuration adds no step at all and must still leave both
    // versions at 0.
    versions = {};
    if (mode == 0) {
        if (!direct)
            return;
        // The empty check stands first so that HexByte in the last step gets a version text that
        // was really set.
        checks.Require([current] { return !current.isEmpty(); }, kNeedCurrent)
            .Confirm([current] { return current.compare(kKeySetFF, Qt::CaseInsensitive) == 0; },
                     QStringLiteral("The key set version 'FF' can't be replaced value,you can "
                                    "create new version number\r\nAre you sure continue?"),
                     kAskCaption)
            .Then([&versions, current] {
                versions.oldVersion = versions.newVersion = HexByte(current);
            });
        return;
    }
    const QLineEdit *edit = mode == 1 ? m_replaceVersion : m_createVersion;
    const char *key = mode == 1 ? "NewVerReplace" : "NewVerCreate";
    // Mode 2 replaces nothing, so it goes on without a current version.
    if (direct && mode == 1) {
        checks.Require([current] { return !current.isEmpty(); }, kNeedCurrent)
            .Confirm([current] { return current.compare(kKeySetFF, Qt::CaseInsensitive) == 0; },
                     QStringLiteral("The key set version 'FF' can't be replaced with version "
                                    "number,you can create new version number\r\nAre you sure "
                                    "continue?"),
                     kAskCaption);
    }
    // Length comes before range so that a missing or half-typed number gets its own message: 7
    // stops here, while 80 passes here and fails the range check below.
    checks.Require([edit] { return edit->text().size() == kVersionDigits; }, kNeedVersion);
    // Asked in mode 2 as well as mode 1. An empty current version can reach this point in mode 2
    // and must not count as equal.
    if (direct)
        checks.Confirm(
            [edit, current] {
                return !current.isEmpty() &&
                       edit->text().compare(current, Qt::CaseInsensitive) == 0;
            },
            kSameVersion, kAskCaption);
    // Only a version a new key set may take: 01 to 7F in hex digits.
    checks.Require([edit] { return rules::IsKeySetVersion(edit->text()); }, kBadVersion)
        .Then([this, key, edit, mode, direct, current, &versions] {
            // Saves the edit of the chosen mode; the number kept for the other mode is left as it
            // was.
            m_binder.Save(key);
            versions.newVersion = HexByte(edit->text());
            // 0 stands for no old version: mode 2 has none, and configuration mode leaves it
            // undetermined.
            versions.oldVersion = (mode == 1 && direct) ? HexByte(current) : 0;
        });
}

// The Versions object lives in this call and the steps hold a reference to it, so they have to
// finish before the call returns.
int CKeySetPage::CollectKeySet(const std::function<void(Checks &, KeySetConfig &)> &addKeySteps,
                               KeySetConfig &out)
{
    Versions versions; // filled as the version step passes
    return CollectChecked(
        this,
        [this, &addKeySteps, &versions](Checks &checks, KeySetConfig &c) {
            AddVersionSteps(checks, versions);
            addKeySteps(checks, c);
            // Comes last because it copies what the version step has filled in; placed before that
            // step it would copy zeros.
            checks.Then([this, &c, &versions] {
                c.mode = static_cast<uint32_t>(NewKeyMode());
                c.oldVersion = versions.oldVersion;
                c.newVersion = versions.newVersion;
                c.keyId = 1;
            });
            return true;
        },
        out);
}

// --- SCP02 ---

CNewAuthKeyDlg::CNewAuthKeyDlg(CardOperationRunner *runner, IniSection::Mode mode, QWidget *parent)
    : CKeySetPage(runner, kSection, mode, parent)
{
    setObjectName(QStringLiteral("NewAuthKeyDlg"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(BuildVersionBlock());
    m_rule = new KeyRuleGroup(this);
    layout->addWidget(m_rule);
    m_execute = AddAction(QStringLiteral("Execute"), this);
    layout->addWidget(m_execute, 0, Qt::AlignRight);
    layout->addStretch(1);

    // Binding has to precede LoadSettings at the end of the constructor, whose Load fills the
    // bound controls.
    BindVersionBlock();
    const QString defaultKey = QString::fromStdString(SystemSettings().GetDefaultDesKey());
    m_binder.Radios(m_rule->RuleRadios(), "DerivRule", QStringLiteral("0"));
    m_binder.Radios(m_rule->ModeRadios(), "DisperseMode", QStringLiteral("0"));
    m_binder.Text(m_rule->MainKeyEdit(), "MainKey", defaultKey, kDesKeySize);
    const std::vector<QLineEdit *> edits = m_rule->ThreeKeyEdits();
    for (size_t i = 0; i < kThreeKeys.size(); ++i)
        m_binder.Text(edits[i], kThreeKeys[i].key, defaultKey, kDesKeySize);
    // Rule and disperse mode are saved on the click itself, whereas the key texts wait for their
    // checks in AddKeySteps.
    connect(m_rule, &KeyRuleGroup::RuleClicked, this, [this] { m_binder.Save("DerivRule"); });
    connect(m_rule, &KeyRuleGroup::DisperseModeClicked, this,
            [this] { m_binder.Save("DisperseMode"); });
    connect(m_execute, &QPushButton::clicked, this, [this] { OnBnClickedExecute(); });
    LoadSettings();
}

// ShowMode is called explicitly because toggled is emitted on a change alone: a loaded mode equal
// to the one already checked would leave the edits' enabled state unset.
void CNewAuthKeyDlg::LoadSettings()
{
    m_binder.Load();
    ShowMode();
}

bool CNewAuthKeyDlg::IsSpecifyRule() const
{
    return m_rule->Rule() == KeyRuleGroup::kSpecify;
}

// Fills either the main key with its diversification or the three keys; the fields of the other
// choice keep their initial values. With three keys, each is saved as it passes, so a wrong MAC
// key leaves the ENC key already saved.
void CNewAuthKeyDlg::AddKeySteps(Checks &checks, bool specify, KeySetConfig &out) const
{
    if (!specify) {
        QLineEdit *main = m_rule->MainKeyEdit();
        checks
            .Require(
                [main] { return rules::IsExactHex(main->text(), KeyRuleGroup::kDesKeyDigits); },
                QStringLiteral("Main Key incorrect"))
            .Then([this, main, &out] {
                m_binder.Save("MainKey");
                out.mainKey = main->text();
                out.diversification = static_cast<uint32_t>(m_rule->DisperseMode());
            });
        return;
    }
    const std::vector<QLineEdit *> edits = m_rule->ThreeKeyEdits();
    // Same order as kThreeKeys, so index 0 is ENC, 1 is MAC and 2 is DEK.
    QString *texts[] = {&out.encKey, &out.macKey, &out.dekKey};
    for (size_t i = 0; i < kThreeKeys.size(); ++i) {
        QLineEdit *edit = edits[i];
        const KeyRow &row = kThreeKeys[i];
        QString *text = texts[i];
        checks
            .Require(
                [edit] { return rules::IsExactHex(edit->text(), KeyRuleGroup::kDesKeyDigits); },
                QString::fromLatin1(row.message))
            .Then([this, edit, row, text] {
                m_binder.Save(row.key);
                *text = edit->text();
            });
    }
}

int CNewAuthKeyDlg::Collect(bool specify, KeySetConfig &out)
{
    return CollectKeySet(
        [this, specify](Checks &checks, KeySetConfig &keys) { AddKeySteps(checks, specify, keys); },
        out);
}

// Reads the main key whichever rule is checked. The caller chooses between this and
// GetThreeKeysConfig, and IsSpecifyRule tells it what the form shows.
int CNewAuthKeyDlg::GetMainKeyConfig(KeySetConfig &out)
{
    return Collect(false, out);
}

int CNewAuthKeyDlg::GetThreeKeysConfig(KeySetConfig &out)
{
    return Collect(true, out);
}

void CNewAuthKeyDlg::OnBnClickedExecute()
{
    if (IsConfiguration())
        return;
    // Read once, so that the fields checked, the key text and the rule passed to the engine belong
    // to the same choice.
    const bool specify = IsSpecifyRule();
    RunPut(
        StepOrder::ChecksFirst,
        [this, specify]() -> CollectedWork {
            KeySetConfig c;
            if (Collect(specify, c) != 0)
                return std::nullopt;
            // Three keys go to the engine as one string, ENC, MAC, DEK, with no separator.
            const std::string keys =
                (specify ? c.encKey + c.macKey + c.dekKey : c.mainKey).toStdString();
            const int rule = specify ? KeyRuleGroup::kSpecify : KeyRuleGroup::kDisperse;
            const int diversification = specify ? 0 : static_cast<int>(c.diversification);
            // Captures copies and not the page, so the put uses the values that passed the checks
            // even if the form changes meanwhile.
            return [calls = m_calls, c, keys, rule, diversification] {
                return calls.keySetDes(c.oldVersion, c.keyId, c.newVersion, keys, rule,
                                       diversification);
            };
        },
        ResultBox(this, kPutTexts));
}

// --- SCP03 ---

CNewAuthKeySCP03Dlg::CNewAuthKeySCP03Dlg(CardOperationRunner *runner, IniSection::Mode mode,
                                         QWidget *parent)
    : CKeySetPage(runner, kSection, mode, parent)
{
    setObjectName(QStringLiteral("NelXmojQucNJS78Wls"));
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(BuildVersionBlock());
    auto *group = new QGroupBox(QStringLiteral("Specify Rule"), this);
    auto *grid = new QGridLayout(group);
    for (size_t i = 0; i < kThreeKeys.size(); ++i) {
        const int row = static_cast<int>(i);
        m_keys[i] = new QLineEdit(group);
        LimitInput(m_keys[i], kAesKeyDigits);
        m_lengths[i] = new QLabel(group);
        m_lengths[i]->setMinimumWidth(70);
        grid->addWidget(new QLabel(QString::fromLatin1(kThreeKeys[i].caption), group), row, 0);
        grid->addWidget(m_keys[i], row, 1);
        grid->addWidget(m_lengths[i], row, 2);
        FollowLength(m_keys[i], m_lengths[i]);
    }
    layout->addWidget(group);
    m_execute = AddAction(QStringLiteral("Execute"), this);
    layout->addWidget(m_execute, 0, Qt::AlignRight);
    layout->addStretch(1);

    BindVersionBlock();
    // One default serves ENC, MAC and DEK, so the unset keys start out equal in length.
    const QString defaultKey = QString::fromStdString(SystemSettings().GetDefaultAesKey());
    for (size_t i = 0; i < kThreeKeys.size(); ++i)
        m_binder.Text(m_keys[i], kThreeKeys[i].key, defaultKey, kAesKeySize);
    connect(m_execute, &QPushButton::clicked, this, [this] { OnBnClickedExecute(); });
    LoadSettings();
}

void CNewAuthKeySCP03Dlg::LoadSettings()
{
    m_binder.Load();
    ShowMode();
}

// Each key is checked by itself first, then the three against each other, because the last check
// needs the texts the earlier steps stored in out.
void CNewAuthKeySCP03Dlg::AddKeySteps(Checks &checks, KeySetConfig &out) const
{
    QString *texts[] = {&out.encKey, &out.macKey, &out.dekKey};
    for (size_t i = 0; i < kThreeKeys.size(); ++i) {
        QLineEdit *edit = m_keys[i];
        const KeyRow &row = kThreeKeys[i];
        QString *text = texts[i];
        checks
            .Require(
                [edit] {
                    // Hex digits, two to a byte: keys of 16, 24 or 32 bytes.
                    return rules::IsHexOfLength(edit->text(), {32, 48, 64});
                },
                QString::fromLatin1(row.message))
            .Then([this, edit, row, text] {
                m_binder.Save(row.key);
                *text = edit->text();
            });
    }
    // Keys of 32, 32 and 48 digits pass one by one and fail here. By then the three texts have
    // already been saved.
    checks.Require(
        [&out] {
            return out.encKey.size() == out.macKey.size() && out.macKey.size() == out.dekKey.size();
        },
        QStringLiteral("The key value from a Key- ENC, a Key-MAC,and a Key-DEK key having the "
                       "same length"));
}

int CNewAuthKeySCP03Dlg::GetKeysConfig(KeySetConfig &out)
{
    return CollectKeySet([this](Checks &checks, KeySetConfig &keys) { AddKeySteps(checks, keys); },
                         out);
}

void CNewAuthKeySCP03Dlg::OnBnClickedExecute()
{
    if (IsConfiguration())
        return;
    RunPut(
        StepOrder::ChecksFirst,
        [this]() -> CollectedWork {
            KeySetConfig c;
            if (GetKeysConfig(c) != 0)
                return std::nullopt;
            const std::string keys = (c.encKey + c.macKey + c.dekKey).toStdString();
            // The equal-length check lets ENC stand for the other two. With 48 digits per key,
            // keyLength is 24 and keys holds 144 digits.
            const int keyLength = static_cast<int>(c.encKey.size() / 2);
            return [calls = m_calls, c, keys, keyLength] {
                return calls.keySetAes(c.oldVersion, c.keyId, c.newVersion, keys, keyLength);
            };
        },
        ResultBox(this, kPutTexts));
}

} // namespace views
