/*
 * Drives a page that puts a DES, AES or RSA management key, with version and index fixed by the
 * page and not typed. LoadSettings picks a scheme from the saved key type, and ChooseScheme then
 * fills the fields from that scheme's saved values. AddChecks holds the rules for both ways out:
 * Set runs them and sends the key to the card, while the two getters run them to hand the values
 * to a caller. m_scheme is the shared state that decides which fields are read, so it must be set
 * before either path starts. Keys are saved as their checks pass, not when the card accepts them.
 */
#include "views/key_management/new_management_key_dlg.h"

#include "app/message_box.h"
#include "views/field_rules.h"
#include "views/key_management/new_key_dlgs.h"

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

// The sizes passed to Read for the type, DES and AES texts are one above the longest text wanted:
// 1 digit gives 2, 32 give 33 and 64 give 65.
constexpr size_t kTypeSize = 2;
constexpr size_t kDesKeySize = 33;
constexpr size_t kAesKeySize = 65;
constexpr size_t kRsaSize = 4001;
// This is the typing limit of the RSA fields, not the rule for a valid key. AddChecks applies the
// tighter bound of 1,024 bytes, which is 2,048 hex digits.
constexpr int kRsaTypedDigits = 3968;
// Minimums count hex digits while the maximum below counts bytes: 256 digits are a modulus of 128
// bytes, and 2 digits an exponent of one byte.
constexpr int kMinModulusDigits = 256;
constexpr int kMinExponentDigits = 2;
// The most bytes the modulus or the exponent may have.
constexpr int kMaxRsaBytes = 1024;

const ManagementSchemeInfo kDesInfo{"80", "DES-mode (ECB/CBC) implicitly known",
                                    "3DES Key:", nullptr, 32};
const ManagementSchemeInfo kAesInfo{"88", "AES (16, 24, or 32 long keys)", "AES Key:", nullptr, 64};
const ManagementSchemeInfo kRsaPublicInfo{kRsaTypeTexts[kRsaPublic].value,
                                          kRsaTypeTexts[kRsaPublic].name,
                                          "Modulus:", "Exponent:", kRsaTypedDigits};
// What the receipt kind sends: the private exponent with the modulus enciphered.
const ManagementSchemeInfo kRsaPrivateInfo{kRsaTypeTexts[kRsaPrivateEnciphered].value,
                                           kRsaTypeTexts[kRsaPrivateEnciphered].name,
                                           "Modulus:", "Exponent:", kRsaTypedDigits};

// The order is tied to the scheme numbers: the same index selects the name, the radio in m_radios
// and the scheme that ChooseScheme compares it with.
constexpr const char *kSchemeNames[] = {"DES", "AES", "RSA", "ECC"};

} // namespace

// Any scheme other than AES and RSA gets the DES texts. For RSA, the kind and not the user decides
// between the public and the private form.
const ManagementSchemeInfo &SchemeInfo(const ManagementKind &kind, int scheme)
{
    if (scheme == kSchemeAes)
        return kAesInfo;
    if (scheme == kSchemeRsa)
        return kind.rsaPrivate ? kRsaPrivateInfo : kRsaPublicInfo;
    return kDesInfo;
}

