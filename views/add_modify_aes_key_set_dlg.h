#pragma once
// The AES key-set dialog: adds a key set or modifies the version and keys of one (the name is
// read-only then). ENC, MAC and DEK share one length of 16, 24 or 32 bytes. OK checks the inputs
// and fills m_KeySet; nothing is stored here. It also refuses what would corrupt the stored list
// (a version that is not two characters, "-" or "|" in name or version, key texts that are not
// hex). The add mode pre-fills the keys with [System] DefaultAesKey. GUI thread only.

#include "engine/keysets/aes_keyset_store.h"
#include "views/form_parts.h"
#include "views/record_dialog.h"

class QLineEdit;

namespace views {

class CAddModifyAESKeySetDlg : public CRecordDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxKeyDigits = 64;

    explicit CAddModifyAESKeySetDlg(QWidget *parent = nullptr);

    void OnInitDialog() override;
    void OnOK() override;

    AESKeySetRecord m_KeySet;

    QLineEdit *NameEdit() const { return m_editName; }
    QLineEdit *VersionEdit() const { return m_editVersion; }
    // ENC, MAC, DEK with their length labels.
    const HexField &Key(int index) const { return m_keys[index]; }
    const QString &Caption() const { return m_strCaption; }

private:
    QLineEdit *m_editName = nullptr;
    QLineEdit *m_editVersion = nullptr;
    HexField m_keys[3];
    QString m_strCaption;
};

} // namespace views
