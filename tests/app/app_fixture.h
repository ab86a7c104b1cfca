#pragma once
// Helpers of the app tests: a private SysConfig.ini and profile folder per test, recorded message
// boxes, and waiting for queued GUI work.

#include "app/message_box.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

class AppTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        qputenv("QUORVANE_HOME", m_home.path().toLocal8Bit());
        qputenv("XDG_DATA_HOME", m_home.filePath(QStringLiteral("data")).toLocal8Bit());
        msgbox::SetHandler([this](const msgbox::Request &r) {
            m_boxes.push_back(r.text);
            return m_answer;
        });
    }
    void TearDown() override { msgbox::SetHandler({}); }

    void WriteSysConfig(const QByteArray &content)
    {
        QFile f(QDir(m_home.path()).filePath(QStringLiteral("SysConfig.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // Runs the event loop until done() holds or five seconds passed.
    static bool WaitFor(const std::function<bool()> &done)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > 5000)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(2);
        }
        return true;
    }

    QTemporaryDir m_home;
    std::vector<QString> m_boxes;
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;
};
