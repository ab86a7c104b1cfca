#include "app/quorvane_app.h"

#include "app/apdu_log_show_dlg.h"
#include "app/first_start_config.h"
#include "app/gui_bridge.h"
#include "app/main_frame.h"
#include "app/message_box.h"
#include "app/procedure_show_dlg.h"
#include "app/server_session_link.h"
#include "app/start_dlg.h"
#include "app/window_messages.h"
#include "platform/ini/ini_file.h"
#include "scripting/shell/card_command_shell.h"
#include "server/messages/sign_in_state.h"
#include "server/remote/connect_code_service.h"
#include "server/remote/local_reader_connect_list.h"
#include "server/remote/remote_reader_handlers.h"
#include "server/remote/remote_reader_info_list.h"
#include "server/signin/sign_in_service.h"
#include "server/wire/message_bases.h"
#include "server/wire/security_context.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <chrono>

int g_bChineseLanguage = 0;

namespace {
CQuorvaneApp *g_app = nullptr;
} // namespace

CQuorvaneApp *theApp()
{
    return g_app;
}

CQuorvaneApp::CQuorvaneApp()
{
    g_app = this;
    m_strVersion = QStringLiteral("v%1.%2").arg(kVersionMajor).arg(kVersionMinor);

    // A first start without settings gets the virtual card's key sets.
    first_start::CreateSysConfig(ini::CurrentConfigLocation());

    const QString exe = QCoreApplication::applicationFilePath();
    m_strExeName = QFileInfo(exe).fileName();
    m_strExeFolder = QString::fromStdString(ini::ConfigFolder());
    // Server exchanges report their progress into the busy popup.
    SetProgressTextCallback(
        [this](const std::string &text) { SetProcedureText(QString::fromStdString(text)); });

    const std::string language =
        ini::GetString(ini::SysConfigPath(), "SysParam", "Language", "0", 3);
    g_bChineseLanguage = (language.empty() || language[0] != '0') ? 1 : 0;
    // The command shell comes right after the application object, as the other global objects.
    m_pCommandShell = std::make_unique<CardCommandShell>();
}

CQuorvaneApp::~CQuorvaneApp()
{
    SetProgressTextCallback({});
    SignInService::Instance().SetSignInTextsHandler({});
    SetConnectCodeListProvider({});
    DestroyMainFrame();
    if (g_app == this)
        g_app = nullptr;
}

QString CQuorvaneApp::MainWindowTitle() const
{
    return m_strProductName + QLatin1Char(' ') + m_strVersion + QStringLiteral("      2011-05-11");
}

bool CQuorvaneApp::AcquireSingleInstance()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const QByteArray home = qgetenv("QUORVANE_HOME");
    if (!home.isEmpty())
        folder = QString::fromLocal8Bit(home);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    QDir().mkpath(folder);
    m_instanceLock =
        std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral("QUOR.lock")));
    m_instanceLock->setStaleLockTime(0);
    return m_instanceLock->tryLock(0);
}

int CQuorvaneApp::InitInstance()
{
    if (!AcquireSingleInstance()) {
        msgbox::Show(nullptr, QStringLiteral("The program is running."));
        return 0;
    }
    // The shared local readers and the registered remote readers, before the frame lists them;
    // the sign-in messages report the enabled connect codes.
    GetLocalReaderConnectList().Load();
    GetRemoteReaderInfoList().Load();
    InstallConnectCodeListProvider();
    // Connect-code requests sign in first, through the same locked helper as every sign-in.
    SetSignInGuard([](std::string &error) { return SignInService::Instance().EnsureSignedIn(error); });
    // The guide texts of a later system sign-in (a visitor's, a login's, a sign-up's or a
    // recovery's) reach the guide addresses as the start-up chain's do.
    SignInService::Instance().SetSignInTextsHandler(
        [](const std::string &first, const std::string &second) {
            gui::post([first, second] {
                if (CQuorvaneApp *app = theApp())
                    app->TakeSignInTexts(first, second);
            });
        });
    // The reader channel and "RRAN" reach the remote-reader handlers once the network starts.
    InstallRemoteReaderRouting();
    StartServerClient();
    m_pMainFrame = std::make_unique<CMainFrame>();
    m_pMainFrame->SetUpdateExitQuery([this] { return m_bUpdateExit != 0; });
    m_pMainFrame->SetProductInfo(m_strProductName, m_strVersion);
    m_pMainFrame->SetGuideAddresses(m_strGuideUrlCn, m_strGuideUrlEn);
    m_pMainFrame->SetBusyPopup({[this](const QString &text) { ShowProcedurePopup(text); },
                                [this](const QString &text) { SetProcedureText(text); },
                                [this] { CloseProcedurePopup(); }});
    if (!m_pMainFrame->Create())
        return 0;
    m_pMainFrame->setWindowTitle(MainWindowTitle());
    m_pMainFrame->showMaximized();
    m_pMainFrame->CreateEngineObjects();
    m_pMainFrame->ApduPane()->AttachCommandShell(m_pCommandShell.get());
    m_serverLink = std::make_unique<ServerSessionLink>();
    m_serverLink->Attach(m_pMainFrame.get());
    // An updater left by an earlier update hand-over.
    QFile::remove(QDir(m_strExeFolder).filePath(QString::fromLatin1(kUpdateKitName)));
    if (ServerSessionLink::IsNewerThanBuiltIn(m_LatestVersion)) {
        if (QAction *check = m_pMainFrame->Action(FrameCommand::CheckForUpdates))
            QMetaObject::invokeMethod(check, &QAction::trigger, Qt::QueuedConnection);
    }
    return 1;
}

