/*
 * Carries out the file, edit, find, print and font commands for the script and shell windows of
 * the MDI area. Handlers look up the active window afresh when they are called, so a command
 * follows the user from window to window. OpenFile builds a window and WireView connects its
 * signals back to this object, where UpdateEnabling recomputes the command states from the window,
 * focus, clipboard and find box. The recent files and find options are kept in the profile, the
 * last folder of each kind in the system configuration file.
 */
#include "app/script_commands.h"

#include "app/file_chooser.h"
#include "app/message_box.h"
#include "app/quorvane_app.h"
#include "controls/bottom_row_col_show_dlg.h"
#include "controls/mru_combo_box.h"
#include "platform/ini/ini_file.h"
#include "platform/profile/app_profile.h"
#include "scripting/editor/editor_text.h"
#include "scripting/ui/child_frame.h"
#include "scripting/ui/find_dlg.h"
#include "scripting/ui/quorvane_doc.h"
#include "scripting/ui/quorvane_view.h"
#include "scripting/ui/work_space_dlg.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QSettings>
#include <QTextEdit>
#include <QToolBar>

namespace {

// What differs between the two kinds: the key of the last folder under "OpenPath", the file
// dialog's filter, the text shown when the file is already open, and the number given to
// SetLanguage.
struct KindInfo
{
    const char *openKey;
    const char *filter;
    const char *openedText;
    int language;
};

const KindInfo &Info(CScriptCommands::Kind kind)
{
    static const KindInfo kScript{"GPScript", "*.js (*.js)", "this script file was opened", 18};
    static const KindInfo kShell{"QUORShell", "*.qrvl (*.qrvl)", "this shell file was opened", 37};
    return kind == CScriptCommands::kScript ? kScript : kShell;
}

// Callers compare the result with Kind values as well as with 0, so kShell must keep the number
// that ScriptFileKind returns for shell files.
int KindOfName(const QString &name)
{
    return editor::ScriptFileKind(U16(name));
}

// Two spellings of one path get the same key: "/w/x/../a.js" and "/w/a.js" match, and so do
// symbolic links to one file. canonicalFilePath is empty for a file that doesn't exist, so the
// absolute path stands in for it.
QString SameFileKey(const QString &path)
{
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

// lf comes in as the current record and is only overwritten in part, so fields that QFont doesn't
// supply keep their values.
EditorFont FontRecord(const QFont &font, EditorFont lf)
{
    lf.lfFaceName = font.family().toStdString().substr(0, EditorFont::kFaceNameMax);
    // pixelSize is -1 for a font set in points; the size is then converted at 96 dpi and rounded:
    // 12 pt gives 16 px, 10 pt gives 13.33 and so 13 px.
    const int px =
        font.pixelSize() > 0 ? font.pixelSize() : int(font.pointSizeF() * 96.0 / 72.0 + 0.5);
    // Negative as in a Windows LOGFONT, where that means character height without internal
    // leading. The lower limit of 1 keeps out 0, which would ask for a default height.
    lf.lfHeight = -std::max(px, 1);
    lf.lfWeight = font.weight();
    lf.lfItalic = font.italic();
    lf.lfUnderline = font.underline();
    lf.lfStrikeOut = font.strikeOut();
    return lf;
}

} // namespace

CScriptCommands::CScriptCommands(const Host &host)
    : QObject(host.window), m_host(host), m_mdi(host.mdi)
{
    using C = FrameCommand;
    Attach(C::OpenScript, [this] { OnOpen(kScript); });
    Attach(C::OpenShell, [this] { OnOpen(kShell); });
    Attach(C::Save, [this] { OnFileSave(); });
    Attach(C::SaveAs, [this] { OnFileSaveAs(); });
    Attach(C::Close, [this] { OnFileClose(); });
    Attach(C::Undo, [this] { OnEdit("undo"); });
    Attach(C::Redo, [this] { OnEdit("redo"); });
    Attach(C::Cut, [this] { OnEdit("cut"); });
    Attach(C::Copy, [this] { OnEdit("copy"); });
    Attach(C::Paste, [this] { OnEdit("paste"); });
    Attach(C::SelectAll, [this] { OnEdit("selectAll"); });
    // Captures this by value and is itself copied into the four handlers below, so it outlives the
    // constructor. Without an active script or shell window it does nothing.
    auto block = [this](editor::BlockCommand command) {
        if (CSynEditView *view = ActiveEditor())
            view->ApplyBlockCommand(command);
    };
    Attach(C::Indent, [block] { block(editor::BlockCommand::Indent); });
    Attach(C::Outdent, [block] { block(editor::BlockCommand::Outdent); });
    Attach(C::CommentLines, [block] { block(editor::BlockCommand::Comment); });
    Attach(C::UncommentLines, [block] { block(editor::BlockCommand::Uncomment); });
    Attach(C::Find, [this] { ShowFindDialog(); });
    Attach(C::FindNext, [this] { OnFindNext(); });
    Attach(C::FindPrevious, [this] { OnFindLast(); });
    Attach(C::Replace, [this] { ShowReplaceDialog(); });
    Attach(C::EditorFont, [this] { OnEditorFont(); });

    // The find box, on the main toolbar before Find, its list shared with the Find dialog.
    m_findBox =
        new CMRUComboBox(m_host.findBar ? static_cast<QWidget *>(m_host.findBar) : m_host.window);
    m_findBox->setObjectName(QStringLiteral("FindBox"));
    m_findBox->setToolTip(QStringLiteral("Find"));
    m_findBox->setFixedWidth(kFindBoxWidth);
    m_findBox->SetMRURegKey(QStringLiteral("cmbFind MRU"));
    m_findBox->SetMRUValueFormat(QStringLiteral("File #%d"));
    m_findBox->SetAutoSave(true);
    m_findBox->SetAutoRefresh(true);
    m_findBox->LoadMRU();
    m_findBox->RefreshCtrl();
    // The list is filled, but the box itself starts empty, which leaves Find Next and Find
    // Previous disabled.
    m_findBox->setEditText(QString());
    // The toolbar takes over the box. If Action gives null, Qt appends the box at the end instead
    // of placing it before Find.
    if (m_host.findBar)
        m_host.findBar->insertWidget(Action(C::Find), m_findBox);
    // Connected only after the box has been filled, so the steps above don't trigger it. From here
    // on typing a first character enables Find Next and Find Previous.
    connect(m_findBox, &QComboBox::editTextChanged, this, [this] { UpdateEnabling(); });

    if (m_host.fileMenu) {
        // Printing the active script or shell window, above the recent files.
        m_print = new QAction(QStringLiteral("Print..."), this);
        m_print->setShortcut(QKeySequence::Print);
        m_printPreview = new QAction(QStringLiteral("Print Preview"), this);
        connect(m_print, &QAction::triggered, this, [this] {
            if (CSynEditView *view = ActiveEditor()) {
                QPrinter printer(QPrinter::HighResolution);
                QPrintDialog dialog(&printer, m_host.window);
                if (dialog.exec() == QDialog::Accepted)
                    view->Print(&printer);
            }
        });
        connect(m_printPreview, &QAction::triggered, this, [this] {
            if (CSynEditView *view = ActiveEditor())
                view->PrintPreview();
        });
        // Each insert lands directly before Exit, and the recent files later go before the
        // separator. The menu therefore ends with Print, Print Preview, the recent files, the
        // separator and Exit.
        QAction *exit = Action(C::Exit);
        m_host.fileMenu->insertAction(exit, m_print);
        m_host.fileMenu->insertAction(exit, m_printPreview);
        m_recentSeparator = m_host.fileMenu->insertSeparator(exit);
        // Read again each time the menu opens, so entries written to the profile in the meantime
        // show up.
        connect(m_host.fileMenu, &QMenu::aboutToShow, this, [this] { RefreshRecentMenu(); });
        RefreshRecentMenu();
    }
    if (m_host.workSpace) {
        connect(m_host.workSpace, &CWorkSpaceDlg::activateRequested, this,
                [this](QMdiSubWindow *w) {
                    m_mdi->setActiveSubWindow(w);
                    w->showMaximized();
                });
        connect(m_host.workSpace, &CWorkSpaceDlg::closeRequested, this, [this](QMdiSubWindow *w) {
            // Made active first, so the window being closed is the one in front while its close
            // handling runs.
            m_mdi->setActiveSubWindow(w);
            w->close();
        });
    }
    connect(m_mdi, &QMdiArea::subWindowActivated, this, &CScriptCommands::OnActivated);
    // Undo and Redo depend on which text field has the focus, and Paste on the clipboard, so both
    // are watched besides the windows.
    connect(qApp, &QApplication::focusChanged, this, [this] { UpdateEnabling(); });
    connect(QApplication::clipboard(), &QClipboard::dataChanged, this,
            [this] { UpdateEnabling(); });
    UpdateEnabling();
}

// Null when the host has no command table; callers that use the result directly must check it.
QAction *CScriptCommands::Action(FrameCommand command) const
{
    return m_host.commands ? m_host.commands->Action(command) : nullptr;
}

void CScriptCommands::Attach(FrameCommand command, std::function<void()> handler)
{
    if (m_host.commands)
        m_host.commands->Enable(command, std::move(handler));
}

// The title decides, not the class alone: a child frame whose name is of neither kind gives null,
// and the script commands are then disabled. currentSubWindow keeps its answer while the Find or
// Replace dialog is the active window, which lets those dialogs reach the editor.
CChildFrame *CScriptCommands::ActiveScriptFrame() const
{
    if (!m_mdi)
        return nullptr; // the frame is going
    auto *frame = qobject_cast<CChildFrame *>(m_mdi->currentSubWindow());
    return frame && KindOfName(frame->windowTitle()) != 0 ? frame : nullptr;
}

CSynEditView *CScriptCommands::ActiveEditor() const
{
    CChildFrame *frame = ActiveScriptFrame();
    return frame ? frame->View() : nullptr;
}

// Returns child frames whatever their title; a caller that needs one of the two kinds has to
// filter, as OnEditorFont does.
QList<CChildFrame *> CScriptCommands::ScriptFrames() const
{
    QList<CChildFrame *> frames;
    if (!m_mdi)
        return frames;
    for (QMdiSubWindow *child : m_mdi->subWindowList())
        if (auto *frame = qobject_cast<CChildFrame *>(child))
            frames << frame;
    return frames;
}

void CScriptCommands::OnOpen(Kind kind)
{
    const KindInfo &info = Info(kind);
    const std::string folder = ini::GetString(ini::SysConfigPath(), "OpenPath", info.openKey,
                                              QDir::currentPath().toStdString(), 1024);
    const QString path =
        filechooser::OpenFile(m_host.window, QStringLiteral("Open"), QString::fromStdString(folder),
                              QString::fromLatin1(info.filter));
    if (path.isEmpty())
        return;
    const QString dir = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    // Stored before the file is opened, so the folder is remembered even when OpenFile refuses the
    // file.
    ini::WriteString(ini::SysConfigPath(), "OpenPath", info.openKey, dir.toStdString());
    OpenFile(path, kind);
}

// Returns the new window, or null after telling the user that the file is already open or couldn't
// be loaded. Both checks come before the window joins the MDI area, so a refusal leaves no trace
// in the area, the workspace tree or the recent files.
CChildFrame *CScriptCommands::OpenFile(const QString &path, Kind kind)
{
    const KindInfo &info = Info(kind);
    const QString key = SameFileKey(path);
    for (CChildFrame *frame : ScriptFrames()) {
        if (SameFileKey(frame->Document()->Path()) == key) {
            msgbox::Show(m_host.window, QString::fromLatin1(info.openedText),
                         QStringLiteral("Repeat open"));
            return nullptr;
        }
    }
    auto *frame = new CChildFrame;
    QString text, error;
    if (!frame->Document()->Load(path, text, error)) {
        // The frame has no parent yet, so nothing else would delete it.
        delete frame;
        msgbox::Show(m_host.window, error);
        return nullptr;
    }
    // Sets the title as well, which must come before the steps below: the tree node and the kind
    // checks read it.
    frame->SetFile(QFileInfo(path).absoluteFilePath());
    frame->setWindowIcon(CWorkSpaceDlg::ImageIcon(
        kind == kScript ? CWorkSpaceDlg::kImageScriptFile : CWorkSpaceDlg::kImageShellFile));
    frame->View()->LoadText(text);
    frame->View()->SetLanguage(info.language);
    frame->View()->SetWordWrap(0);
    // Before the window is added and activated, so that signals sent during activation already
    // find their receivers.
    WireView(frame);
    m_mdi->addSubWindow(frame);
    frame->showMaximized();
    m_mdi->setActiveSubWindow(frame);
    if (m_host.workSpace) {
        if (kind == kScript)
            m_host.workSpace->AddScriptNode(frame->windowTitle(), frame);
        else
            m_host.workSpace->AddShellNode(frame->windowTitle(), frame);
    }
    AddRecentFile(frame->Document()->Path());
    // Moving the focus also lets the edit commands act on the new text at once.
    frame->View()->setFocus();
    UpdateEnabling();
    return frame;
}

// To be called once for each frame: a second call would connect every signal twice. The lambdas
// have this object as context, so Qt drops the connections when it is destroyed.
void CScriptCommands::WireView(CChildFrame *frame)
{
    CQuorvaneView *view = frame->View();
    using C = FrameCommand;
    view->SetContextActions({Action(C::Undo), Action(C::Redo), nullptr, Action(C::Cut),
                             Action(C::Copy), Action(C::Paste), nullptr, Action(C::SelectAll),
                             nullptr, Action(C::Find), Action(C::FindPrevious), Action(C::FindNext),
                             Action(C::Replace)});
    connect(view, &CQuorvaneView::caretStatus, this, [this, view](const QString &text) {
        // A view in the background may still report its caret; only the current window may write
        // to the pane.
        if (!m_host.caretPane || m_mdi->currentSubWindow() != view->parentWidget())
            return;
        m_host.caretPane->m_strText = text;
        QMetaObject::invokeMethod(m_host.caretPane, &CBottomRowColShowDlg::OnShowText,
                                  Qt::QueuedConnection);
    });
    // The word under the caret goes to the application object, the find box and whichever of the
    // two dialogs is visible; a hidden dialog is left as it was. Setting the box's text also runs
    // UpdateEnabling through editTextChanged.
    connect(view, &CQuorvaneView::caretWord, this, [this](const QString &word) {
        m_strCaretWord = word;
        if (CQuorvaneApp *app = theApp())
            app->m_strCaretWord = word;
        m_findBox->setEditText(word);
        if (m_replaceDlg && m_replaceDlg->isVisible())
            m_replaceDlg->SetCaretWord(word);
        if (m_findDlg && m_findDlg->isVisible())
            m_findDlg->SetCaretWord(word);
    });
    auto update = [this] { UpdateEnabling(); };
    connect(view, &QPlainTextEdit::selectionChanged, this, update);
    connect(view, &QPlainTextEdit::modificationChanged, this, update);
    connect(view, &QPlainTextEdit::undoAvailable, this, update);
    connect(view, &QPlainTextEdit::redoAvailable, this, update);
    connect(frame, &CChildFrame::closing, this, &CScriptCommands::OnClosing);
}

// Also called directly by OnFileSaveAs, to bring language, caret display and command states in
// line with a new name. A null child, meaning that no window is active, goes straight to
// UpdateEnabling.
void CScriptCommands::OnActivated(QMdiSubWindow *child)
{
    if (auto *frame = qobject_cast<CChildFrame *>(child)) {
        // A language already set changes nothing.
        CQuorvaneView *view = frame->View();
        const QString title = frame->windowTitle();
        const int language = editor::LanguageForFileName(
            U16(title), view->GetLanguage());
        if (language != view->GetLanguage())
            view->SetLanguage(language);
        view->UpdateCaretStatus();
    } else if (child && m_host.caretPane) {
        // Other windows have no caret position to show, so the text of the previous editor is
        // removed.
        m_host.caretPane->m_strText.clear();
        QMetaObject::invokeMethod(m_host.caretPane, &CBottomRowColShowDlg::OnShowText,
                                  Qt::QueuedConnection);
    }
    // A card view opened gets its Tools entry.
    if (child && !qobject_cast<CChildFrame *>(child) && m_host.workSpace &&
        !m_host.workSpace->HasWindow(child)) {
        // Card views aren't opened through this class, so their first activation is where they are
        // noticed; HasWindow above keeps later activations from adding a second entry. A title
        // that maps to the root image gets no entry.
        const int image = CWorkSpaceDlg::ToolImage(child->windowTitle());
        if (image != CWorkSpaceDlg::kImageToolsRoot)
            m_host.workSpace->AddToolNode(child->windowTitle(), image, child);
    }
    UpdateEnabling();
}

// The tree entry goes first, while the frame still exists, so the workspace doesn't keep a pointer
// to a destroyed window.
void CScriptCommands::OnClosing(CChildFrame *frame)
{
    if (m_host.workSpace)
        m_host.workSpace->RemoveWindow(frame);
    // The frame that is closing may still be in the list, so one entry counts as none left.
    if (m_host.caretPane && m_mdi->subWindowList().size() <= 1) {
        m_host.caretPane->m_strText.clear();
        QMetaObject::invokeMethod(m_host.caretPane, &CBottomRowColShowDlg::OnShowText,
                                  Qt::QueuedConnection);
    }
    // Queued, because the closing frame may still be the current window now and the states would
    // be computed from it.
    QMetaObject::invokeMethod(this, &CScriptCommands::UpdateEnabling, Qt::QueuedConnection);
}

// CScriptBuildWorkers calls this too, before each Compile and Run. Without an active script or
// shell window only the command states are refreshed.
void CScriptCommands::OnFileSave()
{
    if (CChildFrame *frame = ActiveScriptFrame())
        frame->SaveTo(frame->Document()->Path());
    UpdateEnabling();
}

void CScriptCommands::OnFileSaveAs()
{
    CChildFrame *frame = ActiveScriptFrame();
    if (!frame)
        return;
    const QString path =
        filechooser::SaveFile(m_host.window, QStringLiteral("Save As"), frame->Document()->Path(),
                              QStringLiteral("*.js (*.js *.JS)"));
    if (path.isEmpty() || !frame->SaveTo(path))
        return;
    // The window now shows the new file: its title, entries and language follow it.
    frame->SetFile(path);
    if (m_host.workSpace) {
        // Removed and added again rather than renamed, because the kind may have changed: "a.qrvl"
        // saved as "b.js" moves from the shell nodes to the script nodes. A name of neither kind
        // goes under the scripts.
        m_host.workSpace->RemoveWindow(frame);
        if (KindOfName(frame->windowTitle()) == kShell)
            m_host.workSpace->AddShellNode(frame->windowTitle(), frame);
        else
            m_host.workSpace->AddScriptNode(frame->windowTitle(), frame);
    }
    OnActivated(frame);
}

// Takes any current window, card views included, unlike Save and Save As.
void CScriptCommands::OnFileClose()
{
    if (QMdiSubWindow *child = m_mdi->currentSubWindow())
        child->close();
}

// Newest first. Empty entries are skipped, so a position in the list needn't match the key's
// number: with only File1 and File3 set, File3 is at index 1.
QStringList CScriptCommands::RecentFiles() const
{
    const auto settings = profile::Open();
    QStringList files;
    for (int i = 1; i <= kRecentFiles; ++i) {
        const QString file =
            settings->value(QStringLiteral("Recent File List/File%1").arg(i)).toString();
        if (!file.isEmpty())
            files << file;
    }
    return files;
}

// Moves the path to the front without leaving a double: A, B, C with B added becomes B, A, C.
// Paths are compared as plain text.
void CScriptCommands::AddRecentFile(const QString &path)
{
    QStringList files = RecentFiles();
    files.removeAll(path);
    files.prepend(path);
    const auto settings = profile::Open();
    for (int i = 1; i <= kRecentFiles; ++i) {
        const QString key = QStringLiteral("Recent File List/File%1").arg(i);
        // Keys past the end of the list are removed so that no old entry survives there; a path
        // beyond kRecentFiles is simply not written and drops out.
        if (i <= files.size())
            settings->setValue(key, files.at(i - 1));
        else
            settings->remove(key);
    }
    RefreshRecentMenu();
}

void CScriptCommands::RefreshRecentMenu()
{
    if (!m_host.fileMenu)
        return;
    // Deleting a QAction also takes it out of the menu, so the old entries need no separate
    // removal.
    qDeleteAll(m_recentActions);
    m_recentActions.clear();
    const QStringList files = RecentFiles();
    for (int i = 0; i < files.size(); ++i) {
        // The digit becomes the access key, as in "&1 /w/a.js". The path is filled in last, so a
        // "%1" inside it isn't taken for a placeholder.
        auto *action = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(files.at(i)), this);
        connect(action, &QAction::triggered, this, [this, i] { OpenRecentFile(i); });
        m_host.fileMenu->insertAction(m_recentSeparator, action);
        m_recentActions << action;
    }
    m_recentSeparator->setVisible(!files.isEmpty());
}

