// The script editor's windows offscreen: colouring, painting, the file commands, the Work Space
// pane and the find and replace dialogs, driven through the main frame's commands.
#include "app/file_chooser.h"
#include "app/main_frame.h"
#include "app/script_commands.h"
#include "controls/flat_check_box.h"
#include "controls/mru_combo_box.h"
#include "platform/ini/ini_file.h"
#include "platform/profile/app_profile.h"
#include "scripting/ui/child_frame.h"
#include "scripting/ui/find_dlg.h"
#include "scripting/ui/quorvane_doc.h"
#include "scripting/ui/quorvane_view.h"
#include "scripting/ui/work_space_dlg.h"
#include "tests/support/gui_test.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMdiArea>
#include <QRadioButton>
#include <QTest>
#include <QTextBlock>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <set>

namespace {

// A file that cannot be opened gives a marker text, so a comparison does not mistake it for an
// empty file.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Creates the missing folders and replaces an existing file. The ASSERT leaves this helper but not
// the calling test. The file closes when f goes out of scope, so the bytes are written before the
// test opens it.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Types a line at the end of the text.
void AppendLine(CSynEditView *view, const char *text)
{
    // A cursor of its own on the document finds the end of the text wherever the view's caret
    // stands. The edit goes through the document, so it marks it as modified and can be undone.
    QTextCursor cur(view->document());
    cur.movePosition(QTextCursor::End);
    cur.insertText(QString::fromLatin1(text) + QLatin1Char('\n'));
}

// The colour the highlighter gave the character at column of line.
QColor ColourAt(CSynEditView *view, int line, int column)
{
    // The highlighter's colours live in the block's layout, not in the text's own character
    // formats, so they are looked up there.
    const QTextBlock block = view->document()->findBlockByNumber(line);
    for (const QTextLayout::FormatRange &f : block.layout()->formats())
        if (column >= f.start && column < f.start + f.length)
            return f.format.foreground().color();
    // No range covers the column. Two such invalid colours compare equal, so comparing two results
    // proves little unless one of them is also checked against a known colour.
    return {};
}

// Each test gets its own main frame with the dialogs replaced: the file chooser answers from
// m_chosenPath and m_chosenFont, message boxes answer with m_answer, and both are recorded. A test
// sets the answers first, then triggers a command and looks at the files, the view and the
// records.
class EditorTest : public testing_support::GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        // The section starts empty, so there is no stored folder until a test opens a file.
        WriteSysConfig("[OpenPath]\r\n");
        // The request is recorded before the answer is built, so tests can check the folder a
        // chooser would have started in. The handler captures this and must not outlive the
        // fixture.
        filechooser::SetHandler([this](const filechooser::Request &r) {
            m_requests.push_back(r);
            filechooser::Answer a;
            a.path = m_chosenPath;
            a.font = m_chosenFont;
            return a;
        });
        m_frame = std::make_unique<CMainFrame>();
        m_frame->Create();
        m_commands = m_frame->ScriptCommands();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use m_commands
        // without checking it again.
        ASSERT_NE(m_commands, nullptr);
    }
    void TearDown() override
    {
        // With No as the answer, modified windows close without writing their files. With Yes, a
        // save that fails would keep its window open.
        m_answer = QMessageBox::No;
        m_frame->MdiArea()->closeAllSubWindows();
        // The frame goes while the chooser handler and the base fixture are still in place, so
        // nothing it does on the way out meets a real dialog.
        m_frame.reset();
        filechooser::SetHandler({});
        GuiTest::TearDown();
    }
    // Stands in for the user: it keeps the text and the caption and returns the prepared answer at
    // once, so no test waits for a click.
    QMessageBox::StandardButton OnMessageBox(const msgbox::Request &r) override
    {
        m_boxes.push_back(r.text);
        m_captions.push_back(r.caption);
        return m_answer;
    }

    QString File(const QString &name) const { return m_home.filePath(name); }
    CChildFrame *Open(const QString &path)
    {
        // Follows the menu's split into shell and script files by the extension, in any letter
        // case; every other name opens as a script.
        const bool shell = path.endsWith(QLatin1String(".qrvl"), Qt::CaseInsensitive);
        return m_commands->OpenFile(path,
                                    shell ? CScriptCommands::kShell : CScriptCommands::kScript);
    }
    // Triggering the frame's action runs a command as the menu would, and its enabled state can be
    // read from the same object.
    QAction *Action(FrameCommand c) const { return m_frame->Action(c); }

    std::unique_ptr<CMainFrame> m_frame;
    CScriptCommands *m_commands = nullptr;
    std::vector<QString> m_boxes;
    // Filled together with m_boxes, so the same index belongs to the same box until a test clears
    // one of the two lists.
    std::vector<QString> m_captions;
    std::vector<filechooser::Request> m_requests;
    // Questions are answered with Yes unless a test sets something else, which includes the offer
    // to search again.
    QMessageBox::StandardButton m_answer = QMessageBox::Yes;
    QString m_chosenPath;
    // Left empty, the chooser answers without a font.
    std::optional<QFont> m_chosenFont;
};

