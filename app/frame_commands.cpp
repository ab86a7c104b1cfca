/*
 * Makes one QAction for each row of a constant command table and gives that same action to
 * toolbars, menus and handlers, so a change of its state shows everywhere at once. The constructor
 * creates the actions disabled; Enable attaches handlers, UseToggle swaps in a bar's own action,
 * and FollowMdi ties two commands to the active MDI child. BuildMenus comes last, because it takes
 * the actions as they are at that moment and needs the update function that FollowMdi stores.
 * Icons are fetched through ThemeIcon, which settles the icon theme before the first lookup.
 */
#include "app/frame_commands.h"

#include "app/message_box.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QToolBar>

#include <algorithm>
#include <cstring>

namespace {

using C = FrameCommand;

// clang-format off
const FrameCommandInfo kCommands[] = {
    {C::NewScript, 32781, "File/New", "GP Script", "New GP Script", "document-new", nullptr},
    {C::NewShell, 32864, "File/New", "QUOR Shell", "New QUOR Shell", "utilities-terminal", nullptr},
    {C::NewProject, 32776, "File/New", "Project", "Create a New Task Profile", "folder-new", nullptr},
    {C::OpenScript, 32783, "File/Open", "GP Script", "Open GP Script", "document-open", nullptr},
    {C::OpenShell, 32863, "File/Open", "QUOR Shell", "Open QUOR Shell", "folder-open", nullptr},
    {C::Close, 32793, "File", "Close", "Close", "window-close", nullptr},
    {C::Save, 32812, "File", "Save...", "Save", "document-save", "Ctrl+S"},
    {C::SaveAs, 32833, "File", "Save As...", "Save As", "document-save-as", nullptr},
    {C::Exit, 32831, "File", "Exit", "Exit", "application-exit", nullptr},

    {C::Undo, 32807, "Edit", "Undo", "Undo", "edit-undo", "Ctrl+Z"},
    {C::Redo, 32808, "Edit", "Redo", "Redo", "edit-redo", "Ctrl+Y"},
    {C::Cut, 32805, "Edit", "Cut", "Cut", "edit-cut", "Ctrl+X"},
    {C::Copy, 32806, "Edit", "Copy", "Copy", "edit-copy", "Ctrl+C"},
    {C::Paste, 32804, "Edit", "Paste", "Paste", "edit-paste", "Ctrl+V"},
    {C::SelectAll, 32730, "Edit", "Select All", "Select All", "edit-select-all", "Ctrl+A"},
    // Tab and Shift+Tab belong to the editor itself: a frame-wide shortcut would take them from
    // every other control.
    {C::Indent, 32813, "Edit", "Indent", "Indent", "format-indent-more", nullptr},
    {C::Outdent, 32814, "Edit", "Outdent", "Outdent", "format-indent-less", nullptr},
    {C::CommentLines, 32815, "Edit", "Comment", "Comment the selected line(s)", "format-text-italic", nullptr},
    {C::UncommentLines, 32816, "Edit", "Uncomment", "Uncomment the selected line(s)", "edit-clear", nullptr},
    {C::Find, 32817, "Edit", "Find", "Find", "edit-find", "Ctrl+F"},
    {C::FindNext, 32820, "Edit", "Find Next", "Find Next", "go-down", "F3"},
    {C::FindPrevious, 32821, "Edit", "Find Last", "Find Last", "go-up", "F4"},
    {C::Replace, 32824, "Edit", "R&eplace", "Replace", "edit-find-replace", "Ctrl+H"},
    {C::AutoOpenSecureChannel, 32869, "Edit/Auto Scripts", "Open Secure Channel", "Insert Open Secure Channel Script", "insert-link", nullptr},
    {C::AutoLoadCapFile, 32870, "Edit/Auto Scripts", "Load CAP File", "Insert Load CAP File Script", "insert-object", nullptr},
    {C::AutoInstallAppInstance, 32871, "Edit/Auto Scripts", "Install App Instance", "Insert Install App Instance Script", "insert-image", nullptr},
    {C::AutoPutKey, 32872, "Edit/Auto Scripts", "Put Key", "Insert Put Key Script", "insert-text", nullptr},

    {C::ViewWorkSpace, 32794, "View", "Work Space", "Work Space", nullptr, nullptr},
    {C::ViewOutput, 32795, "View", "Output Informaion", "Output Information", nullptr, nullptr},
    {C::ViewApduController, 32796, "View", "Property Information", "APDU Controller", nullptr, nullptr},
    {C::ViewUserInformation, 32859, "View", "User Information", "User Information Bar", nullptr, nullptr},
    {C::ViewToolBar, 59392, "View", "Tool Bar", "Tool Bar", nullptr, nullptr},
    {C::ViewBuildBar, 32832, "View", "Build Bar", "Build Bar", nullptr, nullptr},
    {C::ViewGpToolsBar, 32855, "View", "GP Tools Bar", "GP Tools Bar", nullptr, nullptr},
    {C::ViewReaderBar, 32856, "View", "IC Card Reader Bar", "IC Card Reader Bar", nullptr, nullptr},
    {C::EditorFont, 32800, "View", "Editor Font", "Editor Font", "preferences-desktop-font", nullptr},

    {C::SecurityDomain, 32835, "GP Tools", "Security Domain", "Security Domain", "system-lock-screen", nullptr},
    {C::CardContentManagement, 32849, "GP Tools", "Card Content Management", "Card Content Management", "package-x-generic", nullptr},
    {C::CardInformation, 32851, "GP Tools", "GP Card Infomation", "GP Card Information", "dialog-information", nullptr},
    {C::CardKeyManagement, 32846, "GP Tools", "Card Key Management", "Card Key Management", "dialog-password", nullptr},
    {C::InstallManagement, 32848, "GP Tools", "Install Management", "Install Management", "system-software-install", nullptr},

    {C::ReaderSetting, 32834, "IC Card Reader", "Setting", "IC Card Reader Setting", "media-flash", nullptr},
    {C::ReaderListUpdate, 32853, "IC Card Reader", "Reader List Update", "Reader List Update", "view-refresh", nullptr},
    {C::ConnectAndReset, 32854, "IC Card Reader", "Connect And Reset", "Connect And Reset", "network-transmit-receive", nullptr},

    {C::MaximizeWindow, 32797, "Window", "Maximized Window", "Maximized Window", "view-fullscreen", nullptr},

    {C::Compile, 32825, "Build", "Compile", "Compile", "applications-development", "Ctrl+F7"},
    {C::Run, 32829, "Build", "Run", "Run", "media-playback-start", "F5"},
    {C::Execute, 32828, "Build", "Execute", "Execute", "go-jump", "Ctrl+F5"},

    {C::GuideOnline, 32875, "Help", "Guide Online", "Guide Online", "help-browser", nullptr},
    {C::SystemConfig, 32826, "Help", "System Config", "System Config", "preferences-system", nullptr},
    {C::CheckForUpdates, 32857, "Help", "Check For Updates", "Check For Updates", "software-update-available", nullptr},
    {C::About, 57664, "Help", "About", "About Quorvane", "help-about", nullptr},

    {C::SignIn, 32858, nullptr, "Developer Center/Login/SignIn", "Developer Center/Login/SignIn", "system-users", nullptr},
    {C::AndroidHce, 0, nullptr, "Android HCE", "Android HCE", "multimedia-player", nullptr},
};
// clang-format on

const char *const kMenuTitles[] = {"File",           "Edit",   "View",  "GP Tools",
                                   "IC Card Reader", "Window", "Build", "Help"};

// The card views by window title and the command that opens each.
const std::pair<const char *, FrameCommand> kViewTitles[] = {
    {"Security Domain", C::SecurityDomain},
    {"Icc Reader Setting", C::ReaderSetting},
    {"Card Content Management", C::CardContentManagement},
    {"GP Card Information", C::CardInformation},
    {"Card Key Management", C::CardKeyManagement},
    {"Install Management", C::InstallManagement},
};

// Entries followed by a separator in their menu.
bool SeparatorAfter(FrameCommand command)
{
    // The separator belongs to the command, so it moves along when a table row moves. For example
    // SelectAll and UncommentLines enclose the block Indent, Outdent, Comment, Uncomment. None of
    // these commands is the last entry of its menu, so no menu ends in a separator.
    switch (command) {
    case C::SaveAs:
    case C::SelectAll:
    case C::UncommentLines:
    case C::Replace:
    case C::ViewReaderBar:
    case C::CheckForUpdates:
        return true;
    default:
        return false;
    }
}

// Without a desktop that names an icon theme, the program's own choice: Tango, with Adwaita for
// the names Tango lacks. A desktop's theme is kept. Platforms without a desktop theme (offscreen,
// a bare X server) may not search the system's icon folders at all: they are added.
void ChooseIconTheme()
{
    static bool chosen = false;
    if (chosen)
        return;
    chosen = true;
    QStringList paths = QIcon::themeSearchPaths();
    // Folders that are already searched keep their rank; only missing ones are appended behind
    // them.
    for (const QString &dir :
         QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                   QStandardPaths::LocateDirectory)) {
        if (!paths.contains(dir))
            paths << dir;
    }
    QIcon::setThemeSearchPaths(paths);
    const QString theme = QIcon::themeName();
    // hicolor is the common fallback theme of the freedesktop icon rules, so finding it is treated
    // like finding no theme.
    if (theme.isEmpty() || theme == QLatin1String("hicolor"))
        QIcon::setThemeName(QStringLiteral("Tango"));
    // Set in every case, so a desktop's own theme also falls back on it for names it does not
    // have.
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

QIcon ThemeIcon(const char *name)
{
    // The theme must be settled before fromTheme looks a name up. A null name, as the View check
    // entries have, gives an empty icon.
    ChooseIconTheme();
    return name ? QIcon::fromTheme(QString::fromLatin1(name)) : QIcon();
}

} // namespace