// The handler holds an index, not a path, and the list is read again here; it may have become
// shorter since the menu was built, hence the range check.
void CScriptCommands::OpenRecentFile(int index)
{
    const QStringList files = RecentFiles();
    if (index < 0 || index >= files.size())
        return;
    const QString path = files.at(index);
    // Through Open's checks; a name of neither kind opens as a script.
    OpenFile(path, KindOfName(QFileInfo(path).fileName()) == kShell ? kShell : kScript);
}

// The slot is called by name, which works because the Qt text widgets and QLineEdit share the
// names undo, redo, cut, copy, paste and selectAll. A focused text field such as the find box
// takes the command; otherwise the active editor does. Without an active script or shell window
// nothing happens, even if a text field has the focus.
void CScriptCommands::OnEdit(const char *slot)
{
    if (!ActiveScriptFrame())
        return;
    QWidget *focus = QApplication::focusWidget();
    QObject *target = nullptr;
    if (qobject_cast<QPlainTextEdit *>(focus) || qobject_cast<QTextEdit *>(focus) ||
        qobject_cast<QLineEdit *>(focus))
        target = focus;
    else
        target = ActiveEditor();
    if (target)
        QMetaObject::invokeMethod(target, slot);
    // The command may have come while something other than a text field had the focus; the editor
    // takes it so that typing acts on the new selection.
    if (target == ActiveEditor() && qstrcmp(slot, "selectAll") == 0)
        ActiveEditor()->setFocus();
}

