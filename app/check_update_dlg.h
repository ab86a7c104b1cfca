#pragma once
// "Check For Updates": asks the server for the latest release on a worker and shows it beside the
// built-in 1.3, with "There is a new version update." (green) or "The latest version is currently
// available." (blue). Update asks "Sure want to update?"; no updater is installed with this
// build, so the hand-over ends in the local-resource message and the dialog closes.

#include "server/wire/records.h"

#include <QDialog>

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

private:
    void OnUpdate();
    void JoinWorker();

    QLabel *m_current = nullptr, *m_latest = nullptr, *m_time = nullptr, *m_digest = nullptr;
    QLabel *m_content = nullptr, *m_newVersion = nullptr, *m_upToDate = nullptr;
    QPushButton *m_check = nullptr, *m_update = nullptr;
    std::thread m_worker;
};
