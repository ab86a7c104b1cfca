#pragma once
// The program's only top-level window: an MDI frame hosting the script windows and the card views,
// its toolbars, the Work Space, Output and APDU Controller panes, the status bar, the reader list
// and the tray icon. It wires the panes and features together; each keeps its own state.
// Everything here runs on the GUI thread unless a comment says otherwise.

#include "app/busy_popup.h"
#include "app/frame_commands.h"
#include "app/reader_session.h"
#include "app/window_messages.h"
#include "controls/auto_hide_frame.h"
#include "controls/combo_box_xi.h"
#include "scripting/project/new_project.h"
#include "scripting/project/project_records.h"
#include "server/remote/remote_session_state.h"

#include <QPointer>
#include <QString>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CApduLogShowDlg;
class CardOperationRunner;
class CScriptBuildWorkers;
class CScriptCommands;
class CWorkSpaceDlg;
class CImageList;
class CDockPageBar;
class COutputInformationDlg;
class CStatusPaneHost;
class CUserInfoDlg;
class ILoginSession;
class PaneLogSink;
class QMdiArea;
class QMdiSubWindow;
class QSystemTrayIcon;
class IReaderSettingView;
class CLocalReaderRemoteSessionDlg;
class CRemoteReaderControlSessionDlg;
class RemoteOwnerFrameLink;

class CMainFrame : public CMDIAutoHideFrame
{
    Q_OBJECT
public:
    // Reader types, which are also the indexes of the reader list's icons; 0 is a local reader.
    static constexpr int kReaderTypeCount = 6;
    // The reader combo's narrowest width, in characters, when the toolbar row runs short.
    static constexpr int kReaderComboChars = 24;
    // The Work Space pane's width until a saved state gives another.
    static constexpr int kWorkSpaceWidth = 180;
    static constexpr int kTrayIconShown = 128;
    static constexpr int kTrayIconHidden = 263;
    static constexpr int kHeartbeatPeriodMs = 2000;
    static constexpr int kReaderRowsDropped = 20;

    // The frame's commands, by the names of their menu and toolbar entries (app/frame_commands.h).
    using Command = FrameCommand;

    CMainFrame();
    ~CMainFrame() override;

    // The creation sequence: toolbars, status bar, panes and their saved states, reader list,
    // log registrations, heartbeat, tray icon. False when a step fails.
    bool Create();
    // Creates the engine's global objects, the builder's current channel being the SCP02 one.
    void CreateEngineObjects();

    COutputInformationDlg *OutputPane() const { return m_pOutput; }
    CApduLogShowDlg *ApduPane() const { return m_pApdu; }
    QMdiArea *MdiArea() const { return m_mdi; }
    CComboBoxXI *ReaderCombo() const { return m_readerCombo; }
    CStatusPaneHost *StatusPanes() const { return m_statusPanes; }
    CWorkSpaceDlg *WorkSpace() const { return m_pWorkSpace; }
    CScriptCommands *ScriptCommands() const { return m_scriptCommands; }
    // Compile and Run of the Build menu.
    CScriptBuildWorkers *BuildWorkers() const { return m_buildWorkers; }
    // 1 script (.js, .JS), 2 shell file (.qrvl, .QRVL), 0 anything else; by the last ".".
    static int GetScriptFileKind(const QString &name);
    QAction *Action(Command command) const;
    // The action of a command id (32781 "GP Script", ...); null for an unknown id.
    QAction *ActionById(int id) const;

    // The reader state (GUI thread) and the runner of every card operation.
    ReaderSession &Reader() { return m_session; }
    const ReaderSession &Reader() const { return m_session; }
    CardOperationRunner &Runner() const { return *m_runner; }

    // Re-reads the local (and remote) readers into the reader list, or lets an open reader view do
    // it. Drops the current connection. The listing is a card operation: the list fills when it
    // has run (after any operation running now), and a PC/SC that cannot be reached is reported
    // in the Output pane.
    void RefreshReaderList();
    // The same, selecting the entry named select (when listed) once the list is filled.
    void RefreshReaderList(const QString &select);
    // Adds a reader of a type to the list (remote readers come from the server client).
    void AddReader(const QString &name, int type);
    // Command Connect And Reset: a user-started connect that reports its result.
    void OnConnectAndReset();
    // Connects the reader selected in the list and resets the card as a card operation (after any
    // operation running now); the result goes to the reader session and arrives as
    // WM_SERVER_NOTIFY code 0.
    void ConnectAndReset();
    // WM_SERVER_NOTIFY: the frame's reaction to a code from a worker or the server client.
    void OnServerNotify(int code);

