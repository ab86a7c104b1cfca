#pragma once
// The DES key-set dialog: adds a key set or modifies the keys and version of one (the name is
// read-only then, since the store finds the set by it). OK checks the inputs and fills m_KeySet;
// nothing is stored here. Besides the name, version and key lengths it refuses what would corrupt
// the stored list: a version that is not two characters, a name or version holding "-" or "|",
// and key texts that are not hex. The add mode pre-fills the keys with [System] DefaultDesKey.
// GUI thread only.

#include "engine/keysets/keyset_store.h"
#include "views/record_dialog.h"

class QLineEdit;

namespace views {

class KeyRuleGroup;

class CAddModifyKeySetDlg : public CRecordDialog
{
    Q_OBJECT
public:
    explicit CAddModifyKeySetDlg(QWidget *parent = nullptr);

    void OnInitDialog() override;
    void OnOK() override;

    // The set being edited: filled by the caller before a modify, read after OK.
    KeySetRecord m_KeySet;

    QLineEdit *NameEdit() const { return m_editName; }
    QLineEdit *VersionEdit() const { return m_editVersion; }
    KeyRuleGroup *RuleGroup() const { return m_rules; }
    const QString &Caption() const { return m_strCaption; }

private:
    QLineEdit *m_editName = nullptr;
    QLineEdit *m_editVersion = nullptr;
    KeyRuleGroup *m_rules = nullptr;
    QString m_strCaption;
};

} // namespace views
