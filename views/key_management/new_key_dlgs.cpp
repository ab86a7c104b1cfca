/*
 * Checks single keys typed into a form and puts them on the card, either a symmetric key or an RSA
 * key given as modulus and exponent or as CRT parts. A page adds its version checks first and its
 * key checks after them; as they pass they fill a config struct, from which Set picks the matching
 * call in m_calls. Set works in direct mode alone, while the Get...Config collectors also serve
 * configuration mode. On the RSA page the radios steer everything: they decide which settings are
 * read and written, which rows show and which call is made, so a radio is set before the methods
 * that ask for it.
 */
#include "views/key_management/new_key_dlgs.h"

#include "app/message_box.h"
#include "views/field_rules.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace views {

namespace {

constexpr size_t kVersionSize = 4;
constexpr int kVersionDigits = 2;
// 512 hex digits are 256 bytes, which holds a component of 2048 bits.
constexpr int kRsaRowDigits = 512;
// One above the digit limit, so a full row is read back whole.
constexpr size_t kRsaRowSize = kRsaRowDigits + 1;
// The most bytes an RSA component may have.
constexpr int kMaxRsaBytes = 1024;

QLineEdit *ReadOnlyEdit(QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    return edit;
}

// Current version ("00-New Key"), key index and new version in a row of grid.
VersionFields AddVersionFields(QWidget *parent, QGridLayout *grid, int row)
{
    // The widgets belong to parent; the struct carries plain pointers to them and must not outlive
    // it.
    VersionFields f;
    f.current = new QLineEdit(parent);
    f.index = new QLineEdit(parent);
    f.newVersion = new QLineEdit(parent);
    for (QLineEdit *edit : {f.current, f.index, f.newVersion}) {
        LimitInput(edit, kVersionDigits);
        edit->setMaximumWidth(50);
    }
    grid->addWidget(new QLabel(QStringLiteral("Current Ver:"), parent), row, 0);
    grid->addWidget(f.current, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("00-New Key"), parent), row, 2);
    grid->addWidget(new QLabel(QStringLiteral("Key Index:"), parent), row, 3);
    grid->addWidget(f.index, row, 4);
    grid->addWidget(new QLabel(QStringLiteral("New Version:"), parent), row, 5);
    grid->addWidget(f.newVersion, row, 6);
    return f;
}

// One version check per field, in the order current version, key index, new version; save
// writes each field under its key as its check passes.
struct VersionCheck
{
    QLineEdit *edit;
    const char *message;
    // Unused when AddVersionCheckSteps gets no section to save to.
    std::string key;
    // Points into the config being filled, which therefore has to stay in place while the steps
    // run.
    uint8_t *out;
};

// Two hex digits are required and no range is applied, so 00 to FF pass, 00 being the current
// version of a new key. The steps copy each VersionCheck, including its key string, because
// callers pass a temporary list that is gone once this function returns. A null save checks and
// converts without writing.
void AddVersionCheckSteps(Checks &checks, const std::vector<VersionCheck> &fields,
                          const IniSection *save)
{
    for (const VersionCheck &f : fields) {
        checks
            .Require([edit = f.edit] { return rules::IsExactHex(edit->text(), kVersionDigits); },
                     QString::fromLatin1(f.message))
            .Then([f, save] {
                *f.out = HexByte(f.edit->text());
                if (save)
                    save->Write(f.key, f.edit->text());
            });
    }
}

} // namespace

// The text has to match one of the kind's lengths exactly. Entries of 0 or less are skipped, so
// they never stand for a permitted length.
bool IsSymmetricKey(const SymmetricKind &kind, const QString &text)
{
    for (const int digits : kind.lengths)
        if (digits > 0 && rules::IsExactHex(text, digits))
            return true;
    return false;
}

// --- symmetric page ---

