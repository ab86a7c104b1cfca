#pragma once
// Helpers of the view tests: a private SysConfig.ini and data folder per test, recorded message
// boxes with scripted answers, waiting for queued GUI work, and a running main frame with the card
// views attached.

#include "app/card_operation_runner.h"
#include "app/main_frame.h"
#include "app/quorvane_app.h"
#include "platform/ini/ini_file.h"
#include "platform/reader/reader_drive.h"
#include "tests/support/gui_test.h"
#include "views/card_views.h"

#include <QAction>
#include <QComboBox>
#include <QMdiSubWindow>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

struct RecordedBox
{
    QString text;
    QString caption;
    QMessageBox::StandardButtons buttons;
};

class ViewsTest : public testing_support::GuiTest
{
protected:
    QMessageBox::StandardButton OnMessageBox(const msgbox::Request &r) override
    {
        m_boxes.push_back({r.text, r.caption, r.buttons});
        if (m_answers.empty())
            return QMessageBox::Ok;
        const QMessageBox::StandardButton answer = m_answers.front();
        m_answers.pop_front();
        return answer;
    }

    static std::string Stored(const std::string &section, const std::string &key)
    {
        return ini::GetString(ini::SysConfigPath(), section, key, "<missing>", 1024);
    }

    // Runs the event loop until done() holds or ten seconds passed.
    static bool WaitFor(const std::function<bool()> &done) { return GuiTest::WaitFor(done, 10000); }

    std::vector<QString> BoxTexts() const
    {
        std::vector<QString> texts;
        for (const RecordedBox &b : m_boxes)
            texts.push_back(b.text);
        return texts;
    }

    std::vector<RecordedBox> m_boxes;
    std::deque<QMessageBox::StandardButton> m_answers;
};

// A started program: the main frame with its engine objects and the card views attached.
class FrameViewsTest : public ViewsTest
{
protected:
    void SetUp() override
    {
        ViewsTest::SetUp();
        m_app = std::make_unique<CQuorvaneApp>();
        ASSERT_EQ(m_app->InitInstance(), 1);
        m_frame = m_app->MainFrame();
        views::AttachCardViews(m_frame);
        WaitIdle(); // the reader list of the start-up
    }
    void TearDown() override
    {
        views::DetachCardViews();
        m_app.reset();
        ViewsTest::TearDown();
    }
    void WaitIdle() const { views::Runner()->WaitIdle(); }
    // Triggers the frame's command and returns the card view of the window titled title (null
    // when there is none or it is not a View).
    template <typename View> View *OpenView(CMainFrame::Command command, const char *title)
    {
        m_frame->Action(command)->trigger();
        QMdiSubWindow *child = m_frame->FindChildByTitle(QString::fromLatin1(title));
        return qobject_cast<View *>(views::CardViewOf(child));
    }
    ReaderSession &Reader() { return m_frame->Reader(); }
    // Connect And Reset of the virtual reader from the frame's list, run to its end.
    void ConnectVirtualReader()
    {
        QComboBox *combo = m_frame->ReaderCombo();
        combo->setCurrentIndex(combo->findText(QString::fromLatin1(kVirtualReaderName)));
        m_frame->ConnectAndReset();
        WaitIdle();
        ASSERT_TRUE(Reader().IsConnected()) << Reader().LastConnectMessage().toStdString();
    }
    // The session says a reader is connected (or not) without a connect; the driver is untouched.
    void MarkConnected(bool connected)
    {
        if (connected)
            Reader().ApplyConnect(QStringLiteral("Marked Reader"),
                                  ReaderConnectResult{0, "3B00", {}});
        else
            Reader().Disconnect();
    }

    std::unique_ptr<CQuorvaneApp> m_app;
    CMainFrame *m_frame = nullptr;
};

// Readable QString values in test failures.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}