// A kind outside 0 to 3 falls back to 0, so 7 acts as 0. The test is repeated because the base
// class needs its section before m_kind is initialised.
CNewManagementKeyDlg::CNewManagementKeyDlg(CardOperationRunner *runner, int kind,
                                           IniSection::Mode mode, QWidget *parent)
    : CPutKeyPage(runner,
                  kManagementKinds[static_cast<size_t>(kind >= 0 && kind < 4 ? kind : 0)].section,
                  mode, parent),
      m_kind(kind >= 0 && kind < 4 ? kind : 0)
{
    setObjectName(QStringLiteral("NewManagementKeyDlg"));
    auto *layout = new QVBoxLayout(this);
    auto *schemeGroup = new QGroupBox(QStringLiteral("Key Scheme"), this);
    auto *grid = new QGridLayout(schemeGroup);
    auto *radioRow = new QHBoxLayout;
    radioRow->addWidget(new QLabel(QStringLiteral("Key Type:"), schemeGroup));
    for (size_t i = 0; i < m_radios.size(); ++i) {
        m_radios[i] = new QRadioButton(QString::fromLatin1(kSchemeNames[i]), schemeGroup);
        // Only the page checks its radios (one at a time).
        m_radios[i]->setAutoExclusive(false);
        radioRow->addWidget(m_radios[i]);
    }
    radioRow->addStretch(1);
    m_radios[3]->setEnabled(false); // ECC is never offered
    grid->addLayout(radioRow, 0, 0, 1, -1);
    m_index = new QLineEdit(schemeGroup);
    m_version = new QLineEdit(schemeGroup);
    m_typeValue = new QLineEdit(schemeGroup);
    m_typeName = new QLineEdit(schemeGroup);
    // These four fields show values set by the page, which is why AddChecks reads version and
    // index without checking them.
    for (QLineEdit *edit : {m_index, m_version, m_typeValue, m_typeName})
        edit->setReadOnly(true);
    m_index->setMaximumWidth(50);
    m_version->setMaximumWidth(50);
    grid->addWidget(new QLabel(QStringLiteral("Key Index:"), schemeGroup), 1, 0);
    grid->addWidget(m_index, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Key Version:"), schemeGroup), 1, 2);
    grid->addWidget(m_version, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("Type Value:"), schemeGroup), 2, 0);
    grid->addWidget(m_typeValue, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("Type Name:"), schemeGroup), 2, 2);
    grid->addWidget(m_typeName, 2, 3, 1, -1);
    grid->setColumnStretch(4, 1);
    layout->addWidget(schemeGroup);

    auto *keyGroup = new QGroupBox(QStringLiteral("Key Information"), this);
    auto *keyGrid = new QGridLayout(keyGroup);
    m_keyLabel = new QLabel(QStringLiteral("DES Key:"), keyGroup);
    m_key = new QLineEdit(keyGroup);
    m_keyLength = new QLabel(keyGroup);
    m_exponentLabel = new QLabel(QStringLiteral("DES Key:"), keyGroup);
    m_exponent = new QLineEdit(keyGroup);
    m_exponentLength = new QLabel(keyGroup);
    keyGrid->addWidget(m_keyLabel, 0, 0);
    keyGrid->addWidget(m_key, 0, 1);
    keyGrid->addWidget(m_keyLength, 0, 2);
    keyGrid->addWidget(m_exponentLabel, 1, 0);
    keyGrid->addWidget(m_exponent, 1, 1);
    keyGrid->addWidget(m_exponentLength, 1, 2);
    FollowLength(m_key, m_keyLength);
    FollowLength(m_exponent, m_exponentLength);
    // m_set and m_clear receive their buttons here, so this must come before the connects below.
    AddSetClearRow(keyGrid, 2, keyGroup, m_set, m_clear);
    layout->addWidget(keyGroup);
    layout->addStretch(1);

    // The clicked signal is not emitted by setChecked, so ChooseScheme can set the radios without
    // starting these handlers again.
    connect(m_radios[kSchemeDes], &QRadioButton::clicked, this, [this] { OnBnClickedDes(); });
    connect(m_radios[kSchemeAes], &QRadioButton::clicked, this, [this] { OnBnClickedAes(); });
    connect(m_radios[kSchemeRsa], &QRadioButton::clicked, this, [this] { OnBnClickedRsa(); });
    connect(m_set, &QPushButton::clicked, this, [this] { OnBnClickedSet(); });
    connect(m_clear, &QPushButton::clicked, this, [this] { OnBnClickedClear(); });
    // Loading comes last because it touches the radios, edits and labels created above.
    LoadSettings();
}

// Saving and loading must use the same suffix: AddChecks writes the names that LoadSettings and
// ChooseScheme read.
std::string CNewManagementKeyDlg::KeyName(const char *suffix) const
{
    return std::string(Kind().name) + suffix;
}