TEST_F(EditorTest, BlockCommentOpenedOnLineOneColoursTheLinesBelow)
{
    WriteBytes(File("c.js"), "var a;\nvar b;\nvar c;\n");
    CChildFrame *frame = Open(File("c.js"));
    ASSERT_NE(frame, nullptr);
    CSynEditView *view = frame->View();
    const QColor comment = view->Colour(view->Settings().m_colors.m_clrCommentColor);
    // Taken before the edit, so the last check can prove that the very same colour comes back.
    const QColor keyword = ColourAt(view, 2, 0);
    EXPECT_NE(keyword, comment);
    QTextCursor cur(view->document());
    // A new cursor stands at position 0, so the comment opens on the first line. The lines checked
    // next are not edited themselves; they change only if the open comment is carried down to
    // them.
    cur.insertText(QStringLiteral("/*"));
    EXPECT_EQ(ColourAt(view, 1, 0), comment);
    EXPECT_EQ(ColourAt(view, 2, 0), comment);
    cur.setPosition(0);
    cur.setPosition(2, QTextCursor::KeepAnchor);
    cur.removeSelectedText();
    EXPECT_EQ(ColourAt(view, 2, 0), keyword);
}

TEST_F(EditorTest, LinesFarBelowAreColouredWithTheStatesAboveThem)
{
    // One comment opened at the top and not closed covers 3000 lines, far more than fit into the
    // window.
    QByteArray text = "/* opened on line 1\n";
    for (int i = 0; i < 3000; ++i)
        text += "var inside" + QByteArray::number(i) + ";\n";
    WriteBytes(File("long.js"), text);
    CChildFrame *frame = Open(File("long.js"));
    ASSERT_NE(frame, nullptr);
    CSynEditView *view = frame->View();
    m_frame->resize(1000, 700);
    m_frame->show();
    const QColor comment = view->Colour(view->Settings().m_colors.m_clrCommentColor);
    view->moveCursor(QTextCursor::End);
    view->ensureCursorVisible();
    // Grabbing the view makes it paint, so the lines in sight are brought up to date before their
    // colours are read.
    view->grab(); // paints
    // The text ends with a line break, so the last line is empty. Counted from 0, the last line
    // with text is the count minus 2.
    const int last = view->LineCount() - 2;
    // Proves that the view really scrolled; otherwise the colour check would not concern lines far
    // below.
    EXPECT_GT(view->FirstVisibleLine(), 2000);
    EXPECT_EQ(ColourAt(view, last, 0), comment);
    // Closing the comment on line 1 recolours the lines in sight.
    QTextCursor cur(view->document());
    cur.movePosition(QTextCursor::EndOfBlock);
    cur.insertText(QStringLiteral(" */"));
    view->grab();
    EXPECT_NE(ColourAt(view, last, 0), comment);
    // The inside lines start with var, so outside the comment they must show the language's
    // keyword colour and not just any other.
    EXPECT_EQ(ColourAt(view, last, 0), view->Colour(view->Settings().m_colors.m_clrSyntaxColorLan));
    m_frame->hide();
}

TEST_F(EditorTest, ColoursLandOnTheirCharactersAfterNonAsciiText)
{
    // The two accented letters take two bytes each but one character; the emoji takes four bytes
    // and two characters. The closing quote is byte 15 but character 11, so colours placed by byte
    // would land four columns too far right.
    WriteBytes(File("u.js"), "s = \"gr\xC3\xBC\xC3\x9F\xF0\x9F\x98\x80\"; var t;\nvar u;\n");
    CChildFrame *frame = Open(File("u.js"));
    ASSERT_NE(frame, nullptr);
    CSynEditView *view = frame->View();
    const QString line = view->document()->firstBlock().text();
    const int var = int(line.indexOf(QStringLiteral("var")));
    ASSERT_GT(var, 0);
    // The var on the plain second line is the reference for the one behind the non-ASCII text.
    EXPECT_EQ(ColourAt(view, 0, var), ColourAt(view, 1, 0));
    EXPECT_EQ(ColourAt(view, 0, var - 3),
              view->Colour(view->Settings().m_colors.m_clrStringColor)); // the closing quote
}