void CQuorvaneApp::StartServerClient()
{
    const ServerSettings settings = LoadServerSettings();
    SecurityContext context;
    // Without the key file nothing can be signed: the chain then stops before sending anything.
    LoadKeyFile(settings.keyFile, context);
    InstallSecurityContext(std::move(context));
    SignInService::Instance().Configure(settings);
    SignInService::InstallSessionKeys();
    CStartDlg splash;
    splash.exec();
    const StartupChainResult &result = splash.Result();
    m_bNetworkReady = SignInService::Instance().IsNetworkReady() ? 1 : 0;
    TakeSignInTexts(result.guideText1, result.guideText2);
    m_LatestVersion = result.latest.value_or(VersionRecord());
}

void CQuorvaneApp::TakeSignInTexts(const std::string &first, const std::string &second)
{
    if (!first.empty())
        m_strGuideUrlCn = ServerSessionLink::GuideAddress(first, m_strGuideUrlCn);
    if (!second.empty())
        m_strGuideUrlEn = ServerSessionLink::GuideAddress(second, m_strGuideUrlEn);
    if (m_pMainFrame)
        m_pMainFrame->SetGuideAddresses(m_strGuideUrlCn, m_strGuideUrlEn);
}

void CQuorvaneApp::DestroyMainFrame()
{
    // The server side goes first, in the reverse order of its start.
    m_serverLink.reset();
    m_pMainFrame.reset();
}

void CQuorvaneApp::ShowProcedurePopup(const QString &text)
{
    std::unique_lock lock(m_popupMutex);
    m_strProcedureText = text;
    m_procedureSignalled = false;
    ++m_pendingShows;
    gui::post([this] { OnShowProcedure(); });
    m_procedureEvent.wait_for(lock, m_showProcedureWait, [this] { return m_procedureSignalled; });
    m_procedureSignalled = false;
}

void CQuorvaneApp::OnShowProcedure()
{
    CProcedureShowDlg *dlg = nullptr;
    {
        std::lock_guard lock(m_popupMutex);
        --m_pendingShows;
        if (m_closeBeforeShow) {
            // The worker already asked to close a popup that was not on screen yet.
            m_closeBeforeShow = m_pendingShows > 0;
            m_procedureSignalled = true;
            m_procedureEvent.notify_all();
            return;
        }
        dlg = new CProcedureShowDlg(m_strProcedureText, m_pMainFrame.get());
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        m_pProcedureDlg = dlg;
    }
    QObject::connect(dlg, &QDialog::finished, dlg, [this, dlg] {
        std::lock_guard lock(m_popupMutex);
        if (m_pProcedureDlg == dlg)
            m_pProcedureDlg = nullptr;
    });
    dlg->show();
    std::lock_guard lock(m_popupMutex);
    m_procedureSignalled = true;
    m_procedureEvent.notify_all();
}

void CQuorvaneApp::SetProcedureText(const QString &text)
{
    QPointer<CProcedureShowDlg> dlg;
    {
        std::lock_guard lock(m_popupMutex);
        dlg = m_pProcedureDlg;
    }
    if (!dlg)
        return;
    gui::send([dlg, text] {
        if (!dlg)
            return;
        dlg->SetText(text);
        dlg->OnProcedureUpdate(wm::kProcedureShowText);
    });
}

void CQuorvaneApp::CloseProcedurePopup()
{
    std::lock_guard lock(m_popupMutex);
    if (m_pProcedureDlg) {
        QPointer<CProcedureShowDlg> dlg = m_pProcedureDlg;
        gui::post([dlg] {
            if (dlg)
                dlg->OnProcedureUpdate(wm::kProcedureClose);
        });
        return;
    }
    if (m_pendingShows > 0)
        m_closeBeforeShow = true;
}

CProcedureShowDlg *CQuorvaneApp::ProcedureDlg() const
{
    std::lock_guard lock(m_popupMutex);
    return m_pProcedureDlg.data();
}