void CNewManagementKeyDlg::LoadSettings()
{
    const ManagementKind &k = Kind();
    m_version->setText(QString::fromLatin1(k.version));
    m_radios[kSchemeRsa]->setVisible(k.rsa);
    m_radios[3]->setVisible(k.rsa);
    // Clearing every radio works only because they are not auto-exclusive; Qt refuses to uncheck
    // the checked button of an exclusive group.
    for (QRadioButton *radio : m_radios)
        radio->setChecked(false);
    const QString type = Read(KeyName("KeyType"), {}, kTypeSize);
    m_scheme = kSchemeNone;
    m_exponentLabel->hide();
    m_exponent->hide();
    m_exponentLength->hide();
    // A saved "3" selects no scheme. Everything else unmatched becomes DES, including an empty
    // text, "0", and "2" for a kind without RSA.
    if (type == QLatin1String("1"))
        ChooseScheme(kSchemeAes);
    else if (type == QLatin1String("2") && k.rsa)
        ChooseScheme(kSchemeRsa);
    else if (type != QLatin1String("3"))
        ChooseScheme(kSchemeDes);
    // Needed for a saved "3", where ChooseScheme has not run and the index would stay empty.
    m_index->setText(QStringLiteral("01"));
}

// Switches the page to a scheme and reloads its saved key, so text typed but not yet saved is
// replaced. The choice itself is not written here; AddChecks saves the key type once the key has
// passed.
void CNewManagementKeyDlg::ChooseScheme(int scheme)
{
    for (size_t i = 0; i < m_radios.size(); ++i)
        m_radios[i]->setChecked(static_cast<int>(i) == scheme);
    const ManagementSchemeInfo &info = SchemeInfo(Kind(), scheme);
    m_typeValue->setText(QString::fromLatin1(info.typeValue));
    m_typeName->setText(QString::fromLatin1(info.typeName));
    m_keyLabel->setText(QString::fromLatin1(info.keyLabel));
    m_index->setText(QStringLiteral("01"));
    m_scheme = scheme;
    // The limit changes before the saved key is loaded, so a 64-digit AES key does not meet the
    // 32-digit limit left by DES.
    LimitInput(m_key, info.limit);
    const bool rsa = scheme == kSchemeRsa;
    if (rsa) {
        m_key->setText(Read(KeyName("RsaKeyModulus"), {}, kRsaSize));
        m_exponent->setText(Read(KeyName("RsaKeyExponent"), {}, kRsaSize));
        // exponentLabel is null for DES and AES, so it may be read only in this branch.
        m_exponentLabel->setText(QString::fromLatin1(info.exponentLabel));
        LimitInput(m_exponent, info.limit);
    } else {
        m_key->setText(scheme == kSchemeAes ? Read(KeyName("AesKey"), {}, kAesKeySize)
                                            : Read(KeyName("DesKey"), {}, kDesKeySize));
    }
    m_exponentLabel->setVisible(rsa);
    m_exponent->setVisible(rsa);
    m_exponentLength->setVisible(rsa);
}

// Empties the fields but leaves the saved keys, which come back when a scheme is chosen again.
void CNewManagementKeyDlg::OnBnClickedClear()
{
    m_key->clear();
    m_exponent->clear();
}

