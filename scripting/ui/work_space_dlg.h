#pragma once
// The Work Space pane's content: the windows open in the MDI area in four trees behind a
// CCoolTabCtrl: "All" (every entry), "Script", "Shell" and "Tools" (the card views), and a fifth
// tree "Project" of the projects made by the new-project command (no windows behind them). Each
// entry belongs to its window, so two same-named files from different folders are two entries and
// closing a window removes only its own. Double-click asks for the entry's window to be brought to
// the front (in the Script tree only for names ending in ".js", in the Shell tree only for
// ".qrvl"); an entry's context menu "Close" asks for its window to be closed; the roots have
// neither. GUI thread only.

#include <QHash>
#include <QIcon>
#include <QPointer>
#include <QWidget>

class CCoolTabCtrl;
class QMdiSubWindow;
class QTreeWidget;
class QTreeWidgetItem;

class CWorkSpaceDlg : public QWidget
{
    Q_OBJECT
public:
    enum Page {
        kPageAll = 0,
        kPageScript = 1,
        kPageShell = 2,
        kPageTools = 3,
        kPageProject = 4,
        kPageCount = 5
    };
    // Image indexes of the icon table.
    enum Image {
        kImageAll = 0,
        kImageScriptRoot = 3,
        kImageSecurityDomain = 4,
        kImageReaderSetting = 5,
        kImageToolsRoot = 6,
        kImageCardContent = 7,
        kImageCardInformation = 8,
        kImageInstall = 9,
        kImageCardKey = 10,
        kImageShellRoot = 11,
        kImageScriptFile = 12,
        kImageShellFile = 13,
        kImageProjectRoot = 16,
        kImageProjectFolder = 17,
        kImageProjectFile = 18,
        kImageCount = 20,
    };

    explicit CWorkSpaceDlg(QWidget *parent = nullptr);

    void AddScriptNode(const QString &name, QMdiSubWindow *window);
    void AddShellNode(const QString &name, QMdiSubWindow *window);
    void AddToolNode(const QString &title, int image, QMdiSubWindow *window);
    // A project's node in the "Project" tree with its three folders and two profile files, each
    // selected and expanded as it is added.
    void AddProjectNode(const QString &name);
    // Removes every entry of window from the trees.
    void RemoveWindow(const QMdiSubWindow *window);
    bool HasWindow(const QMdiSubWindow *window) const;
    void ShowPage(int page);

    QTreeWidget *Tree(int page) const;
    CCoolTabCtrl *Tabs() const { return m_wndTab; }
    // The entries' names of a tree, in order (tests).
    QStringList Entries(int page) const;
    // The icon of an image index.
    static QIcon ImageIcon(int image);
    // The image of a card view by its title (6 "Tools" for another title).
    static int ToolImage(const QString &title);

    // The double-click rule of a tree for an item (root items and names of another kind: null).
    QMdiSubWindow *DoubleClickTarget(int page, QTreeWidgetItem *item) const;
    // The window an entry's "Close" would close (roots: null).
    QMdiSubWindow *CloseTarget(QTreeWidgetItem *item) const;

signals:
    void activateRequested(QMdiSubWindow *window);
    void closeRequested(QMdiSubWindow *window);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void AddNode(int page, const QString &name, int image, QMdiSubWindow *window);
    void ShowEntryMenu(int page, const QPoint &pos);
    QMdiSubWindow *WindowOf(const QTreeWidgetItem *item) const;

    CCoolTabCtrl *m_wndTab;
    QTreeWidget *m_trees[kPageCount] = {};
    QHash<const QMdiSubWindow *, QPointer<QMdiSubWindow>> m_windows; // windows with entries
};
