#pragma once
// "Generate Put Key Script Config": the ten put-key dialogs of the key management view on tabs,
// in their configuration mode (settings in [NewGPSConfig], no action buttons); the inputs of the
// tab shown become a PUT KEY fragment. The page keeps no settings of its own. GUI thread only.

#include "scripting/ui/wizard/automation_sheet.h"

#include <array>

class QTabWidget;

namespace views {
class CNewAuthKeyDlg;
class CNewAuthKeySCP03Dlg;
class CNewKeySetEccKeyDlg;
class CNewKeySetRsaKeyDlg;
class CNewKeySymmetricKeyDlg;
class CNewManagementKeyDlg;
} // namespace views

class CPutKeyConfigPage : public CAutomationPage
{
    Q_OBJECT
public:
    static constexpr int kTabCount = 10;
    enum Tab { kScp02 = 0, kScp03 = 1, kToken = 2, kDes = 6, kAes = 7, kRsa = 8, kEcc = 9 };

    explicit CPutKeyConfigPage(QWidget *parent = nullptr);

    void OnInitDialog() override;

    QTabWidget *Tabs() const { return m_tabs; }
    views::CNewAuthKeyDlg *Scp02() const { return m_scp02; }
    views::CNewAuthKeySCP03Dlg *Scp03() const { return m_scp03; }
    // Kind 0 Token, 1 Receipt, 2 DAP, 3 CLFDB.
    views::CNewManagementKeyDlg *Management(int kind) const
    {
        return m_management[static_cast<size_t>(kind)];
    }
    // 0 DES, 1 AES.
    views::CNewKeySymmetricKeyDlg *Symmetric(int kind) const
    {
        return m_symmetric[static_cast<size_t>(kind)];
    }
    views::CNewKeySetRsaKeyDlg *Rsa() const { return m_rsa; }

protected:
    int Generate(std::string &out, bool &produced) override;

private:
    int GenerateManagement(int kind, std::string &out, bool &produced);
    int GenerateRsa(std::string &out);
    // Shows the page's own message after the dialog's.
    int Failed(const QString &message);

    QTabWidget *m_tabs = nullptr;
    views::CNewAuthKeyDlg *m_scp02 = nullptr;
    views::CNewAuthKeySCP03Dlg *m_scp03 = nullptr;
    std::array<views::CNewManagementKeyDlg *, 4> m_management{};
    std::array<views::CNewKeySymmetricKeyDlg *, 2> m_symmetric{};
    views::CNewKeySetRsaKeyDlg *m_rsa = nullptr;
    views::CNewKeySetEccKeyDlg *m_ecc = nullptr;
};
