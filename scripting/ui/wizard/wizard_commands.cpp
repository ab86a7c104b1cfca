/*
 * Connects the frame's "new file" and "auto script" actions to their dialogs. AttachWizardCommands
 * creates the handler object, enables each action that exists and binds it. The two new-file
 * handlers run a dialog, create the file on disk, then have the script commands open it by path.
 * OnInsertSnippet checks that the focus is in a script editor, runs one wizard page in a sheet
 * and, once that is accepted, inserts the page's fragment at the cursor. Cancelling a dialog
 * changes nothing.
 */
#include "scripting/ui/wizard/wizard_commands.h"

#include "app/frame_commands.h"
#include "app/main_frame.h"
#include "app/script_commands.h"
#include "scripting/ui/child_frame.h"
#include "scripting/ui/quorvane_doc.h"
#include "scripting/ui/syn_edit_view.h"
#include "scripting/ui/wizard/automation_sheet.h"
#include "scripting/ui/wizard/install_app_instance_page.h"
#include "scripting/ui/wizard/load_applet_config_page.h"
#include "scripting/ui/wizard/new_script_file_dlgs.h"
#include "scripting/ui/wizard/put_key_config_page.h"
#include "scripting/ui/wizard/secure_channel_config_page.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextCursor>

#include <memory>

namespace {

// Creates the page for a snippet; kPutKey is served by the default branch, so a new Snippet value
// needs its own case or it gets the put-key page. The caller owns the result.
std::unique_ptr<CAutomationPage> MakePage(CWizardCommands::Snippet snippet)
{
    switch (snippet) {
    case CWizardCommands::kOpenSecureChannel:
        return std::make_unique<CSecureChannelConfigPage>();
    case CWizardCommands::kLoadCapFile:
        return std::make_unique<CLoadAppletConfigPage>();
    case CWizardCommands::kInstallAppInstance:
        return std::make_unique<CInstallAppInstancePage>();
    default:
        return std::make_unique<CPutKeyConfigPage>();
    }
}

// Whether an editor window shows the file at a path.
CNewFileDlgBase::IsOpen OpenIn(CScriptCommands *scripts)
{
    // The frames are listed anew at each call, so the answer is current while the dialog is open.
    // Both paths are made absolute first, so a relative and a full spelling of one file match; the
    // comparison is case-sensitive.
    return [scripts](const QString &path) {
        const QString wanted = QFileInfo(path).absoluteFilePath();
        for (CChildFrame *frame : scripts->ScriptFrames())
            if (QFileInfo(frame->Document()->Path()).absoluteFilePath() == wanted)
                return true;
        return false;
    };
}

} // namespace

CWizardCommands::CWizardCommands(CMainFrame *frame) : QObject(frame), m_frame(frame) {}

void CWizardCommands::OnNewScript()
{
    CScriptCommands *scripts = m_frame->ScriptCommands();
    CNewGPScriptFileDlg dlg(m_frame);
    // Must be set before exec, since the dialog can use the check only while it runs.
    dlg.SetIsOpen(OpenIn(scripts));
    if (dlg.exec() != QDialog::Accepted)
        return;
    // NewOnly: a file that appeared since the dialog's check is never written over.
    QFile file(dlg.Path());
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    const std::string &text = dlg.ScriptText();
    // The file is not opened in text mode, so the script's CR LF line ends are written unchanged
    // and the byte count can be compared directly with the text's size.
    const bool written = file.write(text.data(), static_cast<qint64>(text.size())) ==
                         static_cast<qint64>(text.size());
    // Closing flushes the buffered bytes, so OpenFile, which gets only the path, finds the content
    // on disk.
    file.close();
    if (written)
        scripts->OpenFile(dlg.Path(), CScriptCommands::kScript);
}

void CWizardCommands::OnNewShell()
{
    CScriptCommands *scripts = m_frame->ScriptCommands();
    CNewFileDlg dlg(m_frame);
    dlg.SetIsOpen(OpenIn(scripts));
    if (dlg.exec() != QDialog::Accepted)
        return;
    // Append: a missing file is created, an existing one keeps its content and opens with it.
    QFile file(dlg.Path());
    if (!file.open(QIODevice::Append))
        return;
    file.close();
    scripts->OpenFile(dlg.Path(), CScriptCommands::kShell);
}

void CWizardCommands::OnInsertSnippet(Snippet snippet, QWidget *focus)
{
    CScriptCommands *scripts = m_frame->ScriptCommands();
    CChildFrame *child = scripts->ActiveScriptFrame();
    CSynEditView *view = scripts->ActiveEditor();
    // The focus may be the editor itself or a child widget inside it. Focus elsewhere, such as in
    // another pane, ends the command before a dialog appears.
    if (!child || !view || !focus || (focus != view && !view->isAncestorOf(focus)))
        return;
    // The test is case-sensitive: "a.js" passes, "a.JS" and a shell file do not.
    if (!QFileInfo(child->Document()->Path()).fileName().endsWith(QStringLiteral(".js")))
        return;
    // The page is owned here and the list gets a bare pointer, so the page outlives the sheet and
    // its fragment can still be read after the sheet is gone.
    std::unique_ptr<CAutomationPage> page = MakePage(snippet);
    page->SetPageIndex(0);
    page->SetPageCount(1);
    AutomationPageList list;
    list.Add(page.get());
    bool finished = false;
    {
        CNewGPScriptAutomationSheet sheet(
            QString::fromLatin1(CNewGPScriptAutomationSheet::kCaption), list, m_frame, 0);
        sheet.SetSinglePage(1);
        finished = sheet.exec() == QDialog::Accepted;
    }
    if (!finished)
        return;
    // Fragments use CR LF, while the cursor needs just one LF to start a new text block:
    // "try\r\n{" goes in as "try\n{".
    QString text = QString::fromStdString(page->Fragment());
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // One edit block: a single undo takes the whole fragment out again.
    QTextCursor cursor = view->textCursor();
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    // textCursor() returned a copy, so it has to be set back for the caret to land behind the
    // inserted text.
    view->setTextCursor(cursor);
}

CWizardCommands *AttachWizardCommands(CMainFrame *frame)
{
    auto *commands = new CWizardCommands(frame);
    using C = FrameCommand;
    // An action the frame does not have is skipped, so the remaining commands still get bound.
    auto enable = [frame](C command, std::function<void()> handler) {
        QAction *action = frame->Action(command);
        if (!action)
            return;
        action->setEnabled(true);
        QObject::connect(action, &QAction::triggered, frame,
                         [handler = std::move(handler)] { handler(); });
    };
    enable(C::NewScript, [commands] { commands->OnNewScript(); });
    enable(C::NewShell, [commands] { commands->OnNewShell(); });
    const std::pair<C, CWizardCommands::Snippet> snippets[] = {
        {C::AutoOpenSecureChannel, CWizardCommands::kOpenSecureChannel},
        {C::AutoLoadCapFile, CWizardCommands::kLoadCapFile},
        {C::AutoInstallAppInstance, CWizardCommands::kInstallAppInstance},
        {C::AutoPutKey, CWizardCommands::kPutKey}};
    for (const auto &[command, snippet] : snippets)
        enable(command, [commands, snippet] {
            // The focus widget is read when the action fires, before the sheet opens and takes the
            // focus.
            commands->OnInsertSnippet(snippet, QApplication::focusWidget());
        });
    return commands;
}
