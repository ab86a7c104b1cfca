// The main frame's menu bar and toolbars: one action per command id, reachable from the menus,
// the View entries following their panes, tooltips and icons, the reader controls at the normal
// window size, pane sizes across a restart and the maximised window coming back from the tray.
#include "app_fixture.h"

#include "app/account_login_mode_dlg.h"
#include "app/apdu_log_show_dlg.h"
#include "app/frame_commands.h"
#include "app/main_frame.h"
#include "app/quorvane_app.h"
#include "app/user_info_dlg.h"
#include "app/visitor_show_dlg.h"
#include "controls/about_dlg.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFrame>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QSet>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <memory>

namespace {

using Command = CMainFrame::Command;

// The command ids of the menus "File", "Edit", "View", "GP Tools", "IC Card Reader", "Window",
// "Build" and "Help".
const int kMenuCommandIds[] = {
    32781, 32864, 32776, 32783, 32863, 32793, 32812, 32833,                      // File
    32807, 32808, 32805, 32806, 32804, 32730, 32813, 32814, 32815, 32816, 32817, // Edit
    32820, 32821, 32824, 32869, 32870, 32871, 32872,                             //
    32794, 32795, 32796, 32859, 59392, 32832, 32855, 32856, 32800,               // View
    32835, 32849, 32851, 32846, 32848,                                           // GP Tools
    32834, 32853, 32854,                                                         // IC Card Reader
    32797,                                                                       // Window
    32825, 32829, 32828,                                                         // Build
    32875, 32826, 32857, 57664,                                                  // Help
};

// Walks the menus recursively and adds submenu entries as well as the items in them. The set keeps
// an action once even if several menus show it.
void CollectMenuActions(const QList<QAction *> &actions, QSet<QAction *> &out)
{
    for (QAction *action : actions) {
        out.insert(action);
        if (QMenu *menu = action->menu())
            CollectMenuActions(menu->actions(), out);
    }
}

// Starts the program before each test; tests that need a second start call StartApp again, which
// replaces m_frame.
class FrameCommandsTest : public AppFrameTest
{
protected:
    void SetUp() override
    {
        AppTest::SetUp();
        StartApp();
    }
    QSet<QAction *> MenuActions() const
    {
        QSet<QAction *> all;
        CollectMenuActions(m_frame->menuBar()->actions(), all);
        return all;
    }
    // Looks the pane up by its object name and gives null for an unknown one. The names have to be
    // written exactly as the frame sets them, "Ouput Information" included.
    QDockWidget *Pane(const char *name) const
    {
        return m_frame->findChild<QDockWidget *>(QString::fromLatin1(name));
    }
    // Shows the frame as a normal window of the given size and lets the layout settle.
    void ShowNormal(int width, int height)
    {
        // Leaves a maximised state first, because a size given to a maximised window need not take
        // effect. The wait gives the window system up to five seconds, and the caller is not told
        // when the size was not reached.
        m_frame->showNormal();
        m_frame->resize(width, height);
        WaitFor([&] { return m_frame->size() == QSize(width, height); });
        QCoreApplication::processEvents();
    }
};

TEST_F(FrameCommandsTest, TheMenuBarHoldsTheEightMenusInOrder)
{
    QStringList titles;
    for (QAction *menu : m_frame->menuBar()->actions())
        titles << menu->text();
    EXPECT_EQ(titles, (QStringList{"File", "Edit", "View", "GP Tools", "IC Card Reader", "Window",
                                   "Build", "Help"}));
}

TEST_F(FrameCommandsTest, EveryCommandIdHasOneActionReachableFromTheMenuBar)
{
    const QSet<QAction *> inMenus = MenuActions();
    QSet<QAction *> seen;
    for (int id : kMenuCommandIds) {
        QAction *action = m_frame->ActionById(id);
        ASSERT_NE(action, nullptr) << id;
        EXPECT_TRUE(inMenus.contains(action)) << id;
        // Two ids that returned the same action would pass the checks above, so the actions met so
        // far are kept and compared.
        EXPECT_FALSE(seen.contains(action)) << id << " shares its action";
        seen.insert(action);
    }
    // The toolbar buttons are the menu's actions, not copies.
    for (Command c : {Command::OpenScript, Command::Save, Command::Cut, Command::Compile,
                      Command::CardInformation, Command::ReaderSetting, Command::ConnectAndReset}) {
        QAction *action = m_frame->Action(c);
        bool onToolBar = false;
        for (QToolBar *bar : m_frame->findChildren<QToolBar *>())
            onToolBar = onToolBar || bar->actions().contains(action);
        EXPECT_TRUE(onToolBar) << CommandInfo(c).name;
        EXPECT_TRUE(inMenus.contains(action)) << CommandInfo(c).name;
    }
    // An id without a command gives null instead of some default action.
    EXPECT_EQ(m_frame->ActionById(12345), nullptr);
    EXPECT_EQ(m_frame->Action(Command::Save)->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
    EXPECT_EQ(m_frame->Action(Command::Run)->shortcut(), QKeySequence(QStringLiteral("F5")));
}

TEST_F(FrameCommandsTest, WorkingEntriesAreEnabledAndLaterOnesDisabledWithTheirName)
{
    for (Command c : {Command::ReaderListUpdate, Command::ConnectAndReset, Command::ViewWorkSpace,
                      Command::ViewReaderBar, Command::Exit, Command::About, Command::SystemConfig})
        EXPECT_TRUE(m_frame->Action(c)->isEnabled()) << CommandInfo(c).name;
    // The fixture opens no script window, so the editing and compiling commands have nothing to
    // act on and stay disabled.
    for (Command c :
         {Command::NewScript, Command::Cut, Command::Copy, Command::Paste, Command::Find,
          Command::Compile, Command::EditorFont}) {
        QAction *action = m_frame->Action(c);
        EXPECT_FALSE(action->isEnabled()) << CommandInfo(c).name;
        EXPECT_EQ(action->toolTip(), QString::fromLatin1(CommandInfo(c).name));
        EXPECT_EQ(action->statusTip(), QString::fromLatin1(CommandInfo(c).name));
    }
    EXPECT_EQ(m_frame->Action(Command::CommentLines)->toolTip(),
              QStringLiteral("Comment the selected line(s)"));
}

TEST_F(FrameCommandsTest, HelpAboutOpensTheAboutBox)
{
    QString shown;
    // Triggering the action blocks in the box's own event loop, so the timer is queued beforehand
    // and fires inside it. It reads the text and closes the box, which lets trigger() return;
    // without it the test would hang.
    QTimer::singleShot(0, [&] {
        if (auto *about = qobject_cast<CAboutDlg *>(QApplication::activeModalWidget())) {
            shown = about->ProductLine();
            about->reject();
        }
    });
    m_frame->ActionById(57664)->trigger();
    EXPECT_TRUE(shown.contains(QStringLiteral("Quorvane"))) << shown.toStdString();
}

// Records the addresses Guide Online opens instead of starting a browser.
class UrlRecorder : public QObject
{
    Q_OBJECT
public slots:
    // Has to be a slot, because QDesktopServices calls the handler by its name through the
    // meta-object; the moc file included at the end of the source supplies that.
    void Open(const QUrl &url) { opened.push_back(url.toString()); }

public:
    QStringList opened;
};

TEST_F(FrameCommandsTest, GuideOnlineOpensTheAddressTheApplicationGaveForTheLanguage)
{
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "Open");
    // The language flag is global to the process, so it is saved here and put back before the
    // checks.
    const int language = g_bChineseLanguage;
    m_frame->SetGuideAddresses(QStringLiteral("https://cn.guide.invalid/"),
                               QStringLiteral("https://en.guide.invalid/"));
    // English comes first here, so the expected list starts with the address given second to
    // SetGuideAddresses.
    for (const int chinese : {0, 1}) {
        g_bChineseLanguage = chinese;
        m_frame->ActionById(32875)->trigger();
    }
    g_bChineseLanguage = language;
    // The handler is registered for the whole process; removing it gives later tests the normal
    // behaviour back.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(recorder.opened, (QStringList{QStringLiteral("https://en.guide.invalid/"),
                                            QStringLiteral("https://cn.guide.invalid/")}));
}