    // Remote-reader sessions. The two session windows are made hidden with the frame and placed
    // under the reader toolbar when shown.
    CLocalReaderRemoteSessionDlg *LocalSessionDlg() const { return m_localSessionDlg; }
    CRemoteReaderControlSessionDlg *ControlSessionDlg() const { return m_controlSessionDlg; }
    void PlaceUnderReaderBar(QWidget *window) const;
    // The connect request code 2 asks about (set just before by the owner side's link).
    RemoteRequestBlock m_RemoteConnectRequest;
    // Code 2: the approval question for m_RemoteConnectRequest. Approve shows the owner session
    // window establishing the session; the choice goes to the owner side, which answers the peer.
    void ConfirmRemoteConnect();
    // A peer's reset request: selects session.readerName and resets it (code 3) without a result
    // box; the end of that connect answers the peer. A reader that is not in the list is answered
    // as a failed reset at once.
    void RemoteResetRequest(const RemoteRequestBlock &session);
    // Answers the peer's reset with the result of the connect that just ended (code 0 while a
    // peer controls the local reader, and the reader view's connect).
    void SendRemoteResetAnswer(bool failed);
    // Code 5: a remote reader was selected: the list is read again and the same entry selected.
    void RefreshReaderCombo();

    // Tray: 0 the window is shown, 1 hidden to the tray.
    int TrayState() const { return m_nTrayState; }
    void ToggleMainWindow();
    // WM_TRAY_NOTIFY with the icon id and the mouse event; 1 for another icon's id.
    int OnTrayNotify(int iconId, int mouseEvent);
    bool TrayAvailable() const;

    // The close decisions, as the [Terminal_Paramerter] settings choose them.
    enum class CloseAction { Ask, HideToTray, Close };
    static CloseAction DecideClose(const std::string &isNormalExit, bool updateExit, int trayState);
    static bool HideOnMinimise(const std::string &isMinmizeToTray);

    // MDI children by window title (case ignored).
    QMdiSubWindow *FindChildByTitle(const QString &title) const;
    int ActivateChildByTitle(const QString &title, bool activate);
    void CloseChildByTitle(const QString &title);
    IReaderSettingView *ReaderSettingView() const;

    // The three docking panes. Each is reached through the bar that holds its page now (a merge
    // or a tear-off moves pages between bars), never through a bar kept from creation.
    enum class Pane { WorkSpace, Output, Apdu };
    QWidget *PanePage(Pane pane) const;
    CDockPageBar *PaneBar(Pane pane) const;
    // Shown: its bar is shown (or unpinned to an auto-hide strip). Showing a pane brings its page
    // to the front of its bar and docks an unpinned bar back; hiding hides the bar that holds it.
    bool IsPaneShown(Pane pane) const;
    void ShowPane(Pane pane, bool show);

    // Saved pane states ("WrkSpaceState", "OtptInfoState", "APDUController" in the profile):
    // where each pane is docked or floats, which bar it shares, whether it is shown or unpinned,
    // and its size.
    void SaveBarStates() const;
    void LoadBarStates();
    // The APDU Controller's width for a whole log line: time stamp, direction, 20-byte command.
    int ApduLineWidth() const;

    // Replaces the quit question (tests); returns true for Yes.
    void SetQuitConfirmer(std::function<bool()> confirm) { m_confirmQuit = std::move(confirm); }
    // The server client's heartbeat, run every 2000 ms on the heartbeat thread; none until the
    // server client exists.
    void SetHeartbeat(std::function<void()> heartbeat);
    // The session the login-state pane reads (owned by the server client). Once one is installed
    // the pane is refreshed now and after every heartbeat; before that it is never refreshed.
    void SetLoginSession(const ILoginSession *session);

    // Signing out. ResetToLoggedOut: nobody signed in, the stored login cleared and what is left
    // installed again, the login views refreshed. RefreshLoginViews repaints the login-state
    // pane and (queued) the account popup. StartLogoffThread logs a registered user off on a
    // worker; VisitorLoginOffLocked logs the visitor off under the sign-in lock (on the calling
    // worker, before a user logs in).
    void ResetToLoggedOut();
    void RefreshLoginViews();
    // Command 32858 shows the account popup under the account toolbar (made at the first show);
    // false hides it.
    void ShowUserInfoPopup(bool show);
    CUserInfoDlg *UserInfoPopup() const { return m_userInfoPopup; }
    void StartLogoffThread();
    void VisitorLoginOffLocked();
    // The server's reason for a forced log-out, shown by code 6.
    QString m_strLogoutReason;
    // The new-project wizard (its Location and Name after Finish, nullopt after Cancel); File >
    // New > "Project" is enabled once it is set.
    using NewProjectWizard = std::function<std::optional<project::ProjectProfile>(
        QWidget *parent, std::function<bool(const std::string &name)> isOpen)>;
    void SetNewProjectWizard(NewProjectWizard wizard);
    // Command 32776: the wizard, the project folder and its profile files, the project's Work
    // Space node and open-project record.
    void OnNewProject();
    // The projects created in this run, by name.
    const std::map<std::string, project::OpenProjectRecord> &OpenProjects() const
    {
        return m_mapOpenProjects;
    }

