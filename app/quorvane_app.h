#pragma once
// The application object: the state several parts of the program share (the language choice,
// the executable's folder, the busy-popup hand-shake) and the start-up sequence. One instance,
// created in main() after the QApplication; reached through theApp(). The reader state belongs to
// the main frame's ReaderSession.

#include <QLockFile>
#include <QPointer>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

#include "app/language.h"
#include "server/wire/records.h"

class CardCommandShell;
class ServerSessionLink;
class CMainFrame;
class CProcedureShowDlg;

class CQuorvaneApp
{
public:
    CQuorvaneApp();
    ~CQuorvaneApp();
    CQuorvaneApp(const CQuorvaneApp &) = delete;
    CQuorvaneApp &operator=(const CQuorvaneApp &) = delete;

    // The start-up sequence; 1 to run the event loop, 0 to end the program.
    int InitInstance();

    // Busy popup, worker side. Show waits up to 2000 ms (SetShowProcedureWait) for the popup to
    // be on screen.
    void ShowProcedurePopup(const QString &text);
    void SetShowProcedureWait(std::chrono::milliseconds wait) { m_showProcedureWait = wait; }
    void SetProcedureText(const QString &text);
    void CloseProcedurePopup();
    // The GUI side of WM_SHOW_PROCEDURE (queued by ShowProcedurePopup).
    void OnShowProcedure();
    CProcedureShowDlg *ProcedureDlg() const;

    CMainFrame *MainFrame() const { return m_pMainFrame.get(); }
    // The program's one command shell, made with the application object; it outlives the frame.
    CardCommandShell *CommandShell() const { return m_pCommandShell.get(); }
    // Frees the main frame (and with it the engine's global objects).
    void DestroyMainFrame();

    QString m_strProcedureText;
    QString m_strExeName;
    QString m_strProductName = QStringLiteral("Quorvane");
    QString m_strVersion;
    QString m_strCaretWord;
    QString m_strExeFolder;
    unsigned char m_bUpdateExit = 0;
    unsigned char m_bNetworkReady = 0;
    // The online guide's Chinese and English addresses (the sign-in answer may replace them) and
    // the latest release the start-up found (zero until then).
    QString m_strGuideUrlCn = QString::fromLatin1(kDefaultGuideUrl);
    QString m_strGuideUrlEn = QString::fromLatin1(kDefaultGuideUrl);
    VersionRecord m_LatestVersion;
    // The name of the updater an update hand-over leaves beside the program.
    static constexpr const char *kUpdateKitName = "QUORUpdateKit";

    static constexpr const char *kDefaultGuideUrl = "https://quorvane.invalid/guide";
    static constexpr int kVersionMajor = 1;
    static constexpr int kVersionMinor = 3;
    static constexpr int kShowProcedureWaitMs = 2000;

    // The main window's caption: product, version, six blanks and the build date.
    QString MainWindowTitle() const;
    // A system sign-in's two guide texts: each non-empty one that is a web address replaces its
    // guide address (first the Chinese, second the English), here and in the frame. GUI thread.
    void TakeSignInTexts(const std::string &first, const std::string &second);

private:
    bool AcquireSingleInstance();
    // Steps before the frame: the server settings and keys, the stored login, the splash.
    void StartServerClient();

    std::unique_ptr<QLockFile> m_instanceLock;
    std::unique_ptr<CardCommandShell> m_pCommandShell;
    std::unique_ptr<ServerSessionLink> m_serverLink;
    std::unique_ptr<CMainFrame> m_pMainFrame;

    // Busy-popup hand-shake (m_hProcedureEvent and m_pProcedureDlg).
    mutable std::mutex m_popupMutex;
    std::condition_variable m_procedureEvent;
    bool m_procedureSignalled = false;
    QPointer<CProcedureShowDlg> m_pProcedureDlg;
    int m_pendingShows = 0;
    bool m_closeBeforeShow = false;
    std::chrono::milliseconds m_showProcedureWait{kShowProcedureWaitMs};
};

// The one application object (null before main() creates it).
CQuorvaneApp *theApp();