TEST_F(FrameCommandsTest, ASignInsTextReplacesItsGuideAddressOnlyWhenItIsAWebAddress)
{
    const QString builtIn = QString::fromLatin1(CQuorvaneApp::kDefaultGuideUrl);
    struct Case
    {
        const char *name, *first, *second;
        QString chinese, english;
    };
    // The first text is for Chinese and the second for English, and each falls back by itself. In
    // "first empty" the Chinese address stays the built-in one while English takes the new one;
    // ftp and javascript addresses count as no text.
    const Case cases[] = {
        {"both", "https://cn.guide.invalid/a", "http://en.guide.invalid/b",
         QStringLiteral("https://cn.guide.invalid/a"), QStringLiteral("http://en.guide.invalid/b")},
        {"first empty", "", "https://en.guide.invalid/b", builtIn,
         QStringLiteral("https://en.guide.invalid/b")},
        {"second empty", "https://cn.guide.invalid/a", "", QStringLiteral("https://cn.guide.invalid/a"),
         builtIn},
        {"not web addresses", "ftp://cn.guide.invalid/a", "javascript:alert(1)", builtIn, builtIn},
        {"none", "", "", builtIn, builtIn},
    };
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &recorder, "Open");
    // The English address of the first row uses http, and without a handler for that scheme it
    // would go to a real browser.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "Open");
    const int language = g_bChineseLanguage;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new program per row drops the addresses taken from the row before, so a fallback
        // cannot show an older text.
        ASSERT_NO_FATAL_FAILURE(StartApp());
        m_app->TakeSignInTexts(c.first, c.second);
        recorder.opened.clear();
        // Chinese goes first to match the order of the expected list.
        for (const int chinese : {1, 0}) {
            g_bChineseLanguage = chinese;
            m_frame->ActionById(32875)->trigger();
        }
        EXPECT_EQ(recorder.opened, (QStringList{c.chinese, c.english}));
    }
    g_bChineseLanguage = language;
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

