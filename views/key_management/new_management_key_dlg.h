#pragma once
// CNewManagementKeyDlg: puts one of the four delegated-management keys of a security domain,
// the token verification key, the receipt generation key, the DAP verification key or the
// ciphered-load-file-data-block key. The kind is fixed at construction and gives the key version
// (70, 71, 73, 75; key index always 01, neither stored); the scheme (DES, AES, RSA) is chosen on
// the page. The CLFDB kind has no RSA scheme. The receipt kind puts an RSA key as a private key
// with the modulus enciphered (A0&A2); token and DAP put it as a public key (A0&A1).
//
// "Set" tests the reader and resets the card before any field is checked. The scheme and key
// values are saved only by a "Set" or a collector whose checks pass. Settings: the kind's section
// ("NewTokenKey" ...) in direct mode, "NewGPSConfig" with the section in front in configuration
// mode. GUI thread only.

#include "views/key_management/put_key_page.h"

#include <QString>

#include <array>
#include <cstdint>

class QLabel;
class QLineEdit;
class QRadioButton;

namespace views {

struct ManagementKind
{
    const char *tabText;
    const char *version; // the fixed key version
    const char *section;
    const char *name;  // the part X of the settings keys (X + "KeyType", ...)
    const char *title; // of the result box
    bool rsa;          // offers the RSA scheme
    bool rsaPrivate;   // an RSA key is put as a private key with the modulus enciphered
};
inline constexpr std::array<ManagementKind, 4> kManagementKinds{{
    {"Token Key", "70", "NewTokenKey", "Token", "Set Token Key", true, false},
    {"Receipt Key", "71", "NewReceiptKey", "Receipt", "Set Receipt Key", true, true},
    {"DAP Key", "73", "NewDAPKey", "DAP", "Set DAP Key", true, false},
    {"Ciphered Load File Data Block Key", "75", "NewCLFDBKey", "CLFDB",
     "Set Ciphered Load File Data Block Key", false, false},
}};

enum ManagementScheme { kSchemeDes = 0, kSchemeAes = 1, kSchemeRsa = 2, kSchemeNone = 3 };

struct ManagementSchemeInfo
{
    const char *typeValue;
    const char *typeName;
    const char *keyLabel;
    const char *exponentLabel; // RSA only
    int limit;                 // typed characters of each key edit
};
// The scheme texts of a kind (RSA depends on how the kind puts it).
const ManagementSchemeInfo &SchemeInfo(const ManagementKind &kind, int scheme);

struct ManagementKeyConfig
{
    uint8_t currentVersion = 0;
    uint8_t keyVersion = 0;
    uint8_t keyIndex = 0;
    QString key;      // DES or AES
    QString modulus;  // RSA
    QString exponent; // RSA
};

class CNewManagementKeyDlg : public CPutKeyPage
{
    Q_OBJECT
public:
    CNewManagementKeyDlg(CardOperationRunner *runner, int kind,
                         IniSection::Mode mode = IniSection::Mode::Direct,
                         QWidget *parent = nullptr);

    const ManagementKind &Kind() const { return kManagementKinds[static_cast<size_t>(m_kind)]; }
    // kSchemeNone until a scheme is chosen.
    int Scheme() const { return m_scheme; }
    QRadioButton *SchemeRadio(int scheme) const { return m_radios[static_cast<size_t>(scheme)]; }
    QLineEdit *KeyIndexEdit() const { return m_index; }
    QLineEdit *KeyVersionEdit() const { return m_version; }
    QLineEdit *TypeValueEdit() const { return m_typeValue; }
    QLineEdit *TypeNameEdit() const { return m_typeName; }
    QLineEdit *KeyEdit() const { return m_key; }
    QLineEdit *ExponentEdit() const { return m_exponent; }
    QLabel *KeyLabel() const { return m_keyLabel; }
    QPushButton *SetButton() const { return m_set; }

    void LoadSettings();
    // Scheme radios: check only their own radio and show the scheme.
    void OnBnClickedDes() { ChooseScheme(kSchemeDes); }
    void OnBnClickedAes() { ChooseScheme(kSchemeAes); }
    void OnBnClickedRsa() { ChooseScheme(kSchemeRsa); }
    void OnBnClickedClear();
    void OnBnClickedSet();

    int GetSymmetricKeyConfig(ManagementKeyConfig &out);
    int GetRsaKeyConfig(ManagementKeyConfig &out);

private:
    void ChooseScheme(int scheme);
    std::string KeyName(const char *suffix) const;
    // The checks and saves of the chosen scheme; false when no scheme is chosen.
    bool AddChecks(Checks &checks, ManagementKeyConfig &out) const;
    int Collect(ManagementKeyConfig &out);

    int m_kind;
    int m_scheme = kSchemeNone;
    std::array<QRadioButton *, 4> m_radios{};
    QLineEdit *m_index = nullptr;
    QLineEdit *m_version = nullptr;
    QLineEdit *m_typeValue = nullptr;
    QLineEdit *m_typeName = nullptr;
    QLabel *m_keyLabel = nullptr;
    QLineEdit *m_key = nullptr;
    QLabel *m_keyLength = nullptr;
    QLabel *m_exponentLabel = nullptr;
    QLineEdit *m_exponent = nullptr;
    QLabel *m_exponentLength = nullptr;
    QPushButton *m_set = nullptr;
    QPushButton *m_clear = nullptr;
};

} // namespace views