    // Whether the connect running now reports its result in a box (Connect And Reset does).
    unsigned char m_bShowConnectResult = 0;
    // Whether the program is ending for an update (the application's flag), for the close
    // decision.
    void SetUpdateExitQuery(std::function<bool()> query) { m_updateExit = std::move(query); }
    // The product's name and version for the About box and the status bar; before Create().
    void SetProductInfo(const QString &name, const QString &version)
    {
        m_productName = name;
        m_productVersion = version;
    }
    // The online guide's Chinese and English addresses, opened by Guide Online by language.
    void SetGuideAddresses(const QString &chinese, const QString &english)
    {
        m_guideUrlCn = chinese;
        m_guideUrlEn = english;
    }
    // The application's busy popup (signing out and the login page run behind it).
    void SetBusyPopup(BusyPopup popup) { m_busyPopup = std::move(popup); }

signals:
    void serverNotify(int code);
    void loginStateRefresh();

protected:
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void CreateToolBars();
    void CreateDockPanes();
    void CreateStatusBar();
    void CreateScriptCommands();
    void StartHeartbeat();
    void StopHeartbeat();
    // The remote-reader session windows and the owner side's link (main_frame_remote.cpp).
    void CreateSessionWindows();
    void ReleaseSessionWindows();
    // Code 3: the owner window's reset indication, then the connect and reset.
    void OnRemoteResetNotify();
    // Code 4: the control-session window under the reader toolbar, shown.
    void ShowControlSession();
    void ShowLoggedOutNotice();
    void UpdateTrayIcon();
    void SelectedReader(QString &name, bool &remote) const;
    void AddPane(QWidget *page, const QString &barText, const QString &caption, const QIcon &icon,
                 unsigned align);
    // The View entries of the panes follow the bars that hold them.
    void UpdatePaneToggles();
    // Docked pane sizes take effect once the window has its size: kept until the first show.
    struct PaneSize
    {
        QPointer<CDockPageBar> bar;
        int size;
        Qt::Orientation orientation;
    };
    void SetPaneSize(CDockPageBar *bar, int size, Qt::Orientation orientation);
    void KeepDockedSizes();
    void ApplyPaneSizes();

    QMdiArea *m_mdi = nullptr;
    COutputInformationDlg *m_pOutput = nullptr;
    CApduLogShowDlg *m_pApdu = nullptr;
    CWorkSpaceDlg *m_pWorkSpace = nullptr;
    CScriptCommands *m_scriptCommands = nullptr;
    CScriptBuildWorkers *m_buildWorkers = nullptr;
    std::array<QAction *, 3> m_paneToggles{}; // View entries, in the order of Pane
    QMetaObject::Connection m_paneToggleUpdate;
    CComboBoxXI *m_readerCombo = nullptr;
    std::unique_ptr<CImageList> m_readerImages;
    CStatusPaneHost *m_statusPanes = nullptr;
    QMetaObject::Connection m_loginRefresh;
    QSystemTrayIcon *m_tray = nullptr;
    FrameCommands *m_commands = nullptr;
    std::shared_ptr<PaneLogSink> m_sink;
    std::function<bool()> m_confirmQuit;
    NewProjectWizard m_newProjectWizard;
    std::map<std::string, project::OpenProjectRecord> m_mapOpenProjects;
    std::function<bool()> m_updateExit;
    QString m_productName = QStringLiteral("Quorvane");
    QString m_productVersion;
    QString m_guideUrlCn;
    QString m_guideUrlEn;
    BusyPopup m_busyPopup;
    CUserInfoDlg *m_userInfoPopup = nullptr;
    CLocalReaderRemoteSessionDlg *m_localSessionDlg = nullptr;
    CRemoteReaderControlSessionDlg *m_controlSessionDlg = nullptr;
    std::shared_ptr<RemoteOwnerFrameLink> m_ownerLink;

    int m_nTrayState = 0;
    bool m_bHiddenMaximized = false; // the window was maximised when it went to the tray
    bool m_engineObjectsCreated = false;
    std::vector<PaneSize> m_paneSizes;

    // The heartbeat thread: runs while m_bRunning, stopped and joined before the frame goes.
    std::atomic<bool> m_bRunning{false};
    std::mutex m_heartbeatMutex;
    std::condition_variable m_heartbeatCv;
    std::function<void()> m_heartbeat;
    std::thread m_heartbeatThread;
    std::thread m_logoffThread; // StartLogoffThread's worker, joined by the next and at the end

    ReaderSession m_session;
    std::unique_ptr<CardOperationRunner> m_runner; // stopped before the engine's objects go
};

// Set by the frame's constructor, cleared by its destructor.
extern CMainFrame *g_pMainFrame;
extern COutputInformationDlg *g_pOutputPane;
extern CApduLogShowDlg *g_pApduPane;

// Brings the Output pane's Console page to the front (the fixed pair every card operation runs).
void ShowConsolePage();