TEST_F(FrameCommandsTest, SignInShowsTheAccountPopupWithTheLoginPageUnderTheAccountToolbar)
{
    m_frame->show();
    m_frame->ActionById(32858)->trigger();
    CUserInfoDlg *popup = m_frame->UserInfoPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(WaitFor([&] { return popup->isVisible(); }));
    EXPECT_EQ(popup->Panels()->currentWidget(), popup->VisitorPanel()) << "nobody is signed in";
    // isVisibleTo asks whether the page would show together with the popup, so a page that is
    // itself hidden inside the panel fails.
    EXPECT_TRUE(popup->VisitorPanel()->LoginPage()->isVisibleTo(popup));
    const QToolBar *bar = m_frame->findChild<QToolBar *>(QStringLiteral("Account"));
    ASSERT_NE(bar, nullptr);
    // The popup's top left corner meets the toolbar's bottom left corner, compared in screen
    // coordinates since the popup is a window of its own.
    EXPECT_EQ(popup->pos(), bar->mapToGlobal(QPoint(0, bar->height())));
    popup->hide();
}

TEST_F(FrameCommandsTest, EveryCommandHasADistinctThemeIconAndEveryButtonATooltip)
{
    QSet<QString> names;
    for (const FrameCommandInfo &info : FrameCommandTable()) {
        QAction *action = m_frame->Action(info.command);
        ASSERT_NE(action, nullptr) << info.name;
        if (action->isCheckable())
            continue; // the View entries show their check mark
        ASSERT_NE(info.icon, nullptr) << info.name;
        EXPECT_FALSE(names.contains(QString::fromLatin1(info.icon))) << info.icon;
        names.insert(QString::fromLatin1(info.icon));
        // An icon name that the theme does not know gives a null icon, so this finds misspelt or
        // missing icons that the name checks let through.
        EXPECT_FALSE(action->icon().isNull()) << info.icon << " is not in the icon theme";
    }
    for (QToolBar *bar : m_frame->findChildren<QToolBar *>()) {
        for (QAction *action : bar->actions()) {
            auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action));
            if (!button)
                continue; // the reader combo
            EXPECT_FALSE(button->toolTip().isEmpty()) << action->text().toStdString();
        }
    }
    EXPECT_FALSE(m_frame->ReaderCombo()->toolTip().isEmpty());
}

TEST_F(FrameCommandsTest, ViewEntriesTogglePanesAndFollowAPaneClosedByItsOwnButton)
{
    QDockWidget *workSpace = Pane("Work Space");
    QAction *entry = m_frame->ActionById(32794);
    ASSERT_TRUE(entry->isCheckable());
    EXPECT_TRUE(entry->isChecked());
    entry->trigger();
    // isHidden reports the pane's own state; isVisible would also be false whenever a parent
    // window is not shown.
    EXPECT_TRUE(workSpace->isHidden());
    EXPECT_FALSE(entry->isChecked());
    entry->trigger();
    EXPECT_FALSE(workSpace->isHidden());
    EXPECT_TRUE(entry->isChecked());

    // The pane's × closes it; the entry follows.
    QAction *apduEntry = m_frame->ActionById(32796);
    EXPECT_TRUE(apduEntry->isChecked());
    Pane("APDU Log Show")->close();
    EXPECT_FALSE(apduEntry->isChecked());
    apduEntry->trigger();
    EXPECT_TRUE(Pane("APDU Log Show")->isVisible());

    QAction *readerBar = m_frame->ActionById(32856);
    QToolBar *bar = m_frame->findChild<QToolBar *>(QStringLiteral("Reader"));
    readerBar->trigger();
    EXPECT_TRUE(bar->isHidden());
    EXPECT_FALSE(readerBar->isChecked());
    readerBar->trigger();
    EXPECT_FALSE(bar->isHidden());
}

