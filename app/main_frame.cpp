/*
 * Builds and runs the main window: toolbars, dock panes, status bar, MDI area, tray icon, reader
 * choice and login state. Create sets the parts up in the order they depend on each other; after
 * that commands, pane signals and notification codes drive the methods. Slow work runs in the card
 * operation runner, the heartbeat thread and the log-off thread, whose results come back to the
 * GUI thread before they touch widgets. closeEvent may ask, hide or refuse before it lets the
 * program end, and the destructor then stops the workers before it releases what they use.
 */
#include "app/main_frame.h"

#include "app/account/user_info_more_modify_dlg.h"
#include "app/account/user_sign_up_dlg.h"
#include "app/apdu_log_show_dlg.h"
#include "app/card_operation_runner.h"
#include "app/check_update_dlg.h"
#include "app/gui_bridge.h"
#include "app/language.h"
#include "app/message_box.h"
#include "app/output_information_dlg.h"
#include "app/pane_log_sink.h"
#include "app/reader_connect.h"
#include "app/reader_view_link.h"
#include "app/script_build_workers.h"
#include "app/script_commands.h"
#include "app/sys_config_dlg.h"
#include "app/user_info_dlg.h"
#include "controls/about_dlg.h"
#include "controls/auto_hide_bar.h"
#include "controls/bottom_row_col_show_dlg.h"
#include "controls/bottom_user_state_show_dlg.h"
#include "controls/client_wnd.h"
#include "controls/dock_align.h"
#include "controls/dock_page_bar.h"
#include "controls/dock_pane_states.h"
#include "controls/pane_font.h"
#include "controls/status_pane_host.h"
#include "engine/operations/card_operations.h"
#include "engine/operations/engine_globals.h"
#include "platform/ini/ini_file.h"
#include "platform/profile/app_profile.h"
#include "platform/reader/reader_drive.h"
#include "platform/script/script_engine.h"
#include "scripting/ui/work_space_dlg.h"
#include "server/remote/remote_reader_client.h"
#include "server/remote/remote_reader_info_list.h"
#include "server/remote/remote_reader_owner.h"
#include "server/messages/sign_in_messages.h"
#include "server/messages/sign_in_state.h"
#include "server/session/login_session.h"
#include "server/signin/sign_in_service.h"
#include "server/signin/user_session.h"
#include "server/wire/session_credential.h"
#include "util/log.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QToolBar>
#include <QUrl>
#include <QWindowStateChangeEvent>

#include <atomic>

CMainFrame *g_pMainFrame = nullptr;
COutputInformationDlg *g_pOutputPane = nullptr;
CApduLogShowDlg *g_pApduPane = nullptr;

void ShowConsolePage()
{
    // send makes this callable from a worker thread and returns once the page is shown. The
    // pointer is tested inside the function, on the GUI thread, because that is where the pane is
    // created and destroyed.
    gui::send([] {
        if (g_pOutputPane)
            g_pOutputPane->ShowConsolePage();
    });
}

namespace {

// The mouse events of the tray icon callback.
constexpr int kTrayLeftButtonUp = 0x202;
constexpr int kTrayLeftDoubleClick = 0x203;
constexpr int kTrayRightButtonUp = 0x205;

// The icon of each reader type, in type order.
QIcon readerTypeIcon(const QStyle *style, int type)
{
    static const QStyle::StandardPixmap kIcons[CMainFrame::kReaderTypeCount] = {
        QStyle::SP_DriveHDIcon, QStyle::SP_DriveNetIcon, QStyle::SP_ComputerIcon,
        QStyle::SP_DesktopIcon, QStyle::SP_DriveCDIcon,  QStyle::SP_DriveFDIcon};
    // A type outside the table takes the icon of type 0 instead of reading past the array.
    return style->standardIcon(kIcons[type >= 0 && type < CMainFrame::kReaderTypeCount ? type : 0]);
}

std::string terminalParameter(const char *key)
{
    // Only the first character of these settings counts.
    return ini::GetString(ini::SysConfigPath(), "Terminal_Paramerter", key, "", 2);
}

// The profile keys of the three panes, in the order of CMainFrame::Pane.
const char *const kPaneKeys[] = {"WrkSpaceState", "OtptInfoState", "APDUController"};

// A log line of the APDU Controller with a 20-byte command.
constexpr const char *kApduSampleLine =
    "2026-12-26 12:51:43:123 Send: 00A404000FA00000000300000000000000000000";

// The engine asks whether a reader is connected before a card operation: the reader session of
// the frame that created the engine's objects answers.
std::atomic<const ReaderSession *> g_probedSession{nullptr};

bool SessionReaderConnected()
{
    // The engine may ask from a worker thread, hence the atomic pointer. The acquire pairs with
    // the release store in CreateEngineObjects, so a thread that sees the pointer also sees a
    // complete session. Null, before that call or during teardown, means not connected.
    const ReaderSession *session = g_probedSession.load(std::memory_order_acquire);
    return session && session->IsConnectedFlag();
}
} // namespace

