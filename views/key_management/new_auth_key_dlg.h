#pragma once
// The two key-set pages: CNewAuthKeyDlg puts an SCP02 key set (key identifier 1; one main key
// used as is or diversified with CPG202/CPG212, or ENC, MAC and DEK), CNewAuthKeySCP03Dlg an
// SCP03 key set of three AES keys of one length (16, 24 or 32 bytes).
//
// Both share the version block (CKeySetPage): mode 0 replaces the values of the current key set
// (which the key management view sets after a read), mode 1 replaces it with a new version, mode 2
// creates a key set with a new version. A new version is two hex digits from 01 to 7F. Radio
// clicks are saved at once; versions and keys each as its own check passes. The pages check their
// fields before the card is reset (StepOrder::ChecksFirst).
//
// Settings: section "NewAuthKey" / "NewAuthKeySCP03" in direct mode, "NewGPSConfig" with that
// name in front of each key in configuration mode. The default key texts are the [System]
// DefaultDesKey and DefaultAesKey. GUI thread only.

#include "views/key_management/put_key_page.h"

#include <QString>

#include <cstdint>
#include <functional>

class QLabel;
class QLineEdit;
class QRadioButton;

namespace views {

class KeyRuleGroup;

// What a collector hands to the wizard. Outputs a choice does not determine are 0 (or empty):
// the versions of mode 0, the old version of mode 1, the main key with three keys and the reverse.
struct KeySetConfig
{
    uint32_t mode = 0;
    uint8_t oldVersion = 0;
    uint8_t newVersion = 0;
    uint8_t keyId = 0;
    uint32_t diversification = 0;
    QString mainKey;
    QString encKey;
    QString macKey;
    QString dekKey;
};

class CKeySetPage : public CPutKeyPage
{
    Q_OBJECT
public:
    // The current key-set version text ("%02X"), written by the key management view.
    void SetCurrentVersion(const QString &version) { m_currentVersion = version; }
    const QString &CurrentVersion() const { return m_currentVersion; }

    // 0, 1 or 2: the checked new-key mode.
    int NewKeyMode() const;
    QRadioButton *ModeRadio(int mode) const { return m_modes[mode]; }
    QLineEdit *ReplaceVersionEdit() const { return m_replaceVersion; }
    QLineEdit *CreateVersionEdit() const { return m_createVersion; }
    QPushButton *ExecuteButton() const { return m_execute; }

protected:
    CKeySetPage(CardOperationRunner *runner, std::string section, IniSection::Mode mode,
                QWidget *parent);
    // The version block, to be placed by the page.
    QWidget *BuildVersionBlock();
    // Binds the version block's settings; the page adds its keys and calls Load.
    void BindVersionBlock();

    struct Versions
    {
        uint8_t oldVersion = 0;
        uint8_t newVersion = 0;
    };
    // The version step of Execute (direct) or of a collector (configuration): checks, questions
    // (direct only) and the save of the version typed, filling versions as it passes.
    void AddVersionSteps(Checks &checks, Versions &versions) const;
    // The version step, then the page's key steps; on success every output of out is set (0 or
    // empty where the choices determine nothing), the key identifier being 1.
    int CollectKeySet(const std::function<void(Checks &, KeySetConfig &)> &addKeySteps,
                      KeySetConfig &out);
    // Shows the block of the checked mode.
    void ShowMode();

    FieldBinder m_binder;
    QPushButton *m_execute = nullptr;

private:
    QString m_currentVersion;
    QRadioButton *m_modes[3] = {};
    QLineEdit *m_replaceVersion = nullptr;
    QLineEdit *m_createVersion = nullptr;
    QLabel *m_replaceLabel = nullptr;
    QLabel *m_createLabel = nullptr;
};

class CNewAuthKeyDlg : public CKeySetPage
{
    Q_OBJECT
public:
    static constexpr const char *kSection = "NewAuthKey";

    CNewAuthKeyDlg(CardOperationRunner *runner, IniSection::Mode mode = IniSection::Mode::Direct,
                   QWidget *parent = nullptr);

    KeyRuleGroup *RuleGroup() const { return m_rule; }
    void LoadSettings();
    // Direct mode: checks, saves and puts the key set.
    void OnBnClickedExecute();

    // Configuration mode: 0 and every output set, or 1 after the failing check's box.
    bool IsSpecifyRule() const;
    int GetMainKeyConfig(KeySetConfig &out);
    int GetThreeKeysConfig(KeySetConfig &out);

private:
    // The key step; fills keys (hex), rule and diversification as it passes.
    void AddKeySteps(Checks &checks, bool specify, KeySetConfig &out) const;
    int Collect(bool specify, KeySetConfig &out);

    KeyRuleGroup *m_rule = nullptr;
};

class CNewAuthKeySCP03Dlg : public CKeySetPage
{
    Q_OBJECT
public:
    static constexpr const char *kSection = "NewAuthKeySCP03";

    CNewAuthKeySCP03Dlg(CardOperationRunner *runner,
                        IniSection::Mode mode = IniSection::Mode::Direct,
                        QWidget *parent = nullptr);

    QLineEdit *KeyEdit(int index) const { return m_keys[index]; }
    QLabel *LengthLabel(int index) const { return m_lengths[index]; }
    void LoadSettings();
    void OnBnClickedExecute();
    int GetKeysConfig(KeySetConfig &out);

private:
    void AddKeySteps(Checks &checks, KeySetConfig &out) const;

    QLineEdit *m_keys[3] = {};
    QLabel *m_lengths[3] = {};
};

} // namespace views
