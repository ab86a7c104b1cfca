#pragma once
// The security-domain dialog: adds a domain (a name and an AID) or changes the AID of one (the
// name is read-only then). Before a modify the caller puts the name and AID into m_strResultName
// and m_strResultAid; after OK it reads them from there. OK refuses an empty name or AID, an AID
// that is not 5 to 16 bytes of hex and a name holding "-" or "|", which separate the stored list.
// GUI thread only.

#include "views/record_dialog.h"

#include <QString>

class QLineEdit;

namespace views {

class CAddModifySdInfoDlg : public CRecordDialog
{
    Q_OBJECT
public:
    static constexpr int kMaxNameLength = 200;
    static constexpr int kMaxAidDigits = 32;

    explicit CAddModifySdInfoDlg(QWidget *parent = nullptr);

    void OnInitDialog() override;
    void OnOK() override;

    QString m_strResultName;
    QString m_strResultAid;

    QLineEdit *NameEdit() const { return m_editName; }
    QLineEdit *AidEdit() const { return m_editAid; }
    const QString &Caption() const { return m_strCaption; }

private:
    QLineEdit *m_editName = nullptr;
    QLineEdit *m_editAid = nullptr;
    QString m_strCaption;
};

} // namespace views
