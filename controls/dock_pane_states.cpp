/*
 * Saves and restores how panes share bars, one settings value per pane key. In each bar the listed
 * pane with the lowest tab index is the leader and carries the bar's placement; the others name
 * the leader's key as host. Loading works on pages already held by live bars: it decodes the
 * records, moves joined pages to their leader's bar, restores each leader's placement and picks
 * the current pages last. A pane whose value is missing or damaged is skipped.
 */
#include "controls/dock_pane_states.h"

#include "controls/dock_page_bar.h"

#include <QDataStream>
#include <QIODevice>
#include <QSettings>

#include <algorithm>

namespace controls {
namespace {

// A tag of its own, so a value written in another layout reads as damaged.
constexpr qint32 kVersion = 0x51445031;

struct PaneRecord
{
    QString host; // empty: this pane carries its bar's placement
    qint32 index = 0;
    bool current = false;
    bool unpinned = false;
    QByteArray barState;
};

QByteArray Encode(const PaneRecord &r)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Decode reads the fields in exactly this order, so a change of layout needs a new kVersion.
    out << kVersion << r.host << r.index << r.current << r.unpinned << r.barState;
    return bytes;
}

bool Decode(const QByteArray &bytes, PaneRecord &r)
{
    if (bytes.isEmpty())
        return false;
    QDataStream in(bytes);
    qint32 version = 0;
    in >> version >> r.host >> r.index >> r.current >> r.unpinned >> r.barState;
    // Truncated bytes end with a status other than Ok; r may then be partly filled, so it counts
    // only when this returns true.
    return in.status() == QDataStream::Ok && version == kVersion;
}

// The pane of a bar that sits first in it among the listed ones.
const DockPane *Leader(const CDockPageBar *bar, const std::vector<DockPane> &panes)
{
    const DockPane *leader = nullptr;
    for (const DockPane &pane : panes) {
        const int index = bar->IndexOf(pane.page);
        // With tabs X, A, B and only B and A listed, A at index 1 leads; unlisted X is passed
        // over.
        if (index >= 0 && (!leader || index < bar->IndexOf(leader->page)))
            leader = &pane;
    }
    return leader;
}

void MovePage(QWidget *page, CDockPageBar *to)
{
    CDockPageBar *from = CDockPageBar::HoldingPage(page);
    if (!from || from == to)
        return;
    // DetachCurrentPage takes only the current page, so the wanted one is made current first.
    from->SetActivePage(from->IndexOf(page));
    if (auto item = from->DetachCurrentPage())
        to->AttachPage(std::move(*item));
    if (from->PageCount() == 0)
        from->Retire();
}

} // namespace

void SaveDockPaneStates(QSettings &settings, const std::vector<DockPane> &panes)
{
    for (const DockPane &pane : panes) {
        CDockPageBar *bar = CDockPageBar::HoldingPage(pane.page);
        // No live bar holds the page: a value saved earlier for this key stays.
        if (!bar)
            continue;
        PaneRecord r;
        r.index = bar->IndexOf(pane.page);
        r.current = bar->CurrentPage() == r.index;
        const DockPane *leader = Leader(bar, panes);
        if (leader && leader->page != pane.page) {
            r.host = leader->key;
        } else {
            r.unpinned = !bar->IsDockedVisible();
            r.barState = bar->SaveState();
        }
        settings.setValue(pane.key, Encode(r));
    }
}

void LoadDockPaneStates(const QSettings &settings, const std::vector<DockPane> &panes)
{
    std::vector<PaneRecord> records(panes.size());
    std::vector<bool> valid(panes.size(), false);
    for (size_t i = 0; i < panes.size(); ++i)
        valid[i] = Decode(settings.value(panes[i].key).toByteArray(), records[i]);
    auto paneOf = [&](const QString &key) -> int {
        for (size_t i = 0; i < panes.size(); ++i)
            if (panes[i].key == key)
                return static_cast<int>(i);
        return -1;
    };
    // Joined pages go back to their first pane's bar in their saved order.
    std::vector<size_t> followers;
    for (size_t i = 0; i < panes.size(); ++i) {
        // A host is accepted only if it is another listed pane with a good record and no host of
        // its own, which rules out chains and loops; otherwise the page stays where it is.
        const int host = valid[i] && !records[i].host.isEmpty() ? paneOf(records[i].host) : -1;
        if (host >= 0 && host != static_cast<int>(i) && valid[static_cast<size_t>(host)] &&
            records[static_cast<size_t>(host)].host.isEmpty())
            followers.push_back(i);
    }
    // Pages saved at 2 and 1 are attached as 1, then 2. The sort mixes bars, but the order within
    // each bar holds.
    std::sort(followers.begin(), followers.end(),
              [&](size_t a, size_t b) { return records[a].index < records[b].index; });
    for (size_t i : followers) {
        const size_t host = static_cast<size_t>(paneOf(records[i].host));
        if (CDockPageBar *to = CDockPageBar::HoldingPage(panes[host].page))
            MovePage(panes[i].page, to);
    }
    for (size_t i = 0; i < panes.size(); ++i) {
        if (!valid[i] || std::find(followers.begin(), followers.end(), i) != followers.end())
            continue;
        CDockPageBar *bar = CDockPageBar::HoldingPage(panes[i].page);
        if (!bar || !records[i].host.isEmpty())
            continue;
        if (!bar->LoadState(records[i].barState))
            continue;
        // An unpinned bar was saved hidden behind its strip: show it, then unpin it again.
        if (records[i].unpinned) {
            bar->show();
            bar->OnPinButton();
        }
    }
    // Done last, since moving pages changes which one is current.
    for (size_t i = 0; i < panes.size(); ++i)
        if (valid[i] && records[i].current)
            if (CDockPageBar *bar = CDockPageBar::HoldingPage(panes[i].page))
                bar->SetActivePage(bar->IndexOf(panes[i].page));
}

} // namespace controls
