#pragma once
// The wizard's application and security-domain profiles: the page's list (the master copy), the
// records copied from it when the page is left forward, and the dialog that adds or changes one
// profile. GUI thread only.

#include "scripting/project/project_records.h"

#include <QDialog>
#include <QWizardPage>

#include <array>
#include <vector>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace project_ui {

class CNewProjectAppProfilePage;

class CNewModifyAppProfileInfo : public QDialog
{
    Q_OBJECT
public:
    // modifyRow: the row being changed, -1 for a new profile (type "CM").
    CNewModifyAppProfileInfo(CNewProjectAppProfilePage *page, int modifyRow,
                             const project::AppProfileRecord &start, QWidget *parent);
    void OnOK();
    // The type the radio buttons give and the texts.
    project::AppProfileRecord Record() const;

    QLineEdit *Oid() const { return m_oid; }
    QLineEdit *Name() const { return m_name; }
    QLineEdit *Description() const { return m_description; }
    // "GP Card Manager", "GP Security Domain", "GP Application", "Other Application".
    QRadioButton *Radio(int index) const { return m_radios[static_cast<size_t>(index)]; }
    QPushButton *OkButton() const { return m_ok; }

private:
    CNewProjectAppProfilePage *m_page;
    int m_modifyRow;
    QLineEdit *m_oid;
    QLineEdit *m_name;
    QLineEdit *m_description;
    std::array<QRadioButton *, 4> m_radios{};
    QPushButton *m_ok;
};

class CNewProjectAppProfilePage : public QWizardPage
{
    Q_OBJECT
public:
    explicit CNewProjectAppProfilePage(QWidget *parent = nullptr);

    void OnBnClickedAdd();
    void OnBnClickedDelete();
    void OnNMClickList(int row);
    void OnNMDblclkList(int row);
    // Copies the list into the records.
    void SyncRecords();

    // The list's rows (the master) and the records as of the last forward leave.
    const std::vector<project::AppProfileRecord> &Rows() const { return m_rows; }
    const std::vector<project::AppProfileRecord> &Records() const { return m_records; }
    QTreeWidget *List() const { return m_list; }
    QLineEdit *DetailType() const { return m_type; }

    bool validatePage() override;

private:
    std::vector<project::AppProfileRecord> m_rows;
    std::vector<project::AppProfileRecord> m_records;
    QTreeWidget *m_list;
    QLineEdit *m_type;
    QLineEdit *m_oid;
    QLineEdit *m_name;
    QLineEdit *m_description;
};

} // namespace project_ui
