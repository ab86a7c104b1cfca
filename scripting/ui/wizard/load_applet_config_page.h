#pragma once
// "Generate Load Applet Script Config": the CAP file ("ELF") to load and how the script reads it,
// the receiving security domain, the load parameters and token, and whether a load file of the
// same AID is deleted first; its fragment loads the file. The choices and the last analysed file
// are remembered in [NewGPSConfig]. GUI thread only.

#include "scripting/ui/wizard/automation_sheet.h"
#include "views/form_parts.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;

class CLoadAppletConfigPage : public CAutomationPage
{
    Q_OBJECT
public:
    static constexpr const char *kDapNote =
        "NOTE : \nThe DAP Block is structured as an [Array] that contain 'Security Domain' and "
        "'Load File Data Block Signature'.\nSo that insert script fragment for the 'DAP Block "
        "Data' by your self later and you can referece with the help file Development Document.";

    explicit CLoadAppletConfigPage(QWidget *parent = nullptr);

    void OnInitDialog() override;
    void OnBnClickedBrowser();

    QRadioButton *ModeRadio(int mode) const { return m_mode[mode]; }
    QLineEdit *ElfPathEdit() const { return m_elfPath; }
    QLineEdit *ElfAidEdit() const { return m_elfAid; }
    QLabel *ElfAidLength() const { return m_elfAidLength; }
    const views::HexField &SdAid() const { return m_sdAid; }
    const views::HexField &Params() const { return m_params; }
    const views::HexField &Token() const { return m_token; }
    QCheckBox *DeleteBox() const { return m_delete; }

protected:
    int Generate(std::string &out, bool &produced) override;

private:
    QRadioButton *m_mode[2] = {};
    QLineEdit *m_elfPath = nullptr;
    QLineEdit *m_elfAid = nullptr;
    QLabel *m_elfAidLength = nullptr;
    views::HexField m_sdAid;
    views::HexField m_params;
    views::HexField m_token;
    QCheckBox *m_delete = nullptr;
};
