#pragma once
// The card profile's instance dialogs. Profiles and security domains are not typed: they are
// chosen in pickers that open beside blue links. CNewModifyApplicationInstanceInforDlg makes an
// application instance of an application profile (its own AID, its security domain - itself or
// another - and its load file); CNewLoadFileInstanceDlg places a load-file profile under a
// security domain with a label. GUI thread only.

#include "scripting/project/project_records.h"

#include <QDialog>

class CHyperLinkStatic;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace views {
class CAppSDSelectDlg;
}

namespace project_ui {

class CAppAndSDProfileSelectDlg;
class CLoadFileSelectDlg;
class CNewProjectCardProfilePage;

// The load-file fields both dialogs show: OID, name, AID with its length, description.
struct LoadFileFields
{
    QLineEdit *oid = nullptr;
    QLineEdit *name = nullptr;
    QLineEdit *aid = nullptr;
    QLabel *aidLength = nullptr;
    QLineEdit *description = nullptr;
};

class CNewModifyApplicationInstanceInforDlg : public QDialog
{
    Q_OBJECT
public:
    // modifyRow: the row being changed, -1 for a new instance; start: its values in modify mode.
    CNewModifyApplicationInstanceInforDlg(CNewProjectCardProfilePage *page, int modifyRow,
                                          const project::AppInstanceRecord &start, QWidget *parent);

    void OnAppProfilePicked(int index);
    void OnLoadFilePicked(int index);
    void OnSdPicked();
    void OnBnClickedSelf();
    void OnBnClickedAnother();
    void OnEnChangeAppAid();
    void OnOK();
    project::AppInstanceRecord Record() const;

    QLineEdit *ProfileOid() const { return m_profileOid; }
    QLineEdit *Type() const { return m_type; }
    QLineEdit *AppAid() const { return m_appAid; }
    QLabel *AppAidLength() const { return m_appAidLength; }
    const LoadFileFields &LoadFile() const { return m_loadFile; }
    QLineEdit *SdAid() const { return m_sdAid; }
    QRadioButton *Self() const { return m_self; }
    QRadioButton *Another() const { return m_another; }
    CHyperLinkStatic *ProfileLink() const { return m_profileLink; }
    CHyperLinkStatic *LoadFileLink() const { return m_loadFileLink; }
    CHyperLinkStatic *SdLink() const { return m_sdLink; }
    CAppAndSDProfileSelectDlg *ProfilePicker() const { return m_profilePicker; }
    CLoadFileSelectDlg *LoadFilePicker() const { return m_loadFilePicker; }
    views::CAppSDSelectDlg *SdPicker() const { return m_sdPicker; }

private:
    void ApplySdChoice(const project::SdChoice &choice);

    CNewProjectCardProfilePage *m_page;
    int m_modifyRow;
    QLineEdit *m_profileOid;
    QLineEdit *m_type;
    QLineEdit *m_name;
    QLineEdit *m_description;
    QLineEdit *m_appAid;
    QLabel *m_appAidLength;
    LoadFileFields m_loadFile;
    QLineEdit *m_sdAid;
    QRadioButton *m_self;
    QRadioButton *m_another;
    CHyperLinkStatic *m_profileLink;
    CHyperLinkStatic *m_loadFileLink;
    CHyperLinkStatic *m_sdLink;
    CAppAndSDProfileSelectDlg *m_profilePicker;
    CLoadFileSelectDlg *m_loadFilePicker;
    views::CAppSDSelectDlg *m_sdPicker;
};

class CNewLoadFileInstanceDlg : public QDialog
{
    Q_OBJECT
public:
    CNewLoadFileInstanceDlg(CNewProjectCardProfilePage *page, int modifyRow,
                            const project::LoadFileInstanceRecord &start, QWidget *parent);

    void OnLoadFilePicked(int index);
    void OnSdPicked();
    void OnOK();
    project::LoadFileInstanceRecord Record() const;

    const LoadFileFields &LoadFile() const { return m_loadFile; }
    QLineEdit *SdAid() const { return m_sdAid; }
    QLineEdit *Label() const { return m_label; }
    CHyperLinkStatic *LoadFileLink() const { return m_loadFileLink; }
    CHyperLinkStatic *SdLink() const { return m_sdLink; }
    CLoadFileSelectDlg *LoadFilePicker() const { return m_loadFilePicker; }
    views::CAppSDSelectDlg *SdPicker() const { return m_sdPicker; }

private:
    CNewProjectCardProfilePage *m_page;
    int m_modifyRow;
    LoadFileFields m_loadFile;
    QLineEdit *m_sdAid;
    QLineEdit *m_label;
    CHyperLinkStatic *m_loadFileLink;
    CHyperLinkStatic *m_sdLink;
    CLoadFileSelectDlg *m_loadFilePicker;
    views::CAppSDSelectDlg *m_sdPicker;
};

} // namespace project_ui