CMainFrame::CMainFrame()
{
    setObjectName(QStringLiteral("MainFrame"));
    m_mdi = new CClientWnd(this);
    m_mdi->setViewMode(QMdiArea::TabbedView);
    m_mdi->setTabsClosable(true);
    SetMdiClient(m_mdi);
    m_pOutput = new COutputInformationDlg(this);
    m_pApdu = new CApduLogShowDlg(this);
    g_pOutputPane = m_pOutput;
    g_pApduPane = m_pApdu;
    // Made after both panes because it writes to them. The same sink serves the APDU pane, the log
    // and later the build workers.
    m_sink = std::make_shared<PaneLogSink>(m_pOutput, m_pApdu);
    m_pApdu->SetSink(m_sink);
    SetLogSink(m_sink);
    // closeEvent calls this for the Ask decision; any answer other than Yes keeps the program
    // open.
    m_confirmQuit = [this] {
        return msgbox::Show(this, QStringLiteral("Are you sure you want to quit? "),
                            QStringLiteral("Exit"),
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    // The lambda reads the session at each call, so the runner sees the current connection and not
    // a snapshot. The destructor resets the runner while m_session still exists.
    m_runner =
        std::make_unique<CardOperationRunner>([this] { return m_session.IsConnectedFlag(); });
    g_pMainFrame = this;
}

CMainFrame::~CMainFrame()
{
    // Pushes of remote-reader sessions find no frame from here on.
    UnregisterRemoteReaderClient();
    // A running script or shell file ends before the panes and the engine's objects go.
    if (m_buildWorkers)
        m_buildWorkers->Stop();
    // Taken off after the build workers have stopped, so the last output of a script still finds
    // its way to the Console.
    SetLogOutFunc(nullptr);
    // The bars go with the frame's base; the View entries no longer follow them.
    disconnect(m_paneToggleUpdate);
    // The heartbeat thread uses members of the frame, so it is joined here, before any of them is
    // taken down.
    StopHeartbeat();
    ReleaseSessionWindows();
    if (m_logoffThread.joinable())
        m_logoffThread.join();
    // The account windows' workers call back into the frame: they end while the frame is whole.
    delete m_userInfoPopup;
    m_userInfoPopup = nullptr;
    // No command line may run once the engine's objects are gone.
    m_pApdu->StopExecutions();
    // A running card operation ends (its boxes still answered) before anything it uses goes.
    m_runner.reset();
    // The log callbacks are cleared after the runner is gone, so what the last card operation
    // writes still reaches the panes, and nothing arrives once they are deleted.
    SetApduLogFunc(nullptr);
    SetLogSink(nullptr);
    // Undoes CreateEngineObjects: the engine first stops asking, then the session pointer goes,
    // then the engine's objects. Skipped when that method never ran.
    if (m_engineObjectsCreated) {
        SetReaderConnectedProbe(nullptr);
        g_probedSession.store(nullptr, std::memory_order_release);
        DeleteEngineGlobals();
    }
    if (m_tray)
        m_tray->hide();
    // The panes are child widgets and are deleted by the base class after this body, so the global
    // pointers have to be cleared before that.
    g_pMainFrame = nullptr;
    g_pOutputPane = nullptr;
    g_pApduPane = nullptr;
}

bool CMainFrame::Create()
{
    EnableAutoHideDocking(controls::kAlignTop);
    EnableAutoHideDocking(controls::kAlignAny);
    // The order matters: the toolbars create m_commands, which the panes need for their toggles,
    // and CreateScriptCommands later takes the caret pane from the status bar and the Work Space
    // from the dock panes.
    CreateToolBars();
    CreateStatusBar();
    CreateDockPanes();
    m_commands->FollowMdi(m_mdi);
    // By now the View commands hold the toggles of the bars and panes. CreateScriptCommands, which
    // follows, looks for the File menu in the finished menu bar.
    m_commands->BuildMenus(menuBar());
    CreateScriptCommands();
    LoadBarStates();
    // The script engine is linked in: its log output always reaches the Console.
    SetLogOutFunc(&OutputLog);
    // Called after LoadBarStates, so the sizes it notes are the restored ones, with the widths
    // from CreateDockPanes left where no state was saved.
    KeepDockedSizes();
    SetApduLogFunc(&ApduLogCallback);
    // The driver reaches remote readers through the remote-reader client; from here on the
    // frame serves the sessions' pushes.
    RegisterRemoteReaderClient();
    RefreshReaderList();
    CreateSessionWindows();
    StartHeartbeat();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setToolTip(QStringLiteral("Quorvane"));
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
                    // Translates Qt's reasons into the mouse codes OnTrayNotify works with; other
                    // reasons, such as a middle click, are dropped.
                    if (reason == QSystemTrayIcon::DoubleClick)
                        OnTrayNotify(kTrayIconShown, kTrayLeftDoubleClick);
                    else if (reason == QSystemTrayIcon::Trigger)
                        OnTrayNotify(kTrayIconShown, kTrayLeftButtonUp);
                    else if (reason == QSystemTrayIcon::Context)
                        OnTrayNotify(kTrayIconShown, kTrayRightButtonUp);
                });
    }
    UpdateTrayIcon();
    // The frame opens maximised: laid out at the screen's size from the start, so that the panes'
    // sizes are not squeezed into a smaller first window.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        resize(screen->availableGeometry().size());
    return true;
}

void CMainFrame::CreateEngineObjects()
{
    CreateEngineGlobals();
    // The pointer is stored before the probe is installed, so the engine's very first question
    // already finds the session.
    g_probedSession.store(&m_session, std::memory_order_release);
    SetReaderConnectedProbe(&SessionReaderConnected);
    m_engineObjectsCreated = true;
}

QAction *CMainFrame::Action(Command command) const
{
    // Null until CreateToolBars has made the commands.
    return m_commands ? m_commands->Action(command) : nullptr;
}

QAction *CMainFrame::ActionById(int id) const
{
    return m_commands ? m_commands->ActionById(id) : nullptr;
}

