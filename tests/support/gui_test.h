#pragma once
// The base fixture of the GUI test groups: a private home folder per test (QUORVANE_HOME, with the
// data folder XDG_DATA_HOME inside it), message boxes handed to the fixture instead of shown,
// SysConfig.ini written by the test, and waiting for queued GUI work. Header-only; the group links
// the library that holds app/message_box.h.

#include "app/message_box.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace testing_support {

class GuiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("QUORVANE_HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
        msgbox::SetHandler([this](const msgbox::Request &r) { return OnMessageBox(r); });
    }
    void TearDown() override { msgbox::SetHandler({}); }

    // Every message box of the test comes here; the result is the button it answers with.
    virtual QMessageBox::StandardButton OnMessageBox(const msgbox::Request &request) = 0;

    // Writes the home folder's SysConfig.ini.
    void WriteSysConfig(const QByteArray &content)
    {
        QFile f(QDir(m_home.path()).filePath(QStringLiteral("SysConfig.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // Runs the event loop until done() holds (true) or limitMs milliseconds passed (false).
    static bool WaitFor(const std::function<bool()> &done, qint64 limitMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > limitMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        return true;
    }

    QTemporaryDir m_home;
};

} // namespace testing_support
