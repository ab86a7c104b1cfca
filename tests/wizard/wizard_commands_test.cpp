// The frame's wizard commands: "New" > "GP Script" and "QUOR Shell" with their dialogs, and the
// "Auto Scripts" commands that put one page's fragment into the focused script editor.

#include "wizard_fixture.h"

#include "app/script_commands.h"
#include "platform/script/script_engine.h"
#include "scripting/ui/child_frame.h"
#include "scripting/ui/quorvane_doc.h"
#include "scripting/ui/quorvane_view.h"
#include "scripting/ui/syn_edit_view.h"
#include "scripting/ui/wizard/new_script_file_dlgs.h"
#include "scripting/ui/wizard/secure_channel_config_page.h"
#include "scripting/ui/wizard/wizard_commands.h"
#include "scripting/wizard/script_frame.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QRadioButton>
#include <QTextCursor>
#include <QWizard>

#include <gtest/gtest.h>

namespace {

using wizardtest::WhenModal;

// Text for a file that cannot be opened, so a missing file is told apart from an empty one. The
// file is read without text mode, so CR LF stays visible to the comparisons.
std::string Read(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : "<none>";
}

class WizardCommandsTest : public FrameViewsTest
{
protected:
    // The base SetUp has to run first, as the frame and the home folder used here come from it.
    void SetUp() override
    {
        FrameViewsTest::SetUp();
        m_commands = AttachWizardCommands(m_frame);
        m_folder = QDir(m_home.path()).filePath(QStringLiteral("scripts"));
        QDir().mkpath(m_folder);
    }
    CScriptCommands *Scripts() const { return m_frame->ScriptCommands(); }
    QString InFolder(const QString &name) const { return QDir(m_folder).filePath(name); }

    // Fills the script dialog's folder and name; Empty or Gen Script with the boxes given.
    void Fill(CNewGPScriptFileDlg *d, const QString &name)
    {
        d->LocationEdit()->setText(m_folder);
        d->NameEdit()->setText(name);
    }

    CWizardCommands *m_commands = nullptr;
    QString m_folder;
};

TEST_F(WizardCommandsTest, NewScriptWithTheFrameAloneLandsInTheFolderOpensAndCompiles)
{
    // The handler is registered before the command is triggered, because trigger does not return
    // until the modal dialog closes. The other tests here follow the same order.
    WhenModal<CNewGPScriptFileDlg>([&](CNewGPScriptFileDlg *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("New GP Script File"));
        // IsGenScript missing: Gen Script; no box checked: no sheet.
        EXPECT_TRUE(d->GenScriptRadio()->isChecked());
        // The name is typed without an extension; the command adds .js, as the path below shows.
        Fill(d, QStringLiteral("first"));
        d->accept();
    });
    m_frame->Action(FrameCommand::NewScript)->trigger();
    const QString path = InFolder(QStringLiteral("first.js"));
    const std::string text = Read(path);
    EXPECT_EQ(text, "try\r\n{\r\n\r\n}\r\ncatch (e)\r\n{\r\n\tPrint(\"Exception : \" + e.className "
                    "+ \",\" + e.error + \",\" + e.reason + \",\" + e.message);\r\n}\r\n");
    ASSERT_EQ(Scripts()->ScriptFrames().size(), 1);
    EXPECT_EQ(Scripts()->ScriptFrames()[0]->windowTitle(), QStringLiteral("first.js"));
    // Compiling the result shows that the frame is a valid script by itself, not merely the
    // expected text.
    CompiledScript compiled;
    std::string message;
    EXPECT_EQ(Compile("first.js", text, compiled, message), 0) << GetCompileErr();
    EXPECT_TRUE(m_boxes.empty());
}

