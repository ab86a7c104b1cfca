#pragma once
// The new-project wizard: five pages that describe a project (its profile, load-file profiles,
// application and security-domain profiles, the target card, data mapping). Only the first page's
// Location and Name are read after Finish; the rest lives as long as the sheet. GUI thread only.

#include "scripting/project/new_project.h"

#include <QWizard>
#include <QWizardPage>

#include <functional>
#include <string>

class CMainFrame;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace project_ui {

class CNewProjectWizardSheet;
class CNewProjectLoadFileProfilePage;
class CNewProjectAppProfilePage;
class CNewProjectCardProfilePage;

// Whether a project of a name is open in the main frame.
using OpenProjectQuery = std::function<bool(const std::string &name)>;

class CNewProjectProfilePage : public QWizardPage
{
    Q_OBJECT
public:
    CNewProjectProfilePage(OpenProjectQuery isOpen, QWidget *parent = nullptr);

    // The fields as they stand.
    project::ProjectProfile Profile() const;
    // 0 when the page may be left; else the first failing check's message was shown.
    int ValidateProfile();
    // "...": the folder browser; a picked folder becomes Location and is remembered.
    void OnBnClickedBrowse();

    QLineEdit *Location() const { return m_location; }
    QLineEdit *Name() const { return m_name; }
    QLineEdit *Oid() const { return m_oid; }
    QLineEdit *Owner() const { return m_owner; }
    QLineEdit *Developer() const { return m_developer; }
    QLineEdit *Provider() const { return m_provider; }
    QLineEdit *Description() const { return m_description; }
    QPushButton *BrowseButton() const { return m_browse; }

    bool validatePage() override { return ValidateProfile() == 0; }

private:
    OpenProjectQuery m_isOpen;
    QString m_browseStart;
    QLineEdit *m_location;
    QLineEdit *m_name;
    QLineEdit *m_oid;
    QLineEdit *m_owner;
    QLineEdit *m_developer;
    QLineEdit *m_provider;
    QLineEdit *m_description;
    QPushButton *m_browse;
};

// A list and "+" and "--" buttons that do nothing yet.
class CNewProjectDataMappingPage : public QWizardPage
{
    Q_OBJECT
public:
    explicit CNewProjectDataMappingPage(QWidget *parent = nullptr);
};

class CNewProjectWizardSheet : public QWizard
{
    Q_OBJECT
public:
    CNewProjectWizardSheet(const QString &caption, QWidget *parent, int startPage,
                           OpenProjectQuery isOpen);

    CNewProjectProfilePage *ProfilePage() const { return m_profile; }
    CNewProjectLoadFileProfilePage *LoadFilePage() const { return m_loadFiles; }
    CNewProjectAppProfilePage *AppProfilePage() const { return m_appProfiles; }
    CNewProjectCardProfilePage *CardProfilePage() const { return m_card; }
    CNewProjectDataMappingPage *DataMappingPage() const { return m_dataMapping; }

private:
    void AddPages(OpenProjectQuery isOpen);

    CNewProjectProfilePage *m_profile = nullptr;
    CNewProjectLoadFileProfilePage *m_loadFiles = nullptr;
    CNewProjectAppProfilePage *m_appProfiles = nullptr;
    CNewProjectCardProfilePage *m_card = nullptr;
    CNewProjectDataMappingPage *m_dataMapping = nullptr;
};

// Runs the wizard over parent; Location and Name after Finish, nullopt after Cancel.
std::optional<project::ProjectProfile> RunNewProjectWizard(QWidget *parent,
                                                           OpenProjectQuery isOpen);
// Makes this wizard the main frame's new-project wizard (File > New > "Project").
void AttachNewProject(CMainFrame *frame);

} // namespace project_ui