std::span<const FrameCommandInfo> FrameCommandTable()
{
    return kCommands;
}

const FrameCommandInfo &CommandInfo(FrameCommand command)
{
    // The result of the search is used without a test for the end, so every FrameCommand value
    // must have a row in kCommands. A new enumerator needs its row before anything asks for it.
    return *std::find_if(std::begin(kCommands), std::end(kCommands),
                         [command](const FrameCommandInfo &i) { return i.command == command; });
}

std::span<const char *const> FrameMenuTitles()
{
    return kMenuTitles;
}

QIcon CardViewIcon(const QString &title)
{
    // Window titles are compared exactly and need not equal the command's name: "Icc Reader
    // Setting" belongs to the command named "IC Card Reader Setting". That is why they have a
    // table of their own.
    for (const auto &[viewTitle, command] : kViewTitles) {
        if (title == QLatin1String(viewTitle))
            return ThemeIcon(CommandInfo(command).icon);
    }
    return ThemeIcon("dialog-information");
}

FrameCommands::FrameCommands(QWidget *window) : QObject(window), m_window(window)
{
    for (const FrameCommandInfo &info : kCommands) {
        auto *action = new QAction(window);
        Describe(action, info);
        if (info.shortcut)
            action->setShortcut(QKeySequence(QString::fromLatin1(info.shortcut)));
        action->setIcon(ThemeIcon(info.icon));
        action->setEnabled(false);
        // After the loop the map holds an action for each row, which is what lets Enable, Fill and
        // FollowMdi use Action without testing for null.
        m_actions[info.command] = action;
    }
}

