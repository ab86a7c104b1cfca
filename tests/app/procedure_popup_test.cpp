// The busy popup: opened from a worker, text changes, closing, and a close that comes first.
#include "app_fixture.h"

#include "app/main_frame.h"
#include "app/procedure_show_dlg.h"
#include "app/quorvane_app.h"
#include "app/window_messages.h"

#include <atomic>
#include <thread>

namespace {

class ProcedurePopupTest : public AppFrameTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartApp());
    }
    // Runs fn on a worker while the GUI thread keeps handling events.
    void OnWorker(const std::function<void()> &fn)
    {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            fn();
            done = true;
        });
        WaitFor([&] { return done.load(); });
        worker.join();
    }
};

TEST_F(ProcedurePopupTest, AWorkerOpensChangesAndClosesThePopup)
{
    OnWorker([&] {
        m_app->ShowProcedurePopup(QStringLiteral("Connecting,please wait a moment......"));
    });
    CProcedureShowDlg *dlg = m_app->ProcedureDlg();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->ShownText(), QStringLiteral("Connecting,please wait a moment......"));
    OnWorker([&] { m_app->SetProcedureText(QStringLiteral("Login off successful")); });
    EXPECT_EQ(dlg->ShownText(), QStringLiteral("Login off successful"));
    OnWorker([&] { m_app->CloseProcedurePopup(); });
    EXPECT_TRUE(WaitFor([&] { return m_app->ProcedureDlg() == nullptr; }));
}

TEST_F(ProcedurePopupTest, WithoutAPopupTextAndCloseDoNothing)
{
    OnWorker([&] {
        m_app->SetProcedureText(QStringLiteral("x"));
        m_app->CloseProcedurePopup();
    });
    QCoreApplication::processEvents();
    EXPECT_EQ(m_app->ProcedureDlg(), nullptr);
}

TEST_F(ProcedurePopupTest, ACloseThatArrivesBeforeThePopupWasShownIsNotLost)
{
    // The GUI thread handles no events while the worker asks for the popup (its wait times out)
    // and closes it; when the GUI thread gets to the request, no popup may stay open.
    m_app->SetShowProcedureWait(std::chrono::milliseconds(0));
    std::thread worker([&] {
        m_app->ShowProcedurePopup(QStringLiteral("busy"));
        m_app->CloseProcedurePopup();
    });
    worker.join();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(m_app->ProcedureDlg(), nullptr);
}

TEST_F(ProcedurePopupTest, TheAnimationCyclesThroughFiveFrames)
{
    CProcedureShowDlg dlg(QStringLiteral("t"));
    std::vector<int> frames;
    for (int i = 0; i < 6; ++i) {
        dlg.AdvanceFrame();
        frames.push_back(dlg.FrameIndex());
    }
    EXPECT_EQ(frames, (std::vector<int>{1, 2, 3, 4, 0, 1}));
    dlg.OnProcedureUpdate(wm::kProcedureNothing);
    EXPECT_EQ(dlg.ShownText(), QStringLiteral("t"));
}

} // namespace