void CScriptCommands::OnFindNext()
{
    FindWithBox(true);
}

void CScriptCommands::OnFindLast()
{
    FindWithBox(false);
}

// Shared by both directions. An empty box or a missing editor ends the call before anything is
// stored.
void CScriptCommands::FindWithBox(bool down)
{
    CSynEditView *view = ActiveEditor();
    const QString text = m_findBox->currentText();
    if (!view || text.isEmpty())
        return;
    // The options the Find dialog stores.
    const auto settings = profile::Open();
    // A setting that was never stored reads as 0, so case and whole-word matching start switched
    // off.
    const editor::FindOptions options{
        settings->value(QStringLiteral("CFindDlg/Case"), 0).toInt() != 0,
        settings->value(QStringLiteral("CFindDlg/WholeWord"), 0).toInt() != 0};
    m_findBox->AddToMRU(text);
    // Set again because changing the drop-down list can change the edit text.
    m_findBox->setEditText(text);
    settings->setValue(QStringLiteral("CFind/str"), text);
    SearchInView(view, text, down, options, m_host.window, QStringLiteral("Find"));
}

CFindDlg *CScriptCommands::ShowFindDialog()
{
    // Created at first use and kept for later calls. The dialog gets a function instead of a view,
    // so each lookup yields the editor active at that moment, or null.
    if (!m_findDlg)
        m_findDlg = new CFindDlg([this] { return ActiveEditor(); }, m_host.window);
    m_findDlg->show();
    m_findDlg->raise();
    m_findDlg->activateWindow();
    return m_findDlg;
}