TEST_F(EditorTest, TwoWindowsKeepTheirLanguagesColours)
{
    WriteBytes(File("a.js"), "var x = 1;\n");
    WriteBytes(File("b.qrvl"), "SELECT A000000003000000\n");
    CChildFrame *script = Open(File("a.js"));
    CChildFrame *shell = Open(File("b.qrvl"));
    ASSERT_TRUE(script && shell);
    EXPECT_EQ(script->View()->GetLanguage(), 18);
    EXPECT_EQ(shell->View()->GetLanguage(), 37);
    const EditorColors &colours = script->View()->Settings().m_colors;
    const QColor keyword = ColourAt(script->View(), 0, 0);
    // Which of the two keyword colours var gets is left open; the point is that it is one of them
    // and later stays the same.
    EXPECT_TRUE(keyword == script->View()->Colour(colours.m_clrSyntaxColor) ||
                keyword == script->View()->Colour(colours.m_clrSyntaxColorLan));
    const QColor shellKeyword = ColourAt(shell->View(), 0, 0);
    m_frame->MdiArea()->setActiveSubWindow(script);
    m_frame->MdiArea()->setActiveSubWindow(shell);
    // The shell window was activated last. Rules shared by both windows would now colour the
    // script with the shell's language.
    script->View()->SetLanguage(18); // recoloured with its own rules
    EXPECT_EQ(ColourAt(script->View(), 0, 0), keyword);
    EXPECT_EQ(ColourAt(shell->View(), 0, 0), shellKeyword);
}

TEST_F(EditorTest, GrabWithEveryMarkerShowsTheirColours)
{
    WriteBytes(File("m.js"), "a\tb\nc\td\n");
    CChildFrame *frame = Open(File("m.js"));
    ASSERT_NE(frame, nullptr);
    CSynEditView *view = frame->View();
    m_frame->resize(1000, 700);
    m_frame->show();
    // With every marker on, the grabbed image should contain the colour of each one.
    view->SetMarkers(true, true, true, true, true);
    QTextCursor cur(view->document());
    cur.setPosition(0);
    // Selects "a", the TAB and "b", so the selection background is in the image as well.
    cur.setPosition(3, QTextCursor::KeepAnchor);
    view->setTextCursor(cur);
    const QImage image = view->grab().toImage();
    std::set<QRgb> colours;
    // Collects each colour in the image without its alpha. The check then needs no pixel
    // positions, which would depend on the font.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y) & 0xFFFFFF);
    const EditorColors &c = view->Settings().m_colors;
    for (ColorRef ref : {c.m_clrTab, c.m_clrBKSelText, c.m_clrLinNumberSep, c.m_clrLineEnd,
                         c.m_clrLinNumberBkColor})
        EXPECT_TRUE(colours.count(view->Colour(ref).rgb() & 0xFFFFFF)) << std::hex << ref;
    m_frame->hide();
}

TEST_F(EditorTest, OpeningAFileTwiceKeepsOneWindow)
{
    WriteBytes(File("twice.js"), "x\n");
    ASSERT_NE(Open(File("twice.js")), nullptr);
    // The second call returns null instead of the window that is already there, so callers have to
    // expect null for a file that is open.
    EXPECT_EQ(Open(File("twice.js")), nullptr);
    EXPECT_EQ(m_frame->MdiArea()->subWindowList().size(), 1);
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], QStringLiteral("this script file was opened"));
    EXPECT_EQ(m_captions[0], QStringLiteral("Repeat open"));
}

TEST_F(EditorTest, UnreadableFileOpensNoWindow)
{
    EXPECT_EQ(Open(File("missing.js")), nullptr);
    EXPECT_TRUE(m_frame->MdiArea()->subWindowList().isEmpty());
    ASSERT_EQ(m_boxes.size(), 1u);
    // The text after the colon gives the reason and may differ between systems, so only the start
    // is compared.
    EXPECT_TRUE(m_boxes[0].startsWith(QStringLiteral("Cannot open ") + File("missing.js") +
                                      QStringLiteral(": ")));
}

TEST_F(EditorTest, OpenWritesTheFolderToOpenPath)
{
    WriteBytes(File("sub/o.js"), "x\n");
    m_chosenPath = File("sub/o.js");
    Action(FrameCommand::OpenScript)->trigger();
    ASSERT_NE(m_commands->ActiveScriptFrame(), nullptr);
    // Scripts and shell files keep their folders under separate keys, GPScript and QUORShell, and
    // the folder is stored without the file name.
    EXPECT_EQ(QString::fromStdString(
                  ini::GetString(ini::SysConfigPath(), "OpenPath", "GPScript", "", 1024)),
              File("sub"));
    WriteBytes(File("shells/s.qrvl"), "x\n");
    m_chosenPath = File("shells/s.qrvl");
    Action(FrameCommand::OpenShell)->trigger();
    EXPECT_EQ(m_requests.back().start, QDir::currentPath()); // nothing stored for shells yet
    EXPECT_EQ(QString::fromStdString(
                  ini::GetString(ini::SysConfigPath(), "OpenPath", "QUORShell", "", 1024)),
              File("shells"));
    // The chosen path is still the shell file, which is open already. What matters is the start
    // folder, which must be the one of the last script and not of the shell file.
    Action(FrameCommand::OpenScript)->trigger();
    EXPECT_EQ(m_requests.back().start, File("sub"));
    EXPECT_EQ(m_commands->RecentFiles().first(), File("shells/s.qrvl"));
}

