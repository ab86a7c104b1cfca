#pragma once
// "Check For Updates": asks the server for the latest release on a worker and shows it beside the
// built-in 1.3, with "There is a new version update." (green) or "The latest version is currently
// available." (blue). Update asks "Sure want to update?", closes the documents (one that refuses
// cancels), hides the main window and hands over to the updater (UpdateHandOver); a local failure
// or no updater in time gives the local-resource message and shows the window again.

#include "app/update_hand_over.h"
#include "server/wire/records.h"

#include <QDialog>
#include <QPointer>

#include <optional>
#include <thread>

class QLabel;
class QPushButton;

class CCheckUpdateDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CCheckUpdateDlg(QWidget *parent = nullptr);
    ~CCheckUpdateDlg() override;

    void StartCheck();
    // Fills the texts from a release (the worker's result, also for tests).
    void ShowRelease(const VersionRecord &version);
    void ShowCheckFailure();

    QString LatestVersionText() const;
    QString ReleaseTimeText() const;
    QString DigestText() const;
    bool UpdateEnabled() const;
    bool NewVersionShown() const;
    bool LatestShown() const;
    bool CheckEnabled() const;
    // The updater to copy and how long to wait for it (tests shorten it); empty: the installed one.
    void SetHandOver(const QString &updaterPath, int waitMs);
    // The hand-over the last Update started (it outlives the dialog), for tests.
    QPointer<UpdateHandOver> LastHandOver() const { return m_lastHandOver; }

private:
    void OnUpdate();
    void JoinWorker();

    QLabel *m_current = nullptr, *m_latest = nullptr, *m_time = nullptr, *m_digest = nullptr;
    QLabel *m_content = nullptr, *m_newVersion = nullptr, *m_upToDate = nullptr;
    QPushButton *m_check = nullptr, *m_update = nullptr;
    std::thread m_worker;
    QString m_updaterPath;
    int m_handOverWaitMs = UpdateHandOver::kWaitMs;
    QPointer<UpdateHandOver> m_lastHandOver;
};
