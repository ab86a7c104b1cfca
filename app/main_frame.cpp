#include "app/main_frame.h"

#include "app/apdu_log_show_dlg.h"
#include "app/check_update_dlg.h"
#include "app/gui_bridge.h"
#include "app/message_box.h"
#include "app/output_information_dlg.h"
#include "app/pane_log_sink.h"
#include "app/quorvane_app.h"
#include "app/reader_view_link.h"
#include "controls/about_dlg.h"
#include "controls/bottom_row_col_show_dlg.h"
#include "controls/bottom_user_state_show_dlg.h"
#include "controls/client_wnd.h"
#include "controls/pane_font.h"
#include "controls/status_pane_host.h"
#include "engine/operations/card_operations.h"
#include "engine/operations/engine_globals.h"
#include "platform/ini/ini_file.h"
#include "platform/profile/app_profile.h"
#include "platform/reader/reader_drive.h"
#include "server/messages/sign_in_messages.h"
#include "server/messages/sign_in_state.h"
#include "server/session/login_session.h"
#include "server/signin/sign_in_service.h"
#include "server/signin/user_session.h"
#include "server/wire/session_credential.h"
#include "util/hex.h"
#include "util/log.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDataStream>
#include <QDesktopServices>
#include <QDockWidget>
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
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>
#include <QWindowStateChangeEvent>

#include <atomic>
#include <cstring>

CMainFrame *g_pMainFrame = nullptr;
COutputInformationDlg *g_pOutputPane = nullptr;
CApduLogShowDlg *g_pApduPane = nullptr;

void ShowConsolePage()
{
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
    return style->standardIcon(kIcons[type >= 0 && type < CMainFrame::kReaderTypeCount ? type : 0]);
}

std::string terminalParameter(const char *key)
{
    // Only the first character of these settings counts.
    return ini::GetString(ini::SysConfigPath(), "Terminal_Paramerter", key, "", 2);
}

QByteArray encodeBarState(const QMainWindow *frame, const QDockWidget *bar)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << static_cast<qint32>(frame->dockWidgetArea(const_cast<QDockWidget *>(bar)))
        << bar->isFloating() << bar->isVisible() << bar->saveGeometry() << bar->size();
    return bytes;
}

// A log line of the APDU Controller with a 20-byte command.
constexpr const char *kApduSampleLine =
    "2026-12-26 12:51:43:123 Send: 00A404000FA00000000300000000000000000000";

} // namespace

