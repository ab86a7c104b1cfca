#pragma once
// Saving and restoring a frame's panes across docking page bars. Each pane (a page window with
// its profile key) is saved under its key on its own, found through the bar that holds it now:
// the pane that comes first in its bar carries the bar's placement (the kit's state) and whether
// it is unpinned; every other pane of that bar names the key of that first pane and its own place.
// Loading starts from one bar per pane (as the frame creates them), moves each page that joined
// another pane's bar back into that bar, retires the emptied bars and applies the placements, so
// a merged or torn-off page comes back in a live bar. A missing or damaged value keeps the pane's
// default place. GUI thread only.

#include <QString>

#include <vector>

class QSettings;
class QWidget;

namespace controls {

struct DockPane
{
    QString key;
    QWidget *page = nullptr;
};

void SaveDockPaneStates(QSettings &settings, const std::vector<DockPane> &panes);
void LoadDockPaneStates(const QSettings &settings, const std::vector<DockPane> &panes);

} // namespace controls
