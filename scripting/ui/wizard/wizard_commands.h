#pragma once
// The frame commands that run the automation wizard: "New" > "GP Script" and "New" > "QUOR Shell"
// (the new-file dialogs, then the file written or created and opened in an editor window) and
// the four "Auto Scripts" commands (one page alone in the sheet; on Finish its fragment replaces
// the selection of the focused script editor, or goes in at its caret, as one undo step).
// GUI thread only.

#include <QObject>

class CMainFrame;
class QWidget;

class CWizardCommands : public QObject
{
    Q_OBJECT
public:
    enum Snippet { kOpenSecureChannel = 0, kLoadCapFile, kInstallAppInstance, kPutKey };

    explicit CWizardCommands(CMainFrame *frame);

    void OnNewScript();
    void OnNewShell();
    // Runs the snippet's page when focus is in the active script editor; else does nothing.
    void OnInsertSnippet(Snippet snippet, QWidget *focus);

private:
    CMainFrame *m_frame;
};

// Enables the commands on the frame; the object is owned by the frame.
CWizardCommands *AttachWizardCommands(CMainFrame *frame);
