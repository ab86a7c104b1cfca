/*
 * Shows the open windows as entries in tabbed trees and turns clicks on them into signals; it does
 * not activate or close a window itself. Each tree has one root, top-level item 0, which the other
 * methods rely on. AddNode stores the window's address in the entry and a guarded pointer in
 * m_windows, shared by all entries of that window. A click goes from item to address to WindowOf,
 * which yields the live window or null. When a window is destroyed, its signal leads to
 * RemoveWindow, which clears both the trees and the map.
 */
#include "scripting/ui/work_space_dlg.h"

#include "controls/cool_tab_ctrl.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStyle>
#include <QTreeWidget>

namespace {

// An entry holds its window's address, compared only, never followed: the window is reached
// through the pane's guarded list, so an entry of a window being destroyed is harmless.
constexpr int kWindowRole = Qt::UserRole + 1;

// Gives 0 for a null item and for a root. Project nodes give 0 too, as they never get kWindowRole
// data, so none of these resolves to a window.
quintptr AddressOf(const QTreeWidgetItem *item)
{
    return item && item->parent() ? item->data(0, kWindowRole).value<quintptr>() : 0;
}

} // namespace

CWorkSpaceDlg::CWorkSpaceDlg(QWidget *parent) : QWidget(parent), m_wndTab(new CCoolTabCtrl(this))
{
    setObjectName(QStringLiteral("WorkSpace"));
    m_wndTab->Create(CCoolTabCtrl::kBottom, rect(), this, 125);
    struct TreeInfo
    {
        const char *root;
        int rootImage;
        const char *tab;
    };
    const TreeInfo trees[kPageCount] = {{"All", kImageAll, "All"},
                                        {"Script Fragment", kImageScriptRoot, "Script"},
                                        {"Shell Command", kImageShellRoot, "Shell"},
                                        {"Tools", kImageToolsRoot, "Tools"},
                                        {"Project", kImageProjectRoot, "Project"}};
    // The loop index is the Page value, so the order of the table above must follow the Page enum.
    // Each lambda captures its own page, which DoubleClickTarget needs to choose the name rule.
    for (int page = 0; page < kPageCount; ++page) {
        auto *tree = new QTreeWidget(m_wndTab);
        tree->setHeaderHidden(true);
        tree->setRootIsDecorated(true);
        tree->setObjectName(QString::fromLatin1(trees[page].tab) + QStringLiteral("Tree"));
        tree->setIconSize(QSize(18, 18));
        tree->setContextMenuPolicy(Qt::CustomContextMenu);
        // The root is created together with the tree, so topLevelItem(0) is valid in every method
        // that runs later.
        auto *root = new QTreeWidgetItem(tree, {QString::fromLatin1(trees[page].root)});
        root->setIcon(0, ImageIcon(trees[page].rootImage));
        m_trees[page] = tree;
        connect(tree, &QTreeWidget::itemDoubleClicked, this, [this, page](QTreeWidgetItem *item) {
            if (QMdiSubWindow *window = DoubleClickTarget(page, item))
                emit activateRequested(window);
        });
        connect(tree, &QWidget::customContextMenuRequested, this,
                [this, page](const QPoint &pos) { ShowEntryMenu(page, pos); });
        m_wndTab->AddPage(tree, QString::fromLatin1(trees[page].tab),
                          ImageIcon(trees[page].rootImage));
    }
    m_wndTab->UpdateTabs();
}

QIcon CWorkSpaceDlg::ImageIcon(int image)
{
    // The icon table, by image index.
    static const QStyle::StandardPixmap kIcons[kImageCount] = {QStyle::SP_DirHomeIcon,
                                                               QStyle::SP_FileIcon,
                                                               QStyle::SP_FileIcon,
                                                               QStyle::SP_DirIcon,
                                                               QStyle::SP_FileDialogDetailedView,
                                                               QStyle::SP_ComputerIcon,
                                                               QStyle::SP_DirOpenIcon,
                                                               QStyle::SP_DriveFDIcon,
                                                               QStyle::SP_FileDialogInfoView,
                                                               QStyle::SP_DriveHDIcon,
                                                               QStyle::SP_DialogApplyButton,
                                                               QStyle::SP_DirLinkIcon,
                                                               QStyle::SP_FileIcon,
                                                               QStyle::SP_FileLinkIcon,
                                                               QStyle::SP_FileIcon,
                                                               QStyle::SP_FileIcon,
                                                               QStyle::SP_DirIcon,
                                                               QStyle::SP_DirClosedIcon,
                                                               QStyle::SP_FileIcon,
                                                               QStyle::SP_FileIcon};
    // An index outside the table falls back to entry 1, the plain file icon, instead of reading
    // past the array.
    return QApplication::style()->standardIcon(
        kIcons[image >= 0 && image < kImageCount ? image : 1]);
}