CMainFrame::CMainFrame()
{
    setObjectName(QStringLiteral("MainFrame"));
    m_mdi = new CClientWnd(this);
    m_mdi->setViewMode(QMdiArea::TabbedView);
    m_mdi->setTabsClosable(true);
    setCentralWidget(m_mdi);
    m_pOutput = new COutputInformationDlg(this);
    m_pApdu = new CApduLogShowDlg(this);
    g_pOutputPane = m_pOutput;
    g_pApduPane = m_pApdu;
    m_sink = std::make_shared<PaneLogSink>(m_pOutput, m_pApdu);
    m_pApdu->SetSink(m_sink);
    SetLogSink(m_sink);
    m_confirmQuit = [this] {
        return msgbox::Show(this, QStringLiteral("Are you sure you want to quit? "),
                            QStringLiteral("Exit"),
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    g_pMainFrame = this;
}

CMainFrame::~CMainFrame()
{
    StopHeartbeat();
    m_workers.joinAll();
    // No command line may run once the engine's objects are gone.
    m_pApdu->StopExecutions();
    SetApduLogFunc(nullptr);
    SetLogSink(nullptr);
    if (m_engineObjectsCreated) {
        SetReaderConnectedProbe(nullptr);
        DeleteEngineGlobals();
    }
    if (m_tray)
        m_tray->hide();
    g_pMainFrame = nullptr;
    g_pOutputPane = nullptr;
    g_pApduPane = nullptr;
}

bool CMainFrame::Create()
{
    CreateToolBars();
    CreateStatusBar();
    CreateDockPanes();
    m_commands->FollowMdi(m_mdi);
    m_commands->BuildMenus(menuBar());
    LoadBarStates();
    SetApduLogFunc(&ApduLogCallback);
    RefreshReaderList();
    StartHeartbeat();
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(this);
        m_tray->setToolTip(QStringLiteral("Quorvane"));
        connect(m_tray, &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) {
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

namespace {
// The engine asks whether a reader is connected before a card operation; the connect, disconnect
// and refresh paths write the flag.
bool ApplicationReaderConnected()
{
    CQuorvaneApp *app = theApp();
    return app && std::atomic_ref<unsigned char>(app->m_bReaderConnected)
                          .load(std::memory_order_acquire) != 0;
}
} // namespace

void CMainFrame::CreateEngineObjects()
{
    CreateEngineGlobals();
    SetReaderConnectedProbe(&ApplicationReaderConnected);
    m_engineObjectsCreated = true;
}

QAction *CMainFrame::Action(Command command) const
{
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
    m_commands->Enable(Command::About, [this] {
        const CQuorvaneApp *app = theApp();
        CAboutDlg about(app ? app->m_strProductName : QStringLiteral("Quorvane"),
                        app ? app->m_strVersion : QString(), this);
        about.exec();
    });
    m_commands->Enable(Command::CheckForUpdates, [this] {
        CCheckUpdateDlg dialog(this);
        dialog.exec();
    });
    m_commands->Enable(Command::GuideOnline, [] {
        const CQuorvaneApp *app = theApp();
        if (!app)
            return;
        QDesktopServices::openUrl(
            QUrl(g_bChineseLanguage == 1 ? app->m_strGuideUrlCn : app->m_strGuideUrlEn));
    });
    // Android HCE is a button that does nothing.
    Action(Command::AndroidHce)->setEnabled(true);

    auto addBar = [this](const char *name, const char *title, Command toggle,
                         std::initializer_list<Command> commands) {
        QToolBar *bar = addToolBar(QString::fromLatin1(title));
        bar->setObjectName(QString::fromLatin1(name));
        bar->setIconSize(QSize(16, 16));
        m_commands->Fill(bar, commands);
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
    for (int type = 0; type < kReaderTypeCount; ++type)
        m_readerImages->Add(readerTypeIcon(style(), type));
    m_readerCombo->SetImageList(m_readerImages.get());
    m_readerCombo->SetDroppedItemCount(kReaderRowsDropped);
    reader->addWidget(m_readerCombo);
    reader->addAction(Action(Command::ConnectAndReset));
    addBar("Android", "Android HCE", Command::AndroidHce, {Command::AndroidHce});
}

QDockWidget *CMainFrame::AddPane(QWidget *page, const QString &barName, const QString &caption,
                                 Qt::DockWidgetArea area)
{
    auto *bar = new QDockWidget(caption, this);
    bar->setObjectName(barName);
    bar->setAllowedAreas(Qt::AllDockWidgetAreas);
    bar->setWidget(page);
    addDockWidget(area, bar);
    return bar;
}

void CMainFrame::CreateDockPanes()
{
    auto *tree = new QTreeWidget(this);
    tree->setHeaderHidden(true);
    m_pWorkSpace = tree;
    m_barWorkSpace = AddPane(m_pWorkSpace, QStringLiteral("Work Space"),
                             QStringLiteral("Work Space"), Qt::LeftDockWidgetArea);
    m_barOutput = AddPane(m_pOutput, QStringLiteral("Ouput Information"),
                          QStringLiteral("Output Information"), Qt::BottomDockWidgetArea);
    m_barApdu = AddPane(m_pApdu, QStringLiteral("APDU Log Show"), QStringLiteral("APDU Controller"),
                        Qt::RightDockWidgetArea);
    // Until a saved state says otherwise, the APDU Controller shows whole log lines and the Work
    // Space leaves the rest of the width to the card views.
    SetPaneSize(m_barApdu, ApduLineWidth(), Qt::Horizontal);
    SetPaneSize(m_barWorkSpace, kWorkSpaceWidth, Qt::Horizontal);
    m_commands->UseToggle(Command::ViewWorkSpace, m_barWorkSpace->toggleViewAction());
    m_commands->UseToggle(Command::ViewOutput, m_barOutput->toggleViewAction());
    m_commands->UseToggle(Command::ViewApduController, m_barApdu->toggleViewAction());
}

void CMainFrame::CreateStatusBar()
{
    CQuorvaneApp *app = theApp();
    m_statusPanes = app ? new CStatusPaneHost(app->m_strProductName, app->m_strVersion, this)
                        : new CStatusPaneHost(QStringLiteral("Quorvane"), QString(), this);
    statusBar()->setFont(controls::PaneFont(15, QFont::Normal));
    statusBar()->addWidget(m_statusPanes, 1);
    CBottomRowColShowDlg *caret = m_statusPanes->CaretPane();
    // The owner stores the text, then the pane shows it (WM_USER+105, posted).
    auto showCaret = [caret](const QString &text) {
        caret->m_strText = text;
        QMetaObject::invokeMethod(caret, &CBottomRowColShowDlg::OnShowText, Qt::QueuedConnection);
    };
    connect(m_pOutput, &COutputInformationDlg::caretStatusChanged, caret, showCaret);
    connect(m_pApdu, &CApduLogShowDlg::caretStatusChanged, caret, showCaret);
}

void CMainFrame::SetLoginSession(const ILoginSession *session)
{
    CBottomUserStateShowDlg *pane = m_statusPanes->LoginPane();
    pane->SetSession(session);
    disconnect(m_loginRefresh);
    if (!session)
        return;
    m_loginRefresh = connect(this, &CMainFrame::loginStateRefresh, pane,
                             [pane] { pane->OnRefresh(CBottomUserStateShowDlg::kRefresh); });
    QMetaObject::invokeMethod(
        pane, [pane] { pane->OnRefresh(CBottomUserStateShowDlg::kRefresh); }, Qt::QueuedConnection);
}

void CMainFrame::SaveBarStates() const
{
    auto settings = profile::Open();
    settings->setValue(QStringLiteral("WrkSpaceState"), encodeBarState(this, m_barWorkSpace));
    settings->setValue(QStringLiteral("OtptInfoState"), encodeBarState(this, m_barOutput));
    settings->setValue(QStringLiteral("APDUController"), encodeBarState(this, m_barApdu));
}

void CMainFrame::LoadBarStates()
{
    auto settings = profile::Open();
    const std::pair<const char *, QDockWidget *> bars[] = {{"WrkSpaceState", m_barWorkSpace},
                                                           {"OtptInfoState", m_barOutput},
                                                           {"APDUController", m_barApdu}};
    for (const auto &[key, bar] : bars) {
        const QByteArray bytes = settings->value(QString::fromLatin1(key)).toByteArray();
        if (bytes.isEmpty())
            continue;
        QDataStream in(bytes);
        qint32 area = 0;
        bool floating = false, visible = true;
        QByteArray geometry;
        QSize size;
        in >> area >> floating >> visible >> geometry;
        if (in.status() != QDataStream::Ok)
            continue; // a damaged state keeps the default layout
        if (!in.atEnd())
            in >> size; // states saved before sizes were kept end here
        const auto dockArea = static_cast<Qt::DockWidgetArea>(area);
        if (dockArea == Qt::LeftDockWidgetArea || dockArea == Qt::RightDockWidgetArea ||
            dockArea == Qt::TopDockWidgetArea || dockArea == Qt::BottomDockWidgetArea)
            addDockWidget(dockArea, bar);
        bar->setFloating(floating);
        if (floating)
            bar->restoreGeometry(geometry);
        bar->setVisible(visible);
        if (floating || in.status() != QDataStream::Ok || !size.isValid())
            continue;
        if (dockArea == Qt::LeftDockWidgetArea || dockArea == Qt::RightDockWidgetArea)
            SetPaneSize(bar, size.width(), Qt::Horizontal);
        else
            SetPaneSize(bar, size.height(), Qt::Vertical);
    }
}

void CMainFrame::SetPaneSize(QDockWidget *bar, int size, Qt::Orientation orientation)
{
    std::erase_if(m_paneSizes, [bar](const PaneSize &p) { return p.bar == bar; });
    m_paneSizes.push_back({bar, size, orientation});
}

void CMainFrame::ApplyPaneSizes()
{
    for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        QList<QDockWidget *> bars;
        QList<int> sizes;
        for (const PaneSize &p : m_paneSizes) {
            if (p.orientation == orientation && !p.bar->isFloating()) {
                bars << p.bar;
                sizes << p.size;
            }
        }
        if (!bars.isEmpty())
            resizeDocks(bars, sizes, orientation);
    }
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
    const int text = log->fontMetrics().horizontalAdvance(QString::fromLatin1(kApduSampleLine));
    const int scrollBar = log->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // The text's document margin on both sides, the box's frame and the pane's own border.
    const int margins = 2 * static_cast<int>(log->document()->documentMargin()) +
                        2 * log->frameWidth() +
                        2 * style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth) + 8;
    return text + scrollBar + margins;
}

void CMainFrame::AddReader(const QString &name, int type)
{
    m_readerCombo->AddItem(name, type);
}

void CMainFrame::RefreshReaderList()
{
    if (IReaderSettingView *view = ReaderSettingView()) {
        view->RefreshReaders();
        return;
    }
    CQuorvaneApp *app = theApp();
    SetReaderDriveParam(nullptr);
    if (app) {
        app->m_bReaderConnected = 0;
        std::memset(app->m_szReaderName, 0, sizeof app->m_szReaderName);
    }
    m_readerCombo->ResetContent();
    for (char *entry : g_LocalReaderNames)
        if (entry)
            std::memset(entry, 0, kReaderNameSize);
    if (!g_LocalReaderNames[0])
        return;
    if (InitReaderDrive("", g_LocalReaderNames) != 0) {
        char message[kErrorMsgSize] = {};
        OutputLog("%s\r\n", GetErrorMsg(message));
    } else {
        for (char *entry : g_LocalReaderNames) {
            if (!entry || entry[0] == '\0')
                break;
            AddReader(
                QString::fromLocal8Bit(entry, static_cast<int>(strnlen(entry, kReaderNameSize))),
                0);
        }
    }
    if (m_readerCombo->count() > 0)
        m_readerCombo->setCurrentIndex(0);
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
    return dynamic_cast<IReaderSettingView *>(view);
}

void CMainFrame::OnConnectAndReset()
{
    m_bShowConnectResult = 1;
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
        QMdiSubWindow *previous = m_mdi->activeSubWindow();
        view->SelectReader(name);
        view->StartConnect(m_bShowConnectResult != 0);
        if (previous) {
            m_mdi->setActiveSubWindow(previous);
            previous->showMaximized();
        }
        return;
    }
    QPointer<CMainFrame> self(this);
    m_workers.start([this, self, name, remote] {
        ConnectReaderFromFrame(name, remote);
        gui::post([self] {
            if (self)
                self->OnServerNotify(wm::kNotifyConnectDone);
        });
    });
}

int CMainFrame::ConnectReaderFromFrame(const QString &name, bool remote)
{
    if (name.isEmpty())
        return 1;
    CQuorvaneApp *app = theApp();
    if (remote && app)
        app->ShowProcedurePopup(QStringLiteral("Connecting,please wait a moment......"));
    const QByteArray nameBytes = name.toLocal8Bit().left(99);
    ReaderDriveParam param;
    param.remote = remote ? 1 : 0;
    std::memcpy(param.name, nameBytes.constData(), static_cast<size_t>(nameBytes.size()));
    SetReaderDriveParam(&param);
    uint8_t atr[kAtrBufferSize] = {};
    uint32_t atrLength = 0;
    const int rc = ResetReaderDrive(1, atr, &atrLength);
    if (rc != 0) {
        char message[kErrorMsgSize] = {};
        GetErrorMsg(message);
        m_bConnectFailed = 1;
        m_strConnectMessage =
            QStringLiteral("Connect Card failed,") + QString::fromLocal8Bit(message);
        OutputLog("Connect Card failed,%s\r\n", message);
    } else {
        const std::string hex = ToHex({atr, std::min<uint32_t>(atrLength, kAtrBufferSize)});
        OutputLog("\r\n");
        OutputLog("Connect reader Successful\r\n");
        OutputLog("Reader Name : %s\r\n", nameBytes.constData());
        OutputLog("ATR : %s\r\n", hex.c_str());
        if (app) {
            app->m_strAtr = QString::fromStdString(hex);
            std::memset(app->m_szReaderName, 0, sizeof app->m_szReaderName);
            std::memcpy(app->m_szReaderName, nameBytes.constData(),
                        static_cast<size_t>(nameBytes.size()));
            app->m_bReaderConnected = 1;
        }
        m_strConnectMessage = QStringLiteral("Connect Card And Reset Successful");
        m_bConnectFailed = 0;
    }
    if (app)
        app->CloseProcedurePopup();
    return rc == 0 ? 0 : 1;
}

void CMainFrame::OnServerNotify(int code)
{
    switch (code) {
    case wm::kNotifyConnectDone:
        // Answering a peer that controls the local reader needs the server client.
        if (m_bShowConnectResult)
            msgbox::Show(this, m_strConnectMessage);
        break;
    case wm::kNotifyForcedLogout:
        ShowLoggedOutNotice();
        break;
    default:
        // The other codes come from the server client.
        break;
    }
    emit serverNotify(code);
}

void CMainFrame::ShowLoggedOutNotice()
{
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

void CMainFrame::RefreshLoginViews()
{
    emit loginStateRefresh();
}

void CMainFrame::ResetToLoggedOut()
{
    SetLoginState(0);
    GetLoginSession().ClearStored();
    SignInService::InstallSessionKeys();
    RefreshLoginViews();
}

void CMainFrame::StartLogoffThread()
{
    QPointer<CMainFrame> self(this);
    m_workers.start([self] {
        CQuorvaneApp *app = theApp();
        if (app)
            app->ShowProcedurePopup(QStringLiteral("User login on processing......"));
        {
            std::lock_guard lock(SignInLock());
            SysUserLoginOff off;
            off.SetCredential(GetGlobalCredential());
            const int rc = off.Request(SignInService::Instance().GetIdentity());
            if (rc == 0 && app)
                app->SetProcedureText(QStringLiteral("Login off successful"));
            UserSessionManager::Instance().SetOffline();
            SetLoginState(0);
        }
        if (app)
            app->CloseProcedurePopup();
        gui::post([self] {
            if (self)
                self->ResetToLoggedOut();
        });
    });
}

void CMainFrame::VisitorLoginOffLocked()
{
    std::lock_guard lock(SignInLock());
    if (GetLoginState() != 0) {
        VisitorLoginOff off;
        off.SetCredential(GetGlobalCredential());
        off.Request(SignInService::Instance().GetIdentity());
    }
    if (CQuorvaneApp *app = theApp())
        app->SetProcedureText(QStringLiteral("Login off successful"));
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
    return !isMinmizeToTray.empty() && isMinmizeToTray[0] == '1';
}

void CMainFrame::closeEvent(QCloseEvent *event)
{
    CQuorvaneApp *app = theApp();
    const CloseAction action =
        DecideClose(terminalParameter("isNormalExit"), app && app->m_bUpdateExit, m_nTrayState);
    if (action == CloseAction::Ask && !m_confirmQuit()) {
        event->ignore();
        return;
    }
    if (action == CloseAction::HideToTray) {
        ToggleMainWindow();
        event->ignore();
        return;
    }
    m_mdi->closeAllSubWindows();
    if (!m_mdi->subWindowList().isEmpty()) {
        event->ignore(); // a document window kept itself open
        return;
    }
    SaveBarStates();
    if (m_tray)
        m_tray->hide();
    event->accept();
    QCoreApplication::exit(0);
}

void CMainFrame::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange || !isMinimized())
        return;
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
    if (iconId != kTrayIconShown)
        return 1;
    switch (mouseEvent) {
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
    for (QMdiSubWindow *child : m_mdi->subWindowList())
        if (child->windowTitle().compare(title, Qt::CaseInsensitive) == 0)
            return child;
    return nullptr;
}

int CMainFrame::ActivateChildByTitle(const QString &title, bool activate)
{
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
        m_mdi->setActiveSubWindow(child);
        child->close();
    }
}

void CMainFrame::SetHeartbeat(std::function<void()> heartbeat)
{
    std::lock_guard lock(m_heartbeatMutex);
    m_heartbeat = std::move(heartbeat);
}

void CMainFrame::StartHeartbeat()
{
    m_bRunning = true;
    QPointer<CMainFrame> self(this);
    m_heartbeatThread = std::thread([this, self] {
        std::unique_lock lock(m_heartbeatMutex);
        while (m_bRunning) {
            if (m_heartbeat)
                m_heartbeat();
            gui::post([self] {
                if (self)
                    emit self->loginStateRefresh();
            });
            m_heartbeatCv.wait_for(lock, std::chrono::milliseconds(kHeartbeatPeriodMs),
                                   [this] { return !m_bRunning; });
        }
    });
}

void CMainFrame::StopHeartbeat()
{
    {
        std::lock_guard lock(m_heartbeatMutex);
        m_bRunning = false;
    }
    m_heartbeatCv.notify_all();
    if (m_heartbeatThread.joinable())
        m_heartbeatThread.join();
}
