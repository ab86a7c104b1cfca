#pragma once
// What the main frame and the APDU Controller pane ask of an open reader settings view, so that a
// connect started from the toolbar or the command line runs through the view when it is open.

#include <QString>

inline constexpr const char *kReaderSettingTitle = "Icc Reader Setting";

class IReaderSettingView
{
public:
    virtual ~IReaderSettingView() = default;
    // Re-reads the local and remote readers into the view's list; once they are listed, the
    // frame's reader combo box shows frameSelection when it holds that entry (else its first).
    virtual void RefreshReaders(const QString &frameSelection) = 0;
    // Selects name in the view's reader list.
    virtual void SelectReader(const QString &name) = 0;
    // Starts the view's connect; showResult chooses whether it reports in a message box.
    virtual void StartConnect(bool showResult) = 0;
};