void CMainFrame::CreateToolBars()
{
    m_commands = new FrameCommands(this);
    m_commands->Enable(Command::ReaderListUpdate, [this] { RefreshReaderList(); });
    m_commands->Enable(Command::ConnectAndReset, [this] { OnConnectAndReset(); });
    m_commands->Enable(Command::Exit, [] { QCoreApplication::quit(); });
    m_commands->Enable(Command::SystemConfig, [this] {
        // One dialog at a time: the command is ignored while it is open.
        if (findChild<CSysConfigDlg *>())
            return;
        CSysConfigDlg dialog(this);
        dialog.exec();
    });
    m_commands->Enable(Command::About, [this] {
        CAboutDlg about(m_productName, m_productVersion, this);
        about.exec();
    });
    m_commands->Enable(Command::CheckForUpdates, [this] {
        CCheckUpdateDlg dialog(this);
        dialog.exec();
    });
    m_commands->Enable(Command::GuideOnline, [this] {
        // With no address set for the chosen language the command does nothing.
        const QString &address = g_bChineseLanguage == 1 ? m_guideUrlCn : m_guideUrlEn;
        if (!address.isEmpty())
            QDesktopServices::openUrl(QUrl(address));
    });
    m_commands->Enable(Command::SignIn, [this] { ShowUserInfoPopup(true); });
    // Android HCE is a button that does nothing.
    Action(Command::AndroidHce)->setEnabled(true);

    auto addBar = [this](const char *name, const char *title, Command toggle,
                         std::initializer_list<Command> commands) {
        QToolBar *bar = addToolBar(QString::fromLatin1(title));
        // These names are searched for later: "File" gives the script commands their find bar and
        // "Account" tells the account popup where to open. A renamed bar would simply not be
        // found.
        bar->setObjectName(QString::fromLatin1(name));
        bar->setIconSize(QSize(16, 16));
        m_commands->Fill(bar, commands);
        // AndroidHce stands for "no View entry" here: its bar is the one whose toggle action is
        // not taken over.
        if (toggle != Command::AndroidHce)
            m_commands->UseToggle(toggle, bar->toggleViewAction());
        return bar;
    };
    addBar("Account", "User Information", Command::ViewUserInformation, {Command::SignIn});
    addBar("File", "Tool Bar", Command::ViewToolBar,
           {Command::NewScript, Command::OpenScript, Command::NewShell, Command::OpenShell,
            Command::Save, Command::Cut, Command::Copy, Command::Paste, Command::Undo,
            Command::Redo, Command::Find, Command::FindPrevious, Command::FindNext});
    addBar("Build", "Build Bar", Command::ViewBuildBar, {Command::Compile, Command::Run});
    addBar("Card", "GP Tools Bar", Command::ViewGpToolsBar,
           {Command::CardInformation, Command::SecurityDomain, Command::CardKeyManagement,
            Command::CardContentManagement, Command::InstallManagement});
    QToolBar *reader = addBar("Reader", "IC Card Reader Bar", Command::ViewReaderBar,
                              {Command::ReaderSetting, Command::ReaderListUpdate});
    m_readerCombo = new CComboBoxXI(reader);
    m_readerCombo->setObjectName(QStringLiteral("ReaderCombo"));
    m_readerCombo->setToolTip(QStringLiteral("IC Card Reader"));
    // The combo gives up width before the toolbar hides it (or Connect And Reset) behind its
    // overflow button; its list still shows whole reader names.
    m_readerCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_readerCombo->setMinimumContentsLength(kReaderComboChars);
    m_readerCombo->view()->setMinimumWidth(400);
    m_readerImages = std::make_unique<CImageList>(QSize(16, 16));
    // The icons are added in type order, so a reader's type is also its image index.
    // SelectedReader relies on this when it tells local from remote readers by the image.
    for (int type = 0; type < kReaderTypeCount; ++type)
        m_readerImages->Add(readerTypeIcon(style(), type));
    m_readerCombo->SetImageList(m_readerImages.get());
    m_readerCombo->SetDroppedItemCount(kReaderRowsDropped);
    reader->addWidget(m_readerCombo);
    // Added on its own after the combo, so that the button stands to the right of the reader name;
    // Fill would have put it on the left.
    reader->addAction(Action(Command::ConnectAndReset));
    addBar("Android", "Android HCE", Command::AndroidHce, {Command::AndroidHce});
}

void CMainFrame::AddPane(QWidget *page, const QString &barText, const QString &caption,
                         const QIcon &icon, unsigned align)
{
    auto *bar = new CDockPageBar(barText, this);
    bar->EnableDocking(controls::kAlignAny);
    bar->DockAt(align);
    bar->AddPage(page, caption, icon);
}

void CMainFrame::CreateDockPanes()
{
    m_pWorkSpace = new CWorkSpaceDlg(this);
    AddPane(m_pWorkSpace, QStringLiteral("Work Space"), QStringLiteral("Work Space"),
            style()->standardIcon(QStyle::SP_DirIcon), controls::kAlignLeft);
    AddPane(m_pOutput, QStringLiteral("Ouput Information"), QStringLiteral("Output Information"),
            style()->standardIcon(QStyle::SP_FileDialogInfoView), controls::kAlignBottom);
    AddPane(m_pApdu, QStringLiteral("APDU Log Show"), QStringLiteral("APDU Controller"),
            style()->standardIcon(QStyle::SP_FileDialogInfoView), controls::kAlignRight);
    // Until a saved state says otherwise, the APDU Controller shows whole log lines and the Work
    // Space leaves the rest of the width to the card views.
    PaneBar(Pane::Apdu)->m_szVert.setWidth(ApduLineWidth());
    PaneBar(Pane::WorkSpace)->m_szVert.setWidth(kWorkSpaceWidth);
    const std::pair<Command, Pane> toggles[] = {{Command::ViewWorkSpace, Pane::WorkSpace},
                                                {Command::ViewOutput, Pane::Output},
                                                {Command::ViewApduController, Pane::Apdu}};
    // The panes get actions of their own instead of the bars' toggleViewAction, because an
    // auto-hidden pane has a hidden bar but still has to be checked as shown.
    for (const auto &[command, pane] : toggles) {
        auto *toggle = new QAction(this);
        toggle->setCheckable(true);
        // Bound to triggered and not to toggled: UpdatePaneToggles calls setChecked, which does
        // not emit triggered, so following a pane never leads back into ShowPane.
        connect(toggle, &QAction::triggered, this, [this, p = pane](bool on) { ShowPane(p, on); });
        m_paneToggles[static_cast<size_t>(pane)] = toggle;
        m_commands->UseToggle(command, toggle);
    }
    m_paneToggleUpdate =
        connect(this, &CAutoHideFrame::dockPagesChanged, this, &CMainFrame::UpdatePaneToggles);
    UpdatePaneToggles();
}

