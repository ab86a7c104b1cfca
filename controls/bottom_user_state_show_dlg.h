#pragma once
// The login-state pane of the status bar: a label ("Logined User:", "Connecting...  :", ...) in
// green while signed in and online, red otherwise, and the account or visitor name. While the
// program is signing in or the line is down, the label's dots cycle every 500 ms.
//
// It reads the session through ILoginSession; without one installed it keeps its initial texts
// and ignores refreshes. The timer is a QTimer whose step OnTimer also serves tests.
// GUI thread only.

#include <QColor>
#include <QString>
#include <QTimer>
#include <QWidget>

class ILoginSession;
class QLabel;
class QLineEdit;

class CBottomUserStateShowDlg : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNameId = 1264;
    static constexpr int kLabelId = 1266;
    static constexpr int kDotsIntervalMs = 500;
    // WM_USER+109 wParam.
    static constexpr int kRefresh = 0;
    static constexpr int kResetThenRefresh = 1;

    explicit CBottomUserStateShowDlg(QWidget *parent = nullptr);

    // The session the pane reads (owned by the caller; null: none).
    void SetSession(const ILoginSession *session) { m_session = session; }
    const ILoginSession *Session() const { return m_session; }

    // WM_USER+109: re-evaluates the login state; returns 0.
    int OnRefresh(int wParam);
    // WM_TIMER: id 1 steps the dots; other ids do nothing.
    void OnTimer(int id);

    bool IsAnimating() const { return m_bAnimating; }
    QString LabelText() const;
    QString NameText() const;
    // Green when signed in (state 1 or 2) and online, red otherwise.
    QColor LabelColour() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void StartTimer();
    void StopTimer();
    void SetTexts(const QString &label, const QString &name);
    void ApplyLabelColour();

    const ILoginSession *m_session = nullptr;
    QLabel *m_label = nullptr;
    QLineEdit *m_name = nullptr;
    QTimer m_timer;
    bool m_bAnimating = false;
};
