#pragma once
// "Generate Install Application Instance Script Config": the load file, module and application
// AIDs, the privileges (with the privileges map), the install parameters (the C9 element and
// further parameters) and token, make selectable and delete the same instance first; its fragment
// installs the instance. Every value is remembered in [NewGPSConfig]. GUI thread only.

#include "scripting/ui/wizard/automation_sheet.h"
#include "views/form_parts.h"

class QCheckBox;
class QLineEdit;

class CInstallAppInstancePage : public CAutomationPage
{
    Q_OBJECT
public:
    explicit CInstallAppInstancePage(QWidget *parent = nullptr);

    void OnInitDialog() override { LoadSettings(); }
    void LoadSettings();
    void OnBnClickedViewShow();

    const views::HexField &ElfAid() const { return m_elfAid; }
    const views::HexField &EmAid() const { return m_emAid; }
    const views::HexField &AppAid() const { return m_appAid; }
    QLineEdit *PrivilegesEdit() const { return m_privileges; }
    const views::HexField &SpecificParam() const { return m_specific; }
    const views::HexField &OtherParam() const { return m_other; }
    const views::HexField &Token() const { return m_token; }
    QCheckBox *SelectableBox() const { return m_selectable; }
    QCheckBox *DeleteBox() const { return m_delete; }

protected:
    int Generate(std::string &out, bool &produced) override;

private:
    views::HexField m_elfAid;
    views::HexField m_emAid;
    views::HexField m_appAid;
    QLineEdit *m_privileges = nullptr;
    views::HexField m_specific;
    views::HexField m_other;
    views::HexField m_token;
    QCheckBox *m_selectable = nullptr;
    QCheckBox *m_delete = nullptr;
};