void CMainFrame::UpdatePaneToggles()
{
    for (Pane pane : {Pane::WorkSpace, Pane::Output, Pane::Apdu})
        if (QAction *toggle = m_paneToggles[static_cast<size_t>(pane)])
            toggle->setChecked(IsPaneShown(pane));
}

QWidget *CMainFrame::PanePage(Pane pane) const
{
    switch (pane) {
    case Pane::WorkSpace:
        return m_pWorkSpace;
    case Pane::Output:
        return m_pOutput;
    case Pane::Apdu:
        return m_pApdu;
    }
    return nullptr;
}

CDockPageBar *CMainFrame::PaneBar(Pane pane) const
{
    // Looked up from the page at each call instead of being stored, so the answer follows the
    // page. It can be null, which IsPaneShown and ShowPane allow for.
    return CDockPageBar::HoldingPage(PanePage(pane));
}

bool CMainFrame::IsPaneShown(Pane pane) const
{
    const CDockPageBar *bar = PaneBar(pane);
    // A hidden bar still counts as shown when IsDockedVisible is false, the auto-hidden case. Only
    // a bar that is hidden while IsDockedVisible is true counts as closed.
    return bar && (!bar->isHidden() || !bar->IsDockedVisible());
}

void CMainFrame::ShowPane(Pane pane, bool show)
{
    CDockPageBar *bar = PaneBar(pane);
    if (!bar)
        return;
    // Unpinned: dock it back first, so a shown pane is in its bar and a hidden one can be shown
    // again from the View menu.
    if (CHideItem *item = HideItemOf(bar))
        item->Unpin();
    if (show) {
        // A bar can hold several pages; without this step it could come up with another page in
        // front.
        bar->SetActivePage(bar->IndexOf(PanePage(pane)));
        bar->show();
    } else {
        // Takes the path of the bar's own close button, so closing from the menu and from the bar
        // leave the same state behind.
        bar->OnCloseButton();
    }
}

void CMainFrame::CreateScriptCommands()
{
    CScriptCommands::Host host;
    host.window = this;
    host.mdi = m_mdi;
    host.commands = m_commands;
    host.workSpace = m_pWorkSpace;
    host.caretPane = m_statusPanes->CaretPane();
    host.findBar = findChild<QToolBar *>(QStringLiteral("File"));
    // Found by its title, which has to stay the same as in the command table.
    for (QAction *menu : menuBar()->actions())
        if (menu->text() == QLatin1String("File"))
            host.fileMenu = menu->menu();
    m_scriptCommands = new CScriptCommands(host);

    CScriptBuildWorkers::Host build;
    build.mdi = m_mdi;
    build.commands = m_commands;
    build.scriptCommands = m_scriptCommands;
    build.output = m_pOutput;
    build.apdu = m_pApdu;
    build.sink = m_sink;
    m_buildWorkers = new CScriptBuildWorkers(build, this);
}

int CMainFrame::GetScriptFileKind(const QString &name)
{
    return CScriptBuildWorkers::GetScriptFileKind(name);
}

void CMainFrame::CreateStatusBar()
{
    m_statusPanes = new CStatusPaneHost(m_productName, m_productVersion, this);
    statusBar()->setFont(controls::PaneFont(15, QFont::Normal));
    statusBar()->addWidget(m_statusPanes, 1);
    CBottomRowColShowDlg *caret = m_statusPanes->CaretPane();
    // The owner stores the text, then the pane shows it (WM_USER+105, posted).
    auto showCaret = [caret](const QString &text) {
        caret->m_strText = text;
        // Queued, so when the caret moves several times before the event loop runs, each call
        // shows the text stored last.
        QMetaObject::invokeMethod(caret, &CBottomRowColShowDlg::OnShowText, Qt::QueuedConnection);
    };
    connect(m_pOutput, &COutputInformationDlg::caretStatusChanged, caret, showCaret);
    connect(m_pApdu, &CApduLogShowDlg::caretStatusChanged, caret, showCaret);
}

void CMainFrame::SetLoginSession(const ILoginSession *session)
{
    CBottomUserStateShowDlg *pane = m_statusPanes->LoginPane();
    pane->SetSession(session);
    // The connection for the former session goes first; otherwise each call would add one and the
    // pane would refresh several times per signal. A null session ends here, with the pane no
    // longer following the signal.
    disconnect(m_loginRefresh);
    if (!session)
        return;
    m_loginRefresh = connect(this, &CMainFrame::loginStateRefresh, pane,
                             [pane] { pane->OnRefresh(CBottomUserStateShowDlg::kRefresh); });
    // Shows the new session without waiting for the next heartbeat. The pane is the context, so
    // the call is dropped if the pane goes first.
    QMetaObject::invokeMethod(
        pane, [pane] { pane->OnRefresh(CBottomUserStateShowDlg::kRefresh); }, Qt::QueuedConnection);
}

void CMainFrame::SetNewProjectWizard(NewProjectWizard wizard)
{
    m_newProjectWizard = std::move(wizard);
    // Meant to be called once: Enable adds a connection each time, so a second call would run
    // OnNewProject twice for one click.
    m_commands->Enable(Command::NewProject, [this] { OnNewProject(); });
}