TEST_F(WizardCommandsTest, EmptyWithAStoredBoxGivesTwoEmptyLines)
{
    // Empty is selected, but one page box is stored as checked.
    WriteSysConfig("[Automation]\nIsGenScript=0\n[GenScript]\nLoadApplet=1\n");
    std::string text;
    WhenModal<CNewGPScriptFileDlg>([&](CNewGPScriptFileDlg *d) {
        EXPECT_TRUE(d->EmptyRadio()->isChecked());
        // The page boxes are disabled under Empty, yet their stored state still shapes the file
        // that is written.
        EXPECT_FALSE(d->PageBox(CNewGPScriptFileDlg::kLoadApplet)->isEnabled());
        // The stored OpenSC is missing, yet a later box checks it.
        EXPECT_TRUE(d->PageBox(CNewGPScriptFileDlg::kOpenSC)->isChecked());
        Fill(d, QStringLiteral("empty"));
        d->accept();
    });
    m_frame->Action(FrameCommand::NewScript)->trigger();
    // The first 15 characters cover try, the opening brace, two empty lines and the closing brace:
    // 5 + 3 + 4 + 3. With no box checked there is one empty line.
    EXPECT_EQ(Read(InFolder(QStringLiteral("empty.js"))).substr(0, 15), "try\r\n{\r\n\r\n\r\n}\r\n");
}

