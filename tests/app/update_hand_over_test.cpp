// The update hand-over against the real updater: its replies, the exit on byte 2 after the
// frame's close, a foreign peer refused, no updater in time, and a document refusing to close.
#include "app_fixture.h"

#include "app/check_update_dlg.h"
#include "app/main_frame.h"
#include "app/update_hand_over.h"

#include <QCloseEvent>
#include <QFile>
#include <QLocalSocket>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTemporaryDir>

namespace {

// 1.4 is one minor above the built-in 1.3, so the dialog offers it as an update.
VersionRecord Release14()
{
    VersionRecord v;
    v.major = 1;
    v.minor = 4;
    return v;
}

// Collects the close and exit events in one list, so a test can check their order as well as their
// presence.
class HandOver : public AppFrameTest
{
protected:
    void SetUp() override
    {
        AppFrameTest::SetUp();
        // ExitHook returns a reference to a hook that outlives the test, so the old value is kept
        // and put back in TearDown.
        m_savedHook = UpdateHandOver::ExitHook();
        // Replaces the real exit, which would end the test process. The function captures this
        // fixture and must not stay installed after it is gone.
        UpdateHandOver::ExitHook() = [this](int code) { m_events.push_back("exit " + std::to_string(code)); };
    }
    void TearDown() override
    {
        UpdateHandOver::ExitHook() = m_savedHook;
        AppFrameTest::TearDown();
    }
    static UpdateHandOver::Options Options(const QString &updater, int waitMs)
    {
        UpdateHandOver::Options o;
        o.updaterPath = updater;
        // Folder and name together give /bin/true, a program that does nothing but succeed, so
        // starting it again has no side effect.
        o.exeFolder = QStringLiteral("/bin");
        o.exeName = QStringLiteral("true");
        o.waitMs = waitMs;
        return o;
    }
    // An updater that never connects.
    QString SilentUpdater()
    {
        const QString path = m_dir.filePath(QStringLiteral("silent"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The script sleeps 3 seconds, well beyond the 300 and 500 ms waits it is used with, and
        // then ends by itself, so it does not linger after the tests.
        f.write("#!/bin/sh\nexec >/dev/null 2>&1\nsleep 3\n");
        // Closing writes out the buffered text, so the script is complete before anything starts
        // it.
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }

    std::function<void(int)> m_savedHook;
    std::vector<std::string> m_events;
    QTemporaryDir m_dir;
};

// The reply is 1 zero byte, 1024 bytes of folder, 100 of name and 100 of temp name: 1225 in all.
// The fields therefore start at 1, 1025 and 1125.
TEST(UpdateReply, HoldsTheFolderTheNameAndTheTempNameInFixedFields)
{
    struct Case
    {
        QString folder, name;
        QByteArray wantFolder, wantName;
    };
    // A name of 150 characters is cut to 99, which leaves the last byte of its 100-byte field, at
    // 1124, as the terminating zero.
    const QString longName(150, QLatin1Char('n'));
    for (const Case &c : {Case{"/opt/quorvane", "quorvane", "/opt/quorvane", "quorvane"},
                          Case{"/x", longName, "/x", QByteArray(99, 'n')}}) {
        const QByteArray r = UpdateHandOver::BuildReply(c.folder, c.name);
        ASSERT_EQ(r.size(), 1225);
        EXPECT_EQ(r[0], '\0');
        // Building a QByteArray from a pointer stops at the first zero, so this also proves that
        // the field is terminated.
        EXPECT_EQ(QByteArray(r.constData() + 1), c.wantFolder);
        // The rest of the field must be zero too: for /x that is 1022 bytes from offset 3.
        EXPECT_EQ(r.mid(1 + c.wantFolder.size(), 1024 - c.wantFolder.size()), QByteArray(1024 - c.wantFolder.size(), '\0'));
        EXPECT_EQ(QByteArray(r.constData() + 1025), c.wantName);
        EXPECT_EQ(r[1124], '\0');
        EXPECT_EQ(QByteArray(r.constData() + 1125), "quor.temp");
        // The temp name takes 9 bytes, 1125 to 1133, and 91 zeros fill the reply up to 1225.
        EXPECT_EQ(r.mid(1134), QByteArray(91, '\0'));
    }
}

TEST_F(HandOver, TheRealUpdaterGetsTwoRepliesAndByteTwoExitsWithMinusOneAfterTheClose)
{
    ASSERT_NO_FATAL_FAILURE(StartApp());
    UpdateHandOver handOver(Options(QStringLiteral(QUORVANE_UPDATER), 10000));
    // Writes to the same list as the exit hook, which is what makes the order of the two visible.
    QObject::connect(&handOver, &UpdateHandOver::exitNow, [this] { m_events.push_back("close"); });
    bool failed = false;
    QObject::connect(&handOver, &UpdateHandOver::failed, [&] { failed = true; });
    ASSERT_TRUE(handOver.Start());
    EXPECT_TRUE(QFileInfo(handOver.SocketPath()).dir().exists(QStringLiteral("QUORUpdateKit")));
    // In Qt's permission bits 0x0070 is the group and 0x0007 is everybody else, so the socket's
    // folder must be closed to both.
    EXPECT_EQ(QFileInfo(QFileInfo(handOver.SocketPath()).path()).permissions() & 0x0077, 0);
    // Also stops on failure, so a failed hand-over is reported at once instead of after the whole
    // wait.
    ASSERT_TRUE(WaitFor([&] { return !m_events.empty() || failed; }));
    EXPECT_FALSE(failed);
    EXPECT_EQ(handOver.RepliesServed(), 2);
    EXPECT_EQ(m_events, (std::vector<std::string>{"close", "exit -1"}));
}

TEST_F(HandOver, AForeignPeerIsRefusedAndNoUpdaterInTimeFails)
{
    ASSERT_NO_FATAL_FAILURE(StartApp());
    UpdateHandOver handOver(Options(SilentUpdater(), 500));
    bool failed = false;
    QObject::connect(&handOver, &UpdateHandOver::failed, [&] { failed = true; });
    ASSERT_TRUE(handOver.Start());
    QLocalSocket foreign;
    // The test process connects by itself, so the peer is not the updater that Start launched. Its
    // bytes must earn no reply, and the 2 among them must not cause an exit.
    foreign.connectToServer(handOver.SocketPath());
    ASSERT_TRUE(foreign.waitForConnected(2000));
    foreign.write("\x01\x02", 2);
    foreign.flush();
    EXPECT_TRUE(WaitFor([&] { return foreign.state() == QLocalSocket::UnconnectedState; }));
    EXPECT_EQ(handOver.RepliesServed(), 0);
    EXPECT_TRUE(m_events.empty());
    // The refused peer does not count as the updater: the 500 ms wait still runs out and fails.
    EXPECT_TRUE(WaitFor([&] { return failed; }));
}

TEST_F(HandOver, NoUpdaterGivesTheLocalResourceMessageAndShowsTheWindow)
{
    ASSERT_NO_FATAL_FAILURE(StartApp());
    m_frame->show();
    CCheckUpdateDlg dialog(m_frame);
    dialog.SetHandOver(SilentUpdater(), 300);
    // Hands the release to the dialog directly, so no server is needed to make Update available.
    dialog.ShowRelease(Release14());
    dialog.show();
    m_answer = QMessageBox::Ok;
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Update"))
            b->click();
    // The frame is in the tray while the dialog waits for the updater. The failure below must
    // bring it back to 0.
    EXPECT_EQ(m_frame->TrayState(), 1);
    const auto localFailure = [&] {
        return !m_boxes.empty() &&
               m_boxes.back().startsWith(QStringLiteral("There was an exception with local resource processed"));
    };
    ASSERT_TRUE(WaitFor(localFailure)) << m_boxes.back().toStdString();
    EXPECT_EQ(m_frame->TrayState(), 0);
    EXPECT_TRUE(m_events.empty());
}

// Ignoring the close event makes QWidget::close return false, as a document does when its user
// cancels.
class Stubborn : public QWidget
{
protected:
    void closeEvent(QCloseEvent *e) override { e->ignore(); }
};

TEST_F(HandOver, ADocumentThatRefusesToCloseCancelsTheUpdate)
{
    ASSERT_NO_FATAL_FAILURE(StartApp());
    m_frame->show();
    m_frame->MdiArea()->addSubWindow(new Stubborn)->show();
    CCheckUpdateDlg dialog(m_frame);
    dialog.SetHandOver(SilentUpdater(), 300);
    dialog.ShowRelease(Release14());
    dialog.show();
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == QStringLiteral("Update"))
            b->click();
    // The refusal comes before a hand-over object is made, so no updater was started and the frame
    // did not go to the tray.
    EXPECT_TRUE(dialog.LastHandOver().isNull());
    EXPECT_EQ(m_frame->TrayState(), 0);
    EXPECT_TRUE(dialog.isVisible());
    // Deleting a widget sends it no close event, so this removes the stubborn document before the
    // frame itself is closed.
    qDeleteAll(m_frame->MdiArea()->subWindowList());
}

} // namespace
