#pragma once
// "Generate Open Secure Channel Script Config": which security domain the script selects, the
// channel protocol with its key set (the configuration-mode editors of SCP02 and SCP03 on two
// tabs, kept in step with the protocol radios) and the security level; its fragment opens the
// channel. Only the SD AID is remembered ([NewGPSConfig] SDAid); the editors start from their
// defaults each time a sheet shows the page. GUI thread only.

#include "scripting/ui/wizard/automation_sheet.h"
#include "views/form_parts.h"

class QRadioButton;
class QTabWidget;

namespace views {
class CSSCPCofingCP02ViewDlg;
class CSSCPCofingCP03ViewDlg;
} // namespace views

class CSecureChannelConfigPage : public CAutomationPage
{
    Q_OBJECT
public:
    enum AidSelect { kSpecifyAid = 0, kCmAid, kNoSelect };
    enum Protocol { kScp02 = 0, kScp03, kScp10, kScp11, kScp80 };

    explicit CSecureChannelConfigPage(QWidget *parent = nullptr);

    void OnInitDialog() override;

    QRadioButton *AidRadio(int choice) const { return m_aid[choice]; }
    QRadioButton *ProtocolRadio(int protocol) const { return m_protocol[protocol]; }
    const views::HexField &SdAid() const { return m_sdAid; }
    QTabWidget *Tabs() const { return m_tabs; }
    views::CSSCPCofingCP02ViewDlg *Scp02() const { return m_scp02; }
    views::CSSCPCofingCP03ViewDlg *Scp03() const { return m_scp03; }

protected:
    int Generate(std::string &out, bool &produced) override;

private:
    void OnAidChoice();
    void ShowTab(int index);

    QRadioButton *m_aid[3] = {};
    QRadioButton *m_protocol[5] = {};
    QWidget *m_sdAidLabel = nullptr;
    views::HexField m_sdAid;
    QTabWidget *m_tabs = nullptr;
    views::CSSCPCofingCP02ViewDlg *m_scp02 = nullptr;
    views::CSSCPCofingCP03ViewDlg *m_scp03 = nullptr;
};