void FrameCommands::Describe(QAction *action, const FrameCommandInfo &info) const
{
    action->setText(QString::fromLatin1(info.text));
    action->setToolTip(QString::fromLatin1(info.name));
    action->setStatusTip(QString::fromLatin1(info.name));
    // The object name is built from the id: New GP Script becomes Command32781, and the Android
    // HCE button, whose id is 0, becomes Command0.
    action->setObjectName(QStringLiteral("Command%1").arg(info.id));
}

QAction *FrameCommands::Action(FrameCommand command) const
{
    auto it = m_actions.find(command);
    return it == m_actions.end() ? nullptr : it->second;
}

QAction *FrameCommands::ActionById(int id) const
{
    for (const FrameCommandInfo &info : kCommands) {
        // 0 means that a command has no id, so a search for 0 must not find the Android HCE row.
        if (info.id == id && id != 0)
            return Action(info.command);
    }
    return nullptr;
}

void FrameCommands::Enable(FrameCommand command, std::function<void()> handler)
{
    QAction *action = Action(command);
    action->setEnabled(true);
    // The connection ends with this object. Each call adds one more connection and replaces none,
    // so enabling a command twice runs both handlers on one trigger.
    connect(action, &QAction::triggered, this, [handler = std::move(handler)] { handler(); });
}

