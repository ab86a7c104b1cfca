#pragma once
// The single-key pages:
//  - CNewKeySymmetricKeyDlg puts one double-length DES key or one AES key (16, 24 or 32 bytes);
//    its kind is fixed at construction (kSymmetricKinds);
//  - CNewKeySetRsaKeyDlg puts an RSA public key, or a private key as modulus and private exponent
//    (the modulus in clear or enciphered) or as its five CRT components. Its rows, labels and type
//    texts follow the radios; every radio and box click is saved at once;
//  - CNewKeySetEccKeyDlg shows the RSA page's controls and does nothing.
// "Set" tests the reader and resets the card before any field is checked
// (StepOrder::ResetFirst). Versions and keys are saved each as its check passes; the CRT form
// saves no versions. Components are hex texts of at most 1,024 bytes. GUI thread only.

#include "views/key_management/put_key_page.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace views {

// One kind of the symmetric page.
struct SymmetricKind
{
    const char *label;          // of the key edit
    const char *typeValue;      // "Type Value:"
    const char *typeName;       // "Type Name:"
    int limit;                  // typed characters
    std::array<int, 3> lengths; // accepted key lengths in characters (0: unused)
    const char *prefix;         // of the version keys: "Des", "Aes"
    const char *keyName;        // "DESKey", "AESKey"
    const char *message;        // a key of another length
    const char *putTitle;       // of the result box
    bool aes;
};
inline constexpr std::array<SymmetricKind, 2> kSymmetricKinds{{
    {"3DES Key:",
     "80",
     "DES-mode (ECB/CBC) implicitly known",
     32,
     {32, 0, 0},
     "Des",
     "DESKey",
     "DES Mode Key Value incorrect",
     "Put DES Mode Key",
     false},
    {"AES Key:",
     "88",
     "AES (16, 24, or 32 long keys)",
     64,
     {32, 48, 64},
     "Aes",
     "AESKey",
     "AES Mode Key Value incorrect",
     "Put AES Mode Key",
     true},
}};

// A key text fits a kind: hex of one of its lengths.
bool IsSymmetricKey(const SymmetricKind &kind, const QString &text);

struct SingleKeyConfig
{
    uint8_t currentVersion = 0;
    uint8_t newVersion = 0;
    uint8_t keyIndex = 0;
    QString key;
};

// The three version fields of the single-key pages (current version, key index, new version).
struct VersionFields
{
    QLineEdit *current = nullptr;
    QLineEdit *index = nullptr;
    QLineEdit *newVersion = nullptr;
};

class CNewKeySymmetricKeyDlg : public CPutKeyPage
{
    Q_OBJECT
public:
    static constexpr const char *kSection = "NewSymmeticKey";
    enum Kind { kDes = 0, kAes = 1 };

    CNewKeySymmetricKeyDlg(CardOperationRunner *runner, int kind,
                           IniSection::Mode mode = IniSection::Mode::Direct,
                           QWidget *parent = nullptr);

    const SymmetricKind &KindInfo() const { return kSymmetricKinds[static_cast<size_t>(m_kind)]; }
    const VersionFields &Versions() const { return m_versions; }
    QLineEdit *KeyEdit() const { return m_key; }
    QLabel *LengthLabel() const { return m_length; }
    QLineEdit *TypeValueEdit() const { return m_typeValue; }
    QPushButton *SetButton() const { return m_set; }

    void LoadSettings();
    void OnBnClickedSet();
    void OnBnClickedClear();
    int GetKeyConfig(SingleKeyConfig &out);

private:
    void AddChecks(Checks &checks, SingleKeyConfig &out) const;

    int m_kind;
    FieldBinder m_binder;
    VersionFields m_versions;
    QLineEdit *m_typeValue = nullptr;
    QLineEdit *m_typeName = nullptr;
    QLineEdit *m_key = nullptr;
    QLabel *m_length = nullptr;
    QPushButton *m_set = nullptr;
    QPushButton *m_clear = nullptr;
};

// Type texts of the RSA page.
struct RsaTypeText
{
    const char *value;
    const char *name;
};
enum RsaChoice { kRsaPublic = 0, kRsaPrivateClear, kRsaPrivateEnciphered, kRsaPrivateCrt };
extern const std::array<RsaTypeText, 4> kRsaTypeTexts;

struct RsaKeyConfig
{
    uint8_t currentVersion = 0;
    uint8_t newVersion = 0;
    uint8_t keyIndex = 0;
    QString modulus;
    QString exponent;
    // CRT form: P, Q, PQ, DP, DQ.
    std::array<QString, 5> crt;
};

// The controls of the RSA page (and of the inert ECC page).
struct RsaControls
{
    QRadioButton *publicKey = nullptr;
    QRadioButton *privateKey = nullptr;
    QRadioButton *modExp = nullptr;
    QRadioButton *crt = nullptr;
    QCheckBox *modulusEncrypted = nullptr;
    VersionFields versions;
    QLineEdit *typeValue = nullptr;
    QLineEdit *typeName = nullptr;
    std::array<QLabel *, 5> labels{};
    std::array<QLineEdit *, 5> rows{};
    std::array<QLabel *, 5> lengths{};
    QPushButton *set = nullptr;
    QPushButton *clear = nullptr;
};

class CNewKeySetRsaKeyDlg : public CPutKeyPage
{
    Q_OBJECT
public:
    static constexpr const char *kSection = "NewRsaKey";

    CNewKeySetRsaKeyDlg(CardOperationRunner *runner,
                        IniSection::Mode mode = IniSection::Mode::Direct,
                        QWidget *parent = nullptr);

    const RsaControls &Controls() const { return m_c; }

    void LoadSettings();
    void OnBnClickedPublicKey();
    void OnBnClickedPrivateKey();
    void OnBnClickedModExp();
    void OnBnClickedCrt();
    void OnBnClickedModulusEncrypted();
    void OnBnClickedClear();
    void OnBnClickedSet();

    // Configuration mode: private = "Public Key" not checked; crt only for a private key (0 for
    // a public key).
    void GetKeyKind(uint32_t &isPrivate, uint32_t &crt) const;
    int GetModExpConfig(RsaKeyConfig &out);
    int GetCrtConfig(RsaKeyConfig &out);

private:
    bool IsPrivate() const;
    bool IsCrt() const;
    // The version-key names of the checked type ("Public..." or "Private...").
    std::string VersionKey(const char *suffix) const;
    void LoadVersions();
    void ShowRows(int count, const std::array<const char *, 5> &labels);
    void LoadRow(int row, const char *key);
    void ShowType(RsaChoice choice);
    void AddVersionChecks(Checks &checks, RsaKeyConfig &out, bool save) const;
    void AddModExpChecks(Checks &checks, RsaKeyConfig &out) const;
    void AddCrtChecks(Checks &checks, RsaKeyConfig &out) const;

    RsaControls m_c;
};

// The ECC page: the RSA page's controls without any handler, setting or operation.
class CNewKeySetEccKeyDlg : public CPutKeyPage
{
    Q_OBJECT
public:
    CNewKeySetEccKeyDlg(IniSection::Mode mode = IniSection::Mode::Direct,
                        QWidget *parent = nullptr);

private:
    RsaControls m_c;
};

// Builds the RSA page's controls in page (the action buttons through makeAction).
void BuildRsaControls(QWidget *page, RsaControls &c,
                      const std::function<QPushButton *(const QString &)> &makeAction);

} // namespace views
