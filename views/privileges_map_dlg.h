#pragma once
// The "Privileges Map" dialog: composes GlobalPlatform privileges of one or three bytes with the
// 20 privilege switches or by typing their hex text. The caller sets the text, runs the dialog
// modally and, after OK, reads the text back. OK takes only 2 or 6 hex digits ("Privileges
// incorrect!!" otherwise, and the dialog stays open). GUI thread only.

#include "views/privilege_panels.h"

#include <QDialog>
#include <QString>

class QLineEdit;

namespace views {

class CPrivilegesMapDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CPrivilegesMapDlg(QWidget *parent = nullptr);

    // Before exec(): the text to start from (an even text of 2 to 6 characters is shown as it
    // is, anything else as "000000"). After OK: the text as accepted.
    void SetPrivilegesText(const QString &text);
    QString PrivilegesText() const { return m_text; }

    QLineEdit *Edit() const { return m_edit; }
    CPrivilegeSwitchPanel *Switches() const { return m_switches; }
    // The OK button's handler.
    void OnBnClickedOk();

private:
    QString m_text;
    QLineEdit *m_edit = nullptr;
    CPrivilegeSwitchPanel *m_switches = nullptr;
};

} // namespace views
