#pragma once
// The install management view ("Install Management"): works on content already on the card.
// INSTALL [for install] (optionally also making the instance selectable, optionally deleting the
// same instance first), [for make selectable], [for personalization] and [for registry update];
// two GET STATUS listings (load files with their modules, applications and security domains)
// whose rows fill the AIDs the operations need. The install privileges are tied to 20 privilege
// switches; the make-selectable and registry-update privileges open the privileges map.
//
// Settings: section [AppInstanceInstall] of SysConfig.ini. Texts are written when their operation
// passes validation; check boxes on every click, "0" checked and "1" unchecked, restored as
// checked only from "0".
//
// Every field is checked for hex digits with its length, and for what fits one command; each
// operation hands the engine its own copy of the request block, so a second press queues behind
// the first. GUI thread only; the card exchanges run as operations of the runner.

#include "views/card_content_listing.h"
#include "views/form_kit.h"
#include "views/form_parts.h"

#include <QWidget>

#include <memory>
#include <vector>

class CEditAbleListCtrl;
class CardOperationRunner;
class QCheckBox;
class QPushButton;

namespace views {

class CPrivilegeSwitchPanel;

class CAppInstanceInstallView : public QWidget
{
    Q_OBJECT
public:
    // Control ids of the lists, as their clicks report them.
    static constexpr int kLoadFileListId = 1066;
    static constexpr int kModuleListId = 1068;
    static constexpr int kApplicationListId = 1069;

    explicit CAppInstanceInstallView(CardOperationRunner &runner, QWidget *parent = nullptr);
    ~CAppInstanceInstallView() override;

    // Handlers, public so that tests drive the view as a user would.
    void OnBnClickedInstall();
    void OnBnClickedMakeSelectable();
    void OnBnClickedPersonalization();
    void OnBnClickedRegistryUpdate();
    void OnBnClickedGetElfContent();
    void OnBnClickedGetAppContent();
    void OnBnClickedClearElfLists();
    void OnBnClickedClearAppList();
    void OnBnClickedClearInstall();
    // A click in one of the three lists (by its id).
    void OnListItemPicked(int listId);

    struct Install
    {
        HexField elfAid, moduleAid, appAid, specificParam, otherParam, token;
        QLineEdit *privileges = nullptr;
        QCheckBox *makeSelectable = nullptr, *deleteSame = nullptr;
    };
    struct MakeSelectable
    {
        HexField appAid, param, token;
        QLineEdit *privileges = nullptr;
    };
    struct Registry
    {
        HexField appAid, sdAid, param, token;
        QLineEdit *privileges = nullptr;
    };
    const Install &InstallGroup() const { return m_install; }
    const MakeSelectable &SelectableGroup() const { return m_selectable; }
    const Registry &RegistryGroup() const { return m_registry; }
    const HexField &PersonalizationAid() const { return m_personalizationAid; }
    CPrivilegeSwitchPanel *Switches() const { return m_switches; }
    CEditAbleListCtrl *LoadFileList() const { return m_listElf; }
    CEditAbleListCtrl *ModuleList() const { return m_listModules; }
    CEditAbleListCtrl *ApplicationList() const { return m_listApps; }
    QCheckBox *ElfRegistryCheck() const { return m_chkElfRegistry; }
    QCheckBox *ElfTagListCheck() const { return m_chkElfTags; }
    QCheckBox *AppRegistryCheck() const { return m_chkAppRegistry; }
    QCheckBox *AppTagListCheck() const { return m_chkAppTags; }

private:
    void CreateControls();
    void CreateListingGroups(QWidget *elfGroup, QWidget *appGroup);
    QWidget *CreateInstallGroup();
    QWidget *CreateRegistryGroup();
    QWidget *CreateSelectableGroup();
    QWidget *CreatePersonalizationGroup();
    void BindSettings();
    void LoadSettings();
    void ViewPrivileges(QLineEdit *privileges);
    // Empties the rows that a listing refills.
    void ClearLoadFileRows();

    CardOperationRunner &m_runner;
    FieldBinder m_settings;
    std::unique_ptr<CardContentListing> m_listing;

    Install m_install;
    MakeSelectable m_selectable;
    Registry m_registry;
    HexField m_personalizationAid;
    CPrivilegeSwitchPanel *m_switches = nullptr;
    CEditAbleListCtrl *m_listElf = nullptr;
    CEditAbleListCtrl *m_listModules = nullptr;
    CEditAbleListCtrl *m_listApps = nullptr;
    QCheckBox *m_chkElfRegistry = nullptr;
    QCheckBox *m_chkElfTags = nullptr;
    QCheckBox *m_chkAppRegistry = nullptr;
    QCheckBox *m_chkAppTags = nullptr;
    std::vector<HexField> m_lengthFields;
};

} // namespace views
