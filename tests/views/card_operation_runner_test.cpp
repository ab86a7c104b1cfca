// The card-operation runner: the reader and reset steps before the engine call, one operation at
// a time in order, results only for views that still exist.
#include "views_fixture.h"

#include "app/gui_bridge.h"
#include "app/output_information_dlg.h"
#include "platform/reader/reader_drive.h"

#include <QRegularExpression>

#include <atomic>
#include <mutex>
#include <semaphore>

namespace {


class RunnerTest : public FrameViewsTest
{
protected:
    CardOperationRunner &Runner() { return *views::Runner(); }
    QString Console() const { return m_frame->OutputPane()->ConsoleText(); }
};

TEST_F(RunnerTest, NotConnectedReaderStopsBeforeTheEngineCall)
{
    m_frame->OutputPane()->SetActivePage(COutputInformationDlg::kBuildPage);
    MarkConnected(false);
    bool called = false;
    bool done = false;
    QWidget owner;
    Runner().Run(
        &owner, kFullOperation, [&] { return called = true, 0; },
        [&](int, bool) { done = true; });
    EXPECT_EQ(m_frame->OutputPane()->ActivePage(), COutputInformationDlg::kConsolePage);
    WaitIdle();
    EXPECT_FALSE(called);
    EXPECT_FALSE(done);
    EXPECT_EQ(BoxTexts(),
              std::vector<QString>{QStringLiteral("The IC Card Reader not connected yet!")});
}

TEST_F(RunnerTest, FailedResetIsLoggedAndReported)
{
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

} // namespace