TEST_F(EditorTest, SameNamedFilesOfTwoFoldersSaveApart)
{
    // Both windows show the name a.js, so a save that went by the title or the bare name could
    // write into the wrong folder.
    WriteBytes(File("one/a.js"), "one\n");
    WriteBytes(File("two/a.js"), "two\n");
    CChildFrame *first = Open(File("one/a.js"));
    CChildFrame *second = Open(File("two/a.js"));
    ASSERT_TRUE(first && second);
    AppendLine(first->View(), "first");
    AppendLine(second->View(), "second");
    m_frame->MdiArea()->setActiveSubWindow(first);
    Action(FrameCommand::Save)->trigger();
    m_frame->MdiArea()->setActiveSubWindow(second);
    Action(FrameCommand::Save)->trigger();
    EXPECT_EQ(ReadBytes(File("one/a.js")), "one\nfirst\n");
    EXPECT_EQ(ReadBytes(File("two/a.js")), "two\nsecond\n");
    // Closing the window that is not active removes only its own entries.
    EXPECT_EQ(m_frame->WorkSpace()->Entries(CWorkSpaceDlg::kPageScript).size(), 2);
    // The first window was saved just before, so it closes without a question although the second
    // one is active.
    first->close();
    EXPECT_EQ(m_frame->WorkSpace()->Entries(CWorkSpaceDlg::kPageScript),
              QStringList{QStringLiteral("a.js")});
    // The remaining entry a.js could belong to either window by its name; HasWindow proves that it
    // is the second one's.
    EXPECT_TRUE(m_frame->WorkSpace()->HasWindow(second));
}

TEST_F(EditorTest, SaveAsThenSaveWritesTheNewFile)
{
    WriteBytes(File("old.js"), "x\r\n");
    CChildFrame *frame = Open(File("old.js"));
    ASSERT_NE(frame, nullptr);
    AppendLine(frame->View(), "y");
    m_chosenPath = File("new.js");
    Action(FrameCommand::SaveAs)->trigger();
    // The file came with CR LF, so the line added with a plain line feed is written with CR LF
    // too.
    EXPECT_EQ(ReadBytes(File("new.js")), "x\r\ny\r\n");
    AppendLine(frame->View(), "z");
    Action(FrameCommand::Save)->trigger();
    // After Save As the window belongs to the new file: Save writes there, the old file keeps its
    // bytes and the title follows.
    EXPECT_EQ(ReadBytes(File("new.js")), "x\r\ny\r\nz\r\n");
    EXPECT_EQ(ReadBytes(File("old.js")), "x\r\n");
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("new.js"));
}

TEST_F(EditorTest, FailedSaveKeepsTheFlagAndTheWindow)
{
    WriteBytes(File("gone/f.js"), "x\n");
    CChildFrame *frame = Open(File("gone/f.js"));
    ASSERT_NE(frame, nullptr);
    AppendLine(frame->View(), "y");
    // With the folder gone the file cannot be written, which makes the save fail for certain.
    ASSERT_TRUE(QDir(File("gone")).removeRecursively());
    Action(FrameCommand::Save)->trigger();
    // The text is not on disk, so the flag must stay set; otherwise the window could close without
    // asking and lose it.
    EXPECT_TRUE(frame->View()->IsModified());
    ASSERT_FALSE(m_boxes.empty());
    EXPECT_TRUE(m_boxes.back().startsWith(QStringLiteral("Cannot save ")));
    EXPECT_FALSE(QFile::exists(File("gone/f.js")));
    // Closing: Yes, the save fails again, the window stays.
    m_answer = QMessageBox::Yes;
    // A refused close returns false. TearDown later answers No, which lets the window go.
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(m_frame->MdiArea()->subWindowList().size(), 1);
}

TEST_F(EditorTest, CloseAsksToSaveScriptsAndShellFiles)
{
    for (const char *name : {"k.js", "k.qrvl"}) {
        // Runs both kinds of file with both answers. Each pass writes the file anew, so the result
        // of an earlier Yes cannot pass for that of a No.
        for (bool yes : {false, true}) {
            const QString path = File(QString::fromLatin1(name));
            WriteBytes(path, "x\n");
            CChildFrame *frame = Open(path);
            ASSERT_NE(frame, nullptr);
            AppendLine(frame->View(), "y");
            // Emptied for each pass, so the count of one proves that closing asks once and that no
            // other box appears.
            m_boxes.clear();
            m_answer = yes ? QMessageBox::Yes : QMessageBox::No;
            Action(FrameCommand::Close)->trigger();
            QCoreApplication::processEvents();
            ASSERT_EQ(m_boxes.size(), 1u) << name;
            EXPECT_EQ(
                m_boxes[0],
                QStringLiteral("This script file has been modified, do you want to save it?"));
            EXPECT_EQ(ReadBytes(path), yes ? QByteArray("x\ny\n") : QByteArray("x\n")) << name;
            // The sub-window may leave the list a little after the close, so this waits up to two
            // seconds instead of checking once.
            EXPECT_TRUE(
                WaitFor([&] { return m_frame->MdiArea()->subWindowList().isEmpty(); }, 2000));
            EXPECT_TRUE(m_frame->WorkSpace()->Entries(CWorkSpaceDlg::kPageAll).isEmpty());
        }
    }
}