TEST_F(FrameCommandsTest, ReaderComboAndConnectStayVisibleAtTheNormalWindowSize)
{
    ShowNormal(1066, 666);
    QToolBar *bar = m_frame->findChild<QToolBar *>(QStringLiteral("Reader"));
    ASSERT_NE(bar, nullptr);
    // The toolbar hides what it moves behind its overflow button.
    EXPECT_TRUE(m_frame->ReaderCombo()->isVisible());
    QWidget *connect = bar->widgetForAction(m_frame->Action(Command::ConnectAndReset));
    ASSERT_NE(connect, nullptr);
    EXPECT_TRUE(connect->isVisible());
    // The right edge is converted to the frame's coordinates, so a toolbar that runs past the
    // window is caught although its widgets count as visible.
    EXPECT_LE(bar->mapTo(m_frame, QPoint(bar->width(), 0)).x(), m_frame->width());
    // Room for kReaderComboChars characters as wide as an x, measured in the combo's own font so
    // that the check holds at other font sizes.
    EXPECT_GE(m_frame->ReaderCombo()->width(),
              m_frame->ReaderCombo()->fontMetrics().horizontalAdvance(QLatin1Char('x')) *
                  CMainFrame::kReaderComboChars);
}

TEST_F(FrameCommandsTest, TheApduControllerShowsAWholeLineByDefault)
{
    ShowNormal(1366, 768);
    const QPlainTextEdit *log = m_frame->ApduPane()->LogBox();
    // A SELECT of 20 bytes in all, behind its time stamp and direction.
    const QString line = QStringLiteral("2026-12-26 12:51:43:123 Send: 00A404000F") +
                         QStringLiteral("A00000000300000000000000000000");
    // Field 3 is what follows the date, the time and "Send:", that is the hex text: 40 digits for
    // 20 bytes.
    ASSERT_EQ(line.section(QLatin1Char(' '), 3).size(), 40);
    // The viewport leaves out the frame and scroll bars, and the document margin takes space on
    // both sides of the text.
    EXPECT_GE(log->viewport()->width(),
              log->fontMetrics().horizontalAdvance(line) +
                  2 * static_cast<int>(log->document()->documentMargin()));
}

TEST_F(FrameCommandsTest, PaneSizesAndPlacesComeBackAfterARestart)
{
    ShowNormal(1366, 768);
    QDockWidget *apdu = Pane("APDU Log Show");
    QDockWidget *output = Pane("Ouput Information");
    m_frame->addDockWidget(Qt::LeftDockWidgetArea, apdu);
    m_frame->resizeDocks({apdu}, {333}, Qt::Horizontal);
    m_frame->resizeDocks({output}, {222}, Qt::Vertical);
    QCoreApplication::processEvents();
    // The sizes are read back after the layout has run, since resizeDocks treats 333 and 222 as
    // wishes that minimum sizes and the other panes can change.
    const int apduWidth = apdu->width();
    const int outputHeight = output->height();
    m_frame->SaveBarStates();

    // The old frame is destroyed here, so the pane pointers are invalid until they are looked up
    // again below.
    StartApp();
    // Uses the same window size as before the restart, because the panes share out the frame's
    // space and another size could change them.
    ShowNormal(1366, 768);
    apdu = Pane("APDU Log Show");
    output = Pane("Ouput Information");
    EXPECT_EQ(m_frame->dockWidgetArea(apdu), Qt::LeftDockWidgetArea);
    EXPECT_NEAR(apdu->width(), apduWidth, 2);
    EXPECT_NEAR(output->height(), outputHeight, 2);
}

TEST_F(FrameCommandsTest, AMaximisedWindowComesBackMaximisedFromTheTray)
{
    m_frame->showMaximized();
    ASSERT_TRUE(WaitFor([&] { return m_frame->isMaximized(); }));
    // The first toggle sends the window to the tray, state 1, and the second brings it back, state
    // 0.
    m_frame->ToggleMainWindow();
    EXPECT_EQ(m_frame->TrayState(), 1);
    m_frame->ToggleMainWindow();
    EXPECT_EQ(m_frame->TrayState(), 0);
    EXPECT_TRUE(WaitFor([&] { return m_frame->isMaximized(); }));

    // Repeats the round trip from a normal window, so a maximised state remembered from the first
    // part must not be applied again.
    ShowNormal(900, 600);
    m_frame->ToggleMainWindow();
    m_frame->ToggleMainWindow();
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_frame->isMaximized());
}

} // namespace

#include "frame_commands_test.moc"
