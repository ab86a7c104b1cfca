#pragma once
// The splash window shown before the main frame exists. A worker fills the identity block, runs
// the start-up sign-in chain and puts each step's text into the status line (through gui::post);
// when the chain ends the splash closes, and exec() returns only after the worker was joined.
// The splash is application-modal while it is up.
// A chain that ran to its end keeps the splash up for 4 s in all, measured on the splash clock
// (replaceable for tests); a chain that stopped early closes it at once.

#include "server/signin/sign_in_service.h"

#include <QDialog>

#include <chrono>
#include <functional>
#include <thread>

class QLabel;
class QTimer;

struct SplashClock
{
    std::function<std::chrono::milliseconds()> now;
    std::function<void(std::chrono::milliseconds)> sleep;
    static SplashClock System();
};

class CStartDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kMinimumShow{4000};
    static constexpr int kFrameCount = 8;
    static constexpr int kFramePeriodMs = 300;

    // The chain to run: given the step reporter, gives the chain's result. The default runs
    // SignInService's start-up chain with the user session's line-on.
    using Chain = std::function<StartupChainResult(const std::function<void(const std::string &)> &)>;

    explicit CStartDlg(Chain chain = {}, SplashClock clock = SplashClock::System(),
                       QWidget *parent = nullptr);
    ~CStartDlg() override;

    int exec() override;
    const StartupChainResult &Result() const { return m_result; }
    QString StatusText() const;
    int FrameIndex() const { return m_frame; }
    // The time still to wait after a chain that ran to its end, started at start.
    static std::chrono::milliseconds Remaining(std::chrono::milliseconds start,
                                               std::chrono::milliseconds now);

private:
    void Work();

    Chain m_chain;
    SplashClock m_clock;
    QLabel *m_picture = nullptr;
    QLabel *m_status = nullptr;
    QTimer *m_timer = nullptr;
    int m_frame = 0;
    StartupChainResult m_result;
    class QEventLoop *m_loop = nullptr;
    bool m_done = false; // GUI thread only
    std::thread m_worker;
};
