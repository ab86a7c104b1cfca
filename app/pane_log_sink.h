#pragma once
// The GUI's log sink. Writers on any thread hand their text to a queue and return at once; the GUI
// thread drains the queue in order and appends to the Output pane's Console and to the APDU
// Controller pane. Other pane updates that must keep their place among the log lines (the APDU
// pane's echo and clear) are queued through Enqueue().

#include "util/log.h"

#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class COutputInformationDlg;
class CApduLogShowDlg;

class PaneLogSink : public LogSink, public std::enable_shared_from_this<PaneLogSink>
{
public:
    PaneLogSink(COutputInformationDlg *output, CApduLogShowDlg *apdu);

    void Write(LogChannel channel, const std::string &text) override;
    // Runs fn on the GUI thread after everything queued before it.
    void Enqueue(std::function<void()> fn);
    // Runs what is queued (GUI thread). Consecutive texts of one pane are appended in one go.
    void Flush();

private:
    struct Entry
    {
        LogChannel channel = LogChannel::Console;
        std::string text;
        std::function<void()> call; // set for queued calls
    };
    void push(Entry entry);

    std::mutex m_mutex;
    std::deque<Entry> m_queue;
    bool m_flushPosted = false;
    QPointer<COutputInformationDlg> m_output;
    QPointer<CApduLogShowDlg> m_apdu;
};