CReplaceDlg *CScriptCommands::ShowReplaceDialog()
{
    // Built like the Find dialog, with its own lookup of the active editor.
    if (!m_replaceDlg)
        m_replaceDlg = new CReplaceDlg([this] { return ActiveEditor(); }, m_host.window);
    m_replaceDlg->show();
    m_replaceDlg->raise();
    m_replaceDlg->activateWindow();
    return m_replaceDlg;
}

void CScriptCommands::OnEditorFont()
{
    CSynEditView *view = ActiveEditor();
    if (!view)
        return;
    // Opens with the active view's font; a cancelled dialog gives no value and changes nothing.
    const std::optional<QFont> font = filechooser::Font(m_host.window, view->font());
    if (!font)
        return;
    // One record, based on the active view's, goes to all open script and shell windows, so they
    // end up with the same font.
    const EditorFont lf = FontRecord(*font, view->EditorFontRecord());
    for (CChildFrame *frame : ScriptFrames())
        if (KindOfName(frame->windowTitle()) != 0)
            frame->View()->SetEditorFont(lf);
}

// The single place where these commands are switched on and off. It works everything out again
// from the current state, so it may be called at any time and in any order.
void CScriptCommands::UpdateEnabling()
{
    // Focus changes arrive while the frame's children are destroyed.
    if (!m_mdi || !m_findBox)
        return;
    using C = FrameCommand;
    CChildFrame *frame = ActiveScriptFrame();
    CSynEditView *view = frame ? frame->View() : nullptr;
    const bool script = view != nullptr;
    auto set = [this](FrameCommand c, bool on) {
        if (QAction *a = Action(c))
            a->setEnabled(on);
    };
    QWidget *focus = QApplication::focusWidget();
    // While a line edit such as the find box has the focus, Undo and Redo follow its history
    // instead of the document's, matching where OnEdit would send them.
    auto *line = qobject_cast<QLineEdit *>(focus);
    const bool hasSelection = script && view->textCursor().hasSelection();
    set(C::Close, m_mdi->currentSubWindow() != nullptr);
    set(C::Save, script && view->IsModified());
    set(C::SaveAs, script);
    set(C::Undo, script && (line ? line->isUndoAvailable() : view->document()->isUndoAvailable()));
    set(C::Redo, script && (line ? line->isRedoAvailable() : view->document()->isRedoAvailable()));
    set(C::Cut, hasSelection);
    set(C::Copy, hasSelection);
    // mimeData can be null, so it is checked before hasText.
    const QMimeData *clip = QApplication::clipboard()->mimeData();
    set(C::Paste, script && clip && clip->hasText());
    for (FrameCommand c : {C::SelectAll, C::Indent, C::Outdent, C::CommentLines, C::UncommentLines,
                           C::Find, C::Replace, C::EditorFont})
        set(c, script);
    const bool findText = script && !m_findBox->currentText().isEmpty();
    set(C::FindNext, findText);
    set(C::FindPrevious, findText);
    // The two print actions exist only if the host supplied a File menu, and they are created
    // together, so one check covers both.
    if (m_print) {
        m_print->setEnabled(script);
        m_printPreview->setEnabled(script);
    }
    // Clearing a filled box fires editTextChanged and enters this method once more; in that nested
    // call the text is already empty and no further signal follows.
    if (!script)
        m_findBox->setEditText(QString());
    m_findBox->setEnabled(script);
}