void CMainFrame::OnNewProject()
{
    if (!m_newProjectWizard)
        return;
    const auto isOpen = [this](const std::string &name) {
        return m_mapOpenProjects.count(name) > 0;
    };
    // RunNewProject decides the steps; the frame lends it the wizard, the message boxes and the
    // record of open projects.
    project::NewProjectHost host;
    host.runWizard = [this, isOpen] { return m_newProjectWizard(this, isOpen); };
    host.tell = [this](const project::Notice &n) {
        msgbox::Show(this, QString::fromStdString(n.text), QString::fromStdString(n.caption));
    };
    host.ask = [this](const project::Notice &n) {
        return msgbox::Show(this, QString::fromStdString(n.text),
                            QString::fromStdString(n.caption),
                            QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
    };
    host.isOpen = isOpen;
    host.registerProject = [this](const std::string &name, const std::string &folder) {
        // The tree node and the map entry are added together. isOpen looks only at the map, so a
        // project that stood just in the tree would not count as open.
        m_pWorkSpace->AddProjectNode(QString::fromStdString(name));
        m_mapOpenProjects[name] = project::OpenProjectRecord{folder};
        m_pWorkSpace->ShowPage(CWorkSpaceDlg::kPageScript);
    };
    project::RunNewProject(host);
}

namespace {
std::vector<controls::DockPane> PanesOf(const CMainFrame *frame)
{
    using Pane = CMainFrame::Pane;
    std::vector<controls::DockPane> panes;
    // The enum value is the index into kPaneKeys, so the two orders must agree; swapping two panes
    // in one of them would load one pane's saved state into the other.
    for (Pane pane : {Pane::WorkSpace, Pane::Output, Pane::Apdu})
        panes.push_back(
            {QString::fromLatin1(kPaneKeys[static_cast<int>(pane)]), frame->PanePage(pane)});
    return panes;
}
} // namespace

void CMainFrame::SaveBarStates() const
{
    auto settings = profile::Open();
    controls::SaveDockPaneStates(*settings, PanesOf(this));
}

void CMainFrame::LoadBarStates()
{
    auto settings = profile::Open();
    controls::LoadDockPaneStates(*settings, PanesOf(this));
}

void CMainFrame::KeepDockedSizes()
{
    for (CDockPageBar *bar : CDockPageBar::LiveBars()) {
        // Bars of another frame and bars that are not docked (id 0) have no size to keep in this
        // layout.
        if (bar->Frame() != this || bar->DockBarId() == 0)
            continue;
        // On the left or right edge a bar's width is what can be set, on the top or bottom its
        // height. The orientation passed along names that direction.
        if (controls::IsVerticalEdge(bar->DockBarId()))
            SetPaneSize(bar, bar->m_szVert.width(), Qt::Horizontal);
        else
            SetPaneSize(bar, bar->m_szHorz.height(), Qt::Vertical);
    }
}

void CMainFrame::SetPaneSize(CDockPageBar *bar, int size, Qt::Orientation orientation)
{
    // Keeps one entry per bar: a newer size replaces the older one, even when the orientation
    // differs.
    std::erase_if(m_paneSizes, [bar](const PaneSize &p) { return p.bar == bar; });
    m_paneSizes.push_back({bar, size, orientation});
}

void CMainFrame::ApplyPaneSizes()
{
    // resizeDocks handles one direction per call, so the noted bars are gathered in two passes.
    // Whether a bar is still docked is tested again, because time has passed since its size was
    // noted.
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        QList<QDockWidget *> bars;
        QList<int> sizes;
        for (const PaneSize &p : m_paneSizes) {
            if (p.bar && p.orientation == orientation && p.bar->DockBarId() != 0) {
                bars << p.bar;
                sizes << p.size;
            }
        }
        if (!bars.isEmpty())
            resizeDocks(bars, sizes, orientation);
    }
    // The sizes are used once; kept, they would undo the user's own resizing the next time the
    // window is shown.
    m_paneSizes.clear();
}

void CMainFrame::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // After the layout has given the window its first size.
    if (!m_paneSizes.empty())
        QMetaObject::invokeMethod(this, &CMainFrame::ApplyPaneSizes, Qt::QueuedConnection);
}

int CMainFrame::ApduLineWidth() const
{
    const QPlainTextEdit *log = m_pApdu->LogBox();
    // Measured in the log box's own font, so the default width grows with the font.
    const int text = log->fontMetrics().horizontalAdvance(QString::fromLatin1(kApduSampleLine));
    const int scrollBar = log->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The text's document margin on both sides, the box's frame and the pane's own border.
    const int margins = 2 * static_cast<int>(log->document()->documentMargin()) +
                        2 * log->frameWidth() +
                        2 * style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth) + 8;
    // For example, a document margin of 4, a box frame of 1 and a dock frame of 2 give margins of
    // 8 + 2 + 4 + 8 = 22, to which the text and the scroll bar are added.
    return text + scrollBar + margins;
}

void CMainFrame::AddReader(const QString &name, int type)
{
    m_readerCombo->AddItem(name, type);
}

void CMainFrame::RefreshReaderList()
{
    RefreshReaderList(QString());
}

void CMainFrame::RefreshReaderList(const QString &select)
{
    // An open reader setting window takes over the whole refresh, and the frame starts no listing
    // of its own.
    if (IReaderSettingView *view = ReaderSettingView()) {
        view->RefreshReaders(select);
        return;
    }
    // Emptied before the listing starts: until it is done SelectedReader gives an empty name, and
    // ConnectAndReset then does nothing.
    m_readerCombo->ResetContent();
    // The first function only asks for the list and touches no widget; the second receives the
    // result and updates the session and the combo.
    m_runner->Run<LocalReaderList>(
        this, kEngineOnly, [] { return ListLocalReaders(); },
        [this, select](const LocalReaderList &list, bool) {
            // The listing dropped the driver's reader: whatever connected before it is gone.
            m_session.Disconnect();
            m_session.SetLocalReaders(list.names);
            if (!list.problem.empty())
                OutputLog("%s\r\n", list.problem.c_str());
            // Emptied a second time because something else may have filled the combo while the
            // listing ran, which would show names twice.
            m_readerCombo->ResetContent();
            for (const QString &name : m_session.LocalReaders())
                AddReader(name, 0);
            for (const ReaderConnectRecord &remote : GetRemoteReaderInfoList().Records()) {
                // The first record without a name ends the list; records behind it are not read.
                if (remote.name.empty())
                    break;
                AddReader(QString::fromStdString(remote.name), remote.kind);
            }
            // findText gives -1 for a reader that is no longer listed, so a vanished name and an
            // empty wish both end at the first entry. An empty combo keeps no selection.
            const int chosen = select.isEmpty() ? -1 : m_readerCombo->findText(select);
            if (chosen >= 0)
                m_readerCombo->setCurrentIndex(chosen);
            else if (m_readerCombo->count() > 0)
                m_readerCombo->setCurrentIndex(0);
        });
}