TEST_F(EditorTest, LineEndsAndBytesRoundTrip)
{
    // Covers LF, CR LF, no line break at the end, and bytes that are not valid UTF-8 with either
    // line end. Opening and saving without an edit must give back the same bytes.
    const QByteArray cases[] = {"lf only\nsecond\n", "crlf\r\nsecond\r\n", "no end",
                                "caf\xE9 \xFF\xFE\r\n\x80x\r\n", "caf\xE9\nlf\n"};
    for (const QByteArray &bytes : cases) {
        WriteBytes(File("r.js"), bytes);
        CChildFrame *frame = Open(File("r.js"));
        ASSERT_NE(frame, nullptr);
        ASSERT_TRUE(frame->SaveTo(File("r.js")));
        EXPECT_EQ(ReadBytes(File("r.js")), bytes);
        // All cases use the same path, and a file still open would be refused when opened again.
        frame->close();
        QCoreApplication::processEvents();
    }
    // A new line in an LF file keeps LF.
    WriteBytes(File("lf.js"), "a\n");
    CChildFrame *frame = Open(File("lf.js"));
    AppendLine(frame->View(), "b");
    ASSERT_TRUE(frame->SaveTo(File("lf.js")));
    EXPECT_EQ(ReadBytes(File("lf.js")), "a\nb\n");
    // New documents get CR LF.
    CQuorvaneDoc doc;
    EXPECT_EQ(doc.Encode(QStringLiteral("a\nb")), "a\r\nb");
}

TEST_F(EditorTest, WorkSpaceTreesAndDoubleClickRules)
{
    WriteBytes(File("w.js"), "x\n");
    // The extension in capitals tests the pages against each other: the script page lists W2.JS,
    // but a double-click there gives no window, while the same entry on the first page gives its
    // window.
    WriteBytes(File("W2.JS"), "x\n");
    WriteBytes(File("w.qrvl"), "x\n");
    CChildFrame *js = Open(File("w.js"));
    CChildFrame *upper = Open(File("W2.JS"));
    CChildFrame *shell = Open(File("w.qrvl"));
    ASSERT_TRUE(js && upper && shell);
    CWorkSpaceDlg *ws = m_frame->WorkSpace();
    EXPECT_EQ(
        ws->Entries(CWorkSpaceDlg::kPageAll),
        (QStringList{QStringLiteral("w.js"), QStringLiteral("W2.JS"), QStringLiteral("w.qrvl")}));
    EXPECT_EQ(ws->Entries(CWorkSpaceDlg::kPageScript),
              (QStringList{QStringLiteral("w.js"), QStringLiteral("W2.JS")}));
    EXPECT_EQ(ws->Entries(CWorkSpaceDlg::kPageShell), QStringList{QStringLiteral("w.qrvl")});
    // Files hang under the page's root in the order they were opened, so row 1 is W2.JS on both
    // the first and the script page.
    auto item = [ws](int page, int row) { return ws->Tree(page)->topLevelItem(0)->child(row); };
    EXPECT_EQ(
        ws->DoubleClickTarget(CWorkSpaceDlg::kPageScript, item(CWorkSpaceDlg::kPageScript, 0)), js);
    EXPECT_EQ(
        ws->DoubleClickTarget(CWorkSpaceDlg::kPageScript, item(CWorkSpaceDlg::kPageScript, 1)),
        nullptr);
    EXPECT_EQ(ws->DoubleClickTarget(CWorkSpaceDlg::kPageAll, item(CWorkSpaceDlg::kPageAll, 1)),
              upper);
    EXPECT_EQ(ws->DoubleClickTarget(CWorkSpaceDlg::kPageShell, item(CWorkSpaceDlg::kPageShell, 0)),
              shell);
    // Roots: no window, no menu.
    EXPECT_EQ(ws->DoubleClickTarget(CWorkSpaceDlg::kPageAll, ws->Tree(0)->topLevelItem(0)),
              nullptr);
    EXPECT_EQ(ws->CloseTarget(ws->Tree(0)->topLevelItem(0)), nullptr);
    // Double-click brings the window to the front.
    emit ws->activateRequested(js);
    EXPECT_EQ(m_frame->MdiArea()->activeSubWindow(), js);
}

