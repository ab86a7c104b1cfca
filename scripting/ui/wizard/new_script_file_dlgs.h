#pragma once
// The dialogs of "New" > "GP Script" (CNewGPScriptFileDlg) and "New" > "QUOR Shell"
// (CNewFileDlg): folder and name of the new file. The script dialog also runs the ticked
// automation pages in the "Automation Wizards" sheet and frames their fragments into the text of
// the new script. Neither writes the file: the frame does, at Path(), after OK. A name holding a
// path separator or naming "." or ".." is refused, so the file always lands in the chosen folder.
// GUI thread only.

#include "scripting/ui/wizard/automation_sheet.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <string>

class CInstallAppInstancePage;
class CLoadAppletConfigPage;
class CPutKeyConfigPage;
class CSecureChannelConfigPage;
class QCheckBox;
class QLineEdit;
class QRadioButton;

// The folder and name fields both dialogs share, with the "..." folder chooser.
class CNewFileDlgBase : public QDialog
{
    Q_OBJECT
public:
    // true when an editor window shows the file at path (a new file of that name is refused).
    using IsOpen = std::function<bool(const QString &path)>;

    QLineEdit *LocationEdit() const { return m_location; }
    QLineEdit *NameEdit() const { return m_name; }
    // The location joined with the name and the extension.
    QString Path() const;
    QString FileName() const;
    void SetIsOpen(IsOpen isOpen) { m_isOpen = std::move(isOpen); }

    void OnBnClickedBrowse();

protected:
    CNewFileDlgBase(const QString &title, const QString &extension, const char *folderKey,
                    QWidget *parent);
    // The name checks of OK: false after a message box.
    bool CheckName(const QString &openedText);
    // The layout the dialog's own rows go into, above the buttons.
    class QVBoxLayout *Body() const { return m_body; }
    virtual void FolderChosen(const QString &) {}

private:
    QString m_extension;
    QLineEdit *m_location = nullptr;
    QLineEdit *m_name = nullptr;
    class QVBoxLayout *m_body = nullptr;
    IsOpen m_isOpen;
};

class CNewGPScriptFileDlg : public CNewFileDlgBase
{
    Q_OBJECT
public:
    enum Box { kOpenSC = 0, kLoadApplet, kInstallApp, kPutKey };

    explicit CNewGPScriptFileDlg(QWidget *parent = nullptr);
    ~CNewGPScriptFileDlg() override;

    void accept() override { OnOK(); }
    void OnOK();
    void SyncOpenSecureChannel();

    QRadioButton *GenScriptRadio() const { return m_gen; }
    QRadioButton *EmptyRadio() const { return m_empty; }
    QCheckBox *PageBox(int box) const { return m_boxes[box]; }
    CSecureChannelConfigPage *SecureChannelPage() const { return m_secure; }
    CLoadAppletConfigPage *LoadPage() const { return m_load; }
    CInstallAppInstancePage *InstallPage() const { return m_install; }
    CPutKeyConfigPage *PutKeyPage() const { return m_putKey; }
    // The text of the new script, ready after OK.
    const std::string &ScriptText() const { return m_text; }

protected:
    void FolderChosen(const QString &folder) override;

private:
    void EnableBoxes(bool enable);
    CAutomationPage *Page(int box) const;

    QRadioButton *m_gen = nullptr;
    QRadioButton *m_empty = nullptr;
    QCheckBox *m_boxes[4] = {};
    CSecureChannelConfigPage *m_secure = nullptr;
    CLoadAppletConfigPage *m_load = nullptr;
    CInstallAppInstancePage *m_install = nullptr;
    CPutKeyConfigPage *m_putKey = nullptr;
    AutomationPageList m_list;
    std::string m_text;
};

class CNewFileDlg : public CNewFileDlgBase
{
    Q_OBJECT
public:
    explicit CNewFileDlg(QWidget *parent = nullptr);

    void accept() override;
};