void CMainFrame::SelectedReader(QString &name, bool &remote) const
{
    name = m_readerCombo->currentText();
    // Image 0 is a local reader; the remote types are 1 to 5.
    remote = m_readerCombo->GetItemImage(m_readerCombo->currentIndex()) > 0;
}

IReaderSettingView *CMainFrame::ReaderSettingView() const
{
    QMdiSubWindow *child = FindChildByTitle(QString::fromLatin1(kReaderSettingTitle));
    if (!child)
        return nullptr;
    // A card view sits in the scroll area of its window.
    QWidget *view = child->widget();
    if (auto *scroll = qobject_cast<QScrollArea *>(view))
        view = scroll->widget();
    // Null when the window of that title holds some other kind of widget, so callers need to test
    // just this one pointer.
    return dynamic_cast<IReaderSettingView *>(view);
}

void CMainFrame::OnConnectAndReset()
{
    // Marks this connect as the user's own: the result box will be shown and no answer goes to a
    // remote peer. OnServerNotify reads both values later, when the connect is done, so they are
    // set before it starts.
    m_bShowConnectResult = 1;
    g_bRemoteControlActive = 0;
    ConnectAndReset();
}

void CMainFrame::ConnectAndReset()
{
    m_pOutput->ShowConsolePage();
    QString name;
    bool remote = false;
    SelectedReader(name, remote);
    if (name.isEmpty())
        return;
    if (IReaderSettingView *view = ReaderSettingView()) {
        // The active window is noted before the view is used and brought back, maximised,
        // afterwards, so the user's document stays in front.
        QMdiSubWindow *previous = m_mdi->activeSubWindow();
        view->SelectReader(name);
        view->StartConnect(m_bShowConnectResult != 0);
        if (previous) {
            m_mdi->setActiveSubWindow(previous);
            previous->showMaximized();
        }
        return;
    }
    // The worker gets copies of the name and the remote flag, since the combo may be read on the
    // GUI thread only.
    const std::string reader = name.toLocal8Bit().toStdString();
    m_runner->Run<ReaderConnectResult>(
        this, kEngineOnly,
        [reader, remote] {
            const ReaderConnectResult result = ConnectReader(reader, remote);
            LogReaderConnect("Connect reader Successful", "Connect Card failed,", reader, result);
            return result;
        },
        [this, name](const ReaderConnectResult &result, bool) {
            // The result has to be in the session before the notification, whose handler reads
            // LastConnectFailed and LastConnectMessage from there.
            m_session.ApplyConnect(name, result);
            OnServerNotify(wm::kNotifyConnectDone);
        });
}

void CMainFrame::OnServerNotify(int code)
{
    switch (code) {
    case wm::kNotifyConnectDone:
        // The remote side gets its answer before the message box opens; after it, the answer would
        // wait until the local user closes the box.
        if (g_bRemoteControlActive == 1)
            SendRemoteResetAnswer(m_session.LastConnectFailed());
        if (m_bShowConnectResult)
            msgbox::Show(this, m_session.LastConnectMessage());
        break;
    case wm::kNotifyRemoteConnectRequest:
        ConfirmRemoteConnect();
        break;
    case wm::kNotifyRemoteResetRequest:
        OnRemoteResetNotify();
        break;
    case wm::kNotifySessionStatusPopup:
        ShowControlSession();
        break;
    case wm::kNotifySessionEnded:
        RefreshReaderCombo();
        break;
    case wm::kNotifyForcedLogout:
        ShowLoggedOutNotice();
        break;
    default:
        // The other codes come from the server client.
        break;
    }
    // Sent for every code, including those the frame does not handle, and after the frame's own
    // part, so listeners find its state already updated.
    emit serverNotify(code);
}

void CMainFrame::ShowLoggedOutNotice()
{
    // The login state is reset before the box opens, so the windows already show the logged-out
    // state while the box waits for the user.
    ResetToLoggedOut();
    UserSessionManager::Instance().SetOffline();
    SetLoginState(0);
    // The reason is the server's unauthenticated text: shown as plain text only.
    const bool chinese = g_bChineseLanguage == 1;
    msgbox::Show(this,
                 (chinese ? QStringLiteral("此用户账号已退出登录\r\n\r\n%1")
                          : QStringLiteral("This Account has logged out\r\n\r\n%1"))
                     .arg(m_strLogoutReason),
                 chinese ? QStringLiteral("退出登录通知") : QStringLiteral("Logged out Notify"),
                 QMessageBox::Ok);
}