TEST_F(EditorTest, FindDialogKeepsItsValuesAndSharesTheToolbarList)
{
    {
        // The values are stored in a block of their own, so this settings object is gone before
        // the dialog reads them.
        const auto settings = profile::Open();
        settings->setValue(QStringLiteral("CFindDlg/WholeWord"), 1);
        settings->setValue(QStringLiteral("CFindDlg/Direction"), 0);
        settings->setValue(QStringLiteral("CFindDlg/str"), QStringLiteral("last"));
    }
    WriteBytes(File("f.js"), "alpha beta alpha\n");
    CChildFrame *frame = Open(File("f.js"));
    CFindDlg *dlg = m_commands->ShowFindDialog();
    EXPECT_TRUE(dlg->WholeWordBox()->isChecked());
    EXPECT_FALSE(dlg->CaseBox()->isChecked());
    // The stored direction 0 means up; choosing down and searching stores 1, as checked further
    // down.
    EXPECT_TRUE(dlg->UpButton()->isChecked());
    EXPECT_EQ(dlg->FindCombo()->currentText(), QStringLiteral("last"));
    // The caret word refills the open dialog.
    QTextCursor cur = frame->View()->textCursor();
    // Position 8 lies inside beta, which covers 6 to 9. GetWordAtCaret passes the word to the
    // dialog, where it replaces the stored "last".
    cur.setPosition(8);
    frame->View()->setTextCursor(cur);
    frame->View()->GetWordAtCaret();
    EXPECT_EQ(dlg->FindCombo()->currentText(), QStringLiteral("beta"));
    dlg->DownButton()->click();
    dlg->OnFind();
    EXPECT_EQ(frame->View()->textCursor().selectedText(), QStringLiteral("beta"));
    EXPECT_EQ(profile::Open()->value(QStringLiteral("CFindDlg/Direction")).toInt(), 1);
    // The toolbar box reloads its list from the store, so finding beta there shows that the dialog
    // and the toolbar use the same one.
    m_commands->FindBox()->LoadMRU();
    EXPECT_TRUE(m_commands->FindBox()->Entries().contains(QStringLiteral("beta")));
}

TEST_F(EditorTest, FindWrapsToTheFirstCharacter)
{
    WriteBytes(File("wrap.js"), "abc x abc\n");
    CChildFrame *frame = Open(File("wrap.js"));
    QTextCursor cur = frame->View()->textCursor();
    // The caret stands just before the second abc at 6, so the first search finds it without
    // asking.
    cur.setPosition(5);
    frame->View()->setTextCursor(cur);
    m_commands->FindBox()->setEditText(QStringLiteral("abc"));
    m_answer = QMessageBox::Yes;
    Action(FrameCommand::FindNext)->trigger();
    EXPECT_EQ(frame->View()->textCursor().selectionStart(), 6);
    Action(FrameCommand::FindNext)->trigger();
    // The first match starts at 0, so a repeated search that began one character after its new
    // start would miss it.
    EXPECT_EQ(frame->View()->textCursor().selectionStart(), 0);
    // One box for two searches: only the one that ran out of text asked.
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0],
              QStringLiteral("Cannot find the string: \"abc\", search again from the beginning?"));
    // Upward from the first character: again from the end, whose last match counts.
    Action(FrameCommand::FindPrevious)->trigger();
    EXPECT_EQ(frame->View()->textCursor().selectionStart(), 6);
    ASSERT_EQ(m_boxes.size(), 2u);
    EXPECT_EQ(m_boxes[1],
              QStringLiteral("Cannot find the string: \"abc\", search again from the end?"));
}

TEST_F(EditorTest, ReplaceDialogScopeClipboardAndReplacements)
{
    // The dialog is told to start with the scope set to the selection, although nothing is
    // selected yet.
    profile::Open()->setValue(QStringLiteral("CReplace/Selection"), 1);
    WriteBytes(File("rep.js"), "a b a\n");
    CChildFrame *frame = Open(File("rep.js"));
    QApplication::clipboard()->setText(QStringLiteral("clipped"));
    CReplaceDlg *dlg = m_commands->ShowReplaceDialog();
    EXPECT_EQ(dlg->FindCombo()->currentText(), QStringLiteral("clipped"));
    // Without a selection the dialog falls back to the whole file.
    EXPECT_TRUE(dlg->WholeFileButton()->isChecked());
    EXPECT_FALSE(dlg->SelectionButton()->isEnabled());
    dlg->FindCombo()->setEditText(QStringLiteral("a"));
    dlg->ReplaceCombo()->setEditText(QStringLiteral("aa"));
    // Replace with another text selected only finds the next match.
    QTextCursor cur = frame->View()->textCursor();
    cur.setPosition(2);
    cur.setPosition(3, QTextCursor::KeepAnchor);
    frame->View()->setTextCursor(cur);
    // The selected "b" is not the search text, so the text stays as it is and the selection moves
    // on to the "a" at 4.
    dlg->OnReplace();
    EXPECT_EQ(frame->View()->toPlainText(), QStringLiteral("a b a\n"));
    EXPECT_EQ(frame->View()->textCursor().selectionStart(), 4);
    // Now the "a" at 4 is selected, so the same call replaces it.
    dlg->OnReplace();
    EXPECT_EQ(frame->View()->toPlainText(), QStringLiteral("a b aa\n"));
    // Replace All in one pass and one undo step.
    dlg->WholeFileButton()->click();
    // Three matches, each replaced once: the four letters at the end come from two matches and not
    // from text that was just inserted.
    dlg->OnReplaceAll();
    EXPECT_EQ(frame->View()->toPlainText(), QStringLiteral("aa b aaaa\n"));
    // A single undo must bring back all three.
    frame->View()->undo();
    EXPECT_EQ(frame->View()->toPlainText(), QStringLiteral("a b aa\n"));
    // In a selection, matches at its edges are replaced too.
    cur.setPosition(0);
    // Positions 0 to 6 cover "a b aa", so the only "aa" ends exactly where the selection does.
    cur.setPosition(6, QTextCursor::KeepAnchor);
    frame->View()->setTextCursor(cur);
    // The dialog checks on a timer whether something is selected. Calling the handler directly
    // enables the button without waiting for it.
    dlg->OnScopeTimer();
    dlg->SelectionButton()->click();
    dlg->FindCombo()->setEditText(QStringLiteral("aa"));
    dlg->ReplaceCombo()->setEditText(QStringLiteral("c"));
    dlg->OnReplaceAll();
    EXPECT_EQ(frame->View()->toPlainText(), QStringLiteral("a b c\n"));
}