// The title must match exactly, including case; anything else gets the general tools image.
int CWorkSpaceDlg::ToolImage(const QString &title)
{
    static const std::pair<const char *, int> kTools[] = {
        {"Security Domain", kImageSecurityDomain},
        {"Icc Reader Setting", kImageReaderSetting},
        {"Card Content Management", kImageCardContent},
        {"GP Card Information", kImageCardInformation},
        {"Card Key Management", kImageCardKey},
        {"Install Management", kImageInstall}};
    for (const auto &[name, image] : kTools)
        if (title == QLatin1String(name))
            return image;
    return kImageToolsRoot;
}

// The one page accessor that checks its range; AddNode, Entries and ShowEntryMenu index m_trees
// directly and need a valid page.
QTreeWidget *CWorkSpaceDlg::Tree(int page) const
{
    return page >= 0 && page < kPageCount ? m_trees[page] : nullptr;
}

// Adds one entry directly under the tree's root and makes it current. The window must not be null,
// as its destroyed signal is connected here.
void CWorkSpaceDlg::AddNode(int page, const QString &name, int image, QMdiSubWindow *window)
{
    QTreeWidget *tree = m_trees[page];
    QTreeWidgetItem *root = tree->topLevelItem(0);
    auto *item = new QTreeWidgetItem(root, {name});
    item->setIcon(0, ImageIcon(image));
    item->setData(0, kWindowRole, QVariant::fromValue(reinterpret_cast<quintptr>(window)));
    // A script window is added twice, to "All" and to "Script". Only the first call records it and
    // connects the signal; the second finds the address present, so one destroyed signal leads to
    // one removal.
    if (!m_windows.contains(window)) {
        m_windows.insert(window, window);
        // Entries go with their window however it goes.
        connect(window, &QObject::destroyed, this, [this, window] { RemoveWindow(window); });
    }
    root->setExpanded(true);
    tree->setCurrentItem(item);
    tree->scrollToItem(item);
}

void CWorkSpaceDlg::AddScriptNode(const QString &name, QMdiSubWindow *window)
{
    AddNode(kPageAll, name, kImageScriptFile, window);
    AddNode(kPageScript, name, kImageScriptFile, window);
}

void CWorkSpaceDlg::AddShellNode(const QString &name, QMdiSubWindow *window)
{
    AddNode(kPageAll, name, kImageShellFile, window);
    AddNode(kPageShell, name, kImageShellFile, window);
}

void CWorkSpaceDlg::AddToolNode(const QString &title, int image, QMdiSubWindow *window)
{
    AddNode(kPageAll, title, image, window);
    AddNode(kPageTools, title, image, window);
}

// Project nodes carry no window address, so they offer neither double-click action nor "Close"
// menu, and RemoveWindow passes over them. Since each added child becomes current in turn,
// "ProjectProfile.xml" is the one left selected.
void CWorkSpaceDlg::AddProjectNode(const QString &name)
{
    QTreeWidget *tree = m_trees[kPageProject];
    QTreeWidgetItem *root = tree->topLevelItem(0);
    root->setExpanded(true);
    auto *project = new QTreeWidgetItem(root, {name});
    project->setIcon(0, ImageIcon(kImageProjectRoot));
    tree->setCurrentItem(project);
    project->setExpanded(true);
    const std::pair<const char *, int> children[] = {{"Load File Profile", kImageProjectFolder},
                                                     {"Application Profile", kImageProjectFolder},
                                                     {"Key Profile", kImageProjectFolder},
                                                     {"CardProfile.xml", kImageProjectFile},
                                                     {"ProjectProfile.xml", kImageProjectFile}};
    for (const auto &[text, image] : children) {
        auto *child = new QTreeWidgetItem(project, {QString::fromLatin1(text)});
        child->setIcon(0, ImageIcon(image));
        tree->setCurrentItem(child);
        child->setExpanded(true);
    }
}