void CMainFrame::ShowUserInfoPopup(bool show)
{
    if (!show) {
        if (m_userInfoPopup)
            m_userInfoPopup->hide();
        return;
    }
    // Made at the first show and kept from then on, so the hooks are set up once and hiding loses
    // nothing.
    if (!m_userInfoPopup) {
        QPointer<CMainFrame> self(this);
        AccountHooks hooks;
        hooks.busyPopup = m_busyPopup;
        hooks.visitorLogoff = [self] {
            if (self)
                self->VisitorLoginOffLocked();
        };
        hooks.refreshLoginViews = [this] { RefreshLoginViews(); };
        hooks.logoff = [this] { StartLogoffThread(); };
        hooks.resetToLoggedOut = [self] {
            if (self)
                self->ResetToLoggedOut();
        };
        hooks.signUp = [this](QWidget *parent) { RunUserSignUpDlg(parent, m_busyPopup); };
        // A changed record shows in the account panel at once.
        hooks.modifyInfo = [this](QWidget *parent) {
            RunUserInforMoreModifyDlg(parent, m_busyPopup, [this] { RefreshLoginViews(); });
        };
        m_userInfoPopup = new CUserInfoDlg(hooks, this);
    }
    // Under the account toolbar, at its left edge.
    QPoint at = mapToGlobal(QPoint(0, 0));
    // Without that toolbar the popup opens at the frame's top left corner.
    if (auto *bar = findChild<QToolBar *>(QStringLiteral("Account")))
        at = bar->mapToGlobal(QPoint(0, bar->height()));
    m_userInfoPopup->move(at);
    m_userInfoPopup->show();
}

void CMainFrame::RefreshLoginViews()
{
    emit loginStateRefresh();
    // Runs at the next turn of the event loop and not inside the hook that asked for it. With the
    // popup as context, the call is dropped when the popup has been deleted meanwhile.
    if (m_userInfoPopup)
        QTimer::singleShot(0, m_userInfoPopup, &CUserInfoDlg::Refresh);
}

void CMainFrame::ResetToLoggedOut()
{
    // State, stored session and keys are dealt with before the views are told, so a view that
    // reads them on refresh finds the logged-out values. Because it reaches widgets, this method
    // belongs on the GUI thread; the log-off worker gets here through gui::post.
    SetLoginState(0);
    GetLoginSession().ClearStored();
    SignInService::InstallSessionKeys();
    RefreshLoginViews();
}

void CMainFrame::StartLogoffThread()
{
    QPointer<CMainFrame> self(this);
    // Assigning to a std::thread that is still joinable ends the program, so an earlier log-off is
    // waited for first.
    if (m_logoffThread.joinable())
        m_logoffThread.join();
    // The worker keeps its own copy of the popup calls: the frame may go before it ends.
    m_logoffThread = std::thread([self, popup = m_busyPopup] {
        if (popup.show)
            popup.show(QStringLiteral("User login on processing......"));
        {
            // Held over the request and the change of state together, so nothing else that takes
            // this lock can see or alter the login in between. It is released before the popup
            // closes.
            std::lock_guard lock(SignInLock());
            SysUserLoginOff off;
            off.SetCredential(GetGlobalCredential());
            const int rc = off.Request(SignInService::Instance().GetIdentity());
            if (rc == 0 && popup.setText)
                popup.setText(QStringLiteral("Login off successful"));
            // Done whatever rc says: a failed request still leaves this program logged off, and
            // just the success text depends on the answer.
            UserSessionManager::Instance().SetOffline();
            SetLoginState(0);
        }
        if (popup.close)
            popup.close();
        // The reset touches widgets, so it is posted. The pointer is tested inside the posted
        // function, on the thread that also destroys the frame.
        gui::post([self] {
            if (self)
                self->ResetToLoggedOut();
        });
    });
}

void CMainFrame::VisitorLoginOffLocked()
{
    // The method takes the lock itself and keeps it to its end. The request goes out only while
    // someone is logged in; the message and the offline state are set in both cases.
    std::lock_guard lock(SignInLock());
    if (GetLoginState() != 0) {
        VisitorLoginOff off;
        off.SetCredential(GetGlobalCredential());
        off.Request(SignInService::Instance().GetIdentity());
    }
    if (m_busyPopup.setText)
        m_busyPopup.setText(QStringLiteral("Login off successful"));
    UserSessionManager::Instance().SetOffline();
    SetLoginState(0);
    QPointer<CMainFrame> self(this);
    gui::post([self] {
        if (self)
            self->RefreshLoginViews();
    });
}

CMainFrame::CloseAction CMainFrame::DecideClose(const std::string &isNormalExit, bool updateExit,
                                                int trayState)
{
    // An update under way or a window already put away in the tray closes at once, whatever the
    // setting says. Otherwise its first character decides: "0" asks, "2" hides, and "1", an empty
    // text or anything else closes.
    if (updateExit || trayState == 1)
        return CloseAction::Close;
    const char first = isNormalExit.empty() ? '\0' : isNormalExit[0];
    if (first == '0')
        return CloseAction::Ask;
    if (first == '2')
        return CloseAction::HideToTray;
    return CloseAction::Close;
}

bool CMainFrame::HideOnMinimise(const std::string &isMinmizeToTray)
{
    // The first character has to be '1'; an empty or missing setting leaves minimising as it is.
    return !isMinmizeToTray.empty() && isMinmizeToTray[0] == '1';
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // An m_updateExit that was never set counts as no update under way.
    const CloseAction action = DecideClose(terminalParameter("isNormalExit"),
                                           m_updateExit && m_updateExit(), m_nTrayState);
    if (action == CloseAction::Ask && !m_confirmQuit()) {
        event->ignore();
        return;
    }
    if (action == CloseAction::HideToTray) {
        // The tray state must be 0 here, because DecideClose answers Close for 1; so the toggle
        // can only put the window away and not bring it back.
        ToggleMainWindow();
        event->ignore();
        return;
    }
    // The documents are closed before anything is stopped or saved, so one that refuses leaves a
    // frame that goes on working.
    m_mdi->closeAllSubWindows();
    if (!m_mdi->subWindowList().isEmpty()) {
        event->ignore(); // a document window kept itself open
        return;
    }
    // A looping script must not keep the program from ending.
    m_buildWorkers->Stop();
    // Saved while the bars still stand as the user left them.
    SaveBarStates();
    if (m_tray)
        m_tray->hide();
    event->accept();
    // Ends the event loop explicitly, so the end of the program does not depend on other windows
    // that may still be open.
    QCoreApplication::exit(0);
}

