#pragma once
// The script and shell windows' commands of the main frame: Open GP Script / QUOR Shell, Save,
// Save As, Close, the four recent files, the Edit commands (on the editor or the focused control),
// Indent / Outdent / Comment / Uncomment, Find, Find Next / Find Last with the toolbar's find box,
// Replace, Editor Font, the editor language by file extension and the Work Space entries of every
// window. It attaches its handlers and enabling to the frame's command actions; the frame only
// creates it. GUI thread only.
//
// Each window keeps its own file: two same-named files of two folders are two windows that save
// apart, and opening a file that a window already shows is refused with "Repeat open".

#include "app/frame_commands.h"
#include "controls/mru_combo_box.h"
#include "scripting/ui/find_dlg.h"

#include <QMdiArea>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class CBottomRowColShowDlg;
class CChildFrame;
class CSynEditView;
class CWorkSpaceDlg;
class QMdiSubWindow;
class QMenu;
class QToolBar;

class CScriptCommands : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRecentFiles = 4;
    // The find box's width on the main toolbar: narrow enough that the reader list and Connect
    // And Reset stay on the toolbar row at a 1066-pixel window.
    static constexpr int kFindBoxWidth = 100;
    enum Kind { kScript = 1, kShell = 2 };

    struct Host
    {
        QWidget *window = nullptr;
        QMdiArea *mdi = nullptr;
        FrameCommands *commands = nullptr;
        CWorkSpaceDlg *workSpace = nullptr;
        CBottomRowColShowDlg *caretPane = nullptr;
        QToolBar *findBar = nullptr; // the toolbar the find box goes on, before Find
        QMenu *fileMenu = nullptr;   // where the recent files are listed, before Exit
    };

    explicit CScriptCommands(const Host &host);

    // Open GP Script / QUOR Shell: the chooser starts in [OpenPath] "GPScript" / "QUORShell".
    void OnOpen(Kind kind);
    // Opens path as a window of kind after the checks of Open (already open: "Repeat open";
    // unreadable: "Cannot open <path>: <reason>" and no window). The new window, or null.
    CChildFrame *OpenFile(const QString &path, Kind kind);
    void OnFileSave();
    void OnFileSaveAs();
    void OnFileClose();

    QStringList RecentFiles() const;
    void OpenRecentFile(int index);

    void OnFindNext();
    void OnFindLast();
    CFindDlg *ShowFindDialog();
    CReplaceDlg *ShowReplaceDialog();
    void OnEditorFont();
    void OnEdit(const char *slot);

    // The active child when it is a script or shell window.
    CChildFrame *ActiveScriptFrame() const;
    CSynEditView *ActiveEditor() const;
    QList<CChildFrame *> ScriptFrames() const;
    CMRUComboBox *FindBox() const { return m_findBox; }
    CFindDlg *FindDialog() const { return m_findDlg; }
    CReplaceDlg *ReplaceDialog() const { return m_replaceDlg; }
    QString CaretWord() const { return m_strCaretWord; }

    // Recomputes which commands are enabled.
    void UpdateEnabling();

private:
    void Attach(FrameCommand command, std::function<void()> handler);
    void OnActivated(QMdiSubWindow *child);
    void OnClosing(CChildFrame *frame);
    void FindWithBox(bool down);
    void AddRecentFile(const QString &path);
    void RefreshRecentMenu();
    void WireView(CChildFrame *frame);
    QAction *Action(FrameCommand command) const;

    Host m_host;
    QPointer<QMdiArea> m_mdi;
    QPointer<CMRUComboBox> m_findBox;
    QPointer<CFindDlg> m_findDlg;
    QPointer<CReplaceDlg> m_replaceDlg;
    QString m_strCaretWord;
    QList<QAction *> m_recentActions;
    QAction *m_recentSeparator = nullptr;
    QAction *m_print = nullptr;
    QAction *m_printPreview = nullptr;
};
