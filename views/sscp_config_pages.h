#pragma once
// The key editors of the configuration mode: child pages on which the script wizard's secure
// channel page takes the static keys of an SCP02 (CSSCPCofingCP02ViewDlg) or SCP03
// (CSSCPCofingCP03ViewDlg) channel without storing a key set. They keep nothing in SysConfig.ini
// and reach no store and no card: they offer the default keys ([System] DefaultDesKey and
// DefaultAesKey), keep their controls consistent and check their contents on request. After
// Validate returned 0 the version is two hex digits and the keys are hex of the checked lengths.
// GUI thread only.

#include "views/form_parts.h"

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QRadioButton;
class QVBoxLayout;

namespace views {

class KeyRuleGroup;

// The version and level controls both pages share.
class CSSCPConfigPage : public QWidget
{
    Q_OBJECT
public:
    // 0 when the contents are valid; 1 after a message box.
    virtual int Validate() = 0;

    QLineEdit *VersionEdit() const { return m_editVersion; }
    QRadioButton *LevelRadio(int index) const { return m_radLevel[index]; }
    // The key version as a number (read as hex).
    int KeyVersion() const;
    // 1 for "Mac", 3 for "Mac && Encryption", else 0.
    int SecurityLevel() const;

protected:
    explicit CSSCPConfigPage(QWidget *parent);
    // The version row, then the page's keys (addKeys), then the level group.
    void Build(const std::function<void(QVBoxLayout *)> &addKeys);
    void InitCommon();
    void AddVersionChecks(Checks &checks) const;

    QLineEdit *m_editVersion = nullptr;
    QRadioButton *m_radLevel[3] = {};
};

class CSSCPCofingCP02ViewDlg : public CSSCPConfigPage
{
    Q_OBJECT
public:
    explicit CSSCPCofingCP02ViewDlg(QWidget *parent = nullptr);

    void OnInitDialog();
    int Validate() override;

    KeyRuleGroup *RuleGroup() const { return m_rules; }
    // Disperse checked: the main key and mode count; else the ENC, MAC and DEK keys.
    bool Disperse() const;
    int DisperseMode() const;

private:
    KeyRuleGroup *m_rules = nullptr;
};

class CSSCPCofingCP03ViewDlg : public CSSCPConfigPage
{
    Q_OBJECT
public:
    static constexpr int kMaxKeyDigits = 64;

    explicit CSSCPCofingCP03ViewDlg(QWidget *parent = nullptr);

    void OnInitDialog();
    int Validate() override;

    // ENC, MAC, DEK with their length labels.
    const HexField &Key(int index) const { return m_keys[index]; }

private:
    HexField m_keys[3];
};

} // namespace views
