#pragma once
// What the two remote-session windows share: the small status window each side of a
// remote-reader session shows while it is open (the remote user's CRemoteReaderControlSessionDlg
// and the reader owner's CLocalReaderRemoteSessionDlg). Two labelled values, a status text that
// animates what is going on, and "Stop Session". The window owns its side's three timers:
//   timer 1 (500 ms, for the window's life): the status animation, resumed one second after the
//           last request indication;
//   timer 2 (2000 ms, while a session runs): a keep-alive once 5000 ms passed since the
//           keep-alive clock;
//   timer 3 (5000 ms, while a session runs): the session ends once 10000 ms passed since the
//           liveness clock, with "The session occur networks exception and terminated".
// The clocks are milliseconds of the session clock (remote_clock.h), which also gives the timers'
// real intervals; the timers are QTimers whose ticks tests may also run by hand with OnTimer. A
// press of the left button anywhere drags the window: the window manager moves it, or, where it
// refuses (no window manager, or one without the move request), the window follows the mouse.
//
// GUI thread only; PostNotify may be called from any thread (it queues to the window).

#include <QDialog>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class CRemoteSessionDlgBase : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kAnimationTimer = 1;
    static constexpr int kKeepAliveTimer = 2;
    static constexpr int kLivenessTimer = 3;
    static constexpr int kAnimationMs = 500;
    static constexpr int kKeepAliveMs = 2000;
    static constexpr int kLivenessMs = 5000;
    static constexpr uint32_t kKeepAliveSilenceMs = 5000;
    static constexpr uint32_t kLivenessSilenceMs = 10000;
    static constexpr uint32_t kIndicationHoldMs = 1000;

    static const QString kReadyText;   // "Remote Session,Ready State..."
    static const QString kNetworkText; // the liveness time-out's text

    // WM_REMOTE_SESSION_NOTIFY (wParam, lParam): 0,0 the session opens (each window its own way);
    // 1,1 reset indication; 1,2 APDU indication; 2,0 the owner window's session-active time-out.
    virtual void OnNotify(int wParam, int lParam);
    // Any thread: OnNotify on the GUI thread, later.
    void PostNotify(int wParam, int lParam);

    // The two values the edits show.
    void SetValues(const QString &first, const QString &second);
    QString FirstValue() const;
    QString SecondValue() const;
    QString StatusText() const;
    QString FirstLabel() const;
    QString SecondLabel() const;
    bool TimerRunning(int id) const;

    // One tick of a timer (1, 2 or 3).
    void OnTimer(int id);
    // "Stop Session": asks "Sure you want to quit session ?"; OK stops the session.
    void OnStopSession();
    QPushButton *StopButton() const { return m_btnStop; }

    // Advances an animated text: base + dots becomes base + more dots, that becomes base + "..",
    // and anything else becomes base + "...".
    static QString AdvanceDots(const QString &text, const QString &base, int more);

protected:
    CRemoteSessionDlgBase(const QString &firstLabel, const QString &secondLabel, QWidget *parent);

    // The side's process clock (ms).
    virtual uint32_t Now() const = 0;
    virtual uint32_t KeepAliveClock() const = 0;
    virtual uint32_t LivenessClock() const = 0;
    // Hands the keep-alive to a worker, which sets the keep-alive clock after sending.
    virtual void SendKeepAlive() = 0;
    // The text timer 1 shows next.
    virtual QString NextAnimation(const QString &text) const = 0;
    // After "Stop Session" was confirmed and the window hidden.
    virtual void StopSession() = 0;
    // The session ends with text (the liveness time-out).
    virtual void SessionEnded(const QString &text) = 0;

    void SetStatus(const QString &text);
    void StartSessionTimers();
    void StopSessionTimers();
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void StartTimer(int id);
    void RequestIndication(int kind);

    QLabel *m_labelFirst = nullptr;
    QLabel *m_labelSecond = nullptr;
    QLineEdit *m_editFirst = nullptr;
    QLineEdit *m_editSecond = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_btnStop = nullptr;
    QTimer *m_timers[3] = {};
    QString m_first;
    QString m_second;
    uint32_t m_lastIndication = 0;
    // While the window follows the mouse itself: the pressed point, in window coordinates.
    std::optional<QPoint> m_dragFrom;
};
