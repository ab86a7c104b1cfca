#pragma once
// The headless pieces of one installation that the two-process tests and the relay benchmark
// share: the server client started as the program starts it (key file, sign-in service, the
// connect-code list and sign-in guard, remote-reader routing, the start-up chain with its
// line-on), the frame's heartbeat thread, the remote user's session window with its keep-alive
// and liveness timers, and a connect and reset of a reader through the reader driver.

#include "server/remote/remote_session_sinks.h"
#include "server/session/server_settings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

// true when the installation signed in and its line is on.
bool StartInstallation(const ServerSettings &settings);

// Heartbeat every 500 ms while the object lives.
class HeartbeatThread
{
public:
    HeartbeatThread();
    ~HeartbeatThread();

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The remote user's window without a window: SUSPOP after 5000 ms of silence, the session ended
// after 10000 ms without an answer; ended (its text) goes to onEnded.
class HeadlessControlWindow : public RemoteClientWindow
{
public:
    explicit HeadlessControlWindow(std::function<void(const std::string &)> onEnded);
    ~HeadlessControlWindow() override;
    void SessionOpened(const std::string &, const std::string &) override { m_open = true; }
    void RequestIndication(int) override {}
    void SessionEnded(const std::string &text) override;

private:
    std::function<void(const std::string &)> m_onEnded;
    std::atomic<bool> m_open{false}, m_stop{false};
    std::thread m_thread;
};

// Connect and reset of name through the driver under the card-operation lock (remote: the
// remote-reader client): the driver's result, the ATR as hex and, on failure, the driver's
// message with line breaks made blanks.
int ConnectReaderHeadless(const std::string &name, bool remote, std::string &atrHex,
                          std::string &message);
