// The card-operation runner: the reader and reset steps before the engine call, one operation at
// a time in order, results only for views that still exist.
#include "views_fixture.h"

#include "app/gui_bridge.h"
#include "app/output_information_dlg.h"
#include "engine/apdu/apdu.h"
#include "engine/builder/gp_command_builder.h"
#include "engine/operations/card_operations.h"
#include "engine/operations/engine_globals.h"
#include "engine/scp/security_channel.h"
#include "platform/reader/reader_drive.h"

#include <QRegularExpression>

#include <atomic>
#include <mutex>
#include <semaphore>

namespace {

// Drives the frame's card-operation runner with small lambdas in place of engine calls and watches
// the outcome from the GUI thread. Each test queues work through Runner().Run with an owner
// widget, a step mode and, where the result matters, a completion callback. It then calls WaitIdle
// before reading what the lambdas captured by reference, which keeps those locals alive while the
// worker uses them. Boxes are collected in m_boxes, and log text is read back from the frame's
// Console page.
class RunnerTest : public FrameViewsTest
{
protected:
    CardOperationRunner &Runner() { return *views::Runner(); }
    QString Console() const { return m_frame->OutputPane()->ConsoleText(); }
};

TEST_F(RunnerTest, NotConnectedReaderStopsBeforeTheEngineCall)
{
    // Starting on another page gives the later check its meaning. That check comes before
    // WaitIdle, so the switch to the Console has to happen inside Run itself.
    m_frame->OutputPane()->SetActivePage(COutputInformationDlg::kBuildPage);
    MarkConnected(false);
    bool called = false;
    bool done = false;
    QWidget owner;
    Runner().Run(
        &owner, kFullOperation, [&] { return called = true, 0; }, [&](int, bool) { done = true; });
    EXPECT_EQ(m_frame->OutputPane()->ActivePage(), COutputInformationDlg::kConsolePage);
    WaitIdle();
    EXPECT_FALSE(called);
    EXPECT_FALSE(done);
    EXPECT_EQ(BoxTexts(),
              std::vector<QString>{QStringLiteral("The IC Card Reader not connected yet!")});
}

TEST_F(RunnerTest, FailedResetIsLoggedAndReported)
{
    // The connected flag gets the operation past the reader check, so the reset is the step that
    // stops it.
    MarkConnected(true);
    SetReaderDriveParam(nullptr); // no reader selected: the reset fails
    bool called = false;
    QWidget owner;
    Runner().Run(&owner, kFullOperation, [&] { return called = true, 0; });
    WaitIdle();
    EXPECT_FALSE(called);
    EXPECT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("Reset Reader Drive failed!!")});
    ASSERT_TRUE(
        WaitFor([&] { return Console().contains(QStringLiteral("ResetReaderDrive failed,")); }));
    // A nonzero code must follow the comma: "-1" or "12" match, "0" does not.
    EXPECT_TRUE(Console().contains(
        QRegularExpression(QStringLiteral("ResetReaderDrive failed,-?[1-9][0-9]*"))));
}

