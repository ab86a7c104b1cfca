#pragma once
// The main frame's commands as one table: each command has one QAction, shared by its menu entry,
// its toolbar button and its shortcut, with a freedesktop theme icon (distinct per command), a
// tooltip and a status tip that name it, also while the command is disabled. FrameCommands builds
// the actions, the toolbars' contents and the menu bar ("File", "Edit", "View", "GP Tools",
// "IC Card Reader", "Window", "Build", "Help") from that table.
//
// A command is disabled until the feature behind it attaches a handler (Enable); the View entries
// are the panes' and toolbars' own toggle actions, so their check follows the pane however it was
// shown or hidden. GUI thread only.

#include <QIcon>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <span>
#include <vector>

class QAction;
class QMdiArea;
class QMenuBar;
class QToolBar;
class QWidget;

enum class FrameCommand {
    // File
    NewScript,
    NewShell,
    NewProject,
    OpenScript,
    OpenShell,
    Close,
    Save,
    SaveAs,
    Exit,
    // Edit
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Indent,
    Outdent,
    CommentLines,
    UncommentLines,
    Find,
    FindNext,
    FindPrevious,
    Replace,
    AutoOpenSecureChannel,
    AutoLoadCapFile,
    AutoInstallAppInstance,
    AutoPutKey,
    // View
    ViewWorkSpace,
    ViewOutput,
    ViewApduController,
    ViewUserInformation,
    ViewToolBar,
    ViewBuildBar,
    ViewGpToolsBar,
    ViewReaderBar,
    EditorFont,
    // GP Tools
    SecurityDomain,
    CardContentManagement,
    CardInformation,
    CardKeyManagement,
    InstallManagement,
    // IC Card Reader
    ReaderSetting,
    ReaderListUpdate,
    ConnectAndReset,
    // Window
    MaximizeWindow,
    // Build
    Compile,
    Run,
    Execute,
    // Help
    GuideOnline,
    SystemConfig,
    CheckForUpdates,
    About,
    // Toolbar buttons without a menu entry
    SignIn,
    AndroidHce,
};

struct FrameCommandInfo
{
    FrameCommand command;
    int id;               // the command id; 0 for the Android HCE button, which has none
    const char *menu;     // "File", "File/New", ...; nullptr: toolbar only
    const char *text;     // the menu entry's text
    const char *name;     // the command's name in tooltips and status tips
    const char *icon;     // freedesktop icon name; nullptr for the View check entries
    const char *shortcut; // key sequence; nullptr: none
};

// Every command, in menu order.
std::span<const FrameCommandInfo> FrameCommandTable();
const FrameCommandInfo &CommandInfo(FrameCommand command);
// The top-level menus, in menu-bar order.
std::span<const char *const> FrameMenuTitles();

// The window icon of a card view by its window title ("Security Domain", "Icc Reader Setting",
// ...): the icon of the command that opens it; the information icon for another title.
QIcon CardViewIcon(const QString &title);

class FrameCommands : public QObject
{
    Q_OBJECT
public:
    // Creates every action, disabled, owned by window.
    explicit FrameCommands(QWidget *window);

    QAction *Action(FrameCommand command) const;
    // null for an id no command has.
    QAction *ActionById(int id) const;

    // Enables the command and runs handler when it is triggered.
    void Enable(FrameCommand command, std::function<void()> handler);
    // Makes a pane's or toolbar's own toggle action the action of a View command.
    void UseToggle(FrameCommand command, QAction *toggle);
    // Adds the commands' actions to a toolbar, in order.
    void Fill(QToolBar *bar, std::initializer_list<FrameCommand> commands) const;
    // "Maximized Window" and "Execute" follow the MDI area's active child.
    void FollowMdi(QMdiArea *mdi);
    // The menu bar from the table (call once every View toggle is in place, after FollowMdi).
    void BuildMenus(QMenuBar *bar) const;

private:
    void Describe(QAction *action, const FrameCommandInfo &info) const;

    QWidget *m_window;
    std::map<FrameCommand, QAction *> m_actions;
    std::function<void()> m_followMdi;
};
