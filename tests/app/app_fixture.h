#pragma once
// Helpers of the app tests: a private SysConfig.ini and profile folder per test, recorded message
// boxes, and waiting for queued GUI work.

#include "tests/support/gui_test.h"

#include <functional>
#include <vector>

class AppTest : public testing_support::GuiTest
{
protected:
    QMessageBox::StandardButton OnMessageBox(const msgbox::Request &r) override
    {
        m_boxes.push_back(r.text);
        return m_answer;
    }

    // Runs the event loop until done() holds or five seconds passed.
    static bool WaitFor(const std::function<bool()> &done) { return GuiTest::WaitFor(done, 5000); }

    std::vector<QString> m_boxes;
    QMessageBox::StandardButton m_answer = QMessageBox::Ok;
};
