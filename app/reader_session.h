#pragma once
// The one owner of the reader state: the connected reader's name and ATR, whether a reader is
// connected, the remembered local reader names and the last connect's result. Written only on
// the GUI thread, from the results the card operations hand back (reader_connect.h); the engine's
// reader-connected probe and the runner's reader step read IsConnectedFlag() from any thread.
// The main frame owns the one instance.

#include "app/reader_connect.h"

#include <QString>

#include <atomic>
#include <vector>

class ReaderSession
{
public:
    // GUI thread. A successful connect makes name the connected reader with the result's ATR; a
    // failed one leaves no reader connected (whatever was connected before: the driver has
    // dropped it).
    void ApplyConnect(const QString &name, const ReaderConnectResult &result);
    // GUI thread: no reader connected (disconnect, refresh, list update).
    void Disconnect();
    // GUI thread: the local reader names of the last listing.
    void SetLocalReaders(const std::vector<std::string> &names);

    // GUI thread.
    bool IsConnected() const { return m_connected.load(std::memory_order_relaxed); }
    const QString &ReaderName() const { return m_readerName; }
    const QString &Atr() const { return m_atr; }
    const std::vector<QString> &LocalReaders() const { return m_localReaders; }
    // The last connect: whether it failed, and its message for the result box ("Connect Card
    // And Reset Successful" or "Connect Card failed,<driver text>").
    bool LastConnectFailed() const { return m_connectFailed; }
    const QString &LastConnectMessage() const { return m_connectMessage; }

    // Any thread.
    bool IsConnectedFlag() const { return m_connected.load(std::memory_order_acquire); }

private:
    void CheckGuiThread() const;

    std::atomic<bool> m_connected{false};
    QString m_readerName;
    QString m_atr;
    std::vector<QString> m_localReaders;
    bool m_connectFailed = false;
    QString m_connectMessage;
};
