#pragma once
// The wizard's card profile: its OID and description, the application instances (mirrored into
// records after every change, from which the security-domain picker offers security domains) and
// the load-file instances. Instances are added and changed through the dialogs of
// instance_dialogs.h. GUI thread only.

#include "scripting/project/project_records.h"
#include "views/app_sd_select_dlg.h"

#include <QWizardPage>

#include <vector>

class QLineEdit;
class QTreeWidget;

namespace project_ui {

class CNewProjectWizardSheet;

class CNewProjectCardProfilePage : public QWizardPage
{
    Q_OBJECT
public:
    CNewProjectCardProfilePage(CNewProjectWizardSheet *sheet, QWidget *parent = nullptr);

    void OnBnClickedAddAppInstance();
    void OnNMDblclkAppInstanceList(int row);
    void OnBnClickedDeleteAppInstance();
    void OnBnClickedAddLoadFileInstance();
    void OnNMDblclkLoadFileInstanceList(int row);
    void OnBnClickedDeleteLoadFileInstance();
    // Mirrors the application-instance list into the records.
    void SyncInstanceRecords();
    // 0 when the page may be left forward.
    int ValidateCardProfile();

    // The records the dialogs read: load-file profiles (page 2), application profiles as of the
    // last forward leave of page 3, this page's instances.
    const std::vector<project::LoadFileProfileRecord> &LoadFileProfiles() const;
    const std::vector<project::AppProfileRecord> &AppProfiles() const;
    const std::vector<project::AppInstanceRecord> &InstanceRecords() const { return m_records; }
    // The instances as the security-domain picker reads them.
    const std::vector<views::AppInstanceRecord> *SdRecords() const { return &m_sdRecords; }
    const std::vector<project::LoadFileInstanceRecord> &LoadFileInstances() const
    {
        return m_loadFileInstances;
    }

    QTreeWidget *AppInstanceList() const { return m_appList; }
    QTreeWidget *LoadFileInstanceList() const { return m_loadFileList; }
    QLineEdit *Oid() const { return m_oid; }
    QLineEdit *Description() const { return m_description; }

    bool validatePage() override { return ValidateCardProfile() == 0; }

private:
    void StoreAppInstance(int row, const project::AppInstanceRecord &record);
    void StoreLoadFileInstance(int row, const project::LoadFileInstanceRecord &record);

    CNewProjectWizardSheet *m_sheet;
    std::vector<project::AppInstanceRecord> m_rows; // the application-instance list's rows
    std::vector<project::AppInstanceRecord> m_records;
    std::vector<views::AppInstanceRecord> m_sdRecords;
    std::vector<project::LoadFileInstanceRecord> m_loadFileInstances;
    QTreeWidget *m_appList;
    QTreeWidget *m_loadFileList;
    QLineEdit *m_oid;
    QLineEdit *m_description;
};

} // namespace project_ui
