#pragma once
// The card content management view ("Card Content Management"): analyses a CAP file and loads it
// onto the card (INSTALL [for load] and LOAD), extradites content (INSTALL [for extradition]),
// lists the card's content with GET STATUS, deletes the ticked rows and sets a new life-cycle
// state of an application or security domain (SET STATUS), with the privileges of the picked
// row shown on the privilege lamps.
//
// Settings: section [CardContentManagement] of SysConfig.ini. Texts are written when their
// operation passes validation (ElfPath when a file is chosen); check boxes on every click, "0"
// checked and "1" unchecked, restored as checked only from "0".
//
// The analysed CAP file is held as an immutable snapshot: Analyze makes a new one and Load hands
// its worker the snapshot of the moment, so a later analysis never changes a running load.
// Choosing another file drops the shown load-file information and the snapshot, so Load asks for
// an analysis instead of sending the file analysed before. Every field is checked for hex digits
// with its length and for what fits one command. GUI thread only; the card exchanges run as
// operations of the runner.

#include "views/card_content_listing.h"
#include "views/form_kit.h"
#include "views/form_parts.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CEditAbleListCtrl;
class CapFile;
class CardOperationRunner;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace views {

class CPrivilegeLampPanel;

class CAppletManagementView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLoadFileListId = 1066;
    static constexpr int kModuleListId = 1068;
    static constexpr int kApplicationListId = 1069;

    // Chooses a CAP file: the owner and the initial folder; an empty result is a cancel.
    using FileChooser = std::function<QString(QWidget *owner, const QString &folder)>;

    explicit CAppletManagementView(CardOperationRunner &runner, QWidget *parent = nullptr);
    ~CAppletManagementView() override;

    // Replaces the file dialog (tests); an empty chooser restores it.
    static void SetFileChooser(FileChooser chooser);

    // Handlers, public so that tests drive the view as a user would.
    void OnBnClickedBrowse();
    void OnBnClickedAnalyze();
    void OnBnClickedClearElfInfo();
    void OnBnClickedLoad();
    void OnBnClickedExtradition();
    void OnBnClickedClearExtradition();
    void OnBnClickedGetCardContent();
    void OnBnClickedDeleteCardContent();
    void OnBnClickedSetNewState();
    void OnBnClickedClearContent();
    void OnCbnSelchangeType();
    void OnCbnSelchangeNewState();
    void OnListItemPicked(int listId);

    // The entries of the new-state list for a type ("Application", else a security domain).
    static QStringList StateEntries(const QString &type);
    // The question Set New State asks before sending (empty: none), for the current state name,
    // the chosen entry and its value v, on the type shown.
    static QString SetStateQuestion(const QString &type, const QString &stateName,
                                    const QString &entry);
    // The entry index preselected for a picked row's state.
    static int PreselectedEntry(const QString &stateName, int entryCount);
    // The delete confirmation text of the ticked AIDs.
    static QString DeleteConfirmationText(const QStringList &applications,
                                          const QStringList &loadFiles);

    struct ElfInfo
    {
        QLineEdit *path = nullptr, *name = nullptr, *version = nullptr, *count = nullptr;
        HexField aid, sdAid, param, token;
        CEditAbleListCtrl *applets = nullptr;
        QCheckBox *deleteSame = nullptr;
    };
    struct Content
    {
        QCheckBox *elf = nullptr, *app = nullptr, *registry = nullptr, *elfTags = nullptr,
                  *appTags = nullptr, *deleteRelated = nullptr;
        CEditAbleListCtrl *loadFiles = nullptr, *modules = nullptr, *applications = nullptr;
        QLabel *elfLabel = nullptr, *appLabel = nullptr;
    };
    struct Status
    {
        HexField aid;
        QComboBox *type = nullptr, *newState = nullptr;
        QLineEdit *state = nullptr, *specificState = nullptr, *privileges = nullptr;
        CPrivilegeLampPanel *lamps = nullptr;
    };
    struct Extradition
    {
        QLabel *aidCaption = nullptr;
        HexField aid, sdAid, param, token;
    };
    const ElfInfo &ElfGroup() const { return m_elf; }
    const Content &ContentGroup() const { return m_content; }
    const Status &StatusGroup() const { return m_status; }
    const Extradition &ExtraditionGroup() const { return m_extradition; }
    // The CAP file Load would send; null before a successful analysis.
    std::shared_ptr<const CapFile> AnalysedCap() const { return m_cap; }

private:
    void CreateControls();
    QWidget *CreateElfGroup();
    QWidget *CreateContentGroup();
    QWidget *CreateStatusGroup();
    QWidget *CreateExtraditionGroup();
    void BindSettings();
    void LoadSettings();
    void EnableElfLists();
    void EnableAppList();
    void FillStateList(const QString &type);
    void ShowPickedInstance();
    void ClearElfInfoFields();
    void ReportAnalysis(const CapFile &cap) const;

    CardOperationRunner &m_runner;
    FieldBinder m_settings;
    std::unique_ptr<CardContentListing> m_listing;
    std::shared_ptr<const CapFile> m_cap;

    ElfInfo m_elf;
    Content m_content;
    Status m_status;
    Extradition m_extradition;
    QPushButton *m_btnBrowse = nullptr;
};

} // namespace views