void FrameCommands::UseToggle(FrameCommand command, QAction *toggle)
{
    // A reference into the map, so the assignment at the end changes what Action, Fill and
    // BuildMenus hand out from then on. A menu or toolbar filled earlier would still hold the old
    // action and lose it when that is deleted.
    QAction *&slot = m_actions[command];
    // deleteLater leaves the old action alive until control is back in the event loop, in case
    // this runs inside one of its signals. Passing the same toggle again must not delete it.
    if (slot && slot != toggle)
        slot->deleteLater();
    // The toggle takes over the table's texts and object name; its check state stays in the hands
    // of the bar or pane it came from.
    Describe(toggle, CommandInfo(command));
    toggle->setEnabled(true);
    slot = toggle;
}

void FrameCommands::Fill(QToolBar *bar, std::initializer_list<FrameCommand> commands) const
{
    for (FrameCommand command : commands)
        bar->addAction(Action(command));
}

void FrameCommands::FollowMdi(QMdiArea *mdi)
{
    QAction *maximize = Action(C::MaximizeWindow);
    QAction *execute = Action(C::Execute);
    // Maximized Window is offered while the active child is not maximised, Execute while the
    // active child holds a widget. Without an active child both are disabled.
    m_followMdi = [mdi, maximize, execute] {
        QMdiSubWindow *child = mdi->activeSubWindow();
        maximize->setEnabled(child && !child->isMaximized());
        execute->setEnabled(child && child->widget());
    };
    const auto update = m_followMdi;
    // The signal also comes, with a null window, when no child is active any more, so both
    // commands are then switched off.
    connect(mdi, &QMdiArea::subWindowActivated, this, update);
    connect(maximize, &QAction::triggered, this, [mdi, update] {
        if (QMdiSubWindow *child = mdi->activeSubWindow())
            child->showMaximized();
        // Maximising a child activates no other one, so no signal would follow; this call disables
        // the command as soon as it has done its work.
        update();
    });
    connect(execute, &QAction::triggered, this,
            [this] { msgbox::Show(m_window, QStringLiteral("Execute")); });
    // Sets the first state now: a child that is already active would otherwise go unnoticed until
    // the next activation.
    update();
}

void FrameCommands::BuildMenus(QMenuBar *bar) const
{
    // Menus by their path. The top-level ones are made first, in the order of kMenuTitles, so the
    // order of the menu bar does not depend on the rows and the parent of a submenu is there when
    // its first entry comes up.
    std::map<QString, QMenu *> menus;
    for (const char *title : kMenuTitles)
        menus[QString::fromLatin1(title)] = bar->addMenu(QString::fromLatin1(title));
    for (const FrameCommandInfo &info : kCommands) {
        if (!info.menu)
            continue;
        const QString path = QString::fromLatin1(info.menu);
        // operator[] inserts a null for a path seen for the first time, so null means that this
        // submenu still has to be made. The reference stays valid when the parent is looked up,
        // since a std::map does not move its entries.
        QMenu *&menu = menus[path];
        if (!menu) {
            // A submenu ("File/New") goes into its parent menu where its first entry stands.
            const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
            // For "File/New" slash is 4: left(4) gives the parent "File" and mid(5) the title
            // "New". The parent must already be in the map; a misspelt one would be looked up as
            // null.
            menu = menus[path.left(slash)]->addMenu(path.mid(slash + 1));
        }
        menu->addAction(Action(info.command));
        if (SeparatorAfter(info.command))
            menu->addSeparator();
    }
    // A child can leave its maximised state by its own buttons: look again when the menu opens.
    if (m_followMdi)
        connect(menus[QStringLiteral("Window")], &QMenu::aboutToShow, this, m_followMdi);
}
