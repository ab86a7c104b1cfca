/*
 * Turns connect results into the reader state the GUI shows, plus one atomic flag for other
 * threads. The strings and the list have no lock, so each writer first checks that it runs on the
 * GUI thread.
 */
#include "app/reader_session.h"

#include "app/gui_bridge.h"

#include <QCoreApplication>

#include <cassert>

// Being an assert, this check disappears in builds that define NDEBUG.
void ReaderSession::CheckGuiThread() const
{
    // A QCoreApplication may be missing in tools that use the session without a GUI.
    assert(gui::onGuiThread() || !QCoreApplication::instance());
}

void ReaderSession::ApplyConnect(const QString &name, const ReaderConnectResult &result)
{
    CheckGuiThread();
    m_connectFailed = result.code != 0;
    if (m_connectFailed) {
        m_connected.store(false, std::memory_order_release);
        m_readerName.clear();
        m_atr.clear();
        m_connectMessage =
            QStringLiteral("Connect Card failed,") + QString::fromLocal8Bit(result.message);
        return;
    }
    m_readerName = name;
    m_atr = QString::fromStdString(result.atr);
    m_connectMessage = QStringLiteral("Connect Card And Reset Successful");
    // Set last, so that the release store publishes a finished state to the acquire load in
    // IsConnectedFlag().
    m_connected.store(true, std::memory_order_release);
}

void ReaderSession::Disconnect()
{
    CheckGuiThread();
    m_connected.store(false, std::memory_order_release);
    m_readerName.clear();
    m_atr.clear();
    // Clears the driver-side name as well, so both records agree that no reader is connected. The
    // last connect's result and message are kept.
    ForgetConnectedDriverReader();
}

void ReaderSession::SetLocalReaders(const std::vector<std::string> &names)
{
    CheckGuiThread();
    m_localReaders.clear();
    for (const std::string &name : names)
        m_localReaders.push_back(QString::fromLocal8Bit(name));
}