void CMainFrame::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
    // The toggle is queued so that it runs after this state change is finished and not in the
    // middle of it. State 0 is required because the toggle would otherwise bring the window back;
    // without a tray the window just stays minimised.
    if (HideOnMinimise(terminalParameter("isMinmizeToTray")) && m_nTrayState == 0 &&
        TrayAvailable())
        QMetaObject::invokeMethod(this, &CMainFrame::ToggleMainWindow, Qt::QueuedConnection);
}

bool CMainFrame::TrayAvailable() const
{
    return m_tray != nullptr;
}

void CMainFrame::UpdateTrayIcon()
{
    if (!m_tray)
        return;
    m_tray->setIcon(style()->standardIcon(m_nTrayState == 0 ? QStyle::SP_ComputerIcon
                                                            : QStyle::SP_TitleBarMinButton));
    m_tray->show();
}

void CMainFrame::ToggleMainWindow()
{
    if (m_nTrayState == 0) {
        // Set before UpdateTrayIcon, which picks the icon by this value.
        m_nTrayState = 1;
        // A maximised window that was minimised first still carries the maximised flag.
        m_bHiddenMaximized = (windowState() & Qt::WindowMaximized) != 0;
        UpdateTrayIcon();
        // Without a tray to bring it back from, the window is minimised instead of hidden.
        if (TrayAvailable())
            hide();
        else
            showMinimized();
        return;
    }
    m_nTrayState = 0;
    UpdateTrayIcon();
    if (m_bHiddenMaximized)
        showMaximized();
    else
        showNormal();
    raise();
    activateWindow();
}

int CMainFrame::OnTrayNotify(int iconId, int mouseEvent)
{
    // 1 means that the message was for another icon; 0 is returned for the frame's own icon, also
    // when the mouse event is one it ignores.
    if (iconId != kTrayIconShown)
        return 1;
    switch (mouseEvent) {
    // Raises a window that is visible but covered. A hidden one is not brought back by this; that
    // takes the double click or the menu.
    case kTrayLeftButtonUp:
        raise();
        activateWindow();
        break;
    case kTrayLeftDoubleClick:
        ToggleMainWindow();
        break;
    case kTrayRightButtonUp: {
        QMenu menu(this);
        QAction *toggle = menu.addAction(m_nTrayState == 0 ? QStringLiteral("Hide Main board")
                                                           : QStringLiteral("Show Main board"));
        // These entries are the frame's shared actions, which run their own handlers when chosen.
        // Only the toggle entry is made for this menu, so it alone is recognised by the result of
        // exec, which is null when the menu is dismissed.
        menu.addAction(Action(Command::SystemConfig));
        menu.addAction(Action(Command::CheckForUpdates));
        menu.addAction(Action(Command::Exit));
        if (menu.exec(QCursor::pos()) == toggle)
            ToggleMainWindow();
        break;
    }
    default:
        break;
    }
    return 0;
}

QMdiSubWindow *CMainFrame::FindChildByTitle(const QString &title) const
{
    // Case does not matter, and the first match wins: of two windows with the same title, the one
    // earlier in the list is taken.
    for (QMdiSubWindow *child : m_mdi->subWindowList())
        if (child->windowTitle().compare(title, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

int CMainFrame::ActivateChildByTitle(const QString &title, bool activate)
{
    // With activate false this is a plain test for existence: 0 when the window is there, -1 when
    // not.
    QMdiSubWindow *child = FindChildByTitle(title);
    if (!child)
        return -1;
    if (activate)
        m_mdi->setActiveSubWindow(child);
    return 0;
}

void CMainFrame::CloseChildByTitle(const QString &title)
{
    if (QMdiSubWindow *child = FindChildByTitle(title)) {
        // Brought to the front first, so that a window which asks before closing is the one the
        // user sees.
        m_mdi->setActiveSubWindow(child);
        child->close();
    }
}

void CMainFrame::SetHeartbeat(std::function<void()> heartbeat)
{
    // The heartbeat thread runs the function while it holds this mutex, so a replacement waits for
    // a beat in progress and never swaps a function that is running.
    std::lock_guard lock(m_heartbeatMutex);
    m_heartbeat = std::move(heartbeat);
}

void CMainFrame::StartHeartbeat()
{
    // Set before the thread exists; after that the flag is changed under the mutex only.
    m_bRunning = true;
    QPointer<CMainFrame> self(this);
    m_heartbeatThread = std::thread([this, self] {
        std::unique_lock lock(m_heartbeatMutex);
        while (m_bRunning) {
            if (m_heartbeat)
                m_heartbeat();
            // Receivers of the signal are widgets, so it is emitted from the GUI thread. A frame
            // that is gone by then is noticed through the QPointer.
            gui::post([self] {
                if (self)
                    emit self->loginStateRefresh();
            });
            // The wait gives up the mutex, which lets SetHeartbeat and StopHeartbeat in between
            // beats. The condition makes a stop end the wait at once instead of after a full
            // period. The first beat has already run by then, right at the start.
            m_heartbeatCv.wait_for(lock, std::chrono::milliseconds(kHeartbeatPeriodMs),
                                   [this] { return !m_bRunning; });
        }
    });
}

void CMainFrame::StopHeartbeat()
{
    {
        // Without the mutex the flag could change between the thread's test and its wait; the
        // wake-up would be lost and the join would last up to a whole period.
        std::lock_guard lock(m_heartbeatMutex);
        m_bRunning = false;
    }
    m_heartbeatCv.notify_all();
    // Not joinable when StartHeartbeat never ran, as for a frame that is destroyed without Create.
    if (m_heartbeatThread.joinable())
        m_heartbeatThread.join();
}