TEST_F(WizardCommandsTest, RepeatedAndUnsafeNamesKeepTheDialogOpen)
{
    // A file on disk that no window has open; its content must survive the refused attempt.
    QFile existing(InFolder(QStringLiteral("old.js")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("keep");
    existing.close();
    // Leaves opened.js both on disk and open in a window. The case below expects the message about
    // the open file, so that check comes before the one for an existing file.
    WhenModal<CNewGPScriptFileDlg>([&](CNewGPScriptFileDlg *d) { Fill(d, QStringLiteral("opened")); d->accept(); });
    m_frame->Action(FrameCommand::NewScript)->trigger();
    ASSERT_EQ(Scripts()->ScriptFrames().size(), 1);

    struct Case
    {
        const char *name;
        const char *box;
        const char *caption;
    };
    const Case cases[] = {{"opened", "this script file name was opened", "Repeat new"},
                          {"old", "this script file name has exist already", "Repeat new"},
                          {"", "Please input file name", ""},
                          {"../up", "Invalid file name", ""},
                          {"a\\b", "Invalid file name", ""},
                          {"..", "Invalid file name", ""},
                          {".", "Invalid file name", ""}};
    for (const Case &c : cases) {
        // Cleared for each name, so that the count of one below refers to this attempt alone.
        m_boxes.clear();
        bool stayed = false;
        WhenModal<CNewGPScriptFileDlg>([&](CNewGPScriptFileDlg *d) {
            Fill(d, QString::fromLatin1(c.name));
            d->accept();
            // Read directly after accept, while the dialog is still in its modal loop. The reject
            // that follows is needed to end that loop, or trigger would not return.
            stayed = d->isVisible();
            d->reject();
        });
        m_frame->Action(FrameCommand::NewScript)->trigger();
        EXPECT_TRUE(stayed) << c.name;
        ASSERT_EQ(m_boxes.size(), 1u) << c.name;
        EXPECT_EQ(m_boxes[0].text.toStdString(), c.box);
        // An empty caption is the application's name.
        EXPECT_EQ(m_boxes[0].caption, *c.caption ? QString::fromLatin1(c.caption)
                                                 : QCoreApplication::applicationName());
    }
    EXPECT_EQ(Read(InFolder(QStringLiteral("old.js"))), "keep");
    // From the scripts folder, ../up would have produced up.js one level higher, in the home
    // folder.
    EXPECT_FALSE(QFile::exists(QDir(m_home.path()).filePath(QStringLiteral("up.js"))));
    EXPECT_EQ(Scripts()->ScriptFrames().size(), 1);
}

TEST_F(WizardCommandsTest, OnlyPutKeyRunsTheSecureChannelPageFirstAndCancelCreatesNothing)
{
    // OpenSC is stored as off, but PutKey needs the channel opened first, so the dialog is
    // expected to check that box as well.
    WriteSysConfig("[GenScript]\nOpenSC=0\nPutKey=1\n");
    std::vector<int> pageOrder;
    // Prepares the handling of the next sheet and returns at once. finish is captured by value
    // because the handler runs after this call has ended; pageOrder is captured by reference and
    // outlives it.
    auto sheetStep = [&](bool finish) {
        WhenModal<QWizard>([&, finish](QWizard *w) {
            // Records 0 for the secure channel page and 1 for another page. Two sheets with two
            // pages each give 0, 1, 0, 1.
            for (int id : w->pageIds())
                pageOrder.push_back(qobject_cast<CSecureChannelConfigPage *>(w->page(id)) ? 0 : 1);
            if (!finish) {
                w->reject();
                return;
            }
            auto *secure = qobject_cast<CSecureChannelConfigPage *>(w->currentPage());
            ASSERT_NE(secure, nullptr);
            // Chosen before Next, because leaving the page already generates its fragment.
            secure->AidRadio(CSecureChannelConfigPage::kCmAid)->click();
            w->next();
            w->button(QWizard::FinishButton)->click();
            if (w->isVisible())
                w->reject(); // a failed generation: the test reports it, without hanging
        });
    };
    bool cancelledStayed = false;
    WhenModal<CNewGPScriptFileDlg>([&](CNewGPScriptFileDlg *d) {
        EXPECT_TRUE(d->PageBox(CNewGPScriptFileDlg::kOpenSC)->isChecked());
        Fill(d, QStringLiteral("keys"));
        // Registered before accept, which opens the sheet on top of the dialog and returns after
        // it closes.
        sheetStep(false);
        d->accept();
        // Cancelling the sheet returns to the dialog with no file written, so the same dialog can
        // be accepted a second time.
        cancelledStayed = d->isVisible();
        EXPECT_FALSE(QFile::exists(InFolder(QStringLiteral("keys.js"))));
        sheetStep(true);
        d->accept();
    });
    m_frame->Action(FrameCommand::NewScript)->trigger();
    EXPECT_TRUE(cancelledStayed);
    EXPECT_EQ(pageOrder, (std::vector<int>{0, 1, 0, 1}));
    // The box was checked in the dialog only; the stored setting keeps its old value.
    EXPECT_EQ(Stored("GenScript", "OpenSC"), "0");
    const std::string text = Read(InFolder(QStringLiteral("keys.js")));
    // The fragments must follow the page order, because the key command relies on the channel
    // being open.
    const size_t open = text.find("gpsd.openSecureChannel");
    const size_t put = text.find("rsp = gpsd.putKMC");
    ASSERT_NE(open, std::string::npos) << text;
    ASSERT_NE(put, std::string::npos) << text;
    EXPECT_LT(open, put);
    CompiledScript compiled;
    std::string message;
    EXPECT_EQ(Compile("keys.js", text, compiled, message), 0) << GetCompileErr();
}

TEST_F(WizardCommandsTest, NewShellCreatesOrOpensWithItsContent)
{
    QFile existing(InFolder(QStringLiteral("tools.qrvl")));
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("reset\n");
    existing.close();
    // One name exists on disk and one does not. Unlike the script dialog, this one accepts an
    // existing name and opens the file with its content.
    for (const char *name : {"tools", "fresh"}) {
        WhenModal<CNewFileDlg>([&](CNewFileDlg *d) {
            EXPECT_EQ(d->windowTitle(), QStringLiteral("New QUOR Shell File"));
            d->LocationEdit()->setText(m_folder);
            d->NameEdit()->setText(QString::fromLatin1(name));
            d->accept();
        });
        m_frame->Action(FrameCommand::NewShell)->trigger();
    }
    ASSERT_EQ(Scripts()->ScriptFrames().size(), 2);
    EXPECT_EQ(Scripts()->ScriptFrames()[0]->View()->toPlainText(), QStringLiteral("reset\n"));
    EXPECT_EQ(Read(InFolder(QStringLiteral("fresh.qrvl"))), "");
}

class SnippetTest : public WizardCommandsTest
{
protected:
    // Opens a small script file and keeps its editor, so each test starts from the text
    // "one\ntwo\n".
    void SetUp() override
    {
        WizardCommandsTest::SetUp();
        const QString path = InFolder(QStringLiteral("edit.js"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("one\ntwo\n");
        f.close();
        ASSERT_NE(Scripts()->OpenFile(path, CScriptCommands::kScript), nullptr);
        m_view = Scripts()->ActiveEditor();
        ASSERT_NE(m_view, nullptr);
    }
    // Runs the Open Secure Channel snippet with "CM Aid" and Finish (or Cancel).
    void Insert(QWidget *focus, bool finish = true)
    {
        // The handler is set up first because OnInsertSnippet blocks until the sheet closes; when
        // Insert returns, the editor already holds the result. The sheet has a single page, which
        // is why Back must be hidden and Finish is available at once.
        WhenModal<QWizard>([finish](QWizard *w) {
            EXPECT_FALSE(w->button(QWizard::BackButton)->isVisible());
            if (!finish) {
                w->reject();
                return;
            }
            auto *page = qobject_cast<CSecureChannelConfigPage *>(w->currentPage());
            page->AidRadio(CSecureChannelConfigPage::kCmAid)->click();
            w->button(QWizard::FinishButton)->click();
        });
        // The focused widget is passed in, so the tests do not depend on real keyboard focus,
        // which may be unreliable without an active window.
        m_commands->OnInsertSnippet(CWizardCommands::kOpenSecureChannel, focus);
    }
    CSynEditView *m_view = nullptr;
};

TEST_F(SnippetTest, TheFragmentReplacesTheSelectionInOneUndoStep)
{
    QTextCursor c = m_view->textCursor();
    // "one\n" fills positions 0 to 3, so "two" runs from 4 to 7. KeepAnchor leaves the anchor at 4
    // and thereby makes the selection.
    c.setPosition(4);
    c.setPosition(7, QTextCursor::KeepAnchor); // "two"
    m_view->setTextCursor(c);
    Insert(m_view);
    const QString text = m_view->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("one\n\t//new card\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("gpsd.select([0x9000]);")));
    EXPECT_FALSE(text.contains(QStringLiteral("two")));
    // The editor's text must hold bare line feeds, without any carriage return from the fragment.
    EXPECT_FALSE(text.contains(QLatin1Char('\r')));
    // A single undo has to bring back the replaced word and remove the fragment, so both changes
    // must belong to one edit step.
    m_view->undo();
    EXPECT_EQ(m_view->toPlainText(), QStringLiteral("one\ntwo\n"));
}

TEST_F(SnippetTest, WithoutASelectionTheFragmentGoesInAtTheCaret)
{
    QTextCursor c = m_view->textCursor();
    // Moving without KeepAnchor also clears any selection, so nothing is replaced.
    c.setPosition(0);
    m_view->setTextCursor(c);
    Insert(m_view);
    const QString text = m_view->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("\t//new card\n")));
    EXPECT_TRUE(text.endsWith(QStringLiteral("one\ntwo\n")));
}

TEST_F(SnippetTest, CancelOrTheFocusElsewhereChangesNothing)
{
    Insert(m_view, false);
    EXPECT_EQ(m_view->toPlainText(), QStringLiteral("one\ntwo\n"));
    // No sheet opens with the focus in the find box.
    bool shown = false;
    // The returned timer is kept because this handler is expected not to run.
    QTimer *waiting = WhenModal<QWizard>([&](QWizard *w) {
        shown = true;
        w->reject();
    });
    // Neither the find box nor a null focus is a script editor, so both calls must return without
    // opening a sheet.
    m_commands->OnInsertSnippet(CWizardCommands::kOpenSecureChannel, Scripts()->FindBox());
    m_commands->OnInsertSnippet(CWizardCommands::kOpenSecureChannel, nullptr);
    QCoreApplication::processEvents();
    EXPECT_FALSE(shown);
    // A timer that has not fired still waits for a sheet and refers to the local shown. Deleting
    // it keeps it from acting on a later test's sheet; once the handler has run, the timer is not
    // touched here.
    if (!shown)
        delete waiting;
    EXPECT_EQ(m_view->toPlainText(), QStringLiteral("one\ntwo\n"));
}

} // namespace