TEST_F(RunnerTest, EngineOnlyOperationSkipsReaderAndResetAndReportsOnTheGuiThread)
{
    MarkConnected(false);
    QWidget owner;
    int result = -1;
    bool onGui = false;
    Runner().Run(
        &owner, kEngineOnly, [] { return 1; },
        [&](int r, bool) {
            result = r;
            onGui = gui::onGuiThread();
        });
    WaitIdle();
    EXPECT_EQ(result, 1);
    EXPECT_TRUE(onGui);
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(RunnerTest, OperationsRunOneAtATimeInTheOrderGiven)
{
    QWidget owner;
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> overlap{0};
    for (int i = 0; i < 4; ++i) {
        Runner().Run(&owner, kEngineOnly, [&, i] {
            // fetch_add returns the count before the increment: 0 for a lone operation, 1 or more
            // if another is still inside.
            if (running.fetch_add(1) != 0)
                ++overlap;
            QThread::msleep(5);
            {
                std::lock_guard lock(mutex);
                order.push_back(i);
            }
            running.fetch_sub(1);
            return 0;
        });
    }
    EXPECT_GT(Runner().Pending(), 0);
    WaitIdle();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(overlap.load(), 0);
    EXPECT_EQ(Runner().Pending(), 0);
}

TEST_F(RunnerTest, ResultOfAViewClosedMeanwhileIsDropped)
{
    auto *owner = new QWidget;
    std::binary_semaphore release(0);
    bool done = false;
    Runner().Run(
        owner, kEngineOnly,
        [&] {
            // Holds the worker until the owner is gone. Without this the operation could finish
            // while the widget still exists, and the callback would rightly run.
            release.acquire();
            return 0;
        },
        [&](int, bool) { done = true; });
    delete owner;
    release.release();
    WaitIdle();
    EXPECT_FALSE(done);
}

TEST_F(RunnerTest, BoxesAskedForOnTheWorkerAreShownOnTheGuiThreadOwnedByTheView)
{
    QWidget owner;
    QPointer<QWidget> seenOwner;
    Runner().Run(&owner, kEngineOnly, [&] {
        seenOwner = Runner().CurrentOwner();
        return ShowBox(seenOwner, QStringLiteral("Executing Get Data APDU failed!")) ==
                       QMessageBox::Ok
                   ? 0
                   : 1;
    });
    WaitIdle();
    EXPECT_EQ(seenOwner.data(), &owner);
    EXPECT_EQ(BoxTexts(), std::vector<QString>{QStringLiteral("Executing Get Data APDU failed!")});
    EXPECT_TRUE(Runner().CurrentOwner().isNull());
}

// A toolbar connect and a reader-list update pressed while a view's operation holds a secure
// channel on the virtual card wait their turn: the operation's next wrapped command is accepted,
// then the connect and the listing run in the order pressed.
TEST_F(RunnerTest, ReaderChangesWaitForAnOperationWhoseChannelStaysIntact)
{
    WriteSysConfig("[KeySet]\r\n"
                   "KeySetInfo=Default-20-0-9C27E1B05DA83F6612C4E7093BD58A71-0|\r\n"
                   "DefaultKeySetName=Default\r\n");
    ConnectVirtualReader();
    std::binary_semaphore opened(0);
    std::binary_semaphore release(0);
    int openResult = -1;
    uint16_t wrappedSw = 0;
    QWidget owner;
    Runner().Run(&owner, kFullOperation, [&] {
        // openResult is written before opened is released, so the GUI thread may read it once it
        // has acquired opened. The second semaphore then keeps the operation running while connect
        // and refresh are pressed.
        openResult = GpOpenSecurityChannel(1);
        opened.release();
        release.acquire();
        Apdu status;
        status.SetHex("80F28000024F00");
        if (openResult != 0 || g_pCommandBuilder->GetSecurityChannel()->WrapApdu(status) != 0)
            return 1;
        uint8_t response[kResponseBufferSize];
        uint32_t length = 0;
        uint8_t sw[2] = {};
        if (SendAPDU(status.GetBytes(), status.GetLength(), response, &length, sw) != 0)
            return 1;
        // Joins the status bytes, high byte first: 0x90 and 0x00 give 0x9000. An early return
        // leaves 0, which fails the final check.
        wrappedSw = static_cast<uint16_t>(sw[0] << 8 | sw[1]);
        return 0;
    });
    // Polling with try_acquire bounds the wait, where a plain acquire would block the GUI thread.
    ASSERT_TRUE(WaitFor([&] { return opened.try_acquire(); }));
    ASSERT_EQ(openResult, 0);

    m_frame->ConnectAndReset();
    m_frame->RefreshReaderList();
    // The GUI thread did not wait: both are queued behind the running operation.
    EXPECT_EQ(Runner().Pending(), 3);
    release.release();
    WaitIdle();
    EXPECT_EQ(wrappedSw, 0x9000);
    EXPECT_TRUE(Console().contains(QStringLiteral("Connect reader Successful")));
    // The listing came last and dropped the connection it found.
    EXPECT_FALSE(Reader().IsConnected());
    EXPECT_GE(m_frame->ReaderCombo()->findText(QString::fromLatin1(kVirtualReaderName)), 0);
    EXPECT_TRUE(m_boxes.empty());
}

} // namespace
