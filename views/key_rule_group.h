#pragma once
// KeyRuleGroup: the derivation-rule block of a DES (SCP02) key set, one widget for every form that
// enters or shows such a set (the SCP02 put-key page, the SCP02 calculator, the key-set editors
// and dialogs):
//
//   Deriv Rule:  (o) Disperse  ( ) Specify
//   [Disperse Rule]  Main Key: [................................] (length)
//                    Mode:     (o) Not Disperse ( ) CPG202 ( ) CPG212
//   [Specify Rule]   Enc Key:  [....]  (length)
//                    Mac Key:  [....]  (length)
//                    Dek Key:  [....]  (length)
//
// Rule 0 (Disperse) enables the "Disperse Rule" block (main key and diversification mode) and
// disables the "Specify Rule" block; rule 1 (Specify) the reverse. The diversification mode is 0
// "Not Disperse", 1 "CPG202", 2 "CPG212".
//
// Setting the rule or mode from code (SetRule, SetDisperseMode, or a FieldBinder loading the
// radios) updates the blocks and emits nothing; a user's click emits RuleClicked or
// DisperseModeClicked after the blocks are updated, so a form can save the choice at once.
// The widget checks nothing: each form keeps its own messages for the key texts.
// GUI thread only.

#include <QGroupBox>
#include <QString>
#include <QWidget>

#include <vector>

class QAbstractButton;
class QGridLayout;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace views {

class KeyRuleGroup : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDisperse = 0;
    static constexpr int kSpecify = 1;
    static constexpr int kDesKeyDigits = 32;

    struct Options
    {
        // The caption before the three mode radios ("Mode:" or "Disperse Mode:").
        QString modeCaption = QStringLiteral("Mode:");
        // A "%d bytes" label after each key edit.
        bool lengthLabels = false;
        // Without the "Deriv Rule:" radios the owner shows a rule with SetRule (a display).
        bool ruleRadios = true;
        // Key edits read-only and mode radios disabled: the group shows a stored set.
        bool readOnly = false;
        // Typing limit of each key edit (0: none).
        int keyDigits = kDesKeyDigits;
    };

    explicit KeyRuleGroup(QWidget *parent = nullptr);
    explicit KeyRuleGroup(const Options &options, QWidget *parent = nullptr);

    // 0 Disperse, 1 Specify (the checked radio; Disperse when neither is).
    int Rule() const;
    void SetRule(int rule);
    // 0, 1 or 2 by the checked mode radio; 0 when none is checked.
    int DisperseMode() const;
    // Checks the radio of mode (0 for a value out of range).
    void SetDisperseMode(int mode);

    QLineEdit *MainKeyEdit() const { return m_mainKey; }
    QLineEdit *EncKeyEdit() const { return m_encKey; }
    QLineEdit *MacKeyEdit() const { return m_macKey; }
    QLineEdit *DekKeyEdit() const { return m_dekKey; }
    // ENC, MAC and DEK in this order.
    std::vector<QLineEdit *> ThreeKeyEdits() const { return {m_encKey, m_macKey, m_dekKey}; }
    // The length labels in the order main, ENC, MAC, DEK (empty without lengthLabels).
    std::vector<QLabel *> LengthLabels() const { return m_lengths; }

    // "Disperse", "Specify": for binding as one radio group (index = rule).
    std::vector<QAbstractButton *> RuleRadios() const;
    // "Not Disperse", "CPG202", "CPG212" (index = mode).
    std::vector<QAbstractButton *> ModeRadios() const;
    QGroupBox *DisperseBlock() const { return m_disperseBlock; }
    QGroupBox *SpecifyBlock() const { return m_specifyBlock; }

signals:
    // The user chose a rule or a mode (not emitted for changes made by code).
    void RuleClicked(int rule);
    void DisperseModeClicked(int mode);

private:
    void Build();
    // Enables the block of the checked rule and disables the other.
    void ShowRule();
    QLineEdit *AddKeyRow(QWidget *block, QGridLayout *grid, int row, const QString &caption);

    Options m_options;
    QRadioButton *m_disperse = nullptr;
    QRadioButton *m_specify = nullptr;
    QRadioButton *m_modes[3] = {};
    QGroupBox *m_disperseBlock = nullptr;
    QGroupBox *m_specifyBlock = nullptr;
    QLineEdit *m_mainKey = nullptr;
    QLineEdit *m_encKey = nullptr;
    QLineEdit *m_macKey = nullptr;
    QLineEdit *m_dekKey = nullptr;
    std::vector<QLabel *> m_lengths;
};

} // namespace views
