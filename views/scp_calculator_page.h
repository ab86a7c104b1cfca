#pragma once
// What the SCP02 and SCP03 calculator pages of the security domain view share: the key-set panel
// (list, Add, Modify, Delete; a pick makes the set the engine's default at once), the security
// level radios, the calculation procedure (host challenge and INITIALIZE UPDATE response in, the
// EXTERNAL AUTHENTICATE command, the session keys and the chaining values out), the conversion of
// an APDU between its plain and secured forms with the computed session, the Clear buttons, the
// direction flag and Authenticate on the card.
//
// A page computes with a channel object of its own; it never touches the card or the command
// builder's channel. Its inputs live in its own section of SysConfig.ini (HostChallenge,
// InitUpdateRsp, SCConvertSrcApdu, SCConverFlag). The page subclasses give the store, the key-set
// dialog, the channel and the texts that differ.
//
// The computed texts are filled only by a successful Calculate and emptied by every failed one,
// so Convert never runs on a session that Calculate left half done.
//
// GUI thread only; Authenticate runs as an operation of the card-operation runner.

#include "views/form_kit.h"
#include "views/form_parts.h"

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class Apdu;
class CardOperationRunner;
class GPSecureChannel;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace views {

class CScpCalculatorPage : public QWidget
{
    Q_OBJECT
public:
    // What differs between the two pages besides the hooks.
    struct Parameters
    {
        const char *section;         // "SecurityChannel" or "SecurityChannel_SCP03"
        const char *procedureTitle;  // "SCP02 Calculation Procedure"
        int responseDigits;          // 56 or 64
        int icvDigits;               // 16 or 32
        bool macChaining;            // the "Cur MAC Chaning:" field (SCP03)
        bool checkIcvOnCalculate;    // "ICV Data incorrect!" before a calculation (SCP02)
        const char *thirdSessionKey; // "Dek Key(Session):" or "RMac Key(Session):"
        const char *modifySuccess;   // the Modify box's success text
    };

    ~CScpCalculatorPage() override;

    // Handlers, public so that tests drive the page as a user would.
    void OnCbnSelchangeKeySet();
    void OnBnClickedAddKeySet();
    void OnBnClickedModifyKeySet();
    void OnBnClickedDeleteKeySet();
    void OnBnClickedLevel(int level);
    void OnBnClickedCalculate();
    void OnBnClickedClearInputs();
    void OnBnClickedClearResult();
    void OnBnClickedClearConvert();
    void OnBnClickedDirection(bool plainToSecured);
    void OnBnClickedConvert();
    void OnBnClickedAuthenticate();

    // Refills the key-set list (the default set selected, else the first) and shows the set.
    void FillKeySetCombo();

    // Controls, for the tests and the view.
    QComboBox *KeySetCombo() const { return m_cmbKeySet; }
    QLineEdit *VersionEdit() const { return m_editVersion; }
    QLineEdit *HostChallengeEdit() const { return m_hostChallenge.edit; }
    QLineEdit *ResponseEdit() const { return m_response.edit; }
    QLineEdit *IcvEdit() const { return m_icv.edit; }
    QLabel *IcvLength() const { return m_icv.length; }
    QLineEdit *MacChainingEdit() const { return m_macChain.edit; }
    QLineEdit *ExternalAuthenticateEdit() const { return m_editExtAuth; }
    QLineEdit *SessionKeyEdit(int index) const { return m_editSession[index]; }
    QLineEdit *SourceEdit() const { return m_source.edit; }
    QLineEdit *ResultEdit() const { return m_result.edit; }
    QLabel *ResultLength() const { return m_result.length; }
    QLabel *SourceLabel() const { return m_lblSource; }
    QLabel *ResultLabel() const { return m_lblResult; }
    QRadioButton *LevelRadio(int index) const { return m_radLevel[index]; }
    QRadioButton *PlainToSecuredRadio() const { return m_radPlainToSecured; }
    QRadioButton *SecuredToPlainRadio() const { return m_radSecuredToPlain; }
    QPushButton *AuthenticateButton() const { return m_btnAuthenticate; }

protected:
    CScpCalculatorPage(CardOperationRunner &runner, Parameters parameters, QWidget *parent);

    // Builds the controls and loads the settings; the subclass calls it from its constructor.
    void Create();

    // --- Hooks of the key-set store and dialog ---
    // Builds the key-set display into grid below the list row (row 1 on).
    virtual void CreateKeySetDisplay(QGridLayout *grid) = 0;
    // The stored names in stored order (empty when the list cannot be read) and the default name.
    virtual std::vector<QString> KeySetNames(QString &defaultName) = 0;
    // Shows the set of that name (the display emptied first; nothing when there is none).
    virtual void ShowKeySet(const QString &name) = 0;
    virtual void SetDefaultKeySet(const QString &name) = 0;
    // The key-set dialog in add mode, or in modify mode for the set of name, then the store's
    // change: the store's code, or -1 when nothing was done (Cancel, no such set, unreadable).
    virtual int AddKeySet() = 0;
    virtual int ModifyKeySet(const QString &name) = 0;
    virtual int DeleteKeySet(const QString &name) = 0;

    // --- Hooks of the level and the channel ---
    virtual int StoredLevel() const = 0;
    virtual void StoreLevel(int level) const = 0;
    // Loads the page's channel with the default key set; false after the failure was logged and
    // shown ("Get default KeySet name failed!", "Get default KeySet failed!"). version receives
    // the set's key version as a number.
    virtual bool PrepareChannel(uint8_t &version) = 0;
    virtual GPSecureChannel &Channel() = 0;
    // The channel's opening with the card's answer: 0 success.
    virtual int OpenChannel(uint32_t level, const std::vector<uint8_t> &response, Apdu &out) = 0;
    // The computed session into the fields (chaining values and session keys).
    virtual void ShowSession() = 0;
    // The chaining values of the fields into the channel before a conversion, and back after a
    // wrap. The fields were checked to be of icvDigits hex digits.
    virtual void TakeChaining() = 0;
    virtual void ShowChaining() = 0;
    // The chaining texts after Clear and at start ("0000..." of icvDigits).
    QString ZeroChaining() const { return QString(m_params.icvDigits, QLatin1Char('0')); }

    // The text of the selected key-set entry (empty when none is selected).
    QString SelectedKeySet() const;
    void ShowBox(const QString &text, const QString &caption = {}) const;

    HexField m_icv;
    HexField m_macChain;
    QLineEdit *m_editVersion = nullptr;
    QLineEdit *m_editSession[3] = {};
    QLineEdit *m_editExtAuth = nullptr;

private:
    void CreateKeySetPanel(QGridLayout *grid);
    void CreateProcedure(QGridLayout *grid);
    void LoadSettings();
    void LoadSecurityLevel();
    void ShowDirection(bool plainToSecured);
    bool Computed() const;
    void EmptyComputed();
    void KeySetChanged(int code, const QString &caption, const QString &success,
                       const QString &failure);

    CardOperationRunner &m_runner;
    Parameters m_params;
    FieldBinder m_binder;

    QComboBox *m_cmbKeySet = nullptr;
    QRadioButton *m_radLevel[3] = {};
    QPushButton *m_btnAuthenticate = nullptr;
    HexField m_hostChallenge;
    HexField m_response;
    HexField m_source;
    HexField m_result;
    QLabel *m_lblSource = nullptr;
    QLabel *m_lblResult = nullptr;
    QRadioButton *m_radPlainToSecured = nullptr;
    QRadioButton *m_radSecuredToPlain = nullptr;
};

} // namespace views