TEST_F(EditorTest, KeysIndentAndPairs)
{
    // The text has no line break at the end, so the caret goes behind the brace and Enter adds a
    // third TAB to the two of the line.
    WriteBytes(File("keys.js"), "\t\tif (x) {");
    CChildFrame *frame = Open(File("keys.js"));
    CSynEditView *view = frame->View();
    view->moveCursor(QTextCursor::End);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("\t\tif (x) {\n\t\t\t"));
    QTest::keyClicks(view, QStringLiteral("["));
    EXPECT_EQ(view->toPlainText(), QStringLiteral("\t\tif (x) {\n\t\t\t[]"));
    // Three TABs and the opening bracket make 4: the caret stands between the brackets.
    EXPECT_EQ(view->textCursor().positionInBlock(), 4);
    // Moves past the closing bracket. A brace opens a block only at the end of a line, as the next
    // checks expect.
    view->moveCursor(QTextCursor::EndOfBlock);
    QTest::keyClicks(view, QStringLiteral("{"));
    EXPECT_EQ(view->document()->findBlockByNumber(1).text(), QStringLiteral("\t\t\t[]{"));
    EXPECT_EQ(view->document()->findBlockByNumber(2).text(), QStringLiteral("\t\t\t\t"));
    EXPECT_EQ(view->document()->findBlockByNumber(3).text(), QStringLiteral("\t\t\t}"));
    // The caret waits on the new middle line behind its four TABs, ready for typing.
    EXPECT_EQ(view->textCursor().blockNumber(), 2);
    EXPECT_EQ(view->textCursor().positionInBlock(), 4);
}

TEST_F(EditorTest, BlockCommandsWorkOnWholeLines)
{
    WriteBytes(File("blk.js"), "a\nb\nc\n");
    CChildFrame *frame = Open(File("blk.js"));
    CSynEditView *view = frame->View();
    QTextCursor cur = view->textCursor();
    cur.setPosition(1); // inside line 1, nothing selected
    view->setTextCursor(cur);
    // Nothing is selected, so the command takes the caret's line as a whole and puts the TAB at
    // its start, not at the caret.
    Action(FrameCommand::Indent)->trigger();
    EXPECT_EQ(view->toPlainText(), QStringLiteral("\ta\nb\nc\n"));
    // Lines 1 to the start of line 3: lines 1 and 2.
    cur.setPosition(0);
    cur.setPosition(view->document()->findBlockByNumber(2).position(), QTextCursor::KeepAnchor);
    view->setTextCursor(cur);
    Action(FrameCommand::CommentLines)->trigger();
    EXPECT_EQ(view->toPlainText(), QStringLiteral("//\ta\n//b\nc\n"));
    // The selection is not set again, so it has to survive each command and still cover both
    // lines. Outdent then finds no TAB before b and leaves that line alone.
    Action(FrameCommand::UncommentLines)->trigger();
    Action(FrameCommand::Outdent)->trigger();
    EXPECT_EQ(view->toPlainText(), QStringLiteral("a\nb\nc\n"));
}

TEST_F(EditorTest, EditorFontKeepsTextFlagAndUndo)
{
    WriteBytes(File("font.js"), "x\n");
    CChildFrame *frame = Open(File("font.js"));
    CSynEditView *view = frame->View();
    // Typed at the start of the text, which gives "yx" and sets the modified flag that the font
    // must not touch.
    QTest::keyClicks(view, QStringLiteral("y"));
    ASSERT_TRUE(view->IsModified());
    QFont font(QStringLiteral("DejaVu Sans Mono"));
    font.setPixelSize(22);
    m_chosenFont = font;
    Action(FrameCommand::EditorFont)->trigger();
    // The record stores the pixel size as a negative number, so 22 pixels become -22.
    EXPECT_EQ(view->EditorFontRecord().lfHeight, -22);
    EXPECT_EQ(view->toPlainText(), QStringLiteral("yx\n"));
    EXPECT_TRUE(view->IsModified());
    // One undo must take back the typed letter. If the font change were an undo step of its own,
    // it would be undone first and the letter would stay.
    view->undo();
    EXPECT_EQ(view->toPlainText(), QStringLiteral("x\n"));
}

