/*
 * Queues log text and calls under a mutex and delivers them in order in a later flush, joining
 * neighbouring texts of one channel into a single append. The sink must be owned by a shared_ptr,
 * as the posted flush holds only a weak reference.
 */
#include "app/pane_log_sink.h"

#include "app/apdu_log_show_dlg.h"
#include "app/gui_bridge.h"
#include "app/output_information_dlg.h"

PaneLogSink::PaneLogSink(COutputInformationDlg *output, CApduLogShowDlg *apdu)
    : m_output(output), m_apdu(apdu)
{
}

void PaneLogSink::Write(LogChannel channel, const std::string &text)
{
    push(Entry{channel, text, {}});
}

void PaneLogSink::Enqueue(std::function<void()> fn)
{
    push(Entry{LogChannel::Console, {}, std::move(fn)});
}

void PaneLogSink::push(Entry entry)
{
    bool post = false;
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(entry));
        // Only the first entry after a flush posts another; later ones join that batch.
        post = !m_flushPosted;
        m_flushPosted = true;
    }
    if (post) {
        std::weak_ptr<PaneLogSink> weak = weak_from_this();
        gui::post([weak] {
            if (auto self = weak.lock())
                self->Flush();
        });
    }
}

void PaneLogSink::Flush()
{
    std::deque<Entry> entries;
    {
        std::lock_guard lock(m_mutex);
        // The queue is taken under the lock but handled outside it, so a call may log again; that
        // entry posts a new flush.
        entries.swap(m_queue);
        m_flushPosted = false;
    }
    std::string pending;
    LogChannel pendingChannel = LogChannel::Console;
    auto emitPending = [&] {
        if (pending.empty())
            return;
        const QString text =
            QString::fromUtf8(pending.data(), static_cast<qsizetype>(pending.size()));
        if (pendingChannel == LogChannel::Console) {
            if (m_output)
                m_output->OnAppendConsole(text);
        } else if (m_apdu) {
            m_apdu->AppendLog(text);
        }
        pending.clear();
    };
    // Console "a", Console "b", then another channel's "c" gives two appends, "ab" and "c". A call
    // first sends out the text queued before it.
    for (Entry &e : entries) {
        if (e.call) {
            emitPending();
            e.call();
            continue;
        }
        if (e.channel != pendingChannel)
            emitPending();
        pendingChannel = e.channel;
        pending += e.text;
    }
    emitPending();
}
