#pragma once
// The account popup ("  Developer Center"): a frameless popup under the account toolbar that an
// outside click or its "X" hides, showing one of two panels in the same place: for a visitor (or
// nobody) the visitor panel with the login page, for a registered user the account panel. It
// switches by the login state whenever it is shown or refreshed. Created once by the frame, which
// owns it; GUI thread.

#include "app/account_kit.h"

#include <QFrame>

class CUserInfoShowDlg;
class CVisitorShowDlg;
class QLabel;
class QStackedWidget;
class QToolButton;

class CUserInfoDlg : public QFrame
{
    Q_OBJECT
public:
    // Wide enough for the account panel's longest country text at its start.
    static constexpr int kMinimumWidth = 340;

    explicit CUserInfoDlg(const AccountHooks &hooks, QWidget *parent = nullptr);

    CVisitorShowDlg *VisitorPanel() const { return m_visitor; }
    CUserInfoShowDlg *AccountPanel() const { return m_account; }
    QStackedWidget *Panels() const { return m_panels; }
    QLabel *TitleStatic() const { return m_title; }
    QToolButton *CloseMark() const { return m_close; }

    // The panel of the login state: the account panel filled for a registered user (state 2),
    // else the visitor panel with its login page refreshed.
    void Refresh();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QLabel *m_title = nullptr;
    QToolButton *m_close = nullptr;
    QStackedWidget *m_panels = nullptr;
    CVisitorShowDlg *m_visitor = nullptr;
    CUserInfoShowDlg *m_account = nullptr;
};