TEST_F(EditorTest, EnablingFollowsWindowSelectionAndModification)
{
    EXPECT_FALSE(Action(FrameCommand::Save)->isEnabled());
    EXPECT_FALSE(Action(FrameCommand::Find)->isEnabled());
    WriteBytes(File("en.js"), "abc\n");
    CChildFrame *frame = Open(File("en.js"));
    CSynEditView *view = frame->View();
    EXPECT_TRUE(Action(FrameCommand::Find)->isEnabled());
    EXPECT_TRUE(Action(FrameCommand::SaveAs)->isEnabled());
    // Save waits for a change, while Save As is available as soon as a window is open.
    EXPECT_FALSE(Action(FrameCommand::Save)->isEnabled());
    EXPECT_FALSE(Action(FrameCommand::Cut)->isEnabled());
    AppendLine(view, "d");
    EXPECT_TRUE(Action(FrameCommand::Save)->isEnabled());
    EXPECT_TRUE(Action(FrameCommand::Undo)->isEnabled());
    view->selectAll();
    EXPECT_TRUE(Action(FrameCommand::Cut)->isEnabled());
    EXPECT_TRUE(Action(FrameCommand::Copy)->isEnabled());
    QApplication::clipboard()->setText(QStringLiteral("p"));
    EXPECT_TRUE(Action(FrameCommand::Paste)->isEnabled());
    QApplication::clipboard()->clear();
    EXPECT_FALSE(Action(FrameCommand::Paste)->isEnabled());
    // A window is open, but the toolbar's find box is empty, so there is nothing to search for
    // until the next line fills it.
    EXPECT_FALSE(Action(FrameCommand::FindNext)->isEnabled());
    m_commands->FindBox()->setEditText(QStringLiteral("abc"));
    EXPECT_TRUE(Action(FrameCommand::FindNext)->isEnabled());
    m_answer = QMessageBox::No;
    frame->close();
    QCoreApplication::processEvents();
    EXPECT_FALSE(Action(FrameCommand::Find)->isEnabled());
    // With the last window gone the find box is emptied and disabled.
    EXPECT_TRUE(m_commands->FindBox()->currentText().isEmpty());
    EXPECT_FALSE(m_commands->FindBox()->isEnabled());
}

TEST_F(EditorTest, CaretStatusForScriptWindows)
{
    WriteBytes(File("st.js"), "line one\nline two is longer\n");
    CChildFrame *frame = Open(File("st.js"));
    CQuorvaneView *view = frame->View();
    EXPECT_EQ(view->UpdateCaretStatus(), QStringLiteral("Ln:1,Col:1,Sel:0"));
    QTextCursor cur = view->textCursor();
    cur.setPosition(view->document()->findBlockByNumber(1).position() + 2);
    cur.setPosition(cur.position() + 5, QTextCursor::KeepAnchor);
    view->setTextCursor(cur);
    // The selection runs from column 2 to 7 of its line, counted from 0. The status shows where it
    // starts, as Col:3, and not the caret at its end.
    EXPECT_EQ(view->UpdateCaretStatus(), QStringLiteral("Ln:2,Col:3,Sel:5"));
    // A name with another extension empties the status, although the same text and selection are
    // still there.
    view->SetFileName(QStringLiteral("other.txt"));
    EXPECT_EQ(view->UpdateCaretStatus(), QString());
}

TEST_F(EditorTest, RecentFilesHoldFourAndReopenThroughOpen)
{
    for (int i = 0; i < 5; ++i) {
        const QString path = File(QStringLiteral("r%1.js").arg(i));
        WriteBytes(path, "x\n");
        CChildFrame *frame = Open(path);
        ASSERT_NE(frame, nullptr);
        // The text is unchanged, so the window closes without a question and only the entry in the
        // list is left.
        frame->close();
        QCoreApplication::processEvents();
    }
    const QStringList files = m_commands->RecentFiles();
    // Five files went in, newest first, and the list keeps four, so r0.js has dropped out.
    ASSERT_EQ(files.size(), 4);
    EXPECT_EQ(files.first(), File("r4.js"));
    EXPECT_EQ(files.last(), File("r1.js"));
    // Index 0 is r4.js, the newest, so index 1 is r3.js.
    m_commands->OpenRecentFile(1);
    ASSERT_NE(m_commands->ActiveScriptFrame(), nullptr);
    EXPECT_EQ(m_commands->ActiveScriptFrame()->windowTitle(), QStringLiteral("r3.js"));
    // Again: Open's check refuses the second window.
    m_commands->OpenRecentFile(0);
    // Whichever file the first of the two calls found at index 0, its window is open by now, so
    // this one is refused.
    m_commands->OpenRecentFile(0);
    EXPECT_EQ(m_boxes.back(), QStringLiteral("this script file was opened"));
}

} // namespace