CNewKeySymmetricKeyDlg::CNewKeySymmetricKeyDlg(CardOperationRunner *runner, int kind,
                                               IniSection::Mode mode, QWidget *parent)
    : CPutKeyPage(runner, kSection, mode, parent), m_kind(kind == kAes ? kAes : kDes),
      m_binder(IniSection(kSection, mode))
{
    setObjectName(QStringLiteral("NewKeySymmetricKeyDlg"));
    // m_kind is kAes or kDes by now, since the constructor turned any other value into kDes.
    const SymmetricKind &k = KindInfo();
    auto *grid = new QGridLayout(this);
    m_versions = AddVersionFields(this, grid, 0);
    m_typeValue = ReadOnlyEdit(this);
    m_typeName = ReadOnlyEdit(this);
    m_typeName->setMinimumWidth(420); // the whole type name
    grid->addWidget(new QLabel(QStringLiteral("Type Value:"), this), 1, 0);
    grid->addWidget(m_typeValue, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Type Name:"), this), 1, 3);
    grid->addWidget(m_typeName, 1, 4, 1, 3);
    m_key = new QLineEdit(this);
    LimitInput(m_key, k.limit);
    // The AES edit is as wide as a 64-character key.
    m_key->setMinimumWidth(k.aes ? 480 : 260);
    m_length = new QLabel(this);
    grid->addWidget(new QLabel(QString::fromLatin1(k.label), this), 2, 0);
    grid->addWidget(m_key, 2, 1, 1, 6);
    grid->addWidget(m_length, 2, 7);
    FollowLength(m_key, m_length);
    AddSetClearRow(grid, 3, this, m_set, m_clear);
    grid->setRowStretch(4, 1);
    grid->setColumnStretch(8, 1);

    // The version names are built from the kind's prefix, while keyName is used as it stands.
    // AddChecks has to form the same names, or saved values would not come back on the next load.
    const std::string prefix = k.prefix;
    m_binder.Text(m_versions.current, prefix + "KeyVer", QStringLiteral("00"), kVersionSize);
    m_binder.Text(m_versions.index, prefix + "KeyId", QStringLiteral("01"), kVersionSize);
    m_binder.Text(m_versions.newVersion, prefix + "NewVer", QStringLiteral("01"), kVersionSize);
    m_binder.Text(m_key, k.keyName, {}, static_cast<size_t>(k.limit) + 1);
    connect(m_set, &QPushButton::clicked, this, [this] { OnBnClickedSet(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { OnBnClickedClear(); });
    LoadSettings();
}

// Type value and name come from the kind and not from the settings, so they are set here beside
// the loaded fields.
void CNewKeySymmetricKeyDlg::LoadSettings()
{
    const SymmetricKind &k = KindInfo();
    m_typeValue->setText(QString::fromLatin1(k.typeValue));
    m_typeName->setText(QString::fromLatin1(k.typeName));
    m_binder.Load();
}

// Empties the key alone; the three version fields keep their text.
void CNewKeySymmetricKeyDlg::OnBnClickedClear()
{
    m_key->clear();
}

// The versions are checked before the key and each field is saved as it passes. A wrong key
// therefore leaves the three version fields already saved.
void CNewKeySymmetricKeyDlg::AddChecks(Checks &checks, SingleKeyConfig &out) const
{
    const SymmetricKind &k = KindInfo();
    const std::string prefix = k.prefix;
    AddVersionCheckSteps(
        checks,
        {{m_versions.current, "Current Key Version incorrect", prefix + "KeyVer",
          &out.currentVersion},
         {m_versions.index, "Key Index incorrect", prefix + "KeyId", &out.keyIndex},
         {m_versions.newVersion, "New Key Version incorrect", prefix + "NewVer", &out.newVersion}},
        &Section());
    checks
        .Require([this] { return IsSymmetricKey(KindInfo(), m_key->text()); },
                 QString::fromLatin1(k.message))
        .Then([this, &out, &k] {
            Write(k.keyName, m_key->text());
            out.key = m_key->text();
        });
}

// Serves both modes: a caller in configuration mode uses the result directly, and OnBnClickedSet
// uses it to build the put.
int CNewKeySymmetricKeyDlg::GetKeyConfig(SingleKeyConfig &out)
{
    return CollectChecked(
        this,
        [this](Checks &checks, SingleKeyConfig &c) {
            AddChecks(checks, c);
            return true;
        },
        out);
}

// The card is reset before the fields are checked, unlike on the key-set pages, so a wrong field
// is reported after the reset.
void CNewKeySymmetricKeyDlg::OnBnClickedSet()
{
    if (IsConfiguration())
        return;
    const SymmetricKind &k = KindInfo();
    RunPut(
        StepOrder::ResetFirst,
        [this, &k]() -> CollectedWork {
            SingleKeyConfig c;
            if (GetKeyConfig(c) != 0)
                return std::nullopt;
            const std::string key = c.key.toStdString();
            // The two calls take the same arguments, so the kind merely selects one. Copying it
            // keeps the work independent of the page.
            const auto put = k.aes ? m_calls.aes : m_calls.des;
            // The engine takes the new version before the key index, whereas the form shows and
            // checks the index first.
            return [put, c, key] { return put(c.currentVersion, c.newVersion, c.keyIndex, key); };
        },
        [this, &k](int result, bool noticeShown) {
            // A failure that has already been shown to the user gets no second box; a success is
            // reported in any case.
            if (result != 0 && noticeShown)
                return;
            msgbox::Show(this, QString::fromLatin1(k.putTitle) +
                                   (result == 0 ? QStringLiteral(" Successful!")
                                                : QStringLiteral(" Failed!")));
        });
}

// --- RSA page ---

const std::array<RsaTypeText, 4> kRsaTypeTexts{{
    {"A0&A1",
     "RSA Public Key - public 'exponent e component' & 'modulus N component' (clear text)"},
    {"A0&A1",
     "RSA Private Key - private 'exponent d component' & 'modulus N component' (clear text)"},
    {"A0&A2",
     "RSA Private Key - private 'exponent d component' & 'modulus N component' (encrypted text)"},
    {"A4\u3001A5\u3001A6\u3001A7\u3001A8", "RSA Private Key - in CRT Format"},
}};

namespace {

// ShowRows walks five labels whatever its count, so the unused places hold empty texts.
constexpr std::array<const char *, 5> kModExpLabels{"Modulus:", "Exponent:", "", "", ""};
constexpr std::array<const char *, 5> kCrtLabels{"P:", "Q:", "PQ:", "DP:", "DQ:"};
// Shares its order with kCrtLabels, kCrtMessages, the edit rows and RsaKeyConfig::crt: index 2 is
// PQ in each of them.
constexpr std::array<const char *, 5> kCrtKeys{"PrivateP", "PrivateQ", "PrivatePQ", "PrivateDP",
                                               "PrivateDQ"};
constexpr std::array<const char *, 5> kCrtMessages{
    "RSA Private Key P Incorrect!", "RSA Private Key Q Incorrect!", "RSA Private Key PQ Incorrect!",
    "RSA Private Key DP Incorrect!", "RSA Private Key DQ Incorrect!"};

// One rule for modulus, exponent and the CRT parts. Each text is judged by itself and not compared
// with the other components.
bool IsRsaComponent(const QString &text)
{
    return rules::IsEvenHex(text, kMaxRsaBytes);
}

} // namespace

// Lays out the controls without connecting a signal or checking a radio; the page does both
// afterwards. The buttons come from makeAction, so that each page creates them through its own
// AddAction.
void BuildRsaControls(QWidget *page, RsaControls &c,
                      const std::function<QPushButton *(const QString &)> &makeAction)
{
    auto *grid = new QGridLayout(page);
    c.publicKey = new QRadioButton(QStringLiteral("Public Key"), page);
    c.privateKey = new QRadioButton(QStringLiteral("Private Key"), page);
    auto *typeRow = new QHBoxLayout;
    typeRow->addWidget(new QLabel(QStringLiteral("Type:"), page));
    typeRow->addWidget(c.publicKey);
    typeRow->addWidget(c.privateKey);
    typeRow->addStretch(1);
    // A column span of -1 stretches the row to the right edge of the grid.
    grid->addLayout(typeRow, 0, 0, 1, -1);
    c.versions = AddVersionFields(page, grid, 1);
    c.typeValue = ReadOnlyEdit(page);
    c.typeName = ReadOnlyEdit(page);
    grid->addWidget(new QLabel(QStringLiteral("Type Value:"), page), 2, 0);
    grid->addWidget(c.typeValue, 2, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Type Name:"), page), 2, 3);
    grid->addWidget(c.typeName, 2, 4, 1, 4);
    // The mode radios are a group of their own, apart from the type radios.
    auto *modeBox = new QWidget(page);
    auto *modeRow = new QHBoxLayout(modeBox);
    modeRow->setContentsMargins(0, 0, 0, 0);
    // The doubled ampersand shows as one; a single one would be taken as a shortcut mark.
    c.modExp = new QRadioButton(QStringLiteral("Modulus && Exponent"), modeBox);
    c.crt = new QRadioButton(QStringLiteral("CRT"), modeBox);
    c.modulusEncrypted = new QCheckBox(QStringLiteral("Modulus Encrypted"), modeBox);
    modeRow->addWidget(new QLabel(QStringLiteral("Mode:"), modeBox));
    modeRow->addWidget(c.modExp);
    modeRow->addWidget(c.crt);
    modeRow->addWidget(c.modulusEncrypted);
    modeRow->addStretch(1);
    grid->addWidget(modeBox, 3, 0, 1, -1);
    for (size_t i = 0; i < c.rows.size(); ++i) {
        // The five component rows take grid rows 4 to 8, which is why Set and Clear follow in row
        // 9.
        const int row = 4 + static_cast<int>(i);
        c.labels[i] = new QLabel(page);
        c.rows[i] = new QLineEdit(page);
        LimitInput(c.rows[i], kRsaRowDigits);
        c.lengths[i] = new QLabel(page);
        c.lengths[i]->setMinimumWidth(70);
        grid->addWidget(c.labels[i], row, 0);
        grid->addWidget(c.rows[i], row, 1, 1, 7);
        grid->addWidget(c.lengths[i], row, 8);
        FollowLength(c.rows[i], c.lengths[i]);
    }
    AddSetClearRow(grid, 9, makeAction, c.set, c.clear);
    grid->setRowStretch(10, 1);
    grid->setColumnStretch(7, 1);
}

CNewKeySetRsaKeyDlg::CNewKeySetRsaKeyDlg(CardOperationRunner *runner, IniSection::Mode mode,
                                         QWidget *parent)
    : CPutKeyPage(runner, kSection, mode, parent)
{
    setObjectName(QStringLiteral("NewKeySetRsaKeyDlg"));
    BuildRsaControls(this, m_c, [this](const QString &text) { return AddAction(text, this); });
    // The handlers check other radios themselves, as OnBnClickedPrivateKey does with the mode.
    // clicked is not emitted by setChecked, so they do not set each other off as they would with
    // toggled.
    connect(m_c.publicKey, &QRadioButton::clicked, this, [this] { OnBnClickedPublicKey(); });
    connect(m_c.privateKey, &QRadioButton::clicked, this, [this] { OnBnClickedPrivateKey(); });
    connect(m_c.modExp, &QRadioButton::clicked, this, [this] { OnBnClickedModExp(); });
    connect(m_c.crt, &QRadioButton::clicked, this, [this] { OnBnClickedCrt(); });
    connect(m_c.modulusEncrypted, &QCheckBox::clicked, this,
            [this] { OnBnClickedModulusEncrypted(); });
    connect(m_c.set, &QPushButton::clicked, this, [this] { OnBnClickedSet(); });
    connect(m_c.clear, &QPushButton::clicked, this, [this] { OnBnClickedClear(); });
    LoadSettings();
}

// Looks at the public radio, so a form with neither type checked counts as private.
bool CNewKeySetRsaKeyDlg::IsPrivate() const
{
    return !m_c.publicKey->isChecked();
}

// The private test comes first because the mode radios have no meaning for a public key.
bool CNewKeySetRsaKeyDlg::IsCrt() const
{
    return IsPrivate() && !m_c.modExp->isChecked();
}

// The answer follows the type radio at the moment of the call: KeyId becomes PublicKeyId or
// PrivateKeyId. Changing the type has to come before any use of this.
std::string CNewKeySetRsaKeyDlg::VersionKey(const char *suffix) const
{
    return std::string(IsPrivate() ? "Private" : "Public") + suffix;
}

// The radio is checked before its handler is called, since the handler's LoadVersions asks
// IsPrivate for the names. The call is made by hand because setChecked does not emit clicked.
void CNewKeySetRsaKeyDlg::LoadSettings()
{
    const QString type = Read("RsaKeyType", QStringLiteral("0"), 2);
    // A text starting with 0 means public; anything else, even an empty text, means private.
    if (!type.startsWith(QLatin1Char('0'))) {
        m_c.privateKey->setChecked(true);
        OnBnClickedPrivateKey();
    } else {
        m_c.publicKey->setChecked(true);
        OnBnClickedPublicKey();
    }
}

// Public and private keys keep separate version settings, so this runs again after each change of
// type.
void CNewKeySetRsaKeyDlg::LoadVersions()
{
    m_c.versions.current->setText(
        Read(VersionKey("CurrentVer"), QStringLiteral("00"), kVersionSize));
    m_c.versions.index->setText(Read(VersionKey("KeyId"), QStringLiteral("01"), kVersionSize));
    m_c.versions.newVersion->setText(
        Read(VersionKey("NewVer"), QStringLiteral("01"), kVersionSize));
}

// Shows the first count rows and hides the rest: count 2 leaves rows 0 and 1. Hidden rows keep
// their text, so the caller loads the rows it shows.
void CNewKeySetRsaKeyDlg::ShowRows(int count, const std::array<const char *, 5> &labels)
{
    for (size_t i = 0; i < m_c.rows.size(); ++i) {
        const bool shown = static_cast<int>(i) < count;
        m_c.labels[i]->setText(QString::fromLatin1(labels[i]));
        m_c.labels[i]->setVisible(shown);
        m_c.rows[i]->setVisible(shown);
        m_c.lengths[i]->setVisible(shown);
    }
}

// Replaces whatever the row holds. With no stored value the row becomes empty, so text of the form
// shown before does not remain.
void CNewKeySetRsaKeyDlg::LoadRow(int row, const char *key)
{
    m_c.rows[static_cast<size_t>(row)]->setText(Read(key, {}, kRsaRowSize));
}

void CNewKeySetRsaKeyDlg::ShowType(RsaChoice choice)
{
    // The choice is used as an index, so the RsaChoice values have to follow the order of
    // kRsaTypeTexts. The CRT type value contains non-ASCII separators, hence fromUtf8 for it.
    const RsaTypeText &t = kRsaTypeTexts[choice];
    m_c.typeValue->setText(QString::fromUtf8(t.value));
    m_c.typeName->setText(QString::fromLatin1(t.name));
}

// Rows are reloaded from the settings, so text typed before the switch and not yet saved by a
// passed check is lost. The same holds for the other handlers that load rows.
void CNewKeySetRsaKeyDlg::OnBnClickedPublicKey()
{
    m_c.crt->hide();
    m_c.modulusEncrypted->hide();
    // Modulus and exponent is the one form of a public key. As setChecked emits no clicked,
    // OnBnClickedModExp does not run.
    m_c.modExp->setChecked(true);
    ShowRows(2, kModExpLabels);
    LoadVersions();
    ShowType(kRsaPublic);
    Write("RsaKeyType", QStringLiteral("0"));
    LoadRow(0, "PublicKeyModulus");
    LoadRow(1, "PublicKeyExponent");
}

// Restores the form last used for private keys and leaves rows and type texts to that form's
// handler. The versions are loaded here because both forms show the same ones.
void CNewKeySetRsaKeyDlg::OnBnClickedPrivateKey()
{
    m_c.crt->show();
    LoadVersions();
    const QString mode = Read("PrivateKeyMode", QStringLiteral("0"), 2);
    // Stored 0 means modulus and exponent, anything else CRT, in step with what the two mode
    // handlers write.
    if (!mode.startsWith(QLatin1Char('0'))) {
        m_c.crt->setChecked(true);
        OnBnClickedCrt();
    } else {
        m_c.modExp->setChecked(true);
        OnBnClickedModExp();
    }
    Write("RsaKeyType", QStringLiteral("1"));
}

void CNewKeySetRsaKeyDlg::OnBnClickedModExp()
{
    if (!IsPrivate())
        return; // a public key has no other form
    ShowRows(2, kModExpLabels);
    m_c.modulusEncrypted->show();
    LoadRow(0, "PrivateKeyModulus");
    LoadRow(1, "PrivateKeyExponent");
    // The stored value is reversed: 0 means the box is checked and 1 that it is not. A missing or
    // empty setting therefore gives a checked box.
    const QString encrypted = Read("PrivateModulusEncrypted", QStringLiteral("0"), 2);
    const bool checked = encrypted.isEmpty() || encrypted.startsWith(QLatin1Char('0'));
    m_c.modulusEncrypted->setChecked(checked);
    ShowType(checked ? kRsaPrivateEnciphered : kRsaPrivateClear);
    Write("PrivateKeyMode", QStringLiteral("0"));
}

// Needs no test for a private key, because the CRT radio is hidden while the public type is
// chosen.
void CNewKeySetRsaKeyDlg::OnBnClickedCrt()
{
    ShowRows(5, kCrtLabels);
    m_c.modulusEncrypted->hide();
    for (size_t i = 0; i < kCrtKeys.size(); ++i)
        LoadRow(static_cast<int>(i), kCrtKeys[i]);
    ShowType(kRsaPrivateCrt);
    Write("PrivateKeyMode", QStringLiteral("1"));
}

void CNewKeySetRsaKeyDlg::OnBnClickedModulusEncrypted()
{
    const bool checked = m_c.modulusEncrypted->isChecked();
    ShowType(checked ? kRsaPrivateEnciphered : kRsaPrivateClear);
    // Keeps the reversed meaning that OnBnClickedModExp reads: checked is stored as 0.
    Write("PrivateModulusEncrypted", checked ? QStringLiteral("0") : QStringLiteral("1"));
}

// Empties the five rows, hidden ones included, and leaves versions, type and mode alone.
void CNewKeySetRsaKeyDlg::OnBnClickedClear()
{
    for (QLineEdit *row : m_c.rows)
        row->clear();
}

// The pair 0 and 1, a public key in CRT form, cannot occur because IsCrt includes IsPrivate. The
// result tells a caller which collector fits the form.
void CNewKeySetRsaKeyDlg::GetKeyKind(uint32_t &isPrivate, uint32_t &crt) const
{
    isPrivate = IsPrivate() ? 1 : 0;
    crt = IsCrt() ? 1 : 0;
}

// The setting names are fixed here from the type radio, so the values are saved under the type
// that was chosen when the checks were added.
void CNewKeySetRsaKeyDlg::AddVersionChecks(Checks &checks, RsaKeyConfig &out, bool save) const
{
    AddVersionCheckSteps(
        checks,
        {{m_c.versions.current, "Current Key Version Incorrect!", VersionKey("CurrentVer"),
          &out.currentVersion},
         {m_c.versions.index, "Key Index Incorrect!", VersionKey("KeyId"), &out.keyIndex},
         {m_c.versions.newVersion, "New Key Version Incorrect!", VersionKey("NewVer"),
          &out.newVersion}},
        save ? &Section() : nullptr);
}

void CNewKeySetRsaKeyDlg::AddModExpChecks(Checks &checks, RsaKeyConfig &out) const
{
    // Type, names and messages are settled once, so the checks and saves below agree on public or
    // private.
    const bool priv = IsPrivate();
    const char *modulusKey = priv ? "PrivateKeyModulus" : "PublicKeyModulus";
    const char *exponentKey = priv ? "PrivateKeyExponent" : "PublicKeyExponent";
    QLineEdit *modulus = m_c.rows[0];
    QLineEdit *exponent = m_c.rows[1];
    // The modulus is saved before the exponent is looked at, so a wrong exponent leaves a new
    // modulus in the settings.
    checks
        .Require([modulus] { return IsRsaComponent(modulus->text()); },
                 priv ? QStringLiteral("RSA Private Key Modulus Incorrect!")
                      : QStringLiteral("RSA Public Key Modulus Incorrect!"))
        .Then([this, modulus, modulusKey, &out] {
            Write(modulusKey, modulus->text());
            out.modulus = modulus->text();
        })
        .Require([exponent] { return IsRsaComponent(exponent->text()); },
                 priv ? QStringLiteral("RSA Private Key Exponent Incorrect!")
                      : QStringLiteral("RSA Public Key Exponent Incorrect!"))
        .Then([this, exponent, exponentKey, &out] {
            Write(exponentKey, exponent->text());
            out.exponent = exponent->text();
        });
}

void CNewKeySetRsaKeyDlg::AddCrtChecks(Checks &checks, RsaKeyConfig &out) const
{
    for (size_t i = 0; i < kCrtKeys.size(); ++i) {
        QLineEdit *row = m_c.rows[i];
        const char *key = kCrtKeys[i];
        // Points into out.crt at the same index as the row, so the parts stay in form order: P, Q,
        // PQ, DP, DQ.
        QString *text = &out.crt[i];
        checks
            .Require([row] { return IsRsaComponent(row->text()); },
                     QString::fromLatin1(kCrtMessages[i]))
            .Then([this, row, key, text] {
                Write(key, row->text());
                *text = row->text();
            });
    }
}

// Serves public and private keys alike, as the radios select names and messages. The crt texts of
// the result stay empty.
int CNewKeySetRsaKeyDlg::GetModExpConfig(RsaKeyConfig &out)
{
    return CollectChecked(
        this,
        [this](Checks &checks, RsaKeyConfig &c) {
            AddVersionChecks(checks, c, true);
            AddModExpChecks(checks, c);
            return true;
        },
        out);
}

// Fills the versions and the five parts; modulus and exponent stay empty.
int CNewKeySetRsaKeyDlg::GetCrtConfig(RsaKeyConfig &out)
{
    return CollectChecked(
        this,
        [this](Checks &checks, RsaKeyConfig &c) {
            // The CRT form keeps no versions.
            AddVersionChecks(checks, c, false);
            AddCrtChecks(checks, c);
            return true;
        },
        out);
}

// The form is read inside the collecting step, after the reset, and one of three calls is chosen:
// CRT, public, or private with modulus and exponent.
void CNewKeySetRsaKeyDlg::OnBnClickedSet()
{
    if (IsConfiguration())
        return;
    // Taken before the operation starts, so the title of the result box names the type that was
    // chosen when Set was clicked.
    const bool priv = IsPrivate();
    RunPut(
        StepOrder::ResetFirst,
        [this]() -> CollectedWork {
            RsaKeyConfig c;
            // A local copy lets the returned work hold the calls without capturing the page.
            const PutKeyCalls calls = m_calls;
            if (IsCrt()) {
                if (GetCrtConfig(c) != 0)
                    return std::nullopt;
                std::array<std::string, 5> parts;
                for (size_t i = 0; i < parts.size(); ++i)
                    parts[i] = c.crt[i].toStdString();
                // P, Q, PQ, DP, DQ as entered; the engine takes P, Q, DP, DQ, PQ.
                return [calls, c, parts] {
                    return calls.rsaCrt(c.currentVersion, c.newVersion, c.keyIndex, parts[0],
                                        parts[1], parts[3], parts[4], parts[2]);
                };
            }
            if (GetModExpConfig(c) != 0)
                return std::nullopt;
            const std::string modulus = c.modulus.toStdString();
            const std::string exponent = c.exponent.toStdString();
            // CRT has been dealt with above, so what remains is a public key or a private one with
            // modulus and exponent.
            if (!IsPrivate())
                return [calls, c, modulus, exponent] {
                    return calls.rsaPublic(c.currentVersion, c.newVersion, c.keyIndex, modulus,
                                           exponent);
                };
            // 1 means clear text and 0 encrypted, the same sense as the stored
            // PrivateModulusEncrypted value.
            const int inClear = m_c.modulusEncrypted->isChecked() ? 0 : 1;
            return [calls, c, modulus, exponent, inClear] {
                return calls.rsaPrivate(c.currentVersion, c.newVersion, c.keyIndex, modulus,
                                        exponent, inClear);
            };
        },
        [this, priv](int result, bool noticeShown) {
            // As on the symmetric page, a failure already shown gets no second box.
            if (result != 0 && noticeShown)
                return;
            msgbox::Show(this,
                         result == 0 ? QStringLiteral("Put key Successful")
                                     : QStringLiteral("Put key failed"),
                         priv ? QStringLiteral("Put RSA Private Key")
                              : QStringLiteral("Put RSA Public Key"));
        });
}

// --- ECC page ---

CNewKeySetEccKeyDlg::CNewKeySetEccKeyDlg(IniSection::Mode mode, QWidget *parent)
    : CPutKeyPage(nullptr, "NewEccKey", mode, parent)
{
    setObjectName(QStringLiteral("NewKeySetEccKeyDlg"));
    BuildRsaControls(this, m_c, [this](const QString &text) { return AddAction(text, this); });
    // BuildRsaControls checks no radio and leaves the row labels empty, so the starting choice and
    // the captions are set here.
    m_c.publicKey->setChecked(true);
    m_c.modExp->setChecked(true);
    for (size_t i = 0; i < m_c.labels.size(); ++i)
        m_c.labels[i]->setText(QString::fromLatin1(kCrtLabels[i]));
}

} // namespace views