// Uses the address as a lookup key only. The result is null for an item without a window and also
// when the guarded pointer has been cleared because the window is gone.
QMdiSubWindow *CWorkSpaceDlg::WindowOf(const QTreeWidgetItem *item) const
{
    const auto it = m_windows.constFind(reinterpret_cast<const QMdiSubWindow *>(AddressOf(item)));
    return it == m_windows.constEnd() ? nullptr : it.value().data();
}

// May be called while the window is being destroyed, since the pointer is only compared. It must
// not be null: project nodes read as address 0 and would match. A second call for the same window
// finds nothing and does no harm.
void CWorkSpaceDlg::RemoveWindow(const QMdiSubWindow *window)
{
    const auto address = reinterpret_cast<quintptr>(window);
    for (QTreeWidget *tree : m_trees) {
        QTreeWidgetItem *root = tree->topLevelItem(0);
        // Runs from the last child to the first, because removing a child shifts those behind it.
        // With matches at 1 and 2, going upwards would skip the second after the first was taken.
        // Only direct children are searched, as AddNode puts entries nowhere deeper.
        for (int i = root->childCount() - 1; i >= 0; --i)
            if (AddressOf(root->child(i)) == address)
                delete root->takeChild(i);
    }
    m_windows.remove(window);
}

bool CWorkSpaceDlg::HasWindow(const QMdiSubWindow *window) const
{
    return m_windows.contains(window);
}

QStringList CWorkSpaceDlg::Entries(int page) const
{
    QStringList names;
    QTreeWidgetItem *root = m_trees[page]->topLevelItem(0);
    for (int i = 0; i < root->childCount(); ++i)
        names << root->child(i)->text(0);
    return names;
}

void CWorkSpaceDlg::ShowPage(int page)
{
    m_wndTab->SetActivePage(page);
    m_wndTab->update();
}

// "All" and "Tools" accept any entry with a live window; the script and shell trees also check the
// name.
QMdiSubWindow *CWorkSpaceDlg::DoubleClickTarget(int page, QTreeWidgetItem *item) const
{
    QMdiSubWindow *window = WindowOf(item);
    if (!window)
        return nullptr;
    const QString name = item->text(0);
    // The length test demands something before the suffix: "a.js" has 4 characters and passes, a
    // bare ".js" has 3 and does not. The shell rule below works alike with the 5 characters of
    // ".qrvl".
    if (page == kPageScript && !(name.size() > 3 && name.endsWith(QLatin1String(".js"))))
        return nullptr;
    if (page == kPageShell && !(name.size() > 5 && name.endsWith(QLatin1String(".qrvl"))))
        return nullptr;
    return window;
}

// Unlike a double-click, closing has no name rule, so an entry that cannot be activated from its
// tree can still be closed.
QMdiSubWindow *CWorkSpaceDlg::CloseTarget(QTreeWidgetItem *item) const
{
    return WindowOf(item);
}

void CWorkSpaceDlg::ShowEntryMenu(int page, const QPoint &pos)
{
    QTreeWidget *tree = m_trees[page];
    QTreeWidgetItem *item = tree->itemAt(pos);
    if (!item)
        return;
    tree->setCurrentItem(item);
    // Held in a guarded pointer because the menu runs its own event loop, during which the window
    // may be destroyed.
    QPointer<QMdiSubWindow> window = CloseTarget(item);
    if (!window)
        return; // a root: no menu
    QMenu menu(this);
    QAction *close = menu.addAction(QStringLiteral("Close"));
    // The position is relative to the viewport, not to the tree's frame, hence the mapping through
    // it. A dismissed menu returns null, which differs from the close action, and the window is
    // tested again before the signal goes out.
    if (menu.exec(tree->viewport()->mapToGlobal(pos)) == close && window)
        emit closeRequested(window);
}

// No layout manages the tab control, so it is fitted to the pane by hand at each resize.
void CWorkSpaceDlg::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_wndTab->setGeometry(rect());
}
