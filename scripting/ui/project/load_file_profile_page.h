#pragma once
// The wizard's load-file profiles: the page's list and read-only detail area, and the dialog
// that adds or changes one profile from a CAP file's analysis. GUI thread only.

#include "engine/cap/cap_file.h"
#include "scripting/project/project_records.h"

#include <QDialog>
#include <QWizardPage>

#include <vector>

class QLabel;
class QLineEdit;
class QTreeWidget;

namespace project_ui {

class CNewProjectLoadFileProfilePage;

class CNewModifyLoadFileInforDlg : public QDialog
{
    Q_OBJECT
public:
    // modifyRow: the row being changed, -1 for a new profile; start: its values in modify mode.
    CNewModifyLoadFileInforDlg(CNewProjectLoadFileProfilePage *page, int modifyRow,
                               const project::LoadFileProfileRecord &start, QWidget *parent);

    void OnBnClickedBrowser();
    void OnBnClickedAnalyze();
    void OnBnClickedClear();
    // The OK checks; closes with OK when they pass.
    void OnOK();

    // The profile as the fields and the last analysis give it.
    project::LoadFileProfileRecord Record() const;

    QLineEdit *Path() const { return m_path; }
    QLineEdit *ElfName() const { return m_elfName; }
    QLineEdit *ElfAid() const { return m_elfAid; }
    QLabel *ElfAidLength() const { return m_elfAidLength; }
    QLineEdit *Version() const { return m_version; }
    QLineEdit *EmCount() const { return m_emCount; }
    QTreeWidget *EmList() const { return m_emList; }
    QLineEdit *Oid() const { return m_oid; }
    QLineEdit *Name() const { return m_name; }
    QLineEdit *Description() const { return m_description; }

private:
    void Analyze(bool silent);

    CNewProjectLoadFileProfilePage *m_page;
    int m_modifyRow;
    CapFile m_cap;
    std::vector<std::string> m_modules;
    QLineEdit *m_path;
    QLineEdit *m_elfName;
    QLineEdit *m_elfAid;
    QLabel *m_elfAidLength;
    QLineEdit *m_version;
    QLineEdit *m_emCount;
    QTreeWidget *m_emList;
    QLineEdit *m_oid;
    QLineEdit *m_name;
    QLineEdit *m_description;
};

class CNewProjectLoadFileProfilePage : public QWizardPage
{
    Q_OBJECT
public:
    explicit CNewProjectLoadFileProfilePage(QWidget *parent = nullptr);

    // "+": a new profile (refused when 100 exist).
    void OnBnClickedAdd();
    // A click on a row shows it in the detail area; a double-click changes it.
    void OnNMClickList(int row);
    void OnNMDblclkList(int row);
    bool IsOidOrAidUsed(const std::string &oid, const std::string &aid, int skip) const;

    const std::vector<project::LoadFileProfileRecord> &Records() const { return m_records; }
    QTreeWidget *List() const { return m_list; }
    QTreeWidget *EmList() const { return m_emList; }
    QLineEdit *DetailOid() const { return m_oid; }
    QLineEdit *DetailElfAid() const { return m_elfAid; }
    QLabel *DetailElfAidLength() const { return m_elfAidLength; }

private:
    void Store(int row, const project::LoadFileProfileRecord &record);

    std::vector<project::LoadFileProfileRecord> m_records;
    QTreeWidget *m_list;
    QLineEdit *m_oid;
    QLineEdit *m_name;
    QLineEdit *m_elfName;
    QLineEdit *m_elfAid;
    QLabel *m_elfAidLength;
    QLineEdit *m_version;
    QTreeWidget *m_emList;
    QLineEdit *m_description;
};

} // namespace project_ui