// Adds the checks for the current scheme without running them, and returns false if there is none.
// The steps keep a reference to out, so out must outlive the run of checks.
bool CNewManagementKeyDlg::AddChecks(Checks &checks, ManagementKeyConfig &out) const
{
    out.currentVersion = 0;
    out.keyVersion = HexByte(m_version->text());
    out.keyIndex = HexByte(m_index->text());
    QLineEdit *key = m_key;
    if (m_scheme == kSchemeDes || m_scheme == kSchemeAes) {
        const bool aes = m_scheme == kSchemeAes;
        checks
            .Require(
                [key, aes] {
                    // AES takes exactly 32, 48 or 64 digits, that is 16, 24 or 32 bytes; 40 digits
                    // are refused although they are whole bytes.
                    return aes ? rules::IsHexOfLength(key->text(), {32, 48, 64})
                               : rules::IsExactHex(key->text(), 32);
                },
                aes ? QStringLiteral("AES Key incorrect") : QStringLiteral("3DES Key incorrect"))
            .Then([this, key, aes, &out] {
                Write(KeyName("KeyType"), aes ? QStringLiteral("1") : QStringLiteral("0"));
                Write(KeyName(aes ? "AesKey" : "DesKey"), key->text());
                out.key = key->text();
            });
        return true;
    }
    if (m_scheme != kSchemeRsa)
        return false;
    QLineEdit *exponent = m_exponent;
    checks
        .Require(
            [key] {
                return rules::IsEvenHexOfAtLeast(key->text(), kMinModulusDigits, kMaxRsaBytes);
            },
            QStringLiteral("RSA Key Modulus incorrect"))
        .Then([this, key, &out] {
            Write(KeyName("RsaKeyModulus"), key->text());
            out.modulus = key->text();
        })
        .Require(
            [exponent] {
                return rules::IsEvenHexOfAtLeast(exponent->text(), kMinExponentDigits,
                                                 kMaxRsaBytes);
            },
            QStringLiteral("RSA Key Exponent incorrect"))
        .Then([this, exponent, &out] {
            Write(KeyName("RsaKeyExponent"), exponent->text());
            // The type is written only after both parts pass. With a good modulus and the exponent
            // "1", the modulus is saved but the former key type stays.
            Write(KeyName("KeyType"), QStringLiteral("2"));
            out.exponent = exponent->text();
        });
    return true;
}

int CNewManagementKeyDlg::Collect(ManagementKeyConfig &out)
{
    return CollectChecked(
        this, [this](Checks &checks, ManagementKeyConfig &c) { return AddChecks(checks, c); }, out);
}

// Returns 1 before any check when the scheme is not symmetric, so nothing is saved. With no scheme
// chosen, GetRsaKeyConfig returns 1 as well.
int CNewManagementKeyDlg::GetSymmetricKeyConfig(ManagementKeyConfig &out)
{
    if (m_scheme != kSchemeDes && m_scheme != kSchemeAes)
        return 1;
    return Collect(out);
}

int CNewManagementKeyDlg::GetRsaKeyConfig(ManagementKeyConfig &out)
{
    if (m_scheme != kSchemeRsa)
        return 1;
    return Collect(out);
}

void CNewManagementKeyDlg::OnBnClickedSet()
{
    // In configuration mode the button sends nothing; the values are fetched through the getters.
    if (IsConfiguration())
        return;
    RunPut(
        StepOrder::ResetFirst,
        [this]() -> CollectedWork {
            ManagementKeyConfig c;
            Checks checks(this);
            // Without a scheme nothing is checked and nothing is sent: the put fails.
            if (!AddChecks(checks, c))
                return std::function<int()>([] { return 1; });
            // An empty result means a check failed and there is no work to send, unlike the
            // missing scheme above, which yields work that returns 1.
            if (!checks.Run())
                return std::nullopt;
            // The work runs after this collector has returned, when c and checks are gone, so it
            // captures copies and touches neither widgets nor members.
            const PutKeyCalls calls = m_calls;
            const int scheme = m_scheme;
            const bool rsaPrivate = Kind().rsaPrivate;
            const std::string key = c.key.toStdString();
            const std::string modulus = c.modulus.toStdString();
            const std::string exponent = c.exponent.toStdString();
            return [calls, c, scheme, rsaPrivate, key, modulus, exponent] {
                if (scheme == kSchemeDes)
                    return calls.des(0, c.keyVersion, c.keyIndex, key);
                if (scheme == kSchemeAes)
                    return calls.aes(0, c.keyVersion, c.keyIndex, key);
                if (rsaPrivate)
                    return calls.rsaPrivate(0, c.keyVersion, c.keyIndex, modulus, exponent, 0);
                // Only a public RSA key gets here, since AddChecks has already turned away a
                // missing scheme.
                return calls.rsaPublic(0, c.keyVersion, c.keyIndex, modulus, exponent);
            };
        },
        [this](int result, bool noticeShown) {
            // A failure already reported to the user gets no second box; success is always
            // announced.
            if (result != 0 && noticeShown)
                return;
            const QString title = QString::fromLatin1(Kind().title);
            msgbox::Show(
                this,
                title + (result == 0 ? QStringLiteral(" Successful!") : QStringLiteral(" failed!")),
                title);
        });
}

} // namespace views
